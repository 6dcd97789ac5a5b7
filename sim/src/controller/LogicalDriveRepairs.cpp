/*
 * Puts a volume with exchanged media back into rebuilding, and renumbers volumes from a host's
 * map. Both work on the controller's map of logical drives and on its transform queue, which holds
 * volume numbers. The rebuild appends to that queue, and the renumbering refuses to move a number
 * waiting in it.
 */
#include "sim/src/controller/LogicalDriveRepairs.h"

#include <map>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMON/src/ByteOrder.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"

namespace sim {

namespace {

constexpr std::uint8_t kRepairRecovering = 5;
constexpr std::uint8_t kRepairReadyForRecovery = 4;

std::size_t ReorderFieldAt(const char* field) {
    return static_cast<std::size_t>(
        StructureCatalogue::FieldOffset("REORDER_LOGICAL_DRIVES", field).value_or(0));
}

void RefuseRepair(Exchange& x) {
    x.Check(kSenseIllegalRequest, 0x26, 0x00);
}

}  // namespace

void AcceptMediaExchange(BmicCall& call) {
    Controller& c = call.controller;
    LogicalDrive* ld = FindLogical(c, call.unit);
    if (!ld) return call.exchange.InvalidField();
    if (ld->mediaExchanged == 0) return RefuseRepair(call.exchange);
    ld->mediaExchanged = 0;
    ld->rebuildJob = true;
    ld->blocksLeft = ld->geometry.blocksPerDrive;
    if (!ld->geometry.dataDrives.empty()) ld->rebuildingDrive = ld->geometry.dataDrives.front();
    // Tested before the push below: the first job starts its clock now, a later one waits its turn
    // behind those queued.
    if (c.transformQueue.empty()) {
        ld->unitStatus = kRepairRecovering;
        c.transformTick = Platform::Services::GetClock().SteadyNow();
    } else {
        ld->unitStatus = kRepairReadyForRecovery;
    }
    c.transformQueue.push_back(ld->number);
}

void ReorderLogicalDrives(BmicCall& call) {
    Controller& c = call.controller;
    Exchange& x = call.exchange;
    const std::vector<std::uint8_t>& data = x.dataOut;
    // Kept before the checks, so it also holds a map that is then refused.
    c.lastReorder = data;
    if (data.size() < 512) return RefuseRepair(x);
    const std::size_t maximum = c.maxLogicalDrives;
    std::vector<std::uint16_t> entries;
    // A fixed length reaching past the offset field means the header has the extended fields, so
    // the word table is used; otherwise the byte table is.
    if (Common::GetLe32(data, ReorderFieldAt("dwFixedStructureLength")) >
        ReorderFieldAt("wOffsetToExtendedUnitNumber")) {
        const std::size_t at = Common::GetLe16(data, ReorderFieldAt("wOffsetToExtendedUnitNumber"));
        const std::size_t count =
            Common::GetLe16(data, ReorderFieldAt("wMaximumLogicalDevicesSupported"));
        if (count != maximum || at < ReorderFieldAt("reserved") || at + 2 * count > data.size())
            return RefuseRepair(x);
        for (std::size_t i = 0; i < count; ++i)
            entries.push_back(Common::GetLe16(data, at + 2 * i));
    } else {
        if (maximum > 32) return RefuseRepair(x);
        const std::size_t at = ReorderFieldAt("pbUnitNumber");
        for (std::size_t i = 0; i < maximum; ++i) entries.push_back(data[at + i]);
    }
    // As many entries as numbers, each in range and none repeated, make a permutation. With a
    // maximum of 4, 1 0 3 2 passes and 1 1 3 2 fails at the second 1.
    std::vector<bool> seen(maximum, false);
    for (const std::uint16_t e : entries) {
        if (e >= maximum || seen[e]) return RefuseRepair(x);
        seen[e] = true;
    }
    // Nothing moves while a job runs on a number that would change.
    for (const std::uint16_t n : c.transformQueue)
        if (n < maximum && entries[n] != n) return RefuseRepair(x);
    // Built apart because a swap such as 0 to 1 and 1 to 0 would collide in place.
    std::map<std::uint16_t, LogicalDrive> renumbered;
    for (auto& [number, ld] : c.logicalDrives) {
        // Numbers at or above the maximum stay, and cannot clash with mapped ones, which are below
        // it.
        const std::uint16_t to = number < maximum ? entries[number] : number;
        ld.number = to;
        // The cache names its primary volume by number, so the reference must follow the same map.
        if (ld.ssdCache && ld.ssdCache->primary < maximum)
            ld.ssdCache->primary = entries[ld.ssdCache->primary];
        renumbered.emplace(to, std::move(ld));
    }
    c.logicalDrives = std::move(renumbered);
    ++c.configurationSignature;
}

}  // namespace sim
