// What the association pass works out once while an AssociationIndexScope (DeviceAssociation.h)
// is alive on the thread, besides the search lists the scope keeps.
//
// RememberedInPass: a slot per (tag, key) for an answer a filter or predicate works out for many
// devices alike (the drives below one parent share their adapter's): kUnknownInPass until a caller
// stores a value, which holds until the scope ends, the tree keeping its shape meanwhile. Null
// outside a scope.
//
// Thread-safety: the scope's thread only.
#pragma once

namespace Core {

inline constexpr int kUnknownInPass = -1;
int* RememberedInPass(const void* tag, const void* key);

}  // namespace Core
