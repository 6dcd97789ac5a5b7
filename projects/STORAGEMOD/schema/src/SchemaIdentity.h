// The provisional id text of the schema device classes that are identified by a key text: the
// parent's unique id, "," and "<code>:<key>"; without a parent "<code>:<key>". Unique within a tree
// as long as siblings of one class have different keys.
//
// Thread-safety: reads the parent under the device's tree mutex (Core::Device::GetParent).
#pragma once

#include <string>

namespace Core {
class Device;
}

namespace Schema {

std::string KeyedIdText(Core::Device& device, const char* code, const std::string& key);

}  // namespace Schema
