// The JSON forms of the browser layer's values as the pages read them under a reply's result
// member: sort lists, operation groups and pages with their controls, details pages, controller
// activities, dashboards. Member names and order are fixed; strings quoted and escaped (never
// escape-all); flags "TRUE"/"FALSE" or "YES"/"NO"; numbers only in sort lists (low 32 bits). A
// page's controls are numbered depth-first from 0; a hidden control gets no number. Details
// sections "L0", "L1" and "STATUS" are objects of their rows, others two parallel arrays. Dashboard
// sections other than "TABLE" and "MESSAGE" are left out.
// Pure functions; any thread.
#pragma once

#include <cstdint>

#include "COMMON/inc/Containers.h"
#include "LIBKVTCOMMON/src/JSON.h"
#include "browser/src/ValueTypes.h"
#include "browser/src/operations/OperationDetails.h"
#include "browser/src/operations/OperationDialogues.h"
#include "browser/src/views/DetailsPage.h"

namespace KVTCLIENT_PRIVATE {

KVTCOMMON::JSONObject SortListsToJSON(const KVTSAL::DeviceFilter& filter);
KVTCOMMON::JSONArray OperationGroupsToJSON(const Common::vector<KVTSAL::OperationGroup>& groups);
// Each refused operation: Operation (its id), Hint, Reason, Comment and FixAdvice.
KVTCOMMON::JSONArray RefusedOperationsToJSON(
    const Common::vector<KVTSAL::RefusedOperation>& refused);
// An empty handle gives an empty page of the same twelve members.
KVTCOMMON::JSONObject OperationDetailsToJSON(const KVTSAL::OperationDetailsHandle& page);
// The same with a thirteenth member, PageId: the identity the page's submissions carry.
KVTCOMMON::JSONObject OperationPageToJSON(const KVTSAL::DialoguePage& answer);
KVTCOMMON::JSONArray OperationControlToJSON(const KVTSAL::OperationControlList& controls,
                                            std::int32_t& counter);
KVTCOMMON::JSONArray DetailsSectionsToJSON(const KVTSAL::DetailsPage& page);
KVTCOMMON::JSONArray ActiveTasksToJSON(const Common::vector<KVTSAL::ActiveTask>& tasks);
KVTCOMMON::JSONObject DashboardToJSON(const Common::vector<KVTSAL::DashboardSection>& sections);

// A quoted, escaped text constant.
KVTCOMMON::JSONConstant QuotedText(const std::string& text);
// An array of quoted, escaped texts.
KVTCOMMON::JSONArray TextArray(const Common::vector<std::string>& texts);

}  // namespace KVTCLIENT_PRIVATE
