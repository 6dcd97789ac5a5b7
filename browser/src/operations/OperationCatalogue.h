// The operation catalogue: the hint key of each operation id, the menu entry built from an id,
// and the grouping of an operation list for the menus.
//
// - FillOperationHints: fills the hint table of the globals (at the end of start-up).
// - GetOperationHint: the hint key of an id; empty for an id without a row.
// - GetOperationGroupName: the group of (view key, operation); nothing puts an entry into the
//   group table, so it is "Default Group".
// - AddOperationToGroups / GroupOperations: groups in the order of their first operation; within
//   a group the list order; an empty list gives no group.
//
// Thread-safety: the hint table is filled before the web server listens and only read after.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "browser/src/ValueTypes.h"

namespace KVTSAL {

inline constexpr char kDefaultOperationGroup[] = "Default Group";

void FillOperationHints();
std::string GetOperationHint(const std::string& operationId);
std::string GetOperationGroupName(const std::string& viewKey, const Operation& operation);
void AddOperationToGroups(Common::vector<OperationGroup>& groups, const std::string& viewKey,
                          const Operation& operation);
Common::vector<OperationGroup> GroupOperations(const std::string& viewKey,
                                               const Common::vector<Operation>& operations);

}  // namespace KVTSAL
