#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"

#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"

namespace Schema {

std::string KeyedIdText(Core::Device& device, const char* code, const std::string& key) {
    std::string id;
    if (Common::shared_ptr<Core::Device> parent = device.GetParent())
        id = parent->GetUniqueId() + ",";
    return id.append(code).append(":").append(key);
}

std::string ChildIdText(Core::Device& device, const char* tag, const std::string& key) {
    Common::shared_ptr<Core::Device> parent = device.GetParent();
    if (!parent) return "xxx";
    return parent->GetUniqueId().append(",").append(tag).append(":").append(key);
}

std::string AdapterIdPrefix(Core::Device& device, const char* tag) {
    // Every operation run of a drive asks for its id: the tag is appended in place, not copied.
    if (Common::shared_ptr<Core::Device> adapter = FindOwningAdapter(device.GetParent())) {
        std::string id = adapter->GetUniqueId();
        id.append(tag);
        return id;
    }
    return std::string(tag[0] == ',' ? tag + 1 : tag);
}

}  // namespace Schema
