#include "STORAGEMOD/schema/src/Server.h"

#include "STORAGEMOD/schema/src/SchemaIdentity.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Schema {

Server::Server(const std::string& key) : key_(key) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_SERVER));
}

Server::Server(const Server& other)
    : CloneableInherit(other), DeviceOperationRegistry<Server>(), key_(other.key_) {}

Server::~Server() = default;

std::string Server::GetIdText() { return KeyedIdText(*this, "SRV", key_); }

bool Server::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<Server*>(&other);
    return same && same->key_ == key_;
}

Core::OperationReturn Server::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorServer>(*this, visitor);
}

}  // namespace Schema
