// What a page's form showed of its device, and whether the device still holds it: a write never
// undoes a change its form did not show. ShownValuesOf takes, for every control the page does not
// leave out (secrets aside), the value it starts at as the page draws it (CURRENT_VALUE, else
// DEFAULT_VALUE, a choice's only among its Values), below a control with children those of the
// value it starts at. ShownChange compares a submission with what its page showed and with the
// page built again from the device as read in the write: a control submitted as shown (for a set,
// each value the user left as shown) that the device now holds otherwise, or that is gone, gives
// the refusal's display text (what it showed, what the device holds, that nothing was done); a
// value the user set is the user's. Empty when nothing submitted undoes a change unseen.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "browser/src/ValueTypes.h"
#include "browser/src/operations/OperationDetails.h"

namespace KVTSAL {

inline constexpr char kErrorShownValueChanged[] = "STR_ERROR_SHOWN_VALUE_CHANGED";
inline constexpr char kErrorShownDrivesChanged[] = "STR_ERROR_SHOWN_DRIVES_CHANGED";
inline constexpr char kErrorShownControlGone[] = "STR_ERROR_SHOWN_CONTROL_GONE";

Common::vector<ShownControlValue> ShownValuesOf(const OperationDetails& page);
std::string ShownChange(const Common::vector<ShownControlValue>& shown,
                        const Common::vector<ShownControlValue>& now,
                        const NameValueList& submitted);

}  // namespace KVTSAL
