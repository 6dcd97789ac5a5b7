// RAID controllers: the controller's identity, cache, power, event queue, limits, parameters and
// ports; its drives, enclosures, reported devices and logical drives are loaded by the files named
// after them, in this order, so that device indexes follow the configuration.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "sim/src/config/ConfigCompiler.h"
#include "sim/src/controller/ConfigurationRecord.h"

namespace sim::config {

// Builds one controller in a local object and hands it to hw_ at the end. The steps depend on each
// other: identity comes first because later ones read the protocol, model, firmware and slot;
// parameters precede ports, which patch the parameter block; drives precede enclosures, devices
// and logical drives, which refer to them or number on from them.
bool Compiler::ControllerAt(const json& j, const std::string& path) {
    // The reader refuses keys that are not in this list, so a key newly read by one of the steps
    // below has to be added here as well, or configurations using it fail as "unknown key".
    if (!r_.Object(j, path,
                   {"id",
                    "protocol",
                    "slot",
                    "vendor",
                    "model",
                    "serial",
                    "firmware",
                    "firmwareBuild",
                    "pci",
                    "driver",
                    "mode",
                    "cache",
                    "maxLogicalDrives",
                    "maxPhysicalDrives",
                    "drivesPerBus",
                    "management",
                    "parameters",
                    "ports",
                    "enclosures",
                    "drives",
                    "logicalDrives",
                    "spares",
                    "uiNumber",
                    "state",
                    "devices",
                    "featurePages",
                    "classicIdentify",
                    "clearConfiguration",
                    "managedSed",
                    "power",
                    "encryption",
                    "events",
                    "eventsNeverIdle",
                    "ris",
                    "overrides",
                    "sensors",
                    "activation",
                    "linkWidthSupport",
                    "runtimePortModeChange",
                    "largeDrives",
                    "raid4k",
                    "wearGauge",
                    "roamingSpares",
                    "spdm",
                    "ssdCaching",
                    "transformBlocksPerSecond",
                    "comment"})) {
        return false;
    }
    auto c = std::make_unique<Controller>();
    // Numbers start at 1 and follow the order of the configuration, since a controller joins
    // hw_->controllers only once it is complete. The number goes into the configuration signature
    // and is passed on to the drive and enclosure loaders.
    const auto adapterNo = static_cast<std::uint8_t>(hw_->controllers.size() + 1);
    if (!ControllerIdentity(j, path, *c) || !ControllerCache(j, path, *c)) return false;
    if (!r_.Boolean(j, path, "featurePages", c->featurePages) ||
        !r_.Boolean(j, path, "wearGauge", c->wearGauge) ||
        !r_.Boolean(j, path, "roamingSpares", c->roamingSpares) ||
        !r_.Boolean(j, path, "classicIdentify", c->classicIdentify) ||
        !r_.Boolean(j, path, "clearConfiguration", c->clearConfiguration) ||
        !ManagedSed(j, path, *c)) {
        return false;
    }
    if (!ControllerPower(j, path, *c) || !ControllerEncryption(j, path, *c) ||
        !ControllerSpdm(j, path, *c) || !SsdCaching(j, path, *c))
        return false;
    if (!Events(j, path, *c) || !RisEvents(j, path, *c) || !Overrides(j, path, c->overrides) ||
        !r_.Boolean(j, path, "eventsNeverIdle", c->eventsNeverIdle))
        return false;
    {
        // The firmware shim log holds the start-up lines; the other logs start empty.
        const std::string shim =
            "ZK firmware " + c->firmware + " started\nZK controller " + c->model + " ready\n";
        // Needs the firmware and model texts, so it has to stay after ControllerIdentity.
        c->debugLogs[2].assign(shim.begin(), shim.end());
    }
    if (!ControllerLimits(j, path, *c) || !ControllerParameters(j, path, *c, adapterNo))
        return false;
    // The slot is the default that "uiNumber" may replace; this works because ControllerIdentity
    // has already read the slot.
    c->uiNumber = c->slot;
    if (!r_.Num(j, path, "uiNumber", c->uiNumber, false, 0, 0xFFFFFFFF) ||
        !State(j, path, c->state))
        return false;

    // Ports has to run before PendingPortModes, which walks c->ports, and both after
    // ControllerParameters, whose block the modes are written into.
    if (!Ports(j, path, *c) || !PendingPortModes(j, path, *c) || !Sensors(j, path, *c) ||
        !Activation(j, path, *c) ||
        !r_.Num(j, path, "linkWidthSupport", c->linkWidthSupport, false, 0, 255) ||
        !r_.Boolean(j, path, "runtimePortModeChange", c->runtimePortModeChange))
        return false;
    // Taken before the drives and enclosures load, because UsePort adds ports as they are named.
    // Evaluated later, it would be true after the first added port, and the next new name would be
    // refused.
    const bool portsGiven = !c->ports.empty();
    // Drives by their location text, for the lists of logical drives and spares. The pointers do
    // not own: the drives belong to the controller.
    std::map<std::string, Drive*> byLocation;
    // The set is sorted, so its last element is the highest drive index, and the devices that
    // follow are numbered from there: indexes 0, 1 and 7 give 8 as the next one, leaving the gap
    // unused. Without drives, numbering starts at 0.
    std::set<std::uint16_t> indexes;
    if (!ControllerDrives(j, path, *c, adapterNo, portsGiven, byLocation, indexes)) return false;
    // Enclosures, their SEPs numbered after the drives, then the cages' expanders.
    std::uint16_t nextIndex =
        indexes.empty() ? 0 : static_cast<std::uint16_t>(*indexes.rbegin() + 1);
    if (!Enclosures(j, path, *c, adapterNo, portsGiven, nextIndex) ||
        !CageExpanders(path, *c, adapterNo, nextIndex) || !DrivesFitTheirEnclosures(path, *c)) {
        return false;
    }

    // nextIndex has by now moved past the enclosures and expanders, so reported devices are
    // numbered after them.
    if (!Devices(j, path, *c, nextIndex)) return false;
    // DriveSupport looks for 4 KiB-sector drives in the geometry of the logical drives, so it must
    // follow LogicalDrives; run earlier, it would find none in use.
    if (!LogicalDrives(j, path, *c, byLocation) || !DriveSupport(j, path, *c)) return false;
    WriteConfigurationRecords(*c);
    // This changes unit statuses after WriteConfigurationRecords has run, so that call sees the
    // statuses as LogicalDrives left them.
    if (!RunningTransformations(j, path, *c)) return false;
    // Past this point the controller belongs to hw_. On an earlier return the unique_ptr frees it,
    // along with whatever was half filled.
    hw_->controllers.push_back(std::move(c));
    return true;
}

// With a rate given, the logical drives configured expanding or queued for expansion are jobs that
// run on the platform clock from the first time the controller looks at them; without one they
// stay where the configuration puts them.
bool Compiler::RunningTransformations(const json& j, const std::string& path, Controller& c) {
    // Presence is settled here, so the read below can call the key required. Its minimum of 1
    // keeps a rate of zero out.
    if (!j.contains("transformBlocksPerSecond")) return true;
    if (!r_.Num(j, path, "transformBlocksPerSecond", c.transformBlocksPerSecond, true, 1,
                ~std::uint64_t{0}))
        return false;
    for (auto& [number, ld] : c.logicalDrives) {
        if (ld.unitStatus != 10 && ld.unitStatus != 12) continue;
        // Status 10 marks the job that is running and 12 one that waits, and a single job runs at
        // a time. The first logical drive met finds the queue empty and gets 10, the rest get 12,
        // whatever the configuration said: statuses 12, 10, 12 in visiting order become 10, 12,
        // 12.
        ld.unitStatus = c.transformQueue.empty() ? 10 : 12;
        c.transformQueue.push_back(number);
    }
    c.transformTick = {};
    return true;
}

// Reads what names the controller. Id, model, serial and PCI identity are required; the rest has
// defaults. The protocol is read early because it also decides which driver names are the
// defaults.
bool Compiler::ControllerIdentity(const json& j, const std::string& path, Controller& c) {
    if (!AdapterId(j, path, c.id)) return false;
    std::string protocol = "ciss";
    // Choice also checks the preset value when the key is absent, so the default "ciss" has to be
    // in the list.
    if (!r_.Choice(j, path, "protocol", protocol, {"ciss", "pqi", "sis"})) return false;
    c.protocol = protocol == "pqi"   ? ControllerProtocol::Pqi
                 : protocol == "sis" ? ControllerProtocol::Sis
                                     : ControllerProtocol::Ciss;
    c.firmware = "1.00";
    // The limits of 8, 16 and 4 characters for vendor, model and firmware are the widths of the
    // vendor, product and revision fields in SCSI INQUIRY data. The default "1.00" fits the last.
    if (!r_.Num(j, path, "slot", c.slot, false, 0, 0xFFFF) ||
        !r_.AsciiText(j, path, "vendor", c.vendor, false, 8) ||
        !r_.AsciiText(j, path, "model", c.model, true, 16) ||
        !r_.AsciiText(j, path, "serial", c.serial, true, 32) ||
        !r_.AsciiText(j, path, "firmware", c.firmware, false, 4) ||
        !r_.Num(j, path, "firmwareBuild", c.firmwareBuild, false, 0, 0xFFFF) ||
        !Pci(j, path, c.pci, true)) {
        return false;
    }
    // Defaults by protocol only; a "driver" object can replace each of the texts.
    const char* service = protocol == "pqi" ? "QUORPQI" : protocol == "sis" ? "DRAVHBA" : "ZKTCISS";
    const char* file = protocol == "pqi"   ? "quorpqi.sys"
                       : protocol == "sis" ? "dravhba.sys"
                                           : "zktciss.sys";
    if (!Driver(j, path, c.driver, service, file, "10.4.2.0")) return false;
    // No preset is given here, so the value Controller starts with must itself be one of these
    // three, or a configuration without "mode" would fail.
    if (!r_.Choice(j, path, "mode", c.mode, {"raid", "hba", "mixed"})) return false;
    return true;
}

namespace {

// 2^41 = 2,199,023,255,552 bytes, which is 2^32 blocks of 512 bytes.
constexpr std::uint64_t kTwoTiB = std::uint64_t{1} << 41;

// Whole gigabytes (10^9 bytes), as the configuration gives sizes.
std::string DriveSizeText(const Drive& d) {
    // The integer division drops the remainder: 1,953,525,168 blocks of 512 bytes are
    // 1,000,204,886,016 bytes and read "1000 GB".
    return std::to_string(d.blocks * d.blockSize / 1000000000u) + " GB";
}

}  // namespace

// A real controller describes itself in agreement with what it carries: a drive over 2 TiB (or
// with more blocks than 32 bits count) needs large-drive support, a 4 KiB-sector drive in an
// array needs 4 KiB-sector RAID support. Both follow from the drives unless the configuration
// sets them; a setting, or an identify generation, that cannot report what the drives need is
// refused with both named.
bool Compiler::DriveSupport(const json& j, const std::string& path, Controller& c) {
    // The first drive found is enough; it is kept so that the error can name it.
    const Drive* large = nullptr;
    for (const auto& d : c.drives) {
        // The two tests cover different sector sizes. A 512-byte drive of 4,294,967,295 blocks is
        // 512 bytes short of 2 TiB and is caught by its block count; a 4096-byte drive passes 2
        // TiB beyond 536,870,912 blocks, far below the 32-bit limit, and is caught by its byte
        // size.
        if (d->blocks >= 0xFFFFFFFFu || d->blocks * d->blockSize > kTwoTiB) {
            large = d.get();
            break;
        }
    }
    const Drive* sector4k = nullptr;
    std::string sector4kRole;  // "is in" or "is a spare of" logical drive number n
    // For each logical drive the data drives are searched before the spares, and the first match
    // is kept with its role. A 4 KiB-sector drive that serves no logical drive does not count.
    for (const auto& [number, ld] : c.logicalDrives) {
        for (const bool spare : {false, true}) {
            for (const std::uint16_t index :
                 spare ? ld.geometry.spareDrives : ld.geometry.dataDrives) {
                // The lookup result is tested for null before use, so an index without a drive is
                // passed over.
                const Drive* d = c.DriveByIndex(index);
                if (!sector4k && d && d->blockSize == 4096) {
                    sector4k = d;
                    sector4kRole = std::string(spare ? " is a spare of" : " is in") +
                                   " logical drive number " + std::to_string(number);
                }
            }
        }
    }
    // The needs found above are stored first as defaults, and the optional keys then overwrite
    // them. Setting true without such a drive is accepted; setting false with one is refused
    // below.
    c.largeDrives = large != nullptr;
    c.raid4k = sector4k != nullptr;
    if (!r_.Boolean(j, path, "largeDrives", c.largeDrives) ||
        !r_.Boolean(j, path, "raid4k", c.raid4k))
        return false;
    if (large) {
        const std::string need = "the " + DriveSizeText(*large) + " drive at " + large->location +
                                 " is over 2 TiB and needs large-drive support";
        if (!c.largeDrives)
            return r_.Fail(Reader::At(path, "largeDrives"),
                           "the controller is configured without large-drive support, but " + need);
        // Reached when large-drive support is on: the claim is then checked against the identify
        // generation that would have to report it.
        if (c.classicIdentify)
            return r_.Fail(Reader::At(path, "classicIdentify"),
                           "identify data of the first generation cannot report large-drive "
                           "support, but " +
                               need);
    }
    if (sector4k) {
        const std::string need = "the 4 KiB-sector drive at " + sector4k->location + sector4kRole +
                                 " and needs 4 KiB-sector RAID support";
        if (!c.raid4k)
            return r_.Fail(
                Reader::At(path, "raid4k"),
                "the controller is configured without 4 KiB-sector RAID support, but " + need);
        // The error points at the key that rules the feature pages out: "classicIdentify" if that
        // is set, otherwise "featurePages".
        if (!c.AnswersFeaturePages())
            return r_.Fail(Reader::At(path, c.classicIdentify ? "classicIdentify" : "featurePages"),
                           "only the feature pages report 4 KiB-sector RAID support, but " + need);
    }
    return true;
}

// Without a "cache" object the controller's cache fields stay untouched. Sizes are in MiB up to 1
// << 20, which is 1 TiB.
bool Compiler::ControllerCache(const json& j, const std::string& path, Controller& c) {
    if (!r_.Has(j, "cache")) return true;
    const std::string at = Reader::At(path, "cache");
    if (!r_.Object(j["cache"], at,
                   {"mib", "backup", "state", "readPercent", "defaultReadPercent",
                    "defaultWritePercent", "safeFullStripeMib"}) ||
        !r_.Num(j["cache"], at, "mib", c.cacheMib, false, 0, 1 << 20) ||
        !r_.Num(j["cache"], at, "readPercent", c.cacheReadPercent, false, 0, 100) ||
        !r_.Num(j["cache"], at, "defaultReadPercent", c.cacheDefaultReadPercent, false, 0, 100) ||
        !r_.Num(j["cache"], at, "defaultWritePercent", c.cacheDefaultWritePercent, false, 0, 100) ||
        !r_.Choice(j["cache"], at, "backup", c.cacheBackup, {"", "battery", "supercap", "none"}) ||
        !r_.Choice(j["cache"], at, "state", c.cacheState,
                   {"", "ok", "charging", "failed", "disabled", "not-configured"})) {
        return false;
    }
    // Read into a local and assigned only if the key is there, so a configured 0 is stored as a
    // value while an absent key leaves the field as it was.
    if (r_.Has(j["cache"], "safeFullStripeMib")) {
        std::uint32_t mib = 0;
        if (!r_.Num(j["cache"], at, "safeFullStripeMib", mib, true, 0, 1 << 20)) return false;
        c.safeFullStripeMib = mib;
    }
    return true;
}

// The reads go straight into the controller's managed-SED state, and the && chain stops at the
// first one that fails. A partly filled state does no harm then, because ControllerAt drops the
// whole controller.
bool Compiler::ManagedSed(const json& j, const std::string& path, Controller& c) {
    if (!r_.Has(j, "managedSed")) return true;
    const std::string at = Reader::At(path, "managedSed");
    const json& m = j["managedSed"];
    ManagedSedState& s = c.managedSed;
    return r_.Object(m, at,
                     {"features", "mode", "passwordStatus", "attemptsLeft", "lockoutTimer",
                      "status", "kmsAction", "masterKeyIdentifier"}) &&
           r_.Num(m, at, "features", s.features, false, 0, 0xFF) &&
           r_.Num(m, at, "mode", s.mode, false, 0, 0xFF) &&
           r_.Num(m, at, "passwordStatus", s.passwordStatus, false, 0, 0xFF) &&
           r_.Num(m, at, "attemptsLeft", s.attemptsLeft, false, 0, 0xFF) &&
           r_.Num(m, at, "lockoutTimer", s.lockoutTimer, false, 0, 0xFFFFFFFF) &&
           r_.Num(m, at, "status", s.status, false, 0, 0xFFFFFFFF) &&
           r_.Num(m, at, "kmsAction", s.kmsAction, false, 0, 0xFFFFFFFF) &&
           r_.Text(m, at, "masterKeyIdentifier", s.masterKeyIdentifier, false, 256);
}

// The SPDM endpoint: what the controller-info read reports, the authority key identifier (40
// hexadecimal digits) and up to eight slots in order, each a status and the size of an invented
// certificate chain (no key material).
bool Compiler::ControllerSpdm(const json& j, const std::string& path, Controller& c) {
    if (!r_.Has(j, "spdm")) return true;
    const std::string at = Reader::At(path, "spdm");
    const json& s = j["spdm"];
    // Filled as a local and moved into the controller at the end, so c.spdm is not assigned if a
    // read fails or the key is absent.
    Controller::SpdmState spdm;
    std::string key;
    if (!r_.Object(
            s, at,
            {"flags", "version", "endpointId", "ctExponent", "measurementSpec", "hashAlgorithms",
             "baseAsymAlgorithm", "baseHashAlgorithm", "authorityKeyId", "slots", "comment"}) ||
        !r_.Num(s, at, "flags", spdm.flags, false, 0, 0xFFFFFFFF) ||
        !r_.Num(s, at, "version", spdm.version, false, 0, 255) ||
        !r_.Num(s, at, "endpointId", spdm.endpointId, false, 0, 255) ||
        !r_.Num(s, at, "ctExponent", spdm.ctExponent, false, 0, 255) ||
        !r_.Num(s, at, "measurementSpec", spdm.measurementSpec, false, 0, 255) ||
        !r_.Num(s, at, "hashAlgorithms", spdm.hashAlgorithms, false, 0, 0xFFFFFFFF) ||
        !r_.Num(s, at, "baseAsymAlgorithm", spdm.baseAsymAlgorithm, false, 0, 0xFFFFFFFF) ||
        !r_.Num(s, at, "baseHashAlgorithm", spdm.baseHashAlgorithm, false, 0, 0xFFFFFFFF) ||
        !r_.Text(s, at, "authorityKeyId", key, false, 40))
        return false;
    if (!key.empty()) {
        // The reader has capped the text at 40 characters, so this refuses shorter ones. The digit
        // check must come before std::stoul, which throws on text it cannot convert, and no
        // exception may leave the loader.
        if (key.size() != 40 ||
            key.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return r_.Fail(Reader::At(at, "authorityKeyId"), "expected 40 hexadecimal digits");
        // Two digits make one byte, in text order: a key starting "0A1B" gives 0x0A, then 0x1B, up
        // to 20 bytes.
        for (std::size_t i = 0; i < 20; ++i)
            spdm.authorityKeyId[i] =
                static_cast<std::uint8_t>(std::stoul(key.substr(2 * i, 2), nullptr, 16));
    }
    const json* slots = r_.Array(s, at, "slots");
    if (!slots) return false;
    // Must precede the loop, which uses the position in the array directly as the slot number. An
    // empty object holds a place: its slot keeps the default status and gets a chain of no bytes.
    if (slots->size() > 8) return r_.Fail(Reader::At(at, "slots"), "at most 8 slots");
    for (std::size_t i = 0; i < slots->size(); ++i) {
        const std::string sat = Reader::At(Reader::At(at, "slots"), i);
        const json& slot = (*slots)[i];
        std::uint32_t bytes = 0;
        if (!r_.Object(slot, sat, {"status", "chainBytes", "comment"}) ||
            !r_.Num(slot, sat, "status", spdm.slots[i].status, false, 0, 255) ||
            !r_.Num(slot, sat, "chainBytes", bytes, false, 0, 32768))
            return false;
        spdm.slots[i].chain.resize(bytes);
        // A fixed pattern, cut to 8 bits, so repeated runs give the same chain while the slots
        // differ: slot 0 starts 0, 7, 14 and slot 1 starts 31, 38, 45.
        for (std::uint32_t k = 0; k < bytes; ++k)
            spdm.slots[i].chain[k] = static_cast<std::uint8_t>(i * 31 + k * 7);
    }
    c.spdm = std::move(spdm);
    return true;
}

bool Compiler::ControllerPower(const json& j, const std::string& path, Controller& c) {
    if (!r_.Has(j, "power")) return true;
    const std::string at = Reader::At(path, "power");
    // A "power" object without "mode" means performant, stored as 4 below; without the object
    // neither mode field is touched.
    std::string mode = "performant";
    if (!r_.Object(j["power"], at, {"mode", "boardMilliwatts"}) ||
        !r_.Choice(j["power"], at, "mode", mode, {"performant", "low", "low-automated"}) ||
        !r_.Num(j["power"], at, "boardMilliwatts", c.boardPowerMw, false, 0, 0xFFFFFFFE)) {
        return false;
    }
    c.powerMode = mode == "low" ? 1 : mode == "low-automated" ? 2 : 4;
    // The controller starts with no mode change outstanding: the mode in force and the configured
    // one are equal.
    c.powerModeConfigured = c.powerMode;
    return true;
}

bool Compiler::ControllerLimits(const json& j, const std::string& path, Controller& c) {
    if (!r_.Num(j, path, "maxLogicalDrives", c.maxLogicalDrives, false, 1, 1024) ||
        !r_.Num(j, path, "maxPhysicalDrives", c.maxPhysicalDrives, false, 8, 4096) ||
        !r_.Num(j, path, "drivesPerBus", c.drivesPerBus, false, 0, 255)) {
        return false;
    }
    // Set for each protocol, although just a SIS controller may change it. The object's keys are
    // optional one by one, so giving "target" alone keeps the default bus and lun.
    c.management = ScsiAddress{0, 63, 0};
    if (r_.Has(j, "management")) {
        const std::string at = Reader::At(path, "management");
        // Relies on ControllerIdentity having set the protocol. The object is refused for the
        // others even if it repeats the defaults.
        if (c.protocol != ControllerProtocol::Sis)
            return r_.Fail(at, "only SIS controllers have a management device");
        if (!r_.Object(j["management"], at, {"bus", "target", "lun"}) ||
            !r_.Num(j["management"], at, "bus", c.management.bus, false, 0, 0) ||
            !r_.Num(j["management"], at, "target", c.management.target, false, 1, 255) ||
            !r_.Num(j["management"], at, "lun", c.management.lun, false, 0, 255)) {
            return false;
        }
    }
    return true;
}

// Collects the settings in params, starting from defaults, and turns them into the controller's
// parameter block at the end. The block is therefore built even when the configuration has no
// "parameters".
bool Compiler::ControllerParameters(const json& j, const std::string& path, Controller& c,
                                    std::uint8_t adapterNo) {
    ControllerParameterSpec params;
    params.rebuildPriority = 76;
    params.expandPriority = 64;
    params.queueDepth = 32;
    params.postPromptTimeout = 5;
    if (r_.Has(j, "parameters")) {
        const std::string at = Reader::At(path, "parameters");
        const json& p = j["parameters"];
        // The reads have two targets. The cache bypass support, surface delay, scan counts and
        // mnpDelay go into the controller itself; the others go into params and reach the
        // controller through the block.
        if (!r_.Object(p, at,
                       {"rebuildPriority", "expandPriority", "queueDepth", "postPromptTimeout",
                        "connectorModes", "predictiveSpareRebuild", "surfaceDelay", "parallelScans",
                        "maxParallelScans", "mnpDelay", "largeWriteCacheBypass", "pathSelection",
                        "driveConfigurationFlags", "sanitizePolicy", "writeCachePolicy"}) ||
            !r_.Boolean(p, at, "largeWriteCacheBypass", c.largeWriteBypassSupported) ||
            !r_.Num(p, at, "pathSelection", params.pathSelection, false, 0, 255) ||
            !r_.Num(p, at, "driveConfigurationFlags", params.driveConfigurationFlags, false, 0,
                    0x7F) ||
            !r_.Num(p, at, "sanitizePolicy", params.sanitizePolicy, false, 0, 255) ||
            !r_.Num(p, at, "rebuildPriority", params.rebuildPriority, false, 0, 255) ||
            !r_.Num(p, at, "expandPriority", params.expandPriority, false, 0, 255) ||
            !r_.Num(p, at, "queueDepth", params.queueDepth, false, 0, 0xFFFF) ||
            !r_.Num(p, at, "postPromptTimeout", params.postPromptTimeout, false, 0, 255) ||
            !r_.Num(p, at, "surfaceDelay", c.surfaceDelay, false, 0, 0xFFFF) ||
            !r_.Num(p, at, "maxParallelScans", c.maxParallelScans, false, 1, 255) ||
            !r_.Num(p, at, "parallelScans", c.parallelScans, false, 1, 255) ||
            !r_.Num(p, at, "mnpDelay", c.mnpDelay, false, 0, 0xFFFF)) {
            return false;
        }
        // Compared after both reads because either may be a default: lowering "maxParallelScans"
        // alone below the controller's current parallelScans is refused too.
        if (c.parallelScans > c.maxParallelScans)
            return r_.Fail(Reader::At(at, "parallelScans"), "more than maxParallelScans");
        if (!PredictiveSpareRebuild(p, at, c, params)) return false;
        // The pending port mode per connection number.
        const json* modes = r_.Array(p, at, "connectorModes");
        if (!modes) return false;
        // PendingPortModes works with the same bound: connector modes exist for connection numbers
        // 0 to 15.
        if (modes->size() > 16) return r_.Fail(Reader::At(at, "connectorModes"), "16 at most");
        for (std::size_t k = 0; k < modes->size(); ++k) {
            // The reader looks values up by key, so the bare array element is wrapped in a small
            // object. Errors then carry the element's path with "/v" at the end.
            const json wrap = {{"v", (*modes)[k]}};
            std::uint8_t mode = 0;
            if (!r_.Num(wrap, Reader::At(Reader::At(at, "connectorModes"), k), "v", mode, true, 0,
                        255))
                return false;
            // Entries are appended in order, so the position in the list is the connection number.
            params.connectorModes.push_back(mode);
        }
        // The write cache policy byte per drive kind, SAS HDD first.
        const json* policies = r_.Array(p, at, "writeCachePolicy");
        if (!policies) return false;
        if (policies->size() > 6) return r_.Fail(Reader::At(at, "writeCachePolicy"), "6 at most");
        for (std::size_t k = 0; k < policies->size(); ++k) {
            const json wrap = {{"v", (*policies)[k]}};
            std::uint8_t policy = 0;
            if (!r_.Num(wrap, Reader::At(Reader::At(at, "writeCachePolicy"), k), "v", policy, true,
                        0, 255))
                return false;
            params.writeCachePolicy.push_back(policy);
        }
    }
    c.parameters = BuildControllerParameters(params);
    // The factory copy is taken here, before PendingPortModes writes the ports' limits and modes
    // into c.parameters, so it holds the block without them.
    c.factoryParameters = c.parameters;
    // The adapter number sits in bits 16 to 23, which keeps the controllers' signatures apart:
    // adapter 1 gets 0x5A010101, adapter 2 gets 0x5A020101.
    c.configurationSignature = 0x5A000000u | (std::uint32_t{adapterNo} << 16) | 0x0101;
    return true;
}

// Predictive spare rebuild: whether the controller offers it (identify and feature page) and
// whether it is on (the parameters).
bool Compiler::PredictiveSpareRebuild(const json& p, const std::string& path, Controller& c,
                                      ControllerParameterSpec& params) {
    // Has to run before the parameter block is built, since "enabled" travels in params while
    // "supported" is set on the controller directly.
    if (!r_.Has(p, "predictiveSpareRebuild")) return true;
    const std::string at = Reader::At(path, "predictiveSpareRebuild");
    const json& s = p["predictiveSpareRebuild"];
    return r_.Object(s, at, {"supported", "enabled"}) &&
           r_.Boolean(s, at, "supported", c.predictiveSpareRebuildSupported) &&
           r_.Boolean(s, at, "enabled", params.predictiveSpareRebuild);
}

// Ports: as given, else as the drives and enclosures name them.
bool Compiler::Ports(const json& j, const std::string& path, Controller& c) {
    // An absent list and an empty one are the same here: c.ports stays empty, which ControllerAt
    // takes as leave for UsePort to add ports by name.
    const json* ports = r_.Array(j, path, "ports");
    if (!ports) return false;
    for (std::size_t i = 0; i < ports->size(); ++i) {
        const std::string at = Reader::At(Reader::At(path, "ports"), i);
        Port p;
        std::string kind = "internal";
        const json& pj = (*ports)[i];
        // "pendingMode" ends at 254 because PendingPortModes takes 0xFF as the sign that no
        // pending mode was given.
        if (!r_.Object(pj, at,
                       {"name", "kind", "shortName", "phys", "connection", "mode", "modeSupport",
                        "rateLimit", "pcieCurrent", "pciePending", "boot", "cable", "pendingMode",
                        "protocol"}) ||
            !r_.AsciiText(pj, at, "name", p.name, true, 8) ||
            !r_.Choice(pj, at, "kind", kind, {"internal", "external"}) ||
            !r_.AsciiText(pj, at, "shortName", p.shortName, false, 2) ||
            !r_.Num(pj, at, "phys", p.phys, false, 0, 64) ||
            !r_.Num(pj, at, "connection", p.connection, false, 0, 254) ||
            !r_.Num(pj, at, "mode", p.mode, false, 0, 255) ||
            !r_.Num(pj, at, "modeSupport", p.modeSupport, false, 0, 255) ||
            !r_.Num(pj, at, "rateLimit", p.rateLimit, false, 0, 255) ||
            !r_.Num(pj, at, "pcieCurrent", p.pcieCurrent, false, 0, 255) ||
            !r_.Num(pj, at, "pciePending", p.pciePending, false, 0, 255) ||
            !r_.Boolean(pj, at, "boot", p.boot) || !PortCable(pj, at, p) ||
            !r_.Num(pj, at, "pendingMode", p.pendingMode, false, 0, 254) ||
            !PortProtocol(pj, at, p)) {
            return false;
        }
        p.external = kind == "external";
        // The port is compared with those already accepted before it joins them. The comparison is
        // exact, so names differing in case are different ports.
        for (const Port& q : c.ports) {
            if (q.name == p.name)
                return r_.Fail(Reader::At(at, "name"), "port \"" + p.name + "\" is listed twice");
        }
        c.ports.push_back(p);
    }
    return true;
}
// The managed cable of an external port: its state bits, vendor texts and length.
bool Compiler::PortCable(const json& pj, const std::string& path, Port& p) {
    if (!r_.Has(pj, "cable")) return true;
    const std::string at = Reader::At(path, "cable");
    const json& cj = pj["cable"];
    // Absent keys keep the defaults of the Port. On a failure Ports returns before the port is
    // added to the controller.
    return r_.Object(cj, at, {"state", "part", "revision", "serial", "length"}) &&
           r_.Num(cj, at, "state", p.cableState, false, 0, 0xFFFFFFFF) &&
           r_.Text(cj, at, "part", p.cablePart, false, 16) &&
           r_.Text(cj, at, "revision", p.cableRevision, false, 2) &&
           r_.Text(cj, at, "serial", p.cableSerial, false, 16) &&
           r_.Num(cj, at, "length", p.cableLength, false, 0, 0xFFFF);
}

// The backplane discovery protocol of a port's connector (83h) and what its connector allows.
bool Compiler::PortProtocol(const json& pj, const std::string& path, Port& p) {
    if (!r_.Has(pj, "protocol")) return true;
    const std::string at = Reader::At(path, "protocol");
    const json& bj = pj["protocol"];
    // "found" stops at 254 where its neighbours go to 255, so a configuration cannot put 0xFF into
    // foundProtocol.
    return r_.Object(bj, at,
                     {"current", "nextReboot", "default", "found", "linkWidth", "nextLinkWidth",
                      "allowed"}) &&
           r_.Num(bj, at, "current", p.protocol, false, 0, 255) &&
           r_.Num(bj, at, "nextReboot", p.nextProtocol, false, 0, 255) &&
           r_.Num(bj, at, "default", p.defaultProtocol, false, 0, 255) &&
           r_.Num(bj, at, "found", p.foundProtocol, false, 0, 254) &&
           r_.Num(bj, at, "linkWidth", p.linkWidth, false, 0, 255) &&
           r_.Num(bj, at, "nextLinkWidth", p.nextLinkWidth, false, 0, 255) &&
           r_.Num(bj, at, "allowed", p.allowedProtocols, false, 0, 255);
}

// A port's pending mode goes into the controller parameters (64h bConnectorMode) at its
// connection number.
bool Compiler::PendingPortModes(const json& j, const std::string& path, Controller& c) {
    // The structures are registered before their field offsets are looked up below.
    StructureCatalogue::RegisterAll();
    // The connector modes the configuration's parameters give stand as given.
    std::size_t given = 0;
    // ControllerParameters has already checked that this is an array, so its size is the number of
    // modes given; they cover connections 0 to given - 1.
    if (j.contains("parameters") && j["parameters"].contains("connectorModes"))
        given = j["parameters"]["connectorModes"].size();
    const auto offset = StructureCatalogue::FieldOffset("CONTROLLER_PARAMETERS", "bConnectorMode");
    const auto sas =
        StructureCatalogue::FieldOffset("CONTROLLER_PARAMETERS", "bConnectorMaxPhyRateLimit");
    const auto pcie =
        StructureCatalogue::FieldOffset("CONTROLLER_PARAMETERS", "bConnectorMaxPCIePhyRateLimit");
    for (std::size_t k = 0; k < c.ports.size(); ++k) {
        // The block is indexed by connection number, which need not equal the port's position in
        // the list.
        const std::uint8_t connection = c.ConnectionOf(k);
        // The limits and the mode in force are what the block holds too, so that a write of the
        // block keeps them and a restart leaves the port as it is; a pending mode (or connector
        // mode) given replaces the mode.
        const auto seed = [&](const std::optional<std::uint64_t>& field, std::uint8_t value) {
            // A value without a place is dropped quietly: an unknown field, a connection past 15
            // or a byte beyond the end of the block. The bounds test keeps the write inside the
            // parameters.
            if (field && connection < 16 && *field + connection < c.parameters.size())
                c.parameters[static_cast<std::size_t>(*field) + connection] = value;
        };
        seed(sas, c.ports[k].rateLimit);
        seed(pcie, c.ports[k].pciePending);
        if (c.ports[k].pendingMode == 0xFF) {
            // With two connector modes given, a port on connection 1 keeps the given byte, while a
            // port on connection 2 gets its own mode in force.
            if (connection >= given) seed(offset, c.ports[k].mode);
            continue;
        }
        // Unlike the seeded values, a pending mode was asked for explicitly, so having no place
        // for it is an error and not skipped.
        if (!offset || connection >= 16 || *offset + connection >= c.parameters.size())
            return r_.Fail(Reader::At(Reader::At(Reader::At(path, "ports"), k), "pendingMode"),
                           "the port's connection number has no connector mode");
        // Written without looking at given, so a port's pending mode wins over an entry of
        // "connectorModes" for the same connection.
        c.parameters[static_cast<std::size_t>(*offset) + connection] = c.ports[k].pendingMode;
    }
    return true;
}

// Configured temperature sensors (78h), at most 32.
bool Compiler::Sensors(const json& j, const std::string& path, Controller& c) {
    if (!r_.Has(j, "sensors")) return true;
    const json* sensors = r_.Array(j, path, "sensors");
    if (!sensors) return false;
    if (sensors->size() > 32) return r_.Fail(Reader::At(path, "sensors"), "32 at most");
    for (std::size_t i = 0; i < sensors->size(); ++i) {
        const std::string at = Reader::At(Reader::At(path, "sensors"), i);
        const json& sj = (*sensors)[i];
        Controller::Sensor sensor;
        if (!r_.Object(sj, at, {"location", "value", "max", "valid"}) ||
            !r_.Num(sj, at, "location", sensor.location, false, 0, 255) ||
            !r_.Num(sj, at, "value", sensor.value, true, 0, 0xFFFFFFFF) ||
            !r_.Boolean(sj, at, "valid", sensor.valid))
            return false;
        // The maximum starts as the current value and is read in a second step, because the
        // default depends on "value": 41 alone gives a maximum of 41, and with "max": 60 it is 60.
        sensor.max = sensor.value;
        if (!r_.Num(sj, at, "max", sensor.max, false, 0, 0xFFFFFFFF)) return false;
        c.sensors.push_back(sensor);
    }
    return true;
}

// Where an online firmware activation stands (D4h status).
bool Compiler::Activation(const json& j, const std::string& path, Controller& c) {
    // Without the object the activation state keeps its defaults.
    if (!r_.Has(j, "activation")) return true;
    const std::string at = Reader::At(path, "activation");
    const json& aj = j["activation"];
    Controller::Activation& a = c.activation;
    // validateFailure: the failure bits validate (D4h/01h) reports, bit n in reason byte n / 8.
    std::uint16_t failure = 0;
    const bool ok =
        r_.Object(
            aj, at,
            {"code", "percent", "delaySet", "delayRemaining", "enabled", "validateFailure"}) &&
        r_.Boolean(aj, at, "enabled", a.enabled) && r_.Num(aj, at, "code", a.code, false, 0, 255) &&
        r_.Num(aj, at, "percent", a.percent, false, 0, 255) &&
        r_.Num(aj, at, "delaySet", a.delaySet, false, 0, 0xFFFF) &&
        r_.Num(aj, at, "delayRemaining", a.delayRemaining, false, 0, 0xFFFF) &&
        r_.Num(aj, at, "validateFailure", failure, false, 0, 0xFFFF);
    // The reason bytes are replaced only if the key is given. 0x0204 has bits 2 and 9 set and
    // splits into 0x04 in the first byte and 0x02 in the second.
    if (ok && r_.Has(aj, "validateFailure")) {
        a.validateReasons1 = static_cast<std::uint8_t>(failure & 0xFF);
        a.validateReasons2 = static_cast<std::uint8_t>(failure >> 8);
    }
    return ok;
}

// Called for the port names that drives and enclosures use. With a configured list an unknown name
// is an error, which catches typing mistakes; without one the port is added at its first mention,
// so the ports take the order in which they are named.
bool Compiler::UsePort(Controller& c, bool portsGiven, const std::string& name,
                       const std::string& at) {
    for (const Port& q : c.ports) {
        if (q.name == name) return true;
    }
    if (portsGiven) return r_.Fail(at, "port \"" + name + "\" is not in the controller's ports");
    Port p;
    p.name = name;
    // An added port has no "kind", so the last letter decides: "1E" is external, "1I" internal.
    // The empty test guards back(), which must not be called on an empty string.
    p.external = !name.empty() && (name.back() == 'E' || name.back() == 'e');
    c.ports.push_back(p);
    return true;
}

// The controller's event queue: texts (console lines) or {class, subClass, detail, message}.
bool Compiler::Events(const json& j, const std::string& path, Controller& c) {
    // An absent list leaves the queue empty; otherwise the events are queued in the order given.
    const json* events = r_.Array(j, path, "events");
    if (!events) return false;
    for (std::size_t i = 0; i < events->size(); ++i) {
        const std::string at = Reader::At(Reader::At(path, "events"), i);
        const json& ev = (*events)[i];
        ControllerEvent e;
        if (ev.is_string()) {
            // A bare text is wrapped as an object so that the same reader and the same limit of 80
            // characters apply. Such an event keeps the default class, subclass and detail, and an
            // error in it is reported under "message".
            const json wrap = {{"message", ev}};
            if (!r_.Text(wrap, at, "message", e.message, true, 80)) return false;
        } else if (!r_.Object(ev, at, {"class", "subClass", "detail", "message"}) ||
                   !r_.Num(ev, at, "class", e.eventClass, false, 0, 0xFFFF) ||
                   !r_.Num(ev, at, "subClass", e.subClass, false, 0, 0xFFFF) ||
                   !r_.Num(ev, at, "detail", e.detail, false, 0, 0xFFFF) ||
                   !r_.Text(ev, at, "message", e.message, false, 80)) {
            return false;
        }
        c.events.push_back(std::move(e));
    }
    return true;
}

// "ris": {"events": [{class, subclass, detail, p1..p5, date "YYYY-MM-DD", seconds}], "count",
// "oldest"}: the event ring of the controller's configuration record.
bool Compiler::RisEvents(const json& j, const std::string& path, Controller& c) {
    if (!r_.Has(j, "ris")) return true;
    const std::string at = Reader::At(path, "ris");
    const json& rj = j.at("ris");
    if (!r_.Object(rj, at, {"events", "count", "oldest", "comment"})) return false;
    const json* events = r_.Array(rj, at, "events");
    if (events == nullptr) return false;
    // Checked before the entries are read, so an oversized list adds nothing to the ring.
    if (events->size() > 128) return r_.Fail(Reader::At(at, "events"), "at most 128 events");
    for (std::size_t i = 0; i < events->size(); ++i) {
        const json& ej = (*events)[i];
        const std::string eat = Reader::At(Reader::At(at, "events"), i);
        if (!r_.Object(ej, eat,
                       {"class", "subclass", "detail", "p1", "p2", "p3", "p4", "p5", "date",
                        "seconds", "comment"}))
            return false;
        RisEvent e;
        std::string date;
        // Only the class is required. The keys p1 to p5 fill parameters[0] to parameters[4], and
        // what is left out keeps the event's defaults.
        if (!r_.Num(ej, eat, "class", e.eventClass, true, 0, 0xFFFF) ||
            !r_.Num(ej, eat, "subclass", e.subclass, false, 0, 0xFFFF) ||
            !r_.Num(ej, eat, "detail", e.detail, false, 0, 0xFFFF) ||
            !r_.Num(ej, eat, "p1", e.parameters[0], false, 0, 0xFFFFFFFF) ||
            !r_.Num(ej, eat, "p2", e.parameters[1], false, 0, 0xFFFFFFFF) ||
            !r_.Num(ej, eat, "p3", e.parameters[2], false, 0, 0xFFFFFFFF) ||
            !r_.Num(ej, eat, "p4", e.parameters[3], false, 0, 0xFFFFFFFF) ||
            !r_.Num(ej, eat, "p5", e.parameters[4], false, 0, 0xFFFFFFFF) ||
            !r_.Num(ej, eat, "seconds", e.seconds, false, 0, 0xFFFFFFFF) ||
            !r_.Text(ej, eat, "date", date, false, 10))
            return false;
        // An event without a date keeps the default year, month and day.
        if (!date.empty()) {
            unsigned year = 0, month = 0, day = 0;
            // All three numbers must convert: "2024-03-09" gives 2024, 3 and 9, while "2024-03"
            // converts two and is refused.
            if (std::sscanf(date.c_str(), "%4u-%2u-%2u", &year, &month, &day) != 3 || month > 12 ||
                day > 31)
                return r_.Fail(Reader::At(eat, "date"), "expected YYYY-MM-DD");
            e.year = static_cast<std::uint16_t>(year);
            e.month = static_cast<std::uint8_t>(month);
            e.day = static_cast<std::uint8_t>(day);
        }
        c.ris.events.push_back(e);
    }
    std::uint16_t count = static_cast<std::uint16_t>(events->size());
    if (!r_.Num(rj, at, "count", count, false, 0, 0xFFFF) ||
        !r_.Num(rj, at, "oldest", c.ris.oldest, false, 0, 0xFFFF))
        return false;
    // The stored count changes only if the key is present, and it may differ from the number of
    // events listed.
    if (r_.Has(rj, "count")) c.ris.count = count;
    return true;
}

}  // namespace sim::config
