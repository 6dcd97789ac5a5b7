/*
 * Gives the host computer's node its type attribute, its comparison by name and its visitor
 * dispatch. The name is empty until SetName runs, so two servers not yet named compare as the same
 * device.
 */
#include "STORAGEMOD/schema/src/server/Server.h"

#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

Server::Server() {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_SERVER));
}

Server::Server(const Server& other)
    : CloneableInherit(other), DeviceOperationRegistry<Server>(), name_(other.name_) {}

Server::~Server() = default;

bool Server::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<Server*>(&other);
    return same && same->name_ == name_;
}

Core::OperationReturn Server::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorServer>(*this, visitor);
}

}  // namespace Schema
