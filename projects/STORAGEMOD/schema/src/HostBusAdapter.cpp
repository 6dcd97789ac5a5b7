#include "STORAGEMOD/schema/src/HostBusAdapter.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

HostBusAdapter::HostBusAdapter(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_HBA));
}

HostBusAdapter::HostBusAdapter(const HostBusAdapter& other)
    : CloneableInherit(other), DeviceOperationRegistry<HostBusAdapter>(), key_(other.key_) {}

HostBusAdapter::~HostBusAdapter() = default;

std::string HostBusAdapter::GetIdText() { return KeyedIdText(*this, "HBA", key_); }

bool HostBusAdapter::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<HostBusAdapter*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn HostBusAdapter::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorHostBusAdapter>(*this, visitor);
}

}  // namespace Schema
