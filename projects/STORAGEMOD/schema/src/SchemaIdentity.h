// Id texts shared by the schema device classes.
//
// KeyedIdText: the provisional id text of the classes that are identified by a key text: the
// parent's unique id, "," and "<code>:<key>"; without a parent "<code>:<key>". Unique within a
// tree as long as siblings of one class have different keys.
// ChildIdText: the id text of a class identified below its parent: the parent's unique id, ",",
// tag, ":" and key; "xxx" while the device has no parent (not yet received, or removed).
//
// Thread-safety: reads the parent under the device's tree mutex (Core::Device::GetParent) and the
// parent's id under the parent's (Core::Device::GetUniqueId).
#pragma once

#include <string>

namespace Core {
class Device;
}

namespace Schema {

std::string KeyedIdText(Core::Device& device, const char* code, const std::string& key);
std::string ChildIdText(Core::Device& device, const char* tag, const std::string& key);

}  // namespace Schema
