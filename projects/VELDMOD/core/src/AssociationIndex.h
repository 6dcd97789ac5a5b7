// What the association pass works out once while an AssociationIndexScope (DeviceAssociation.h)
// is alive on the thread, besides the search lists the scope keeps.
//
// AssociationStepsOf: the operations of a class's prototype list that the pass runs (kind
// KIND_ASSOCIATION, action PASS_ASSOCIATION) with their names, in the list's order: every device of
// a class has the same list, so inside a scope they are picked out of it once, not among the
// dozens of reads and writes on every device. Without a scope they are picked out afresh.
//
// RememberedInPass: a slot per (tag, key) for an answer a filter or predicate works out for many
// devices alike (the drives below one parent share their adapter's): kUnknownInPass until a caller
// stores a value, which holds until the scope ends, the tree keeping its shape meanwhile. Null
// outside a scope.
//
// Thread-safety: the scope's thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationSource.h"

namespace Core {

struct AssociationStep {
    Common::shared_ptr<DeviceOperation> prototype;
    // As the pass's policy is asked with it.
    std::string name;
};
using AssociationSteps = std::vector<AssociationStep>;

// The steps of [first, last); held by the caller: an operation run meanwhile may end a scope of
// its own, which empties the enclosing one.
std::shared_ptr<const AssociationSteps> AssociationStepsOf(OperationList::iterator first,
                                                           OperationList::iterator last);

inline constexpr int kUnknownInPass = -1;
int* RememberedInPass(const void* tag, const void* key);

}  // namespace Core
