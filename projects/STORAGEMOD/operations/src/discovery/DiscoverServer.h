// Operations::DiscoverServer: reads the SMBIOS table (ServerSMBIOSInfoPublisher) and, when there is
// one, hands the root a Schema::Server with its identity; without a table no server. Always
// SUCCESS; its filter is always available.
// Discovery (kind 2, action mask 7, top-down); serves Schema::ModRoot only (others
// PERFORM_NOT_REACHABLE). One thread at a time, under the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverServer : public Core::DeviceOperation, public Schema::VisitorModRoot {
public:
    // Action mask 7.
    DiscoverServer();
    ~DiscoverServer() override;

    const char* GetName() const override { return OPERATION_DISCOVER_SERVER; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ModRoot& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
