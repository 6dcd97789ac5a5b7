// A controller's enclosures: drive cages with their enclosure processors (SEPs, one or more per
// box, numbered after the drives), fans, power supplies and temperature, and the SAS expanders of
// the cages that have one (numbered after the SEPs).

#include <cstdint>
#include <string>

#include "sim/src/config/ConfigCompiler.h"

namespace sim::config {

// Loads a controller's drive cages, gives their processors and expanders device indexes, and
// checks that the drives fit the cages. Enclosures reads each entry, with helpers for health,
// paths and backplane, and draws SEP indexes from the caller's nextIndex. CageExpanders continues
// with the same counter, so it must run after Enclosures has handled every cage.
// DrivesFitTheirEnclosures needs both the drives and the cages loaded. DevicePaths serves the
// drives as well as the cages.
bool Compiler::Enclosures(const json& j, const std::string& path, Controller& c,
                          std::uint8_t adapterNo, bool portsGiven, std::uint16_t& nextIndex) {
    const json* enclosures = r_.Array(j, path, "enclosures");
    if (!enclosures) return false;
    for (std::size_t i = 0; i < enclosures->size(); ++i) {
        const std::string at = Reader::At(Reader::At(path, "enclosures"), i);
        const json& ej = (*enclosures)[i];
        Enclosure e;
        // A cage has a processor unless the entry says otherwise. These defaults are set before
        // the reads, which leave them alone when a key is absent.
        e.sep = true;
        e.model = "ZK BACKPLANE";
        e.firmware = "0.12";
        // Box indexes follow one another unless given.
        e.boxIndex =
            c.enclosures.empty() ? 0 : static_cast<std::uint8_t>(c.enclosures.back().boxIndex + 1);
        // The chain runs from left to right and stops at the first failure. "port" and "box" must
        // stay ahead of EnclosurePaths, which copies them into path 0.
        if (!r_.Object(ej, at,
                       {"port",
                        "box",
                        "bays",
                        "sep",
                        "fans",
                        "model",
                        "serial",
                        "firmware",
                        "powerSupplies",
                        "failedPowerSupplies",
                        "temperature",
                        "fanStatus",
                        "moduleBlock",  // 65h answers the module block
                        "temperatureStatus",
                        "expander",
                        "seps",
                        "ubm",
                        "boxIndex",
                        "bayOffset",
                        "paths",
                        "activePath",
                        "inquiryValid",
                        "sepTypes",
                        "pic",
                        "ubmBackplane",
                        "restartMs",
                        "neverReturns",
                        "sRecordFirmware",
                        "shiftsAddress",
                        "comment"}) ||
            !r_.Boolean(ej, at, "expander", e.expander) ||
            !r_.AsciiText(ej, at, "port", e.port, true, 8) ||
            !r_.Num(ej, at, "box", e.box, true, 0, 255) ||
            !r_.Num(ej, at, "bays", e.bays, true, 1, 255) || !r_.Boolean(ej, at, "sep", e.sep) ||
            !r_.Num(ej, at, "seps", e.sepCount, false, 1, 8) || !r_.Boolean(ej, at, "ubm", e.ubm) ||
            !r_.Num(ej, at, "fans", e.fans, false, 0, 16) ||
            !r_.Boolean(ej, at, "moduleBlock", e.moduleBlock) ||
            !r_.Num(ej, at, "restartMs", e.restartMs, false, 0, 3600000) ||
            !r_.Boolean(ej, at, "neverReturns", e.neverReturns) ||
            !r_.Boolean(ej, at, "sRecordFirmware", e.sRecordFirmware) ||
            !r_.Boolean(ej, at, "shiftsAddress", e.shiftsAddress) ||
            !r_.AsciiText(ej, at, "model", e.model, false, 16) ||
            !r_.AsciiText(ej, at, "firmware", e.firmware, false, 4) ||
            !EnclosureHealth(ej, at, e) || !r_.Num(ej, at, "boxIndex", e.boxIndex, false, 0, 255) ||
            !r_.Num(ej, at, "bayOffset", e.bayOffset, false, 0, 255) ||
            !EnclosurePaths(ej, at, e) || !r_.Boolean(ej, at, "inquiryValid", e.inquiryValid) ||
            !EnclosureBackplane(ej, at, e)) {
            return false;
        }
        // Bays are numbered from bayOffset + 1, and ParseBay accepts none above 255. An offset of
        // 200 with 56 bays would reach 256 and is refused.
        if (e.bayOffset + e.bays > 255)
            return r_.Fail(Reader::At(at, "bays"), "bay offset and bays pass bay 255");
        if (!UsePort(c, portsGiven, e.port, Reader::At(at, "port"))) return false;
        // The serial is numbered by position in the array: the first cage of a controller "raid0"
        // gets "RAID0E100". An explicit "serial" replaces it.
        e.serial = Upper(c.id).substr(0, 6) + "E" + std::to_string(100 + i);
        if (!r_.AsciiText(ej, at, "serial", e.serial, false, 20)) return false;
        // Only accepted cages are in the list, so each pair is compared once. Two ranges of bays
        // overlap exactly when one contains the other's first bay, which is why both directions
        // are tried. Cages with offsets 0 and 8 and eight bays each start at bays 1 and 9 and do
        // not clash.
        for (const Enclosure& other : c.enclosures) {
            // Cages of one box split its bays.
            if (other.port == e.port && other.box == e.box &&
                (other.Holds(e.port, e.box, e.bayOffset + 1) ||
                 e.Holds(other.port, other.box, other.bayOffset + 1)))
                return r_.Fail(
                    at, "enclosure " + e.port + ":" + std::to_string(e.box) + " is listed twice");
            // Cages may share a box index if their bay offsets differ. Since the default is one
            // more than the previous cage's, sharing has to be asked for with "boxIndex".
            if (other.boxIndex == e.boxIndex && other.bayOffset == e.bayOffset)
                return r_.Fail(at, "box index " + std::to_string(e.boxIndex) + " and bay offset " +
                                       std::to_string(e.bayOffset) + " are taken");
        }
        // A cage without a processor uses up no device index and gets no processor address.
        if (e.sep) {
            // The whole run of SEPs must fit below maxPhysicalDrives. With nextIndex at 12 and two
            // SEPs, sepIndex becomes 12 and the next free index 14; a limit of 13 would refuse the
            // cage.
            if (nextIndex + e.sepCount > c.maxPhysicalDrives)
                return r_.Fail(at, "no device index left for the enclosure's SEPs");
            e.sepIndex = nextIndex;
            nextIndex = static_cast<std::uint16_t>(nextIndex + e.sepCount);
            // The number comes from the cage's position and not its device index, so it does not
            // shift when another cage gains a SEP. There is one address per cage, however many
            // SEPs it has.
            e.sasAddress = MakeSasAddress(adapterNo, static_cast<std::uint16_t>(0x8000 + i), 0x20);
        }
        c.enclosures.push_back(e);
    }
    return true;
}

// The enclosure's power supplies, temperature and the health its processor reports.
bool Compiler::EnclosureHealth(const json& j, const std::string& at, Enclosure& e) {
    std::string fan = "ok", temperature = "ok";
    if (!r_.Num(j, at, "powerSupplies", e.powerSupplies, false, 0, 8) ||
        !r_.Num(j, at, "failedPowerSupplies", e.failedPowerSupplies, false, 0, 8) ||
        !r_.Num(j, at, "temperature", e.temperature, false, 0, 100) ||
        !r_.Choice(j, at, "fanStatus", fan, {"ok", "degraded", "failed"}) ||
        !r_.Choice(j, at, "temperatureStatus", temperature, {"ok", "warning", "critical"})) {
        return false;
    }
    // The two counts are compared after both are read, so their order in the JSON does not matter.
    // One supply with two failed is refused.
    if (e.failedPowerSupplies > e.powerSupplies) {
        return r_.Fail(Reader::At(at, "failedPowerSupplies"),
                       "more than the enclosure's power supplies");
    }
    // Both statuses end up on the same scale of three: "warning" counts as Degraded and "critical"
    // as Failed, like a fan's "degraded" and "failed".
    e.fanHealth = fan == "degraded" ? Enclosure::Health::Degraded
                  : fan == "failed" ? Enclosure::Health::Failed
                                    : Enclosure::Health::Ok;
    e.temperatureHealth = temperature == "warning"    ? Enclosure::Health::Degraded
                          : temperature == "critical" ? Enclosure::Health::Failed
                                                      : Enclosure::Health::Ok;
    return true;
}

// The paths beyond the enclosure's own port (path 0), up to eight in all, and the active one.
bool Compiler::EnclosurePaths(const json& j, const std::string& at, Enclosure& e) {
    return DevicePaths(j, at, e.port, e.box, e.paths, e.activePath);
}

// Fills the list of paths to a drive or cage and picks the active one. Without "paths" the list
// stays empty, which stands for the single path through the device's own port. The list is
// appended to, so it must be empty on entry.
bool Compiler::DevicePaths(const json& j, const std::string& at, const std::string& port,
                           std::uint8_t box, std::vector<DevicePath>& out,
                           std::uint8_t& activePath) {
    if (r_.Has(j, "paths")) {
        const json* paths = r_.Array(j, at, "paths");
        if (!paths) return false;
        if (paths->size() > 7) return r_.Fail(Reader::At(at, "paths"), "at most 7 more paths");
        // Path 0 is the device's own port and box, marked as not failed; the entry lists only the
        // others.
        out.push_back(DevicePath{port, box, false});
        for (std::size_t k = 0; k < paths->size(); ++k) {
            const std::string pat = Reader::At(Reader::At(at, "paths"), k);
            const json& pj = (*paths)[k];
            // A path that names no box uses the device's own.
            DevicePath path{std::string(), box, false};
            if (!r_.Object(pj, pat, {"port", "box", "failed", "comment"}) ||
                !r_.Text(pj, pat, "port", path.port, true, 8) ||
                !r_.Num(pj, pat, "box", path.box, false, 0, 255) ||
                !r_.Boolean(pj, pat, "failed", path.failed)) {
                return false;
            }
            out.push_back(path);
        }
    }
    // An empty list still counts as one path, so only 0 is valid then and count - 1 cannot wrap.
    // With two further paths the count is 3 and activePath may be 0 to 2. The limit of seven
    // entries keeps the cast within a byte.
    const std::size_t count = out.empty() ? 1 : out.size();
    return r_.Num(j, at, "activePath", activePath, false, 0, static_cast<std::uint8_t>(count - 1));
}

// The SEP types and the backplane microcontroller or UBM controller that 65h reports.
bool Compiler::EnclosureBackplane(const json& j, const std::string& at, Enclosure& e) {
    if (r_.Has(j, "sepTypes")) {
        const json* types = r_.Array(j, at, "sepTypes");
        if (!types) return false;
        if (types->size() > 16) return r_.Fail(Reader::At(at, "sepTypes"), "16 at most");
        for (std::size_t k = 0; k < types->size(); ++k) {
            // The reader takes a number from a named member of an object, so each bare array
            // element is wrapped in an object with the one member "v".
            const json wrap = {{"v", (*types)[k]}};
            std::uint8_t type = 0;
            if (!r_.Num(wrap, Reader::At(Reader::At(at, "sepTypes"), k), "v", type, true, 0, 255))
                return false;
            e.sepTypes.push_back(type);
        }
    }
    if (r_.Has(j, "pic")) {
        const std::string pat = Reader::At(at, "pic");
        // On a const json, operator[] requires the key to exist, so the Has check above is a
        // precondition. The same goes for "ubmBackplane" below.
        const json& pj = j["pic"];
        Enclosure::PicBackplane pic;
        if (!r_.Object(pj, pat, {"application", "bootloader", "inBootloader", "product"}) ||
            !r_.Num(pj, pat, "application", pic.application, false, 0, 255) ||
            !r_.Num(pj, pat, "bootloader", pic.bootloader, false, 0, 255) ||
            !r_.Boolean(pj, pat, "inBootloader", pic.inBootloader) ||
            !r_.AsciiText(pj, pat, "product", pic.product, false, 16))
            return false;
        // The field is assigned only after every read has succeeded, so a cage without "pic" or
        // with a bad one keeps it as constructed.
        e.pic = pic;
    }
    // This block is independent of the "ubm" flag and of "pic": none of the three requires or
    // excludes another here.
    if (r_.Has(j, "ubmBackplane")) {
        const std::string uat = Reader::At(at, "ubmBackplane");
        const json& uj = j["ubmBackplane"];
        Enclosure::UbmBackplane ubm;
        if (!r_.Object(uj, uat,
                       {"imageMajor", "imageMinor", "vendorId", "managerCode", "partNumber",
                        "product", "programmingCaps"}) ||
            !r_.Num(uj, uat, "imageMajor", ubm.major, false, 0, 255) ||
            !r_.Num(uj, uat, "imageMinor", ubm.minor, false, 0, 255) ||
            !r_.Num(uj, uat, "vendorId", ubm.vendorId, false, 0, 0xFFFF) ||
            !r_.Num(uj, uat, "managerCode", ubm.managerCode, false, 0, 0xFFFFFFFF) ||
            !r_.AsciiText(uj, uat, "partNumber", ubm.partNumber, false, 32) ||
            !r_.AsciiText(uj, uat, "product", ubm.product, false, 32) ||
            !r_.Num(uj, uat, "programmingCaps", ubm.programmingCaps, false, 0, 255))
            return false;
        e.ubmBackplane = ubm;
    }
    return true;
}

// The cages' expanders, reported after the SEPs.
bool Compiler::CageExpanders(const std::string& path, Controller& c, std::uint8_t adapterNo,
                             std::uint16_t& nextIndex) {
    // Enclosures adds one cage per array entry in order, so i also serves as the entry's position
    // in the error path.
    for (std::size_t i = 0; i < c.enclosures.size(); ++i) {
        Enclosure& e = c.enclosures[i];
        if (!e.expander) continue;
        const std::string at = Reader::At(Reader::At(path, "enclosures"), i);
        // An expander takes a single index, so it is enough that the next one is below the limit.
        if (nextIndex >= c.maxPhysicalDrives)
            return r_.Fail(at, "no device index left for the enclosure's expander");
        // The address is kept in the cage and copied to the reported device, so both carry the
        // same value.
        e.expanderSasAddress =
            MakeSasAddress(adapterNo, static_cast<std::uint16_t>(0x8400 + i), 0x30);
        ReportedDevice d;
        d.kind = ReportedDevice::Kind::Expander;
        // The increment passes the next free index back to the caller through the reference.
        d.index = nextIndex++;
        d.sasAddress = e.expanderSasAddress;
        d.boxIndex = e.boxIndex;
        d.port = e.port;
        d.box = e.box;
        d.paths = e.paths;
        d.activePath = e.activePath;
        c.devices.push_back(d);
    }
    return true;
}

// Checks drives only against cages listed for their own port and box; a drive in a box with no
// listed cage passes with any bay. Several cages may split one box, and it is enough that one of
// them holds the bay.
bool Compiler::DrivesFitTheirEnclosures(const std::string& path, const Controller& c) {
    for (const auto& d : c.drives) {
        bool boxListed = false, held = false;
        std::size_t bays = 0;
        for (const Enclosure& e : c.enclosures) {
            if (e.port != d->port || e.box != d->box) continue;
            boxListed = true;
            held = held || e.Holds(d->port, d->box, d->bay);
            // The sum is used only for the message. With two cages of eight bays at offsets 0 and
            // 8, bay 12 is held by the second, while bay 17 is held by neither and is reported as
            // beyond 16 bays.
            bays += e.bays;
        }
        if (boxListed && !held) {
            return r_.Fail(Reader::At(path, "drives"), "drive " + d->location + " is beyond the " +
                                                           std::to_string(bays) +
                                                           " bays of its enclosure");
        }
    }
    return true;
}

}  // namespace sim::config
