// Operations::DiscoverStorageEnclosure: finds the storage enclosures behind a controller or host
// bus adapter.
//
// Controller pass: Identify Controller (a failure is the result, and the controller keeps the
// enclosures it had); then Sense Bus Parameters for box indexes 0, 1, ... until bEnclosureCount
// boxes answered, box 15 at most. Each answering box gives an enclosure keyed by its chassis
// serial (trimmed; the controller's unique id when empty), the box index and the bay offset 0;
// a later box whose key text an earlier box of the pass already made merges into that enclosure
// as a second cage record. The enclosures the pass did not find again are removed.
//
// Adapter pass (a CSMI host bus adapter; always success): the adapter's physical-device table
// gives, per attach point (CSMI port number and SAS address of what a device hangs on), the drives,
// SEPs and expanders attached there. From every expander attached to the adapter itself the walk
// descends expander by expander, depth 1 first; each expander is entered once, so a cyclic attach
// graph ends. Every SEP of an expander that answers INQUIRY makes an enclosure keyed by its SAS
// address (box number = depth; serial from VPD 80h, bounded by the bytes received); the last one of
// the expander is handed to the adapter with the SEP in its SEP handle and the expander's drives as
// its drive address list, earlier ones are dropped. Enclosures are never removed here.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration.
// Its filter is DiscoverStorageEnclosureFilter. It serves Schema::ArrayController and
// Schema::HostBusAdapter only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
