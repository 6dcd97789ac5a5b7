// Whether a submission of an operation page asks for what the device already has: every value
// given is the current value of its control (the control shown for it: a child only below the
// value chosen of its parent), and at least one is. A control without a current value (a drive
// list, a size to make, a duration) or a pair no control of the page names makes it a change.
//
// Thread-safety: as the pages (one request at a time).
#pragma once

#include "browser/src/operations/OperationDetails.h"

namespace KVTSAL {

bool SubmissionChangesNothing(const OperationDetails& page, const NameValueList& values);

}  // namespace KVTSAL
