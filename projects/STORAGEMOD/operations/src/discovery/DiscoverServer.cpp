#include "STORAGEMOD/operations/src/discovery/DiscoverServer.h"

#include "STORAGEMOD/operations/src/discovery/ServerSMBIOSInfoPublisher.h"
#include "STORAGEMOD/schema/src/server/Server.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace Operations {

namespace {

class DiscoverServerFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device>) override {
        return Core::FilterReturn();
    }
};

}  // namespace

DiscoverServer::DiscoverServer() : Core::DeviceOperation(7) {}

DiscoverServer::~DiscoverServer() = default;

Common::shared_ptr<Core::Filter> DiscoverServer::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverServerFilter());
}

Core::OperationReturn DiscoverServer::visit(Schema::ModRoot& root) {
    Core::OperationReturn result;
    const Common::shared_ptr<Core::Device> server(new Schema::Server());
    ServerSMBIOSInfoPublisher smbios;
    // Without a table nothing is handed over and the server goes with its handle.
    if (smbios.HasTable()) smbios.PublishServerInfo(server, root.GetSelf());
    return result;
}

}  // namespace Operations
