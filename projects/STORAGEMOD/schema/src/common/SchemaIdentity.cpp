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
    const std::string text(tag);
    if (Common::shared_ptr<Core::Device> adapter = FindOwningAdapter(device.GetParent()))
        return adapter->GetUniqueId() + text;
    return !text.empty() && text[0] == ',' ? text.substr(1) : text;
}

}  // namespace Schema
