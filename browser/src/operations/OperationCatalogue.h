// The operation catalogue: each operation id's hint key (FillOperationHints at the end of start-up;
// GetOperationHint, empty without a row), the menu entry built from an id, and the grouping of a
// list for the menus: groups in the order of their first operation, list order within one, no group
// for an empty list; GetOperationGroupName is "Default Group" (nothing fills the group table).
// Thread-safety: the hint table is filled before the server listens and only read after.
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
