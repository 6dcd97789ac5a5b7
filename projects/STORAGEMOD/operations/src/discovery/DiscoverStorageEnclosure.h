// Operations::DiscoverStorageEnclosure: the storage enclosures behind a controller or host bus
// adapter. Controller pass: Identify Controller (a failure is the result; the controller keeps its
// enclosures), then Sense Bus Parameters for boxes 0, 1, ... until bEnclosureCount answered (15 at
// most). Each answering box gives an enclosure keyed by its trimmed chassis serial (the
// controller's id when empty); a later box of an existing key merges in as a second cage record.
// Enclosures not found again are removed. Adapter pass (CSMI; always success): from each expander
// on the adapter the walk descends expander by expander, entering each once, so a cyclic graph
// ends. Each SEP answering INQUIRY makes an enclosure keyed by its SAS address (box number =
// depth); the expander's last one is handed over with the SEP and its drives. Discovery (kind 2,
// action mask 7, top-down); ArrayController and HostBusAdapter only.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/inc/Containers.h"
#include "COMMON/inc/CopyPtr.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverStorageEnclosure : public Schema::VisitorArrayController,
                                 public Schema::VisitorHostBusAdapter,
                                 public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverStorageEnclosure();
    ~DiscoverStorageEnclosure() override;

    const char* GetName() const override { return OPERATION_DISCOVER_STORAGE_ENCLOSURES; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::HostBusAdapter& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    using KeyList = Common::list<std::string>;
    // Probes box index (bay offset) of controller and places or merges its enclosure; whether a
    // box answered. A device that matches the new enclosure leaves stale.
    bool ProbeBox(Schema::ArrayController& controller, std::uint8_t index, std::uint8_t bayOffset,
                  KeyList& keys, Core::DeviceList& stale);

    // The SAS topology behind an adapter, keyed by "<port as two hex digits><SAS address>".
    struct Topology {
        Common::map<std::string, KeyList> children;      // attach key -> drive and SEP addresses
        Common::map<std::string, std::string> expander;  // expander key -> its address
        Common::map<std::string, KeyList> expanders;     // attach key -> expander keys
        Common::set<std::string> walked;                 // expander keys entered so far
    };
    // Walks one expander of adapter at depth (1: attached to the adapter) and those below it.
    void WalkExpander(Schema::HostBusAdapter& adapter, const std::string& key, Topology& topology,
                      int depth);
};

}  // namespace Operations
