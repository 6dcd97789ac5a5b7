// Operations::DiscoverServer: publishes the server the library runs on below the root.
//
// Reads the SMBIOS table (ServerSMBIOSInfoPublisher) and, when there is one, hands the root a
// Schema::Server with the table's identity; without a table the tree gets no server. Always
// ATTR_VALUE_STATUS_SUCCESS; its filter is always available.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::ModRoot only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
