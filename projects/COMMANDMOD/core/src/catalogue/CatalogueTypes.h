// Container and handle types the catalogue's interface uses.
#pragma once

#include <list>
#include <memory>

namespace CatalogueTypes {
template <typename T>
using List = std::list<T>;
template <typename T>
using SharedPtr = std::shared_ptr<T>;
}  // namespace CatalogueTypes
