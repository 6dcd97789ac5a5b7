// Drives: the fields every drive shares (kind, size, identity, health, actuators, zoning), the
// "<port>:<box>:<bay>" location of a controller's drive, lists of bays, and a controller's drives
// with their indexes.

#include <string.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/src/config/ConfigCompiler.h"
#include "sim/src/controller/ConfigurationRecord.h"

namespace sim::config {

namespace {

// Turns the JSON entries of a controller's drives into Drive objects with unique bays and indexes.
// ControllerDrives walks the array and passes each entry through ParseBay, DriveCommon,
// ControllerDriveExtras and DriveSecrets in that order, since later steps use what earlier ones
// filled in: port, box, index, block size, block count and feature flags. A step that fails
// returns false and ends the load. Finished drives are owned by the controller, while a map from
// location to drive lets DriveList turn lists of bays into drive indexes.
struct KindInfo {
    const char* name;
    DriveKind kind;
    const char* model;
    std::uint32_t rpm;
};
// Each name DriveCommon accepts for "kind" needs a row here, because the lookup there uses its
// result without a null test. The model and rpm are defaults that an entry may override.
const KindInfo kKinds[] = {
    {"sas-hdd", DriveKind::SasHdd, "ZK SAS10K HDD", 10000},
    {"sas-ssd", DriveKind::SasSsd, "ZK SAS SSD", 0},
    {"sata-hdd", DriveKind::SataHdd, "ZK SATA7K HDD", 7200},
    {"sata-ssd", DriveKind::SataSsd, "ZK SATA SSD", 0},
    {"nvme-ssd", DriveKind::NvmeSsd, "ZK NVME SSD", 0},
};

}  // namespace

// Fields every drive shares; `where` is filled by the caller (bay or phy).
bool Compiler::DriveCommon(const json& j, const std::string& path, Drive& d, std::uint8_t adapter,
                           std::uint16_t serialNo, const std::string& adapterId) {
    // Optional reads keep the variable's value when the key is absent, so throughout this method a
    // default is assigned before its read.
    std::string kind = "sas-hdd";
    if (!r_.Choice(j, path, "kind", kind,
                   {"sas-hdd", "sas-ssd", "sata-hdd", "sata-ssd", "nvme-ssd"}))
        return false;
    const KindInfo* info = nullptr;
    for (const KindInfo& k : kKinds) {
        if (kind == k.name) info = &k;
    }
    // The kind sets the defaults for model, rpm and vendor, so it is read before them. A
    // "sata-hdd" entry that says nothing more gets 7200 rpm and the vendor "ATA".
    d.kind = info->kind;
    d.model = info->model;
    d.rpm = info->rpm;
    d.vendor = IsSata(d.kind) ? "ATA" : "ZKT";
    d.firmware = "ZK01";
    double gb = 0;
    // The size in gigabytes is required only when "blocks" is absent. With "blocks" alone, gb
    // stays 0 and the count computed from it is replaced below.
    if (!r_.Gigabytes(j, path, "gb", gb, !r_.Has(j, "blocks"))) return false;
    if (!r_.Num(j, path, "block", d.blockSize, false, 512, 4096)) return false;
    // The range check above still lets through values such as 1024, so the two legal sizes are
    // tested by name. This also keeps the divisor below from being anything else.
    if (d.blockSize != 512 && d.blockSize != 4096)
        return r_.Fail(Reader::At(path, "block"), "must be 512 or 4096");
    // Gigabytes are decimal here, and a partial block is dropped: 1 GB on 4096-byte blocks is
    // 244140.625, which gives 244140 blocks. If "blocks" is given too, it wins.
    d.blocks = static_cast<std::uint64_t>(std::floor(gb * 1e9 / d.blockSize));
    // An exact size, for sizes that differ by a block.
    if (!r_.Num(j, path, "blocks", d.blocks, false, 0, ~std::uint64_t{0})) return false;
    // The minimum is tested after both ways of giving the size, so an exact count cannot slip
    // under it.
    if (d.blocks < kMinDiskBlocks)
        return r_.Fail(Reader::At(path, "gb"),
                       "a drive needs at least " + std::to_string(kMinDiskBlocks) + " blocks");
    if (!r_.Num(j, path, "rpm", d.rpm, false, 0, 20000)) return false;
    if (!r_.AsciiText(j, path, "model", d.model, false, 40) ||
        !r_.AsciiText(j, path, "firmware", d.firmware, false, 8) ||
        !r_.AsciiText(j, path, "vendor", d.vendor, false, 8)) {
        return false;
    }
    // Adding 10000 and dropping the first digit pads the number with zeros: for an adapter id
    // "raid0" and number 7, 10007 becomes "0007" and the serial "RAID0D0007". At most six
    // characters of the id are used, and an explicit "serial" replaces the whole.
    d.serial = Upper(adapterId).substr(0, 6) + "D" + std::to_string(10000 + serialNo).substr(1);
    if (!r_.AsciiText(j, path, "serial", d.serial, false, 20)) return false;
    d.sasAddress = MakeSasAddress(adapter, serialNo, 0x10);
    std::string sas;
    if (!r_.Text(j, path, "sasAddress", sas, false)) return false;
    // The generated address stays in place unless the entry gives a non-empty one that parses.
    if (!sas.empty() && !ParseSasAddress(sas, d.sasAddress)) {
        return r_.Fail(Reader::At(path, "sasAddress"), "expected 16 hexadecimal digits");
    }
    if (!r_.Boolean(j, path, "failed", d.failed)) return false;
    if (!r_.Boolean(j, path, "predictiveFailure", d.predictiveFailure)) return false;
    if (!r_.Boolean(j, path, "risMasked", d.risMasked)) return false;
    if (!r_.Choice(j, path, "designators", d.designators,
                   {"naa", "naa+port", "scsi-name", "eui64", "none"}))
        return false;
    if (!r_.Num(j, path, "temperature", d.temperature, false, 0, 100)) return false;
    if (!r_.Num(j, path, "powerOnHours", d.powerOnHours, false, 0, 0xFFFFFFFF) ||
        !r_.Num(j, path, "extraPowerOnMinutes", d.extraPowerOnMinutes, false, 0, 59) ||
        !r_.Num(j, path, "percentageUsed", d.percentageUsed, false, 0, 255)) {
        return false;
    }
    if (!r_.Num(j, path, "luns", d.luns, false, 1, 8)) return false;
    if (!r_.Num(j, path, "inquiryVersion", d.inquiryVersion, false, 0, 255) ||
        !r_.Num(j, path, "activateMicrocode", d.activateMicrocode, false, 0, 3))
        return false;
    if (!r_.Num(j, path, "reservedBlocks", d.reservedBlocks, false, 0, 0xFFFFFFFF) ||
        !r_.Num(j, path, "physicalBlockExponent", d.physicalBlockExponent, false, 0, 255) ||
        !r_.Num(j, path, "featureFlags", d.featureFlags, false, 0, 0xFFFFFFFF) ||
        !r_.Num(j, path, "failureReason", d.failureReason, false, 0, 255))
        return false;
    std::string smr = "none";
    if (!r_.Choice(j, path, "smr", smr, {"none", "host-aware", "host-managed", "drive-managed"}))
        return false;
    // The recording type is kept in smrFlags, apart from featureFlags, although some bit values
    // occur in both. "none" gives 0.
    d.smrFlags = smr == "host-aware"      ? 0x800u
                 : smr == "host-managed"  ? 0x1000u
                 : smr == "drive-managed" ? 0x2000u
                                          : 0u;
    // Presence of the key is what counts, not its value, so even "percentageUsed": 0 is refused on
    // a hard disk.
    if (r_.Has(j, "percentageUsed") && !IsSsd(d.kind)) {
        return r_.Fail(Reader::At(path, "percentageUsed"),
                       "only solid-state drives report endurance used");
    }
    return true;
}

// Reads the fields that only a controller's drive has. DriveCommon must have run on the same
// drive, because the block size, the block count, the feature flags and the physical block
// exponent are used or changed here.
bool Compiler::ControllerDriveExtras(const json& j, const std::string& at, Drive& d) {
    // The drive's own port and box, set by ParseBay, become path 0 when the entry lists further
    // paths.
    if (!DevicePaths(j, at, d.port, d.box, d.paths, d.activePath) ||
        !r_.Boolean(j, at, "encrypted", d.encrypted) ||
        !r_.Num(j, at, "encryptionFlags", d.encryptionFlags, false, 0, 255) ||
        !r_.AsciiText(j, at, "keyName", d.keyName, false, 64) ||
        !r_.Num(j, at, "mdtsBytes", d.mdtsBytes, false, 0, 0xFFFFFFFF) ||
        !r_.Num(j, at, "criticalWarning", d.criticalWarning, false, 0, 255) ||
        !r_.Boolean(j, at, "smartTrip", d.smartTrip) ||
        !r_.Boolean(j, at, "modePagesDescending", d.modePagesDescending) ||
        !r_.Boolean(j, at, "modePagesSavable", d.modePagesSavable) ||
        !r_.Num(j, at, "powerCycles", d.powerCycles, false, 0, 0xFFFFFFFF) ||
        !r_.Text(j, at, "foreignKeyId", d.foreignKeyId, false, 256) ||
        !r_.Text(j, at, "resetForeignKeyId", d.resetForeignKeyId, false, 256))
        return false;
    // The value goes through a local and is assigned only when the key is present, so an entry
    // without it leaves the drive's field as constructed. "errorsLogged" below works the same way.
    if (r_.Has(j, "errorLogEntries")) {
        std::uint16_t entries = 0;
        if (!r_.Num(j, at, "errorLogEntries", entries, false, 0, 0xFFFF)) return false;
        d.errorLogEntries = entries;
    }
    if (r_.Has(j, "errorsLogged")) {
        std::uint32_t logged = 0;
        if (!r_.Num(j, at, "errorsLogged", logged, false, 0, 0xFFFFFFFF)) return false;
        d.errorsLogged = logged;
    }
    if (r_.Has(j, "pcie")) {
        const std::string pat = Reader::At(at, "pcie");
        // The iterator is dereferenced without a test, so this line depends on the Has check above
        // it.
        const json& pj = *j.find("pcie");
        if (!r_.Object(pj, pat, {"segment", "bus", "device", "function", "comment"}) ||
            !r_.Num(pj, pat, "segment", d.pcieSegment, false, 0, 0xFFFF) ||
            !r_.Num(pj, pat, "bus", d.pcieBus, false, 0, 255) ||
            !r_.Num(pj, pat, "device", d.pcieDevice, false, 0, 31) ||
            !r_.Num(pj, pat, "function", d.pcieFunction, false, 0, 7))
            return false;
    }
    // The native (physical) block: 4096 on 512-byte blocks is 512e.
    std::uint32_t native = 0;
    if (!r_.Num(j, at, "nativeBlock", native, false, 512, 65536)) return false;
    // Zero means the key was absent, as the accepted range starts at 512. In that case an exponent
    // read by DriveCommon stays; otherwise the one worked out here replaces it.
    if (native != 0) {
        // The exponent is the number of doublings from the logical block to the native one: 512
        // reaches 4096 after three, so it is 3. The 64-bit shift leaves room for each step.
        std::uint8_t exponent = 0;
        while ((std::uint64_t{d.blockSize} << exponent) < native && exponent < 16) ++exponent;
        // The loop stops at the first size not below the native one, so any mismatch ends here. A
        // native size of 3000 on 512-byte blocks stops at 4096 and is refused, as is 512 on a
        // drive with 4096-byte blocks, where the loop never runs.
        if ((std::uint64_t{d.blockSize} << exponent) != native)
            return r_.Fail(Reader::At(at, "nativeBlock"),
                           "must be the block size times a power of two");
        d.physicalBlockExponent = exponent;
    }
    // Where the controller keeps its configuration record on the drive (0 blocks: none).
    if (r_.Has(j, "risStart") || r_.Has(j, "risBlocks")) {
        // Either key marks the record as placed, even when "risBlocks" is 0. A drive with neither
        // key keeps its fields as constructed.
        d.risPlaced = true;
        d.risBlocks = static_cast<std::uint32_t>(ConfigurationRecordBlocks(d.blockSize));
        // By default the record takes the last blocks of the drive: with 1000000 blocks and a
        // record of 1000, it starts at 999000. The comparison keeps the unsigned subtraction from
        // wrapping on a drive no larger than the record.
        d.risStart = d.blocks > d.risBlocks ? d.blocks - d.risBlocks : 0;
        if (!r_.Num(j, at, "risBlocks", d.risBlocks, false, 0, 0xFFFFFFFF) ||
            !r_.Num(j, at, "risStart", d.risStart, false, 0, ~std::uint64_t{0}))
            return false;
        // The room left is found by subtraction, because risStart + risBlocks could overflow 64
        // bits. The first test guards that subtraction. On a drive of 1000 blocks, a start of 990
        // leaves 10, so a record of 20 is refused. An empty record may have any start.
        if (d.risBlocks != 0 && (d.risStart >= d.blocks || d.blocks - d.risStart < d.risBlocks))
            return r_.Fail(Reader::At(at, "risStart"), "the record must lie inside the drive");
    }
    std::string sed = "none";
    if (!r_.Choice(j, at, "sed", sed, {"none", "opal", "enterprise"})) return false;
    // The bits are added to whatever "featureFlags" gave: "opal" adds 0x2001 and "enterprise"
    // 0x4001, while "none" clears nothing. DriveSecrets tests bit 0x1 before it accepts a PSID, so
    // this has to happen before that call.
    if (sed != "none") d.featureFlags |= 0x1u | (sed == "opal" ? 0x2000u : 0x4000u);
    if (r_.Has(j, "sanitize")) {
        const std::string sat = Reader::At(at, "sanitize");
        const json& sj = *j.find("sanitize");
        if (!r_.Object(sj, sat,
                       {"support", "overwriteTime", "blockEraseTime", "cryptoEraseTime", "policy",
                        "comment"}) ||
            !r_.Num(sj, sat, "support", d.sanitizeSupport, false, 0, 255) ||
            !r_.Num(sj, sat, "overwriteTime", d.overwriteTime, false, 0, 0xFFFF) ||
            !r_.Num(sj, sat, "blockEraseTime", d.blockEraseTime, false, 0, 0xFFFF) ||
            !r_.Num(sj, sat, "cryptoEraseTime", d.cryptoEraseTime, false, 0, 0xFFFF) ||
            !r_.Num(sj, sat, "policy", d.sanitizePolicy, false, 0, 255))
            return false;
    }
    return true;
}

// Splits the text at its first two colons: "1I:1:3" has them at positions 2 and 4, which gives
// port "1I", box 1 and bay 3. The port must not be empty, box 0 is allowed and bays count from 1.
// The drive is written only after every part has passed.
bool Compiler::ParseBay(const std::string& text, Drive& d) {
    const std::size_t a = text.find(':');
    const std::size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos || a == 0) return false;
    std::uint64_t box = 0, bay = 0;
    // The numbers are range-checked as 64-bit values before they are narrowed to a byte; without
    // that, box 257 would turn into box 1.
    if (!Reader::ParseNumber(text.substr(a + 1, b - a - 1), box) ||
        !Reader::ParseNumber(text.substr(b + 1), bay) || box > 255 || bay < 1 || bay > 255) {
        return false;
    }
    d.port = text.substr(0, a);
    d.box = static_cast<std::uint8_t>(box);
    d.bay = static_cast<std::uint8_t>(bay);
    return true;
}

namespace {

// The copy of a secret read from the configuration, overwritten once its hash is made.
void WipeConfiguredSecret(std::string& text) {
    // A plain memset just before the text is dropped could be optimized away, while explicit_bzero
    // is kept. It must come before clear(), which sets the size to 0.
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

// Two hexadecimal digits per byte, as a remote key manager's key is given; false for any other
// character.
bool DecodeHexKey(const std::string& digits, std::string& bytes) {
    // Gives 0 to 15, or -1 for a character that is not a hexadecimal digit, so the result must
    // stay signed for the test below.
    const auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    bytes.clear();
    // Each pair makes one byte, so "4f" gives 4 * 16 + 15 = 79. The bound keeps the second read
    // inside the string but passes over a lone last digit, which is why the caller checks the
    // length first. On failure, bytes still holds the part decoded so far.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        const int high = nibble(digits[i]), low = nibble(digits[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

}  // namespace

// The PSID revert (E8h 07h) and the import of a foreign drive (0Ah) check their 32-byte fields
// against these hashes; each drive's salt is its own.
bool Compiler::DriveSecrets(const json& j, const std::string& at, const Drive& d,
                            ManagedSedState& m) {
    // Bits of the drive's featureFlags. The first is set by "sed" or by "featureFlags" itself, the
    // other two here only by "featureFlags".
    constexpr std::uint32_t kSelfEncrypting = 0x1u, kForeign = 1u << 12, kUnderRemote = 1u << 18;
    // The salt and the map keys both come from the index, so the index must be final before this
    // method runs. Index 3 gives the salt 0x5ED0003.
    const std::uint64_t salt = 0x5ED0000u + d.index;
    std::string text;
    if (r_.Has(j, "psid")) {
        if (!r_.AsciiText(j, at, "psid", text, false, 32)) return false;
        // The verdict is kept in a variable so that the text is wiped on both outcomes before the
        // error is raised. Secret's result is dereferenced untested, so it is called only for text
        // that passed.
        const bool fits = text.size() >= 8 && (d.featureFlags & kSelfEncrypting) != 0;
        if (fits) m.psids[d.index] = *ManagedSedState::Secret(text, salt);
        WipeConfiguredSecret(text);
        if (!fits)
            return r_.Fail(Reader::At(at, "psid"),
                           "a self-encrypting drive's PSID of 8 to 32 characters");
    }
    if (r_.Has(j, "foreignKey")) {
        if (!r_.AsciiText(j, at, "foreignKey", text, false, 64)) return false;
        std::string key;
        const bool remote = (d.featureFlags & kUnderRemote) != 0;
        // Under remote management the text must be 64 hexadecimal digits, which decode to 32
        // bytes; otherwise it is copied to key as it stands and may have 32 characters at most. A
        // 40-character key is thus refused either way. Both strings hold the secret afterwards, so
        // both are wiped.
        const bool fits =
            (d.featureFlags & kForeign) != 0 && !text.empty() &&
            (remote ? text.size() == 64 && DecodeHexKey(text, key) : (key = text).size() <= 32);
        if (fits) m.foreignKeys[d.index] = *ManagedSedState::Secret(key, salt);
        WipeConfiguredSecret(text);
        WipeConfiguredSecret(key);
        if (!fits)
            return r_.Fail(Reader::At(at, "foreignKey"),
                           "a foreign drive's master key: up to 32 characters, or 64 hexadecimal "
                           "digits for a drive used under remote key management");
    }
    return true;
}

// Turns bays into drive indexes, in the order listed. Results are appended to out, which is not
// cleared first and keeps the earlier entries when a later one fails.
bool Compiler::DriveList(const json& j, const std::string& at,
                         const std::map<std::string, Drive*>& byLocation,
                         std::vector<std::uint16_t>& out) {
    if (!j.is_array() || j.empty()) return r_.Fail(at, "expected a non-empty array of bays");
    std::set<std::uint16_t> seen;
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_string())
            return r_.Fail(Reader::At(at, i), "expected a bay such as \"1I:1:3\"");
        // The map is searched by the text itself, so a list must spell a bay just as the drive's
        // "at" does.
        const auto it = byLocation.find(j[i].get_ref<const std::string&>());
        if (it == byLocation.end())
            return r_.Fail(Reader::At(at, i), "no drive at " + j[i].get_ref<const std::string&>());
        if (!seen.insert(it->second->index).second)
            return r_.Fail(Reader::At(at, i), "drive " + it->first + " is listed twice");
        out.push_back(it->second->index);
    }
    return true;
}

// Builds the controller's drives and fills two collections the caller owns: byLocation for later
// lookups by bay, and indexes for the device indexes in use. An entry is added to the controller
// only after all its checks pass, but a failure leaves the earlier drives in place.
bool Compiler::ControllerDrives(const json& j, const std::string& path, Controller& c,
                                std::uint8_t adapterNo, bool portsGiven,
                                std::map<std::string, Drive*>& byLocation,
                                std::set<std::uint16_t>& indexes) {
    const json* drives = r_.Array(j, path, "drives");
    if (!drives) return false;
    for (std::size_t i = 0; i < drives->size(); ++i) {
        const std::string at = Reader::At(Reader::At(path, "drives"), i);
        const json& dj = (*drives)[i];
        // Names are checked once for the whole entry, because each reader below knows only its own
        // part. A new field needs its name here as well as a read in one of them.
        if (!r_.Object(dj, at,
                       {"at",
                        "kind",
                        "gb",
                        "block",
                        "rpm",
                        "model",
                        "serial",
                        "firmware",
                        "vendor",
                        "sasAddress",
                        "failed",
                        "predictiveFailure",
                        "risMasked",
                        "temperature",
                        "powerOnHours",
                        "extraPowerOnMinutes",
                        "percentageUsed",
                        "index",
                        "luns",
                        "smr",
                        "blocks",
                        "reservedBlocks",
                        "physicalBlockExponent",
                        "featureFlags",
                        "failureReason",
                        "paths",
                        "activePath",
                        "encrypted",
                        "encryptionFlags",
                        "keyName",
                        "pcie",
                        "mdtsBytes",
                        "criticalWarning",
                        "smartTrip",
                        "modePagesDescending",
                        "modePagesSavable",
                        "powerCycles",
                        "foreignKeyId",
                        "resetForeignKeyId",
                        "psid",
                        "foreignKey",
                        "nativeBlock",
                        "sed",
                        "sanitize",
                        "inquiryVersion",
                        "activateMicrocode",
                        "risStart",
                        "risBlocks",
                        "errorLogEntries",
                        "errorsLogged",
                        "comment"})) {
            return false;
        }
        auto d = std::make_unique<Drive>();
        if (!r_.Text(dj, at, "at", d->location, true, 32)) return false;
        if (!ParseBay(d->location, *d))
            return r_.Fail(Reader::At(at, "at"),
                           "expected \"<port>:<box>:<bay>\" such as \"1I:1:3\"");
        if (!UsePort(c, portsGiven, d->port, Reader::At(at, "at"))) return false;
        // The map holds only finished drives, so this compares the bay with those of the earlier
        // entries.
        if (byLocation.count(d->location))
            return r_.Fail(Reader::At(at, "at"), "bay " + d->location + " holds two drives");
        // Position in the array is the default index, whatever explicit indexes came before. If
        // the first entry gives index 1 and the second gives none, the second also gets 1 and is
        // refused below as used twice.
        d->index = static_cast<std::uint16_t>(i);
        if (!r_.Num(dj, at, "index", d->index, false, 0, 0xFFFF)) return false;
        if (d->index >= c.maxPhysicalDrives) {
            return r_.Fail(at, "drive index " + std::to_string(d->index) +
                                   " is not below maxPhysicalDrives " +
                                   std::to_string(c.maxPhysicalDrives));
        }
        // Indexes the caller already put in the set are refused too, not just those of this array.
        if (!indexes.insert(d->index).second)
            return r_.Fail(Reader::At(at, "index"), "drive index used twice");
        // The index doubles as the number in the default serial and SAS address, so it has to be
        // settled first.
        if (!DriveCommon(dj, at, *d, adapterNo, d->index, c.id)) return false;
        if (!ControllerDriveExtras(dj, at, *d) || !DriveSecrets(dj, at, *d, c.managedSed))
            return false;
        // The pointer is taken before the move, which leaves d empty. It stays valid as the vector
        // grows, since only the unique_ptr moves and not the Drive, but it must not outlive the
        // controller's drives.
        byLocation[d->location] = d.get();
        c.drives.push_back(std::move(d));
    }
    return true;
}

}  // namespace sim::config
