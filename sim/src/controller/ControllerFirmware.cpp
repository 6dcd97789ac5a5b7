/*
 * Plays the firmware behind a controller's own LUN: it answers reads from the controller's model
 * and changes that model on writes. ExecuteControllerLun brings running work up to date, decodes
 * the command block, looks the command up in one table and calls its handler, then adjusts the
 * reply by the structure name in the row. Replies are built by encoders that set catalogue fields
 * by name and append the larger drive maps behind a fixed part. Logical-drive configurations pass
 * through one decoder, whether they come from a host or are made here, and the identify answer of
 * a drive is kept packed until one of its inputs changes.
 */
#include "sim/src/controller/ControllerFirmware.h"
#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/Synchronization.h"
#include "platform/src/ScsiCodes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/catalogue/src/StructureProxy.h"
#include "COMMON/src/ByteOrder.h"
#include "sim/src/controller/CacheWrites.h"
#include "sim/src/controller/ControllerFlash.h"
#include "sim/src/controller/ControllerReads.h"
#include "sim/src/controller/DeferredUpdate.h"
#include "sim/src/controller/EncryptionReads.h"
#include "sim/src/controller/EncryptionWrites.h"
#include "sim/src/controller/LogicalDriveRepairs.h"
#include "sim/src/controller/ManagedSedWrites.h"
#include "sim/src/controller/ReplyOverrides.h"
#include "sim/src/controller/SpdmCommands.h"
#include "sim/src/controller/SplitMirror.h"
#include "sim/src/controller/StructureEncoder.h"
#include "sim/src/controller/Transformations.h"
#include "sim/src/device/Devices.h"
#include "sim/src/device/ScsiDisk.h"

namespace sim {

namespace {

// One count for the whole process, shared by the controllers of every machine in it; it is atomic
// because encoders may run on several threads at once.
std::atomic<std::uint64_t> g_encodingFaults{0};

// The extended maps start at these offsets, so they must equal the size of the fixed structure
// that the encoder lays out. The logical-drive value is also the shortest configuration accepted
// and the length kept in LogicalDrive::config.
constexpr std::uint32_t kFixedIdentifyController = 1024;
constexpr std::uint32_t kFixedLogicalDriveConfig = 1024;

std::uint16_t Clamp16(std::uint64_t v) {
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(v, 0xFFFF));
}
std::uint32_t Clamp32(std::uint64_t v) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFF));
}

// Bit 0 of byte 0 is drive 0, so the bytes 05 01 give drives 0, 2 and 8. The result is in
// ascending order, which lets two drive lists be compared directly. The second bound keeps an
// index within 16 bits.
std::vector<std::uint16_t> BitsOf(const std::uint8_t* map, std::size_t bytes) {
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i < bytes * 8 && i <= 0xFFFF; ++i) {
        if (map[i / 8] & (1u << (i % 8))) out.push_back(static_cast<std::uint16_t>(i));
    }
    return out;
}

// Writes a drive map the way the firmware keeps it: the 32-drive word and the 16-byte map up to
// 128 drives, else (drives + 7) / 8 bytes at the offset its offset word holds.
void WriteDriveMap(Encoder& e, const Controller& c, const char* legacy, const char* big,
                   const char* offsetWord, std::size_t extendedAt,
                   const std::vector<std::uint16_t>& drives) {
    // The small form writes both older maps: drive 40 appears in the 16-byte map but not in the
    // 32-bit word, where a shift by 40 would be undefined. A structure without that word passes a
    // null name for it.
    if (!c.ExtendedDriveMaps()) {
        std::uint32_t word = 0;
        std::uint8_t map[16] = {};
        for (const std::uint16_t d : drives) {
            if (d < 32) word |= 1u << d;
            SetBit(map, sizeof map, d);
        }
        if (legacy) e.Num(legacy, word);
        e.Raw(big, map, sizeof map);
        return;
    }
    // In the extended form the word and the 16-byte map are not touched, so a caller that starts
    // from old contents has to clear them first. The buffer must already reach extendedAt plus the
    // map's length, because this function does not grow it.
    e.Num(offsetWord, extendedAt);
    auto& bytes = e.Bytes();
    for (const std::uint16_t d : drives) SetBit(bytes.data() + extendedAt, c.DriveMapBytes(), d);
}

// The part of a logical-drive configuration the controller states whatever was set: the data
// and spare maps (the extended ones after the fixed part), the lengths and the drive limits.
void WriteConfigurationShape(Encoder& e, const Controller& c,
                             const std::vector<std::uint16_t>& dataDrives,
                             const std::vector<std::uint16_t>& spareDrives) {
    // The spare map lies straight behind the data map. With maps of 32 bytes the data map starts
    // at 1024 and the spare map at 1056, and the total length is 1088, taken from the buffer as it
    // stands; the buffer therefore needs its final size before this call.
    const std::size_t fixed = kFixedLogicalDriveConfig;
    WriteDriveMap(e, c, "dwDriveAssignmentMap", "pbBigDriveAssignmentMap",
                  "wOffsetToExtendedDriveAssignmentMap", fixed, dataDrives);
    WriteDriveMap(e, c, "dwSpareAssignmentMap", "pbBigSpareAssignmentMap",
                  "wOffsetToExtendedSpareAssignmentMap", fixed + c.DriveMapBytes(), spareDrives);
    e.Num("dwTotalStructureLength", e.Bytes().size());
    e.Num("dwFixedStructureLength", fixed);
    e.Num("wMaximumPhysicalDevicesSupported", c.maxPhysicalDrives);
    e.Num("wMaximumPhysicalDrivesPerLogicalUnit",
          std::min<std::uint16_t>(c.maxPhysicalDrives, 128));
}

}  // namespace

void NoteEncodingFault() {
    ++g_encodingFaults;
}
std::uint64_t EncodingFaultCount() {
    return g_encodingFaults.load();
}
// Takes off a number of faults the caller knows about instead of setting the count to 0, so faults
// counted meanwhile on other threads are not lost. The count must not exceed what was counted, as
// the value is unsigned and would wrap.
void DiscountEncodingFaults(std::uint64_t count) {
    g_encodingFaults -= count;
}

// Bytes 8 to 13 stay zero and the volume number closes the identifier in big-endian order, so
// number 5 ends in 00 05. SetLogicalDriveConfiguration passes the slot and the low byte of the
// configuration signature as the two free bytes, which keeps volumes of different controllers or
// of different times apart.
Bytes16 VolumeIdentifier(std::uint8_t first, std::uint8_t second, std::uint16_t number) {
    Bytes16 id{0x60, 0x0C, 0x1A, 0x00, 0x5E, 0x00, first, second};
    Common::PutBe16(id, 14, number);
    return id;
}

// The number is little-endian here, unlike in the identifier above: volume 0x0102 gives 02 01 00
// 40 and four zero bytes. ReportLuns changes bytes 2 and 4 for an external volume.
Bytes8 LogicalDriveLun(std::uint16_t number) {
    return Bytes8{static_cast<std::uint8_t>(number & 0xFF),
                  static_cast<std::uint8_t>(number >> 8),
                  0,
                  0x40,
                  0,
                  0,
                  0,
                  0};
}

// Index 300 gives target 44 in byte 6 and bus 2 in byte 7, and (2 - 1) * 256 + 44 leads back to
// 300. The identify answers take their bus and target fields from these same two bytes, so a host
// can match them with the LUN report.
Bytes8 PhysicalDeviceLun(std::uint16_t index) {
    // Bus in byte 7 (from 1), target in byte 6: device number (bus - 1) * 256 + target.
    return Bytes8{0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  static_cast<std::uint8_t>(index & 0xFF),
                  static_cast<std::uint8_t>((index >> 8) + 1)};
}

// ---- RAID levels --------------------------------------------------------------------------------

std::optional<RaidLayout> PlanRaid(const std::string& level, std::uint16_t n, std::uint16_t g,
                                   std::string& why) {
    // Turns a level's name into the fault-tolerance code, the number of drives given up for
    // redundancy and the number that carry data. In the accepted cases consumed plus dataDrives
    // gives n. Spares are not part of n, and g matters to levels 50 and 60 alone.
    RaidLayout r;
    // Puts the reason together for a refused count, for example "RAID 5 needs at least 3 drives (2
    // drives)", and returns the empty result, so that a rule and its refusal fit on one line.
    auto bad = [&](const char* rule) -> std::optional<RaidLayout> {
        why = "RAID " + level + " " + rule + " (" + std::to_string(n) + " drives" +
              (g ? ", " + std::to_string(g) + " groups" : std::string()) + ")";
        return std::nullopt;
    };
    // Cleared at the start, so a caller that reuses its string does not see an old reason after
    // success.
    why.clear();
    r.distribution = 2;
    if (level == "0") {
        if (n < 1) return bad("needs at least 1 drive");
        r.faultTolerance = 0;
        r.dataDrives = n;
    } else if (level == "1") {
        if (n != 2) return bad("needs exactly 2 drives");
        r.faultTolerance = 2;
        r.consumed = 1;
        r.dataDrives = 1;
    } else if (level == "10") {
        // Two drives are refused here because they form level 1. Six drives give three consumed
        // and three with data.
        if (n < 4 || n % 2) return bad("needs an even number of at least 4 drives");
        r.faultTolerance = 2;
        r.consumed = static_cast<std::uint16_t>(n / 2);
        r.dataDrives = static_cast<std::uint16_t>(n / 2);
    } else if (level == "1tvl") {
        if (n != 3) return bad("needs exactly 3 drives");
        r.faultTolerance = 6;
        r.consumed = 2;
        r.dataDrives = 1;
    } else if (level == "10tvl") {
        // Three copies of the data: nine drives give six consumed and three that carry data.
        if (n < 6 || n % 3) return bad("needs a multiple of 3 of at least 6 drives");
        r.faultTolerance = 6;
        r.consumed = static_cast<std::uint16_t>(2 * n / 3);
        r.dataDrives = static_cast<std::uint16_t>(n / 3);
    } else if (level == "4" || level == "5") {
        if (n < 3) return bad("needs at least 3 drives");
        r.faultTolerance = level == "4" ? 1 : 3;
        r.consumed = 1;
        r.dataDrives = static_cast<std::uint16_t>(n - 1);
    } else if (level == "6") {
        if (n < 4) return bad("needs at least 4 drives");
        r.faultTolerance = 5;
        r.consumed = 2;
        r.dataDrives = static_cast<std::uint16_t>(n - 2);
    } else if (level == "50") {
        // The order of the tests matters: g < 2 is checked before n % g and n / g, so a group
        // count of 0 does not reach a division. Twelve drives in 3 groups make groups of 4, with
        // one drive per group consumed, which leaves 9 for data.
        if (n < 6 || g < 2 || n % g || n / g < 3)
            return bad("needs at least 6 drives in 2 or more groups of 3 or more");
        r.faultTolerance = 3;
        r.distribution = 7;
        r.consumed = g;
        r.dataDrives = static_cast<std::uint16_t>(n - g);
    } else if (level == "60") {
        // As for level 50, g is tested before it divides. Twelve drives in 2 groups make groups of
        // 6; two drives per group are consumed, 4 together, and 8 carry data.
        if (n < 8 || g < 2 || n % g || n / g < 4)
            return bad("needs at least 8 drives in 2 or more groups of 4 or more");
        r.faultTolerance = 5;
        r.distribution = 7;
        r.consumed = static_cast<std::uint16_t>(2 * g);
        r.dataDrives = static_cast<std::uint16_t>(n - 2 * g);
    } else {
        why = "unknown RAID level \"" + level + "\" (0, 1, 10, 1tvl, 10tvl, 4, 5, 50, 6, 60)";
        return std::nullopt;
    }
    return r;
}

// ---- logical-drive configuration
// ------------------------------------------------------------------

std::vector<std::uint8_t> BuildLogicalDriveConfig(const Controller& c, const LogicalDriveSpec& s) {
    // Builds the configuration a host would send for this volume, which DecodeLogicalDriveConfig
    // can read back. The two drive maps of a large controller need room behind the fixed part, so
    // the encoder is given that extra length at the start, before WriteConfigurationShape fills
    // the maps.
    const std::size_t mapBytes = c.DriveMapBytes();
    Encoder e("LOGICAL_DRIVE_CONFIG", c.ExtendedDriveMaps() ? 2 * mapBytes : 0);
    e.Num("dwSignature", s.signature);
    e.Num("bDataDistributionMode", s.layout.distribution);
    // Both counts are written from the data drives alone. The assigned count matters later:
    // SetLogicalDriveConfiguration takes 0 there as the order to delete the volume.
    const auto drives = static_cast<std::uint16_t>(s.dataDrives.size());
    e.Num("wPhysicalDrives", drives);
    e.Num("wAssignedDrives", drives);
    e.Num("wFaultToleranceMode", s.layout.faultTolerance);
    e.Num("bMoreUnitFlags", s.moreUnitFlags);
    e.Num("bKVTScratchPadVolumeAlignExponent", s.alignExponent);
    e.Num("bKVTScratchPadLogicalDriveProperty", s.property);
    e.Num("wDrivesConsumedForFaultTolerance", s.layout.consumed);
    e.Num("qwBigBlocksInLogicalDrive", s.blocks);
    e.Num("wBlockSize", s.blockSize);
    e.Num("bNumberOfParityGroups", s.groups);
    // Drive parameter table: 255 heads, 32 sectors per track while the cylinders fit, else 63, and
    // 0xFFFF cylinders when even that overflows (the block count then lives in the 64-bit field).
    {
        // A volume of 2097152 blocks is below 32 * 255 * 65535 = 534765600, so it gets 32 sectors
        // and 2097152 / 8160 = 257 cylinders. With 63 sectors a cylinder holds 16065 blocks, and
        // the cylinder field is full from 65535 cylinders on. The division rounds down, so the
        // table can describe slightly less than the volume, and the block-count fields stay the
        // exact size.
        const std::uint8_t sectors = s.blocks < 32ull * 255 * 65535 ? 32 : 63;
        const std::uint64_t cylinders = s.blocks / (255ull * sectors);
        std::uint8_t t[16] = {};
        const std::uint16_t cyl =
            cylinders > 0xFFFE ? 0xFFFF : static_cast<std::uint16_t>(cylinders);
        Common::PutLe16(t, 0, cyl);
        t[2] = 255;
        Common::PutLe16(t, 5, 0xFFFF);
        t[8] = 8;
        Common::PutLe16(t, 12, cyl);
        t[14] = sectors;
        std::uint8_t sum = 0;
        // The last byte makes the 16 bytes add up to 0 modulo 256: a sum of 0x30 over the first 15
        // gives 0xD0. It has to be computed after the other bytes are set.
        for (int i = 0; i < 15; ++i) sum = static_cast<std::uint8_t>(sum + t[i]);
        t[15] = static_cast<std::uint8_t>(-sum);
        e.Raw("logicalDriveParamTable", t, sizeof t);
    }
    e.Num("wDistributionBlocks", s.stripBlocks);
    e.Num("bKVTScratchPadConfigModMajorVer", s.configModMajorVersion);
    e.Num("bConfigurationFlags", s.configurationFlags);
    WriteConfigurationShape(e, c, s.dataDrives, s.spareDrives);
    // From 0xFFFFFFFF on, the 32-bit field holds that value as a mark, and
    // DecodeLogicalDriveConfig then takes the 64-bit field. The 64-bit fields are written for
    // small values too, so a reader may use either form as long as the mark is respected.
    e.Num("dwDataOffset", s.dataOffset >= 0xFFFFFFFFull ? 0xFFFFFFFFull : s.dataOffset);
    e.Num("dwBlocksPerDrive", s.blocksPerDrive >= 0xFFFFFFFFull ? 0xFFFFFFFFull : s.blocksPerDrive);
    e.Num("dwBlocksOnVolume", Clamp32(s.blocks));
    e.Num("qwExtendedOffsetToData", s.dataOffset);
    e.Num("qwExtendedBlocksPerDrive", s.blocksPerDrive);
    return std::move(e.Bytes());
}

// Checks a configuration and reads its geometry. `out` is assigned in the last step, so after
// false it still holds what it held before and `why` gives the reason. The handler of the set
// command and PlaceLogicalDrive both come through here, which keeps the rules for drives, maps and
// sizes in one place.
bool DecodeLogicalDriveConfig(const Controller& c, const std::uint8_t* data, std::size_t size,
                              LogicalGeometry& out, std::string& why) {
    // The catalogue must be filled before the proxy and the offset lookups below ask it for
    // fields.
    StructureCatalogue::RegisterAll();
    if (size < kFixedLogicalDriveConfig) {
        why = "configuration of " + std::to_string(size) + " bytes, " +
              std::to_string(kFixedLogicalDriveConfig) + " needed";
        return false;
    }
    const StructureProxy v("LOGICAL_DRIVE_CONFIG", data, size);
    // A field the catalogue does not know, or that cannot be read, counts as 0, so the tests below
    // treat it like a field the host left empty.
    auto num = [&](const char* field) { return v.GetFieldNumber(field).value_or(0); };
    auto readMap = [&](const char* big, const char* offsetWord,
                       std::vector<std::uint16_t>& drives) {
        if (!c.ExtendedDriveMaps()) {
            const auto at =
                StructureCatalogue::FieldOffset("LOGICAL_DRIVE_CONFIG", big).value_or(0);
            drives = BitsOf(data + at, 16);
            return true;
        }
        const std::uint64_t at = num(offsetWord);
        // The offset comes from the host, so the map has to lie within the bytes sent before they
        // are read. For a buffer of 1088 bytes and 32-byte maps, 1056 is the last offset taken and
        // 1057 is refused.
        if (at < 4 || at + c.DriveMapBytes() > size) {
            why = std::string("the extended map of ") + offsetWord + " lies outside the " +
                  std::to_string(size) + " bytes sent";
            return false;
        }
        drives = BitsOf(data + at, c.DriveMapBytes());
        return true;
    };
    LogicalGeometry g;
    if (!readMap("pbBigDriveAssignmentMap", "wOffsetToExtendedDriveAssignmentMap", g.dataDrives))
        return false;
    if (!readMap("pbBigSpareAssignmentMap", "wOffsetToExtendedSpareAssignmentMap", g.spareDrives))
        return false;
    g.blockSize = static_cast<std::uint32_t>(num("wBlockSize"));
    // A host may leave the block size open, and 512 is then used, also in the stored geometry.
    // Transfers multiply by this value, so it must not stay 0.
    if (g.blockSize == 0) g.blockSize = 512;
    // These are bytes 0, 2 and 14 of the drive parameter table, which starts at byte 30, the same
    // place EncodeIdentifyLogicalDrive copies it from.
    const std::uint64_t cylinders = Common::GetLe16({data, size}, 30);
    const std::uint64_t heads = data[32];
    const std::uint64_t sectors = data[44];
    // The host's size: dwBlocksOnVolume (FFFFFFFFh: the 64-bit count); a configuration that
    // leaves it 0 gives it by the 64-bit count or by its geometry.
    const std::uint64_t onVolume = num("dwBlocksOnVolume");
    // With dwBlocksOnVolume and the 64-bit count both 0, a geometry of 257 cylinders, 255 heads
    // and 32 sectors gives 2097120 blocks. A cylinder count of 0xFFFF stands for an overflow, so
    // the product is not used then; the 64-bit count is taken even if it is 0, and the test for no
    // blocks further down refuses it.
    if (onVolume == 0xFFFFFFFF)
        g.blocks = num("qwBigBlocksInLogicalDrive");
    else if (onVolume != 0)
        g.blocks = onVolume;
    else
        g.blocks = cylinders == 0xFFFF || num("qwBigBlocksInLogicalDrive") != 0
                       ? num("qwBigBlocksInLogicalDrive")
                       : cylinders * heads * sectors;
    // Mirrors BuildLogicalDriveConfig: 0xFFFFFFFF sends the reader to the 64-bit field, while
    // smaller values count as they are. A blocksPerDrive of 0 is let through on purpose of the set
    // command, which then derives the figure.
    const std::uint64_t offset32 = num("dwDataOffset");
    const std::uint64_t perDrive32 = num("dwBlocksPerDrive");
    g.dataOffset = offset32 == 0xFFFFFFFF ? num("qwExtendedOffsetToData") : offset32;
    g.blocksPerDrive = perDrive32 == 0xFFFFFFFF ? num("qwExtendedBlocksPerDrive") : perDrive32;
    g.faultTolerance = static_cast<std::uint8_t>(num("wFaultToleranceMode") & 0xFF);
    g.stripBlocks = static_cast<std::uint16_t>(num("wDistributionBlocks"));
    if (g.dataDrives.empty()) {
        why = "the data-drive map is empty";
        return false;
    }
    for (const std::uint16_t d : g.dataDrives) {
        // Checked here once, so SetLogicalDriveConfiguration can use the result of DriveByIndex
        // for a data drive without testing it for null.
        if (!c.DriveByIndex(d)) {
            why = "the data-drive map names drive " + std::to_string(d) +
                  ", which the controller does not have";
            return false;
        }
    }
    for (const std::uint16_t d : g.spareDrives) {
        if (!c.DriveByIndex(d)) {
            why = "the spare map names drive " + std::to_string(d) +
                  ", which the controller does not have";
            return false;
        }
    }
    if (g.blocks == 0) {
        why = "the logical drive has no blocks";
        return false;
    }
    out = std::move(g);
    return true;
}

// Null stands for a number without a volume and for an external volume alike, so the commands on
// one volume cannot reach another array's volume. The pointer leads into the controller's map and
// ends with the entry.
LogicalDrive* FindLogical(Controller& c, std::uint16_t number) {
    const auto it = c.logicalDrives.find(number);
    // An external volume is another array's: reported in the logical-device list only.
    return it == c.logicalDrives.end() || it->second.external ? nullptr : &it->second;
}

// The SSD-cache pairs volume `number` belongs to, as cache or as primary, end.
void EndSsdCachePairs(Controller& c, std::uint16_t number) {
    // The pair is stored at the cache volume alone, hence the two tests: the entry is the volume
    // itself, or its pair names the volume as primary. Just the optional is reset and no map entry
    // is removed, so the loop stays valid. For a number in no pair nothing happens.
    for (auto& [n, ld] : c.logicalDrives)
        if (ld.ssdCache && (n == number || ld.ssdCache->primary == number)) ld.ssdCache.reset();
}

// Creates a volume by building a configuration and decoding it again, so that its stored bytes and
// geometry agree in the way a host's configuration would. A volume already under the number is
// replaced as a whole. The returned pointer belongs to c.logicalDrives; null means that the level
// does not suit the drive count or that the decoder refused the image, with the reason in `why`.
LogicalDrive* PlaceLogicalDrive(Controller& c, std::uint16_t number, const std::string& level,
                                const std::vector<std::uint16_t>& drives, std::string& why,
                                std::uint16_t groups) {
    constexpr std::uint64_t kBlocksPerDrive = 2097152;  // 1 GiB of 512-byte blocks
    const auto layout = PlanRaid(level, static_cast<std::uint16_t>(drives.size()), groups, why);
    if (!layout) return nullptr;
    LogicalDriveSpec spec;
    spec.number = number;
    spec.layout = *layout;
    spec.groups = groups;
    spec.dataDrives = drives;
    spec.blockSize = 512;
    spec.stripBlocks = 512;
    spec.blocksPerDrive = kBlocksPerDrive;
    spec.blocks = kBlocksPerDrive * layout->dataDrives;
    // The volume number picks the extent, so volumes that share drives do not overlap: number 0
    // starts at block 0 and number 2 at block 4194304.
    spec.dataOffset = std::uint64_t{number} * kBlocksPerDrive;
    const std::vector<std::uint8_t> image = BuildLogicalDriveConfig(c, spec);
    LogicalDrive ld;
    ld.number = number;
    if (!DecodeLogicalDriveConfig(c, image.data(), image.size(), ld.geometry, why)) return nullptr;
    // Just the fixed part is kept. EncodeLogicalDriveConfigReply writes the extended maps anew
    // from the geometry, so a copy of them here would serve nothing.
    ld.config.assign(image.begin(), image.begin() + kFixedLogicalDriveConfig);
    LogicalDrive& placed = c.logicalDrives[number];
    placed = std::move(ld);
    return &placed;
}

std::vector<std::uint8_t> BuildControllerParameters(const ControllerParameterSpec& s) {
    Encoder e("CONTROLLER_PARAMETERS");
    e.Num("wQueueDepth", s.queueDepth);
    e.Num("bRebuildPriority", s.rebuildPriority);
    e.Num("bExpandPriority", s.expandPriority);
    e.Num("bPOSTPromptTimeout", s.postPromptTimeout);
    // Bit 7 belongs to predictiveSpareRebuild and is masked out of the configured flags, so the
    // two settings cannot disagree: flags of 0x81 with the setting off are written as 0x01.
    e.Num("bDriveConfigurationFlags",
          (s.driveConfigurationFlags & 0x7F) | (s.predictiveSpareRebuild ? 0x80 : 0));
    e.Num("bDevicePathSelectionMethod", s.pathSelection);
    e.Num("bSanitizePolicy", s.sanitizePolicy);
    for (std::size_t k = 0; k < s.writeCachePolicy.size(); ++k)
        e.Num("bDriveWriteCachePolicy", s.writeCachePolicy[k], k);
    for (std::size_t k = 0; k < s.connectorModes.size(); ++k)
        e.Num("bConnectorMode", s.connectorModes[k], k);
    e.Num("dwTotalStructureLength", e.Bytes().size());
    return std::move(e.Bytes());
}

// Copies the per-connector bytes of the parameter block into the ports. The index is the
// connection number, not the port's place in the list, and numbers from 16 on have no entry. A
// limit for PCIe goes to pciePending and waits for RebootController, while the other rate limit
// holds at once. `modes` is false when the port modes may not change while the controller runs.
void ApplyPortParameters(Controller& c, bool modes) {
    const auto at = [](const char* field) {
        return StructureCatalogue::FieldOffset("CONTROLLER_PARAMETERS", field).value_or(0);
    };
    const std::vector<std::uint8_t>& p = c.parameters;
    const std::size_t mode = at("bConnectorMode"), sas = at("bConnectorMaxPhyRateLimit"),
                      pcie = at("bConnectorMaxPCIePhyRateLimit");
    for (std::size_t k = 0; k < c.ports.size(); ++k) {
        const std::uint8_t n = c.ConnectionOf(k);
        if (n >= 16) continue;
        Port& port = c.ports[k];
        // An offset of 0 means that the catalogue has no such field, and a parameter block may end
        // before the entry; in both cases the port keeps its value.
        if (sas != 0 && sas + n < p.size()) port.rateLimit = p[sas + n];
        if (pcie != 0 && pcie + n < p.size()) port.pciePending = p[pcie + n];
        if (modes && mode != 0 && mode + n < p.size()) port.mode = p[mode + n];
    }
}

// Puts into force what waited for a restart. The order counts: the parameter block is read first,
// the ports take their pending values from it, and only then do pending values become current. The
// drive programs queued for the reboot come last, when the controller's own state is settled.
void RebootController(Controller& c) {
    const auto at = [](const char* field) {
        return StructureCatalogue::FieldOffset("CONTROLLER_PARAMETERS", field).value_or(0);
    };
    // Changed in place, since hosts read these bytes back. For the sanitize byte, 0x21 holds 2 in
    // bits 4-5, so the result is 0x20 | 2 = 0x22 and the pending bits stay set.
    std::vector<std::uint8_t>& p = c.parameters;
    // bSanitizePolicy: the pending lock (bits 4-5) becomes the current one (bits 0-1).
    if (const std::size_t sanitize = at("bSanitizePolicy"); sanitize != 0 && sanitize < p.size())
        p[sanitize] = static_cast<std::uint8_t>((p[sanitize] & 0xFC) | ((p[sanitize] >> 4) & 0x03));
    // bNVRAMFlags: HBA mode (bit 3, or bit 2 on a controller without the smart-HBA mode) as set.
    if (const std::size_t nvram = at("bNVRAMFlags"); nvram != 0 && nvram < p.size()) {
        // The flags are kept as the power-up value that identify reports until the next restart,
        // even if a host changes the parameters meanwhile. A controller in mixed mode keeps its
        // mode whatever the two bits say.
        c.powerUpNvramFlags = p[nvram];
        if (c.mode != "mixed") c.mode = (p[nvram] & 0x0C) != 0 ? "hba" : "raid";
    }
    // The port modes and PCIe limits set, and the next-boot discovery protocols, come into force.
    ApplyPortParameters(c, true);
    // Needs the call above to have run, because that call fills pciePending and the port mode from
    // the parameter block.
    for (Port& port : c.ports) {
        port.pcieCurrent = port.pciePending;
        port.protocol = port.nextProtocol;
        port.linkWidth = port.nextLinkWidth;
    }
    c.nextBootDiscovery.clear();
    // Relaxed ordering as set, the power mode configured and the pending out-of-band set come
    // into force; each SEP runs the configuration mode it stored.
    if (const std::size_t current = at("bPCIeRelaxedOrderingCurrent"),
        pending = at("bPCIeRelaxedOrderingPending");
        current != 0 && pending < p.size())
        p[current] = p[pending];
    c.powerMode = c.powerModeConfigured;
    // The pending set lies from byte 4 on and is copied to the front. Source and target may
    // overlap, which std::copy allows when the target starts before the source.
    std::copy(c.outOfBand.begin() + 4, c.outOfBand.end(), c.outOfBand.begin());
    for (Enclosure& e : c.enclosures) e.currentConfigurationMode = e.configurationMode;
    // Drive programs queued for the reboot run now.
    RunDeferredUpdates(c);
}

// ---- encoders
// ---------------------------------------------------------------------------------------

std::vector<std::uint8_t> EncodeIdentifyController(const Controller& c) {
    // Builds the controller's own description from the model. The room for three extended maps is
    // reserved at the start, so the total length written further down is already the final one and
    // the map offsets are known in advance.
    const std::size_t mapBytes = c.DriveMapBytes();
    Encoder e("IDENTIFY_CONTROLLER", c.ExtendedDriveMaps() ? 3 * mapBytes : 0);
    std::size_t ldCount = 0;
    // External volumes are left out, in agreement with FindLogical, which does not answer for
    // them. The byte field stops at 255 while the 16-bit one carries larger counts.
    for (const auto& entry : c.logicalDrives) ldCount += entry.second.external ? 0 : 1;
    e.Num("bConfiguredLogicalDrives", std::min<std::size_t>(ldCount, 0xFF));
    e.Num("wExtendedLogicalUnitCount", Clamp16(ldCount));
    e.Num("dwConfigurationSignature", c.configurationSignature);
    e.Chars("sRAMFirmwareRev", c.firmware, ' ');
    e.Chars("sROMFirmwareRev", c.BankVersion(c.flash.bootBank), ' ');
    e.Chars("sROMInactiveRev", c.BankVersion(c.flash.bootBank ^ 1), ' ');
    // The version the next start runs, when it is not the one running.
    if (c.BankVersion(c.flash.bootBank) != c.firmware)
        e.Chars("sPendingFirmwareVersion", c.BankVersion(c.flash.bootBank));
    e.Num("bHardwareRevision", 'A');
    e.Num("dwBoardID", (std::uint32_t{c.pci.subdevice} << 16) | c.pci.subvendor);
    e.Num("bDrivesPerBus", c.drivesPerBus);
    if (c.pmsRunning) e.Num("wTaskFlags", 0x400);  // performance monitoring runs
    e.Num("wMaximumLogicalDevicesSupported", c.maxLogicalDrives);
    e.Num("wMaximumPhysicalDevicesSupported", c.maxPhysicalDrives);
    e.Num("wMaximumPhysicalDrivesPerLogicalUnit",
          std::min<std::uint16_t>(c.maxPhysicalDrives, 128));
    // The boxes: the enclosures answered at bay offset 0.
    std::size_t boxes = 0;
    // Enclosures that share a box differ in their bay offset, so counting those at offset 0 counts
    // a shared box once.
    for (const Enclosure& x : c.enclosures) boxes += x.bayOffset == 0 ? 1 : 0;
    e.Num("bEnclosureCount", std::min<std::size_t>(boxes, 0xFF));
    e.Num("bPCISlot", std::min<std::uint16_t>(c.slot, 0xFF));
    e.Num("wExtendedPCISlot", c.slot);
    e.Num("wFirmwareBuildNumber", c.firmwareBuild);
    e.Chars("sVendorID", c.vendor, ' ');
    e.Chars("sProductID", c.model, ' ');
    e.Num("dwFixedStructureLength", kFixedIdentifyController);
    e.Num("dwTotalStructureLength", e.Bytes().size());
    e.Num("wPCIDeviceID", c.pci.device);
    e.Num("wPCIVendorID", c.pci.vendor);
    e.Num("wPCISSDeviceID", c.pci.subdevice);
    e.Num("wPCISSVendorID", c.pci.subvendor);
    e.Num("wMinRAID01StripSize", 16);
    e.Num("wMinParityStripSize", 16);
    e.Num("wMaximumRAID01StripeSize", 1024);
    e.Num("wMaximumRAID45StripeSize", 1024);
    e.Num("wMaximumRAID6StripeSize", 1024);
    e.Num("dwMaximumSafeFullStripeSizeMB", c.SafeFullStripeMib());
    // Long connector names (bit 15) and long box connector names (bit 25) for ports named in more
    // than two characters.
    if (c.LongConnectorNames()) e.Num("dwExtraControllerFlags", 0x02008000u);
    e.Chars("sOptionROMFirmwareRevision", c.firmware);
    // Extended flags valid (bit 20, not in the classic generation) and expansion supported (22); a
    // flash-backed cache (31); feature pages (dwEvenMoreControllerFlags bit 31); predictive spare
    // rebuild (bit 15).
    const bool supercap = c.cacheMib != 0 && c.cacheBackup == "supercap";
    e.Num("dwYetMoreControllerFlags",
          (c.classicIdentify ? 0u : 0x00100000u) | 0x00400000u | (supercap ? 0x80000000u : 0u));
    // Drives over 2 TiB (bit 9); the drives' wear gauge (bit 12); predictive spare rebuild
    // offered (bit 15); roaming spares (bit 18).
    e.Num("dwEvenMoreControllerFlags", (c.AnswersFeaturePages() ? 0x80000000u : 0u) |
                                           (c.largeDrives ? 0x00000200u : 0u) |
                                           (c.wearGauge ? 0x00001000u : 0u) |
                                           (c.predictiveSpareRebuildSupported ? 0x8000u : 0u) |
                                           (c.roamingSpares ? 0x00040000u : 0u));
    // The controller's memory in MiB: its cache module.
    e.Num("wTotalAvailableMemorySize", std::min<std::uint32_t>(c.cacheMib, 0xFFFF));
    e.Num("dwManagedSEDModeStatus", c.managedSed.mode);
    // Large volumes (bit 7) always; drive maps beyond 128 drives (bit 6) when the controller has
    // them.
    e.Num("bMoreControllerFlags", 0x80u | (c.ExtendedDriveMaps() ? 0x40u : 0u));
    e.Num("bCurrentControllerMode", c.mode == "hba" ? 1 : c.mode == "mixed" ? 2 : 0);
    e.Num("bPowerUpNVRAMFlags", c.powerUpNvramFlags);
    e.Num("pbFeaturesSupported", 0x07, 10);  // power modes: performant, low, low automated
    e.Num("pbFeaturesSupported", EncryptionIdentifyFlags(c), 8);  // encryption features
    e.Num("dwEncryptionStatus", EncryptionStatusBits(c));

    // Present, external and non-disk maps.
    // Each drive's port is compared with the external ones only (few or none, and the drives many).
    std::vector<std::uint16_t> present, external, nonDisk;
    std::vector<const std::string*> externalPorts;
    for (const Port& p : c.ports)
        if (p.external) externalPorts.push_back(&p.name);
    for (const auto& d : c.drives) {
        present.push_back(d->index);
        for (const std::string* name : externalPorts)
            if (*name == d->port) external.push_back(d->index);
    }
    // An enclosure may hold several SEPs with consecutive indexes: sepIndex 24 and sepCount 2 add
    // 24 and 25. An enclosure without a SEP adds none, because the loop condition tests that
    // first.
    for (const Enclosure& enc : c.enclosures) {
        for (std::uint16_t k = 0; enc.sep && k < enc.sepCount; ++k)
            nonDisk.push_back(static_cast<std::uint16_t>(enc.sepIndex + k));
    }
    for (const ReportedDevice& r : c.devices)
        if (r.kind == ReportedDevice::Kind::Sep && !r.masked) nonDisk.push_back(r.index);
    struct MapField {
        const char* word;
        const char* big;
        const char* offset;
        const std::vector<std::uint16_t>* drives;
    };
    const MapField maps[] = {
        {"dwDrivePresentMap", "pbBigDrivePresentMap", "wOffsetToExtendedDrivePresentMap", &present},
        {"dwExternalDriveMap", "pbBigExternalDriveMap", "wOffsetToExtendedExternalDriveMap",
         &external},
        {"dwNonDiskMap", "pbBigNonDiskMap", "wOffsetToExtendedNonDiskMap", &nonDisk},
    };
    // The three maps follow one another in the order of the table. With 32-byte maps they start at
    // 1024, 1056 and 1088, which uses up the room reserved when the encoder was made; a fourth map
    // would need that room enlarged.
    std::size_t at = kFixedIdentifyController;
    for (const MapField& m : maps) {
        // The 32- and 128-drive maps always carry the first drives; beyond 128 the extended map
        // carries them all.
        std::uint32_t word = 0;
        std::uint8_t big[16] = {};
        for (const std::uint16_t d : *m.drives) {
            if (d < 32) word |= 1u << d;
            SetBit(big, sizeof big, d);
        }
        e.Num(m.word, word);
        e.Raw(m.big, big, sizeof big);
        if (c.ExtendedDriveMaps()) {
            e.Num(m.offset, at);
            for (const std::uint16_t d : *m.drives) SetBit(e.Bytes().data() + at, mapBytes, d);
            at += mapBytes;
        }
    }
    return std::move(e.Bytes());
}

std::vector<std::uint8_t> EncodeLogicalDriveConfigReply(const Controller& c,
                                                        const LogicalDrive& ld) {
    // The fixed part as last set, with the controller's own length and limit fields, the maps of
    // the drive sets and, beyond 128 drives, the extended maps after it: those fields as a
    // configuration of the drive sets alone holds them.
    Encoder e("LOGICAL_DRIVE_CONFIG", c.ExtendedDriveMaps() ? 2 * c.DriveMapBytes() : 0);
    // A reference to the encoder's own buffer, so the copy below, the clearing and the later field
    // writes work on the same bytes.
    std::vector<std::uint8_t>& out = e.Bytes();
    std::copy_n(ld.config.begin(),
                std::min({ld.config.size(), out.size(), std::size_t{kFixedLogicalDriveConfig}}),
                out.begin());
    // The fields' places, looked up once: every logical-drive read of a controller asks for them.
    static const std::vector<std::optional<StructureCatalogue::FieldInfo>> kShapeFields = [] {
        std::vector<std::optional<StructureCatalogue::FieldInfo>> fields;
        for (const char* field :
             {"dwDriveAssignmentMap", "pbBigDriveAssignmentMap", "dwSpareAssignmentMap",
              "pbBigSpareAssignmentMap", "wOffsetToExtendedDriveAssignmentMap",
              "wOffsetToExtendedSpareAssignmentMap", "wOffsetToExtendedPhysicalDriveOrderList",
              "dwTotalStructureLength", "wMaximumPhysicalDevicesSupported",
              "wMaximumPhysicalDrivesPerLogicalUnit", "dwFixedStructureLength"})
            fields.push_back(StructureCatalogue::FindField("LOGICAL_DRIVE_CONFIG", field));
        return fields;
    }();
    for (const auto& info : kShapeFields) {
        // A field the catalogue lacks, or one beyond the buffer, is counted as an encoding fault
        // and left alone. The lookup happens once, but the count goes up with each reply that
        // meets the gap.
        if (!info || info->offset + info->size > out.size()) {
            ++g_encodingFaults;
            continue;
        }
        // The stored bytes are the host's, with its maps, lengths and limits. Clearing them first
        // matters because WriteConfigurationShape writes one of the two map forms and leaves the
        // other as it finds it, so old maps or offsets would otherwise show through.
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(info->offset), info->size, 0);
    }
    WriteConfigurationShape(e, c, ld.geometry.dataDrives, ld.geometry.spareDrives);
    // An SSD cache pairs a cache unit (bit 0) with its primary (bit 1), each naming the other.
    const auto set = [&](const char* field, std::uint64_t value) { e.Num(field, value); };
    // A cache volume holds its pair itself. Its primary holds nothing, so for other volumes the
    // list is searched for a pair that names this number. The first match is enough, since
    // CreateSsdCache refuses a volume that already belongs to a pair.
    const SsdCacheUnit* unit = ld.ssdCache ? &*ld.ssdCache : nullptr;
    std::uint16_t other = 0;
    std::uint8_t bits = 0;
    if (unit != nullptr) {
        bits = 0x01;
        other = unit->primary;
    } else {
        for (const auto& [number, candidate] : c.logicalDrives) {
            if (candidate.ssdCache && candidate.ssdCache->primary == ld.number &&
                number != ld.number) {
                unit = &*candidate.ssdCache;
                bits = 0x02;
                other = number;
                break;
            }
        }
    }
    // Both volumes report the same algorithm, policy, line size and state, taken from the one
    // stored pair. The dirty mark is shown on the cache side alone: 0x01 becomes 0x05 while lines
    // are waiting, and the primary stays at 0x02.
    if (unit != nullptr) {
        set("bLUCacheBits", bits);
        set("wLUCacheOtherUnitNumber", other);
        set("bLUCacheCachingAlgorithm", unit->algorithm);
        set("bLUCacheWritePolicy", unit->writePolicy);
        set("dwCacheLineSizeBlocks", unit->lineBlocks);
        // bit 2: the cache unit holds data not yet written to its primary.
        if (bits == 0x01 && unit->dirtyLines != 0) set("bLUCacheBits", bits | 0x04);
        set("bLUCacheState", unit->state);
    }
    if (ld.driveTypeMix) set("bDriveTypeMixFlag", *ld.driveTypeMix);
    // Moves the bytes out through the reference, so the encoder must not be used after this.
    return std::move(out);
}

std::vector<std::uint8_t> EncodeIdentifyLogicalDrive(const Controller&, const LogicalDrive& ld) {
    Encoder e("IDENTIFY_LOGICAL_DRIVE");
    const LogicalGeometry& g = ld.geometry;
    e.Num("wBlockSize", g.blockSize);
    e.Num("dwBlocksOnVolume", Clamp32(g.blocks));
    // The parameter table takes bytes 30 to 45 of the stored configuration, so 46 bytes are
    // needed. A volume without stored bytes keeps a zero table.
    if (ld.config.size() >= 46) e.Raw("logicalDriveParamTable", ld.config.data() + 30, 16);
    e.Num("bFaultToleranceMode", g.faultTolerance);
    e.Num("dwVolumeIdentifier", Common::GetLe32(ld.config, 0));
    e.Chars("sVolumeLabel", ld.label);
    e.Num("qwBigBlocksInLogicalDrive", g.blocks);
    e.Raw("bPage83Identifier", ld.volumeId.data(), ld.volumeId.size());
    return std::move(e.Bytes());
}

// Describes a volume's state together with drive maps, spare assignments and per-drive counts. On
// a large controller the answer grows in steps, and each block's offset is the buffer's length
// just before the block is added. That is why the total length is written at the very end.
std::vector<std::uint8_t> EncodeLogicalDriveStatus(const Controller& c, const LogicalDrive& ld) {
    Encoder e("LOGICAL_DRIVE_STATUS");
    // Taken before the buffer grows, as this is the length of the fixed part alone.
    const std::size_t fixed = e.Bytes().size();
    e.Num("bUnitStatus", ld.unitStatus);
    e.Num("bRedundantCablingFlags", ld.redundantCablingFlags);
    e.Num("wMaximumPhysicalDevicesSupported", c.maxPhysicalDrives);
    e.Num("dwBlocksLeftToRecover", std::min<std::uint64_t>(ld.blocksLeft, 0xFFFFFFFF));
    e.Num("qwBigBlocksLeftToRecover", ld.blocksLeft);
    e.Num("bExpandFailure", ld.expandFailure);
    e.Num("bMediaExchanged", ld.mediaExchanged);
    e.Num("bSpareStatus", ld.spareStatus);
    e.Num("bEncryptionFlags", ld.encryptionFlags);
    e.Num("bAdditionalEncryptionFlags", ld.additionalEncryptionFlags);
    e.Num("bCacheFailure", ld.cacheFailure);
    e.Num("bUnitFlags", ld.unitFlags);
    e.Num("bManagedSEDVolumeFlags", ld.managedSedVolumeFlags);
    // The rebuilding drive: its byte form only below FFh, its word form always (FFFFh: none).
    const std::uint16_t rebuilding = ld.rebuildingDrive.value_or(0xFFFF);
    // Drive 300 reads as FFh in the byte and as 300 in the word. Without a rebuild the two read
    // FFh and FFFFh.
    e.Num("bBigDriveRebuilding", rebuilding < 0xFF ? rebuilding : 0xFF);
    e.Num("wExtendedDriveRebuilding", rebuilding);
    for (const auto& [drive, count] : ld.remapCounts) {
        // The two older count tables end at 32 and 128 drives. Counts of drives beyond them appear
        // in the extended table further down.
        if (drive < 32) e.Num("wRemapCount", count, drive);
        if (drive < 128) e.Num("pwBigRemapCount", count, drive);
    }
    // Failed data drives and those the state names failed.
    std::vector<std::uint16_t> failed = ld.failedDrives;
    for (const std::uint16_t d : ld.geometry.dataDrives) {
        const Drive* drive = c.DriveByIndex(d);
        if (drive && drive->failed && std::find(failed.begin(), failed.end(), d) == failed.end())
            failed.push_back(d);
    }
    // Beyond 128 drives each map lies behind the fixed part, where its offset word points.
    struct MapField {
        const char* legacy;
        const char* big;
        const char* offset;
        const std::vector<std::uint16_t>* drives;
    };
    // The table below holds pointers to this list and to `failed`, so both must outlive the loop.
    const std::vector<std::uint16_t> none;
    const MapField maps[] = {
        {"dwDriveFailureMap", "pbBigDriveFailureMap", "wOffsetToExtendedDriveFailureMap", &failed},
        {"dwReplacementDriveMap", "pbBigReplacementDriveMap",
         "wOffsetToExtendedReplacementDriveMap", &ld.replacementDrives},
        {"dwActiveSpareMap", "pbBigActiveSpareMap", "wOffsetToExtendedActiveSpareMap",
         &ld.activeSpares},
        {"dwReplacedMarkedOKMap", "pbBigReplacedMarkedOKMap",
         "wOffsetToExtendedReplacedMarkedOKMap", &none},
        {nullptr, "pbBigRedundantPathFailureMap", "wOffsetToExtendedRedundantPathFailureMap",
         &none},
    };
    for (const MapField& m : maps) {
        // Growing the buffer and passing the old end as the map's place belong together:
        // WriteDriveMap writes at that place and does not check the size. On a small controller
        // nothing is added and the place goes unused.
        const std::size_t at = e.Bytes().size();
        if (c.ExtendedDriveMaps()) e.Bytes().resize(at + c.DriveMapBytes(), 0);
        WriteDriveMap(e, c, m.legacy, m.big, m.offset, at, *m.drives);
    }
    // Spare to replace (entry n: the drive active spare n replaces): byte entries for the first 32
    // and 128 drives, 16-bit ones extended; the per-drive rebuild percentages exist only
    // extended.
    for (const auto& [spare, replaced] : ld.spareToReplace) {
        if (spare < 32) e.Num("bSpareToReplaceMap", replaced & 0xFF, spare);
        if (spare < 128) e.Num("pbBigSpareToReplaceMap", replaced & 0xFF, spare);
    }
    if (c.ExtendedDriveMaps()) {
        // With 256 drives the spare table takes 512 bytes, the percentages the next 256 and the
        // remap counts another 512. Offsets are kept as numbers, not pointers, because each resize
        // may move the buffer.
        const std::size_t spares = e.Bytes().size();
        const std::size_t percent = spares + 2u * c.maxPhysicalDrives;
        e.Bytes().resize(percent + c.maxPhysicalDrives, 0);
        e.Num("wOffsetToExtendedSpareToReplaceMap", spares);
        e.Num("wOffsetToDriveRebuildPercentage", percent);
        // Entries for drive numbers at or beyond the controller's limit are skipped, as the tables
        // have exactly maxPhysicalDrives entries.
        for (const auto& [spare, replaced] : ld.spareToReplace)
            if (spare < c.maxPhysicalDrives)
                Common::PutLe16(e.Bytes(), spares + 2u * spare, replaced);
        for (const auto& [drive, value] : ld.rebuildPercent)
            if (drive < c.maxPhysicalDrives) e.Bytes()[percent + drive] = value;
        const std::size_t remaps = e.Bytes().size();
        e.Bytes().resize(remaps + 2u * c.maxPhysicalDrives, 0);
        e.Num("wOffsetToExtendedRemapCount", remaps);
        for (const auto& [drive, count] : ld.remapCounts)
            if (drive < c.maxPhysicalDrives) Common::PutLe16(e.Bytes(), remaps + 2u * drive, count);
    }
    e.Num("dwTotalStructureLength", e.Bytes().size());
    e.Num("dwFixedStructureLength", fixed);
    return std::move(e.Bytes());
}

// Everything a drive's identify answer is made of: the answer is encoded from these alone, so
// that equal inputs give the answer kept from before.
struct IdentifyInputs {
    // A new input of the identify answer needs three changes: a member here, a line in
    // GatherIdentifyInputs and its use in EncodeIdentify. If EncodeIdentify got a value by another
    // way, a change of that value would go unnoticed and the kept answer would be sent out of
    // date.
    std::uint16_t index = 0;
    std::uint32_t blockSize = 0;
    std::uint64_t blocks = 0;
    std::uint32_t reservedBlocks = 0;
    std::uint8_t physicalBlockExponent = 0;
    std::uint32_t featureFlags = 0;
    std::string model, serial, firmware, port;
    std::uint8_t box = 0, bay = 0;
    DriveKind kind = DriveKind::SasHdd;
    std::uint32_t rpm = 0;
    bool failed = false, predictiveFailure = false, smartTrip = false;
    std::uint8_t percentageUsed = 0;
    std::uint32_t powerOnHours = 0;
    std::uint8_t luns = 0;
    std::uint32_t smrFlags = 0;
    bool encrypted = false, risMasked = false;
    std::uint8_t encryptionFlags = 0;
    std::string keyName;
    std::uint16_t driveEncryptionFlags = 0;
    std::vector<DevicePath> paths;
    std::uint8_t activePath = 0;
    std::uint16_t pcieSegment = 0;
    std::uint8_t pcieBus = 0, pcieDevice = 0, pcieFunction = 0;
    std::uint32_t mdtsBytes = 0;
    Bytes8 sasAddress{};
    std::uint8_t temperature = 0, failureReason = 0, sanitizeSupport = 0;
    std::uint16_t overwriteTime = 0, blockEraseTime = 0, cryptoEraseTime = 0;
    std::uint8_t sanitizePolicy = 0, qbxSupport = 0;
    std::uint64_t risStart = 0;
    std::uint32_t risBlocks = 0;
    std::uint8_t extendedDataOemId = 0;
    // From the controller.
    bool wearGauge = false;
    // Comes from the running erases and not from a field of the drive, so the answer is rebuilt
    // when an erase starts or ends.
    bool erasing = false;
    // The mode of the last port of the drive's port name, none when no port has it.
    std::optional<std::uint8_t> connectorMode;
    // The connection numbers of the ports the drive's paths use, path 0 first; FFh: none.
    std::array<std::uint8_t, 4> connectors{0xFF, 0xFF, 0xFF, 0xFF};

    // The defaulted comparison covers every member, so one added later takes part without a change
    // here.
    bool operator==(const IdentifyInputs&) const = default;
};

// The answer is kept packed: it is mostly zeros, and a machine keeps one for every drive.
struct KeptIdentify {
    // The inputs the packed bytes were made from; the answer may be used again only while these
    // equal the freshly gathered ones.
    IdentifyInputs inputs;
    // Runs of [zeros to skip, 16 bits][bytes that follow, 16 bits][those bytes], little-endian.
    std::vector<std::uint8_t> packed;
    // The length of the unpacked answer, used to reserve the memory and to fix the final size.
    std::size_t size = 0;
};

namespace {

// Copies into `in`, reusing its strings' storage.
void GatherIdentifyInputs(const Controller& c, const Drive& d, IdentifyInputs& in) {
    // The target is reused from one command to the next, so each member must be assigned here
    // without exception; one left out would keep the value of the drive asked for before. Members
    // filled by a search are reset before the search for the same reason.
    in.index = d.index;
    in.blockSize = d.blockSize;
    in.blocks = d.blocks;
    in.reservedBlocks = d.reservedBlocks;
    in.physicalBlockExponent = d.physicalBlockExponent;
    in.featureFlags = d.featureFlags;
    in.model = d.model;
    in.serial = d.serial;
    in.firmware = d.firmware;
    in.port = d.port;
    in.box = d.box;
    in.bay = d.bay;
    in.kind = d.kind;
    in.rpm = d.rpm;
    in.failed = d.failed;
    in.predictiveFailure = d.predictiveFailure;
    in.smartTrip = d.smartTrip;
    in.percentageUsed = d.percentageUsed;
    in.powerOnHours = d.powerOnHours;
    in.luns = d.luns;
    in.smrFlags = d.smrFlags;
    in.encrypted = d.encrypted;
    in.risMasked = d.risMasked;
    in.encryptionFlags = d.encryptionFlags;
    in.keyName = d.keyName;
    in.driveEncryptionFlags = d.driveEncryptionFlags;
    in.paths = d.paths;
    in.activePath = d.activePath;
    in.pcieSegment = d.pcieSegment;
    in.pcieBus = d.pcieBus;
    in.pcieDevice = d.pcieDevice;
    in.pcieFunction = d.pcieFunction;
    in.mdtsBytes = d.mdtsBytes;
    in.sasAddress = d.sasAddress;
    in.temperature = d.temperature;
    in.failureReason = d.failureReason;
    in.sanitizeSupport = d.sanitizeSupport;
    in.overwriteTime = d.overwriteTime;
    in.blockEraseTime = d.blockEraseTime;
    in.cryptoEraseTime = d.cryptoEraseTime;
    in.sanitizePolicy = d.sanitizePolicy;
    in.qbxSupport = d.qbxSupport;
    in.risStart = d.risStart;
    in.risBlocks = d.risBlocks;
    in.extendedDataOemId = d.extendedDataOemId;
    in.wearGauge = c.wearGauge;
    in.erasing = IsDriveErasing(c, d.index);
    // The mode in force on the drive's port (mixed: unassigned drives reach the host).
    in.connectorMode.reset();
    for (const Port& p : c.ports)
        if (p.name == d.port) in.connectorMode = p.mode;
    // FFh marks an unused entry. Without this reset a drive with one path would show the second
    // connector of the drive gathered before it.
    in.connectors.fill(0xFF);
    std::size_t connectors = 0;
    const auto connect = [&](const std::string& name) {
        // Takes the first port of that name and at most four connectors in all, which is the size
        // of the array. A name without a port adds nothing.
        for (std::size_t k = 0; k < c.ports.size() && connectors < 4; ++k) {
            if (c.ports[k].name != name) continue;
            in.connectors[connectors++] = c.ConnectionOf(k);
            break;
        }
    };
    for (const DevicePath& path : d.paths) connect(path.port);
    // A drive without listed paths is treated as having one through its own port, in line with the
    // single path that EncodeIdentify makes up for it.
    if (d.paths.empty()) connect(d.port);
}

// Builds the answer from the gathered inputs alone and does not see the controller or the drive.
// That is what lets KeptIdentifyPhysicalDrive rely on comparing inputs: equal inputs give equal
// bytes.
std::vector<std::uint8_t> EncodeIdentify(const IdentifyInputs& d) {
    Encoder e("PHYSICAL_DRIVE_STATUS");
    const Bytes8 lun = PhysicalDeviceLun(d.index);
    e.Num("bSCSIBus", lun[7]);
    e.Num("bSCSIID", lun[6]);
    e.Num("wLogicalBlockSize", d.blockSize);
    // A drive with more blocks than 32 bits hold reads 0xFFFFFFFF here and gives its true size in
    // the 64-bit field.
    e.Num("dwTotalBlocks", Clamp32(d.blocks));
    e.Num("dwReservedBlocks", d.reservedBlocks);
    e.Num("qwBIGTotalBlockCount", d.blocks);
    e.Num("bLogicalBlocksPerPhysicalBlockExponent", d.physicalBlockExponent);
    e.Num("dwDriveFeatureFlags", d.featureFlags);
    e.Chars("sDriveModel", d.model, ' ');
    // The serial number as the drive's own page 80h gives it.
    e.Chars("sDriveSerialNumber", d.serial);
    e.Chars("sDriveFirmwareRevision", d.firmware, ' ');
    // This field takes two characters, so "CN0" shows as "CN". The longer name follows in the
    // connector-name fields.
    e.Chars("sPhysicalPort", std::string_view(d.port).substr(0, 2));
    e.Num("bPhysicalBox", d.box);
    e.Num("bPhysicalBay", d.bay);
    // Interface code 1 SATA, 2 SAS, 9 NVMe. Solid state reads as 1 rpm with the solid-state flag.
    // Bit 0 of bDeviceFlags says a disk answers, spinning or solid state; a failed drive clears it.
    e.Num("dwRPM", IsSsd(d.kind) ? 1u : d.rpm);
    e.Num("bDeviceType", IsSata(d.kind) ? 1 : d.kind == DriveKind::NvmeSsd ? 9 : 2);
    e.Num("bDeviceFlags", d.failed ? 0 : 1);
    // 0x400 with 0x200: a predicted failure, or on a solid-state drive the wear gauge's valid data
    // with the wear-out trip. Bit 4: an erase was asked of the drive (its progress is in E5h).
    const bool tripped = d.predictiveFailure || (IsSsd(d.kind) && d.smartTrip);
    // A controller that reads the wear gauge marks an SSD's extended information valid (0x400)
    // and gives its endurance used in hundredths of a percent and its power-on hours.
    const bool wear = d.wearGauge && IsSsd(d.kind);
    e.Num("wExtraDeviceFlags", (IsSsd(d.kind) ? 0x20u : 0u) | (tripped ? 0x600u : 0u) |
                                   (wear ? 0x400u : 0u) | (d.erasing ? 0x10u : 0u));
    // An endurance use of 37 percent is written as 3700. Values above 100 are cut to 100 first, so
    // 10000 is the highest figure, and the hours stop at 65535.
    if (wear) {
        e.Num("wPercentEnduranceUsed", std::min<std::uint32_t>(d.percentageUsed, 100u) * 100u);
        e.Num("wPowerOnHours", std::min<std::uint32_t>(d.powerOnHours, 0xFFFFu));
    }
    e.Num("bMultiLUNDeviceLUNCount", d.luns);
    // NVMe drives keep both health logs (bits 18 and 19); bit 1: encrypted by the controller.
    const std::uint32_t nvmeLogs = d.kind == DriveKind::NvmeSsd ? (1u << 18) | (1u << 19) : 0u;
    e.Num("dwMiscDriveFlags",
          d.smrFlags | nvmeLogs | (d.encrypted ? 0x02u : 0u) | (d.risMasked ? 0x80u : 0u));
    if (d.connectorMode) e.Num("bConnectorMode", *d.connectorMode);
    e.Num("bEncryptionFlags", d.encryptionFlags);
    e.Chars("sEncryptionKeyName", d.keyName);
    e.Num("wDriveEncryptionFlags", d.driveEncryptionFlags);
    // The path number matters for a drive with listed paths; one without them gets a single path 0
    // through its own port and box.
    if (!d.paths.empty())
        EncodePaths(e, d.paths, d.activePath, false);
    else
        EncodePaths(e, {DevicePath{d.port, d.box, false}}, 0, false);
    const std::string_view boxConnector = std::string_view(d.port).substr(0, 8);
    e.Raw("bLongBoxConnectorName", reinterpret_cast<const std::uint8_t*>(boxConnector.data()),
          boxConnector.size());
    // The PCIe location and the transfer limit are written for NVMe drives alone; for other kinds
    // these fields stay as the encoder set them up.
    if (d.kind == DriveKind::NvmeSsd) {
        e.Num("wPCIeSegment", d.pcieSegment);
        e.Num("bPCIeBus", d.pcieBus);
        e.Num("bPCIeDevice", d.pcieDevice);
        e.Num("bPCIeFunction", d.pcieFunction);
        e.Num("dwMDTSValue", d.mdtsBytes);
    }
    e.Raw("bWWID", d.sasAddress.data(), d.sasAddress.size());
    // PHY 0 links to the controller (or the cage's expander) at the drive's rate; the second PHY
    // of a SAS drive is not attached.
    const bool sas = d.kind == DriveKind::SasHdd || d.kind == DriveKind::SasSsd;
    // NVMe: the same codes read as PCIe generations (0Bh: Gen4).
    const std::uint8_t rate = IsSata(d.kind) ? 0x0A : 0x0B;
    // A SAS drive reports two PHYs, the second with device type FFh, and other drives report one.
    // The entries written below must match this count.
    e.Num("wPHYCount", sas ? 2 : 1);
    e.Num("bPHYConnectedDeviceType", 0, 0);
    e.Num("wPHYToAttachedDeviceIndex", 0, 0);
    e.Num("bNegotiatedLogicalLinkRate", rate, 0);
    e.Num("bNegotiatedPhysicalLinkRate", rate, 0);
    e.Num("bMaxLinkRate", rate, 0);
    if (sas) e.Num("bPHYConnectedDeviceType", 0xFF, 1);
    e.Num("bCurrentTemperature", d.temperature);
    e.Num("bTemperatureThreshold", 60);
    // The highest temperature is not tracked: it reads 40, or the current temperature when that is
    // higher, so the maximum is not below the current value.
    e.Num("bMaximumTemperature", std::max<std::uint8_t>(d.temperature, 40));
    // The reason is reported while the drive is failed. A healthy drive reads 0 even if the model
    // still has a reason stored.
    e.Num("bLastFailureReason", d.failed ? d.failureReason : 0);
    e.Num("bSanitizeEraseSupport", d.sanitizeSupport);
    e.Num("wMaxOverwriteTime", d.overwriteTime);
    e.Num("wMaxBlockEraseTime", d.blockEraseTime);
    e.Num("wMaxCryptoEraseTime", d.cryptoEraseTime);
    e.Num("bSanitizePolicy", d.sanitizePolicy);
    e.Num("bQBXSupport", d.qbxSupport);
    e.Num("qwRISStartingLBA", d.risStart);
    e.Num("dwRISSize", d.risBlocks);
    e.Num("bExtendedDriveDataOEMID", d.extendedDataOemId);
    e.Raw("bDeviceUniqueID", d.sasAddress.data(), d.sasAddress.size());
    // The connection numbers of the controller ports the drive's paths use, path 0 first; FFh
    // marks an entry without one.
    for (std::uint64_t k = 0; k < 4; ++k) e.Num("bConnectorInfo", d.connectors[k], k);
    return std::move(e.Bytes());
}

}  // namespace

// Encodes afresh and leaves the kept answer alone, so it also works on a constant drive.
std::vector<std::uint8_t> EncodeIdentifyPhysicalDrive(const Controller& c, const Drive& d) {
    IdentifyInputs in;
    GatherIdentifyInputs(c, d, in);
    return EncodeIdentify(in);
}

namespace {

// Zero runs shorter than this stay among the bytes: a run header costs four.
constexpr std::size_t kPackedZeroRun = 8;

// Both numbers are cut to 16 bits, low byte first, so 300 zeros are written as 2C 01. PackAnswer
// keeps both numbers at 65535 or below, which this function relies on.
void PutPackedHeader(std::vector<std::uint8_t>& packed, std::size_t zeros, std::size_t bytes) {
    for (const std::size_t value : {zeros, bytes}) {
        packed.push_back(static_cast<std::uint8_t>(value));
        packed.push_back(static_cast<std::uint8_t>(value >> 8));
    }
}

// Stores the answer as runs of zeros and the bytes behind them. Three zeros, five other bytes and
// ten zeros become a header (3, 5) with the five bytes and a header (10, 0) without bytes, 13
// bytes in place of 18. An empty answer gives an empty result.
std::vector<std::uint8_t> PackAnswer(const std::vector<std::uint8_t>& answer) {
    std::vector<std::uint8_t> packed;
    std::size_t at = 0;
    while (at < answer.size()) {
        std::size_t zeros = 0;
        while (at + zeros < answer.size() && answer[at + zeros] == 0 && zeros < 0xFFFF) ++zeros;
        std::size_t end = at + zeros;
        // The bytes run on until a long enough run of zeros (or the end).
        std::size_t run = 0;
        // A stretch longer than 65535 bytes is ended here and goes on under a new header, since a
        // length has 16 bits.
        while (end < answer.size() && end - (at + zeros) < 0xFFFF) {
            run = answer[end] == 0 ? run + 1 : 0;
            ++end;
            if (run == kPackedZeroRun) {
                // Steps back over the eight zeros just passed, so that they open the next run. The
                // loop still moves on: a run without leading zeros starts with a non-zero byte,
                // which stays in this run.
                end -= run;
                break;
            }
        }
        PutPackedHeader(packed, zeros, end - at - zeros);
        packed.insert(packed.end(), answer.begin() + static_cast<std::ptrdiff_t>(at + zeros),
                      answer.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return packed;
}

// Each byte is written once, run by run: zeroing the whole answer first and copying the kept
// bytes over it wrote the bytes twice.
void UnpackAnswer(const KeptIdentify& kept, std::vector<std::uint8_t>& answer) {
    // clear keeps the memory already held, so a caller that reuses its buffer avoids a new
    // allocation when the size fits.
    answer.clear();
    answer.reserve(kept.size);
    for (std::size_t k = 0; k + 4 <= kept.packed.size();) {
        const std::uint8_t* header = kept.packed.data() + k;
        const std::size_t zeros = header[0] | (static_cast<std::size_t>(header[1]) << 8);
        const std::size_t bytes = header[2] | (static_cast<std::size_t>(header[3]) << 8);
        answer.insert(answer.end(), zeros, 0);
        // The header pointer stays valid during the inserts because they change the answer and not
        // the packed bytes.
        answer.insert(answer.end(), header + 4, header + 4 + bytes);
        k += 4 + bytes;
    }
    // Brings the answer to its recorded length whatever the runs added up to.
    answer.resize(kept.size);
}

}  // namespace

// Answers an identify from the kept copy when the inputs are the same, otherwise encodes and keeps
// the new answer. The kept entry belongs to the drive and is changed here, so two threads must not
// run this for one drive at the same time.
void KeptIdentifyPhysicalDrive(const Controller& c, Drive& d, std::vector<std::uint8_t>& answer) {
    // Gathered afresh for every command and compared whole with what the kept answer was built
    // from: any change of an input builds the answer anew.
    thread_local IdentifyInputs gathered;
    GatherIdentifyInputs(c, d, gathered);
    // The first command for a drive finds no kept answer; later ones compare the inputs. On a miss
    // the caller gets the encoded bytes directly, and the packed copy serves the commands that
    // follow.
    if (d.keptIdentify == nullptr || !(d.keptIdentify->inputs == gathered)) {
        auto kept = std::make_shared<KeptIdentify>();
        kept->inputs = gathered;
        answer = EncodeIdentify(kept->inputs);
        kept->packed = PackAnswer(answer);
        kept->size = answer.size();
        // Stored once its inputs, bytes and size are complete. A new object takes the place of the
        // old one, so an old answer is not rewritten in part.
        d.keptIdentify = std::move(kept);
        return;
    }
    UnpackAnswer(*d.keptIdentify, answer);
}

std::vector<std::uint8_t> KeptIdentifyPhysicalDrive(const Controller& c, Drive& d) {
    std::vector<std::uint8_t> answer;
    KeptIdentifyPhysicalDrive(c, d, answer);
    return answer;
}

// A tape shares the drive structure but fills much less of it. The fields for size, speed and link
// rates are left unset, since ReportedDevice has no source for them here.
std::vector<std::uint8_t> EncodeIdentifyTape(const ReportedDevice& t) {
    Encoder e("PHYSICAL_DRIVE_STATUS");
    const Bytes8 lun = PhysicalDeviceLun(t.index);
    e.Num("bSCSIBus", lun[7]);
    e.Num("bSCSIID", lun[6]);
    e.Chars("sDriveModel", t.model, ' ');
    e.Chars("sDriveSerialNumber", t.serial, ' ');
    e.Chars("sDriveFirmwareRevision", t.firmware, ' ');
    e.Chars("sPhysicalPort", t.port.empty() ? std::string("??") : t.port.substr(0, 2));
    e.Num("bPhysicalBox", t.box);
    e.Num("bPhysicalBay", t.bay);
    e.Raw("bWWID", t.sasAddress.data(), t.sasAddress.size());
    e.Num("wPHYCount", 1);
    e.Raw("bDeviceUniqueID", t.sasAddress.data(), t.sasAddress.size());
    return std::move(e.Bytes());
}

namespace {

// An external array controller: vendor and product in the model field, its firmware, connector,
// WWID and paths (each path present; the active one as configured).
std::vector<std::uint8_t> EncodeIdentifyExternalController(const ReportedDevice& r) {
    // The vendor is padded to eight characters so that the product starts at the ninth: "ZKT" and
    // "ZK EXT ARRAY" give "ZKT", five blanks and the product. EncodeIdentifySep joins its two
    // names in the same way.
    Encoder e("PHYSICAL_DRIVE_STATUS");
    std::string model = r.vendor.substr(0, 8);
    model.resize(8, ' ');
    e.Chars("sDriveModel", model + r.model, ' ');
    e.Chars("sDriveFirmwareRevision", r.firmware, ' ');
    e.Chars("sPhysicalPort", r.port.substr(0, 2));
    e.Raw("bWWID", r.sasAddress.data(), r.sasAddress.size());
    std::uint8_t present = 0;
    std::uint8_t names[16] = {};
    // Eight paths of two characters fill the 16 name bytes, and further paths are left out. The
    // present map is written for a single path too, whereas EncodePaths writes it from two paths
    // on.
    for (std::size_t k = 0; k < r.paths.size() && k < 8; ++k) {
        present = static_cast<std::uint8_t>(present | (1u << k));
        std::copy_n(r.paths[k].port.begin(), std::min<std::size_t>(r.paths[k].port.size(), 2),
                    names + 2 * k);
    }
    e.Num("bRedundantPathPresentMap", present);
    e.Num("bActivePathNumber", r.activePath);
    e.Raw("bMultiPathPort", names, sizeof names);
    return std::move(e.Bytes());
}

// An expander: its maker and product where a drive has model and serial, its connector, box, the
// box index of the cage it serves, its paths (the cage's; one alone names its own port) and PHYs.
std::vector<std::uint8_t> EncodeIdentifyExpander(const Controller& c, const ReportedDevice& x) {
    Encoder e("PHYSICAL_DRIVE_STATUS");
    e.Chars("sDriveModel", "ZKT", ' ');
    e.Chars("sDriveSerialNumber", "ZK SAS EXPANDER", ' ');
    e.Chars("sDriveFirmwareRevision", "1.00", ' ');
    e.Chars("sPhysicalPort", x.port.empty() ? std::string("??") : x.port.substr(0, 2));
    e.Num("bPhysicalBox", x.box);
    e.Raw("bWWID", x.sasAddress.data(), x.sasAddress.size());
    e.Num("bBoxIndex", x.boxIndex);
    if (!x.paths.empty())
        EncodePaths(e, x.paths, x.activePath, false);
    else if (!x.port.empty())
        EncodePaths(e, {DevicePath{x.port, x.box, false}}, 0, false);
    // One PHY per drive of its cage (found by its expander: box indexes may leave gaps and cages
    // share boxes), then a free one.
    const Enclosure* cage = nullptr;
    // The address links the reported expander with its enclosure. If none matches, cage stays
    // null, the drive loop below adds nothing and the expander reports one free PHY.
    for (const Enclosure& enc : c.enclosures)
        if (enc.expander && enc.expanderSasAddress == x.sasAddress) cage = &enc;
    std::uint16_t phy = 0;
    for (const auto& d : c.drives) {
        if (cage == nullptr || !cage->Holds(d->port, d->box, d->bay)) continue;
        e.Num("bPHYConnectedDeviceType", IsSata(d->kind) ? 2 : 1, phy);
        e.Num("wPHYToAttachedDeviceIndex", d->index, phy);
        e.Num("bNegotiatedLogicalLinkRate", 0x0B, phy);
        e.Num("bNegotiatedPhysicalLinkRate", 0x0B, phy);
        e.Num("bMaxLinkRate", 0x0B, phy);
        // Counts up after the entry is complete and stops at 255, which leaves room for the free
        // PHY behind the drives. Twelve drives take PHYs 0 to 11, the free one is 12 and the count
        // is 13.
        if (++phy >= 255) break;
    }
    e.Num("bPHYConnectedDeviceType", 0xFF, phy);
    e.Num("wPHYCount", phy + 1u);
    return std::move(e.Bytes());
}

// A SEP of box index `boxIndex` (FFh: none): the processor's identity, its location and its UBM
// flags, with one PHY to the box's expander or the controller.
std::vector<std::uint8_t> EncodeIdentifySep(const std::string& vendor, const std::string& model,
                                            const std::string& firmware, const std::string& port,
                                            std::uint8_t box, std::uint8_t boxIndex,
                                            const Bytes8& sas, bool ubm) {
    // Serves the enclosures' SEPs and the loose ones. The callers pass the identity as single
    // values because the two kinds are stored in different types, and a loose SEP has fixed names
    // and is passed as not UBM.
    Encoder e("PHYSICAL_DRIVE_STATUS");
    std::string name = vendor.substr(0, 8);
    name.resize(8, ' ');
    e.Chars("sDriveModel", name + model, ' ');
    e.Chars("sDriveFirmwareRevision", firmware, ' ');
    e.Chars("sPhysicalPort", port.empty() ? std::string("??") : port.substr(0, 2));
    // The whole name of its one path (0, the active one), for a controller of long connector
    // names ("CN0" where the short field holds "CN").
    std::uint8_t longNames[64] = {};
    std::copy_n(port.begin(), std::min<std::size_t>(port.size(), 8), longNames);
    e.Raw("bLongConnectorName", longNames, sizeof longNames);
    e.Num("bPhysicalBox", box);
    e.Raw("bWWID", sas.data(), sas.size());
    e.Num("bBoxIndex", boxIndex);
    // The flag and the buffer size go together: a UBM backplane sets bit 20 and states 4096 bytes,
    // others read 0 in both.
    e.Num("dwMiscDriveFlags", ubm ? 1u << 20 : 0u);
    e.Num("dwUBMBufferSize", ubm ? 4096 : 0);
    e.Num("wPHYCount", 1);
    e.Num("bPHYConnectedDeviceType", 0, 0);
    e.Num("bNegotiatedLogicalLinkRate", 0x0B, 0);
    e.Num("bNegotiatedPhysicalLinkRate", 0x0B, 0);
    e.Num("bMaxLinkRate", 0x0B, 0);
    return std::move(e.Bytes());
}

}  // namespace

// Writes up to eight paths into the fields that describe them. numberedBoxFields is for a
// structure that has one box field per path with the number in its name; without it the boxes are
// the elements of one array field.
void EncodePaths(Encoder& e, const std::vector<DevicePath>& paths, std::uint8_t active,
                 bool numberedBoxFields) {
    static const char* const kBoxes[8] = {"bMultiPathBox1", "bMultiPathBox2", "bMultiPathBox3",
                                          "bMultiPathBox4", "bMultiPathBox5", "bMultiPathBox6",
                                          "bMultiPathBox7", "bMultiPathBox8"};
    std::uint8_t present = 0, failure = 0;
    std::uint8_t portNames[16] = {}, longNames[64] = {};
    for (std::size_t k = 0; k < paths.size() && k < 8; ++k) {
        present = static_cast<std::uint8_t>(present | (1u << k));
        if (paths[k].failed) failure = static_cast<std::uint8_t>(failure | (1u << k));
        const std::string& port = paths[k].port;
        // Path k starts at byte 2 * k of the short names and at 8 * k of the long ones. The name
        // is cut to that width, so it cannot run into the next path, and shorter names leave zeros
        // behind them.
        std::copy_n(port.begin(), std::min<std::size_t>(port.size(), 2), portNames + 2 * k);
        std::copy_n(port.begin(), std::min<std::size_t>(port.size(), 8), longNames + 8 * k);
        if (numberedBoxFields)
            e.Num(kBoxes[k], paths[k].box);
        else
            e.Num("bMultiPathBox", paths[k].box, k);
    }
    // The two maps describe redundancy, so a single path leaves them unwritten. Two paths with the
    // second one failed give a present map of 3 and a failure map of 2.
    if (paths.size() > 1) {
        e.Num("bRedundantPathPresentMap", present);
        e.Num("bRedundantPathFailureMap", failure);
    }
    e.Num("bActivePathNumber", active);
    e.Raw("bMultiPathPort", portNames, sizeof portNames);
    e.Raw("bLongConnectorName", longNames, sizeof longNames);
}

// Describes the ports in the order of the model. Internal and external ports are counted
// separately, and the count picks the element in four tables at once: the port, its further data,
// its long name and, for external ports, the cable, which has a counter of its own.
std::vector<std::uint8_t> EncodeSubsystemParameters(const Controller& c) {
    Encoder e("SUBSYSTEM_PARAMETERS");
    e.Num("bControllerSlotNumber", std::min<std::uint16_t>(c.slot, 0xFF));
    e.Chars("sControllerSerialNumber", c.serial);
    e.Chars("sProductID", c.model, ' ');
    std::uint8_t internal = 0, external = 0, cables = 0;
    std::uint8_t firstPhy = 0;
    for (const Port& p : c.ports) {
        // A reference, so the ++count at the end of the loop raises the right one of the two
        // counters. There are eight elements per side, and a port beyond them is passed over
        // without taking part in the PHY numbering.
        std::uint8_t& count = p.external ? external : internal;
        if (count >= 8) continue;
        StructureWriter w = e.Writer();
        StructureWriter element =
            w.GetElementWriter(p.external ? "externalPortInfo" : "internalPortInfo", count);
        if (!element.SetFieldChars("sPhysicalPort",
                                   p.shortName.empty() ? p.name.substr(0, 2) : p.shortName))
            ++g_encodingFaults;
        // Four PHYs after four others give ((1 << 4) - 1) << 4 = 0xF0. From 64 PHYs on the full
        // mask is written directly, as a shift by 64 is undefined.
        const std::uint64_t phyMap =
            p.phys >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << p.phys) - 1) << firstPhy;
        // Held at 63 so that the shift for the next port stays within 64 bits.
        firstPhy = static_cast<std::uint8_t>(std::min(firstPhy + p.phys, 63));
        if (!element.SetFieldNumber("qwControllerPhyMap", phyMap)) ++g_encodingFaults;
        StructureWriter more = w.GetElementWriter(
            p.external ? "additionalExternalPortInfo" : "additionalInternalPortInfo", count);
        // The ports get addresses that differ in the last byte, 0 to 7 for internal ones and 8 to
        // 15 for external ones, and the slot byte tells controllers apart.
        const Bytes8 sas{0x50, 0x0C,
                         0x1A, 0x00,
                         0x50, static_cast<std::uint8_t>(c.slot),
                         0x90, static_cast<std::uint8_t>(count + (p.external ? 8 : 0))};
        for (std::uint64_t k = 0; k < 8; ++k)
            if (!more.SetFieldNumber("bSASAddress", sas[k], k)) ++g_encodingFaults;
        // 0xFF means that no number was configured. The default then is the port's place, with 8
        // added for an external port, so the two sides do not share a number.
        const std::uint8_t connection =
            p.connection != 0xFF ? p.connection
                                 : static_cast<std::uint8_t>(p.external ? 8 + count : count);
        const std::pair<const char*, std::uint64_t> fields[] = {
            {"bConnectionNumber", connection},
            {"bConnectionMode", p.mode},
            {"bConnModeSupport", p.modeSupport},
            {"bConnPhyRateLimit", p.rateLimit},
            {"bConnectorFlags", p.boot ? 1u : 0u},
            {"qwActivePhyMap", phyMap},
            {"bCurrentConnPCIePhyRateLimit", p.pcieCurrent},
            {"bPendingConnPCIePhyRateLimit", p.pciePending}};
        for (const auto& [field, value] : fields)
            if (!more.SetFieldNumber(field, value)) ++g_encodingFaults;
        if (p.external) {
            StructureWriter cable = w.GetElementWriter("managedCableInfo", cables++);
            if (!cable.SetFieldNumber("dwCableState", p.cableState) ||
                !cable.SetFieldNumber("wCableLength", p.cableLength))
                ++g_encodingFaults;
            // The cable's texts are written byte by byte, and a text longer than its field shows
            // up as encoding faults for the characters that do not fit.
            const std::pair<const char*, const std::string*> texts[] = {
                {"bVendorPartNumber", &p.cablePart},
                {"bVendorRevision", &p.cableRevision},
                {"bVendorSerialNumber", &p.cableSerial}};
            for (const auto& [field, text] : texts)
                for (std::size_t k = 0; k < text->size(); ++k)
                    if (!cable.SetFieldNumber(field, static_cast<std::uint8_t>((*text)[k]), k))
                        ++g_encodingFaults;
        }
        StructureWriter name = w.GetElementWriter(
            p.external ? "longConnectorNameExternal" : "longConnectorNameInternal", count);
        std::uint8_t text[8] = {};
        std::copy_n(p.name.begin(), std::min<std::size_t>(p.name.size(), 8), text);
        for (std::uint64_t i = 0; i < 8; ++i) {
            if (!name.SetFieldNumber("bConnectorName", text[i], i)) ++g_encodingFaults;
        }
        // Raised last, since the element writers above still use the old value as their index.
        ++count;
    }
    e.Num("bInternalPortCount", internal);
    e.Num("bExternalPortCount", external);
    e.Num("bControllerTemperature", 45);
    if (c.cacheMib != 0) e.Num("bCacheModuleTemperature", 40);
    if (c.cacheMib != 0 && c.cacheBackup == "supercap") e.Num("bSupercapTemperature", 30);
    e.Num("dwTotalStructureLength", e.Bytes().size());
    return std::move(e.Bytes());
}

// ---- BMIC commands
// --------------------------------------------------------------------------------

bool HiddenFromHost(const std::vector<std::uint8_t>& config) {
    // The stored configuration decides, not a flag of its own. A field the catalogue lacks or a
    // configuration that ends before it counts as visible.
    const auto at = StructureCatalogue::FieldOffset("LOGICAL_DRIVE_CONFIG", "bBIOSDisableFlag");
    return at && *at < config.size() && (config[static_cast<std::size_t>(*at)] & 0x02) != 0;
}

namespace {

// A configuration in the roaming spare rebuild mode (bMoreUnitFlags bit 0).
bool RoamingSpareMode(const std::vector<std::uint8_t>& config) {
    const auto at = StructureCatalogue::FieldOffset("LOGICAL_DRIVE_CONFIG", "bMoreUnitFlags");
    return at && *at < config.size() && (config[static_cast<std::size_t>(*at)] & 0x01) != 0;
}

void IdentifyController(BmicCall& call) {
    call.exchange.dataIn = EncodeIdentifyController(call.controller);
}

void SenseControllerParameters(BmicCall& call) {
    call.exchange.dataIn = call.controller.parameters;
}

void SetControllerParameters(BmicCall& call) {
    Controller& c = call.controller;
    std::vector<std::uint8_t>& p = c.parameters;
    // The parameter block keeps its size: a shorter buffer changes the front and leaves the rest,
    // and bytes beyond the block are ignored.
    const std::size_t n = std::min(p.size(), call.exchange.dataOut.size());
    std::copy_n(call.exchange.dataOut.begin(), n, p.begin());
    // The rate limits are in force at once, the port modes only where they change at run time.
    ApplyPortParameters(c, c.runtimePortModeChange);
}

// The surface analysis delay (60h, SURFACE_DELAY): a parallel scan count of 0 leaves the count as
// it was; a larger one than the controller allows is cut to its limit.
void SetSurfaceAnalysisDelay(BmicCall& call) {
    Controller& c = call.controller;
    const std::vector<std::uint8_t>& d = call.exchange.dataOut;
    const auto at = [](const char* field) {
        return StructureCatalogue::FieldOffset("SURFACE_DELAY", field).value_or(0);
    };
    const std::size_t countAt = at("bParallelScanCount");
    if (d.size() <= countAt) return call.exchange.Check(kSenseIllegalRequest, 0x26, 0x00);
    c.surfaceDelay = Common::GetLe16(d, at("wDelay"));
    // The limit is at least 1, so a controller with maxParallelScans 0 still takes a count of 1,
    // and a request for 4 is cut to 1 there.
    if (const std::uint8_t count = d[countAt]; count != 0)
        c.parallelScans = std::min(count, std::max<std::uint8_t>(c.maxParallelScans, 1));
}

// The monitoring and performance delay (62h): minutes in the first word.
void SetMnpDelay(BmicCall& call) {
    const std::vector<std::uint8_t>& d = call.exchange.dataOut;
    if (d.size() < 2) return call.exchange.Check(kSenseIllegalRequest, 0x26, 0x00);
    call.controller.mnpDelay = Common::GetLe16(d, 0);
}

void SenseSubsystemInformation(BmicCall& call) {
    call.exchange.dataIn = EncodeSubsystemParameters(call.controller);
}

void IdentifyLogicalDrive(BmicCall& call) {
    LogicalDrive* ld = FindLogical(call.controller, call.unit);
    // A number without a volume is not an error: the answer is a zero structure with good status,
    // so a host can ask for number after number. SenseLogicalDriveStatus and
    // SenseLogicalDriveConfiguration answer such numbers with good status as well.
    if (!ld) {
        call.exchange.dataIn.assign(
            StructureCatalogue::StructureSize("IDENTIFY_LOGICAL_DRIVE").value_or(512), 0);
        return;
    }
    call.exchange.dataIn = EncodeIdentifyLogicalDrive(call.controller, *ld);
}

void SenseLogicalDriveStatus(BmicCall& call) {
    LogicalDrive* ld = FindLogical(call.controller, call.unit);
    if (!ld) {
        // The answer for a number not configured depends on the controller's drive limit alone,
        // and a controller read asks for every number: it is encoded once per limit.
        static Common::Synchronization::HardwareMemoMutex mutex;
        // This works because, for an empty volume, EncodeLogicalDriveStatus depends on the
        // controller through its drive limit. If it came to use another controller value, that
        // value would have to join the key. The map is shared by the machines of the process,
        // hence a lock of its own.
        static std::map<std::uint32_t, std::vector<std::uint8_t>> unconfigured;
        const std::lock_guard<Common::Synchronization::HardwareMemoMutex> lock(mutex);
        auto it = unconfigured.find(call.controller.maxPhysicalDrives);
        if (it == unconfigured.end()) {
            LogicalDrive none;
            none.unitStatus = 2;  // not configured
            it = unconfigured
                     .emplace(call.controller.maxPhysicalDrives,
                              EncodeLogicalDriveStatus(call.controller, none))
                     .first;
        }
        call.exchange.dataIn = it->second;
        return;
    }
    call.exchange.dataIn = EncodeLogicalDriveStatus(call.controller, *ld);
}

void SenseLogicalDriveConfiguration(BmicCall& call) {
    LogicalDrive* ld = FindLogical(call.controller, call.unit);
    if (!ld) {
        // An unconfigured number answers an empty configuration with the controller's fields.
        LogicalDrive none;
        call.exchange.dataIn = EncodeLogicalDriveConfigReply(call.controller, none);
        return;
    }
    call.exchange.dataIn = EncodeLogicalDriveConfigReply(call.controller, *ld);
}

// Divides the volume's size by the number of drives that carry data, rounding up: mode 5 on six
// drives with two consumed leaves four, so 1000 blocks give 250 per drive and 1001 give 251. When
// the host states no consumed drives, one is assumed for modes 1 and 3 and two for mode 5.
std::uint64_t DerivedBlocksPerDrive(const std::uint8_t* data, std::size_t size,
                                    const LogicalGeometry& g) {
    const StructureProxy v("LOGICAL_DRIVE_CONFIG", data, size);
    const std::uint64_t n = g.dataDrives.size();
    const std::uint64_t consumed = v.GetFieldNumber("wDrivesConsumedForFaultTolerance").value_or(0);
    std::uint64_t carrying = n;
    switch (g.faultTolerance) {
        case 0:
            break;
        case 2:
            carrying = n / 2;
            break;
        case 1:
        case 3:
            carrying = n - (consumed != 0 ? consumed : 1);
            break;
        case 5:
            carrying = n - (consumed != 0 ? consumed : 2);
            break;
        case 4:
            carrying = n / 2 - 1;
            break;
        default:
            carrying = consumed < n ? n - consumed : 1;
            break;
    }
    // Catches the counts that make no sense. The subtractions above are unsigned, so more consumed
    // drives than drives wraps to a huge number, which is above n and becomes 1; the division
    // below is therefore never by 0.
    if (carrying == 0 || carrying > n) carrying = 1;
    return (g.blocks + carrying - 1) / carrying;
}

// Clear Controller Configuration: dwActionBits bit 0 removes every logical drive, bit 1 clears
// the RIS of the drive at map index dwDriveSpecifier (it shows unmasked from then on; an index
// without a drive is refused), bit 2 puts the controller parameters back as loaded, bit 5 empties
// the debug logs.
void ClearControllerConfiguration(BmicCall& call) {
    Controller& c = call.controller;
    const std::vector<std::uint8_t>& data = call.exchange.dataOut;
    if (data.size() < 8) return call.exchange.Check(kSenseIllegalRequest, 0x26, 0x00);
    const std::uint32_t actions = Common::GetLe32(data, 0);
    Drive* masked = nullptr;
    // The drive is looked up before anything is cleared, so a request that names a missing drive
    // is refused as a whole, even if other action bits are set. The specifier is cut to its low 16
    // bits.
    if (actions & 0x02) {
        masked = c.DriveByIndex(static_cast<std::uint16_t>(Common::GetLe32(data, 4)));
        if (masked == nullptr) return call.exchange.InvalidField();
    }
    if (actions & 0x01) c.logicalDrives.clear();
    if (masked) masked->risMasked = false;
    // Replaces the parameter block alone. The ports keep the values they took from the old block
    // until ApplyPortParameters runs again.
    if (actions & 0x04) c.parameters = c.factoryParameters;
    if (actions & 0x20) c.debugLogs.clear();
}

// Bypass Volume State: an improperly connected volume is accepted as it is now cabled, one failed
// by an expansion comes back (its flag cleared, status 0); a number without a volume changes
// nothing; a volume in neither state is refused.
void BypassVolumeState(BmicCall& call) {
    Controller& c = call.controller;
    if (call.unit >= c.maxLogicalDrives) return call.exchange.InvalidField();
    LogicalDrive* ld = FindLogical(c, call.unit);
    if (!ld) return;
    // Status 7 is tested before the failed expansion. A volume with both needs a second command,
    // since the first one clears the status and leaves expandFailure set.
    if (ld->unitStatus == 7) {
        ld->unitStatus = 0;
    } else if (ld->expandFailure != 0) {
        ld->expandFailure = 0;
        ld->unitStatus = 0;
    } else {
        call.exchange.Check(kSenseIllegalRequest, 0x26, 0x00);
    }
}

// Set Logical Drive Configuration: creates, changes or (no assigned drives) deletes the drive.
void SetLogicalDriveConfiguration(BmicCall& call) {
    Controller& c = call.controller;
    Exchange& x = call.exchange;
    const std::uint16_t number = call.unit;
    if (number >= c.maxLogicalDrives) return x.InvalidField();
    const std::vector<std::uint8_t>& data = x.dataOut;
    if (data.size() < kFixedLogicalDriveConfig) return x.Check(kSenseIllegalRequest, 0x26, 0x00);
    // Tested before the decoder runs, because a deletion has an empty drive map and the decoder
    // would refuse that. A number without a volume is accepted and nothing happens.
    const std::uint16_t assigned = Common::GetLe16(data, 10);
    if (assigned == 0) {
        // Deleting either volume of an SSD-cache pair ends the pair.
        EndSsdCachePairs(c, number);
        c.logicalDrives.erase(number);
        return;
    }
    LogicalGeometry g;
    std::string why;
    // The reason text stays here; the host sees just the sense code for an invalid field in the
    // parameter list.
    if (!DecodeLogicalDriveConfig(c, data.data(), data.size(), g, why))
        return x.Check(kSenseIllegalRequest, 0x26, 0x00);
    // Each parity group holds at least one drive.
    const auto groupsAt =
        StructureCatalogue::FieldOffset("LOGICAL_DRIVE_CONFIG", "bNumberOfParityGroups");
    if (groupsAt && data[static_cast<std::size_t>(*groupsAt)] > g.dataDrives.size())
        return x.Check(kSenseIllegalRequest, 0x26, 0x00);
    // A new volume leaves its layout to the firmware: the blocks each drive holds follow from
    // the size, the drives that carry data and the strip.
    const bool derivedLayout = g.blocksPerDrive == 0;
    // Has to be settled before the loop over the other volumes, as the overlap test and the
    // capacity test both need the extent's length.
    if (derivedLayout) g.blocksPerDrive = DerivedBlocksPerDrive(data.data(), data.size(), g);
    // Arrays follow from shared drive sets: a new drive set must equal an existing one, lie
    // within it or hold it, or touch none, and the space must fit on every drive of the set.
    std::set<std::uint16_t> mine(g.dataDrives.begin(), g.dataDrives.end());
    // A drive is a data drive or a spare, never both.
    for (const std::uint16_t s : g.spareDrives)
        if (mine.count(s)) return x.Check(kSenseIllegalRequest, 0x26, 0x00);
    // Roaming spares only where the controller keeps them; a roaming spare serves its own array
    // alone, so no spare of another array is one of this array's while either array roams.
    const bool roaming = RoamingSpareMode(data);
    if (roaming && !c.roamingSpares) return x.Check(kSenseIllegalRequest, 0x26, 0x00);
    const std::set<std::uint16_t> spares(g.spareDrives.begin(), g.spareDrives.end());
    // Compares the new volume with each other one; its own old configuration is left out, so that
    // a volume can be changed in place. Nothing is stored yet, and a return from here leaves the
    // controller as it was.
    for (const auto& [n, other] : c.logicalDrives) {
        if (n == number) continue;
        for (const std::uint16_t s : other.geometry.spareDrives) {
            if (mine.count(s)) return x.Check(kSenseIllegalRequest, 0x26, 0x00);
        }
        for (const std::uint16_t s : g.spareDrives) {
            if (std::find(other.geometry.dataDrives.begin(), other.geometry.dataDrives.end(), s) !=
                other.geometry.dataDrives.end())
                return x.Check(kSenseIllegalRequest, 0x26, 0x00);
        }
        // Sets, because std::includes needs both ranges sorted, and the same order makes the
        // membership tests quick.
        std::set<std::uint16_t> theirs(other.geometry.dataDrives.begin(),
                                       other.geometry.dataDrives.end());
        bool touches = false;
        for (const std::uint16_t d : mine) touches = touches || theirs.count(d) != 0;
        if (!touches && (roaming || RoamingSpareMode(other.config)))
            for (const std::uint16_t s : other.geometry.spareDrives)
                if (spares.count(s)) return x.Check(kSenseIllegalRequest, 0x26, 0x00);
        // While an array is split or joined one logical drive at a time, a half's set lies
        // within the set of a logical drive not yet handled: allowed, apart from its extent.
        const bool nested = std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end()) ||
                            std::includes(mine.begin(), mine.end(), theirs.begin(), theirs.end());
        if (touches && !nested) return x.Check(kSenseIllegalRequest, 0x26, 0x00);
        if (touches) {
            // Extents include their start and exclude their end. A volume at offset 0 with 1000
            // blocks per drive and another at offset 1000 do not overlap; an offset of 999 is
            // refused.
            const bool apart =
                g.dataOffset >= other.geometry.dataOffset + other.geometry.blocksPerDrive ||
                other.geometry.dataOffset >= g.dataOffset + g.blocksPerDrive;
            if (!apart) return x.Check(kSenseIllegalRequest, 0x26, 0x00);
        }
    }
    for (const std::uint16_t d : g.dataDrives) {
        const Drive* drive = c.DriveByIndex(d);
        if (g.dataOffset + g.blocksPerDrive > drive->blocks)
            return x.Check(kSenseIllegalRequest, 0x26, 0x00);
    }
    // Looked up before the map's index operator below, which creates a missing entry. Asking later
    // would make a new volume look like an existing one.
    LogicalDrive* existing = FindLogical(c, number);
    // The volume's contents stay when its drives, their start and the block size are unchanged, so
    // a larger size keeps the data. The fault tolerance and strip size do not count here.
    const bool keepData = existing && existing->geometry.dataDrives == g.dataDrives &&
                          existing->geometry.dataOffset == g.dataOffset &&
                          existing->geometry.blockSize == g.blockSize;
    // The refusals lie above this line, and from here on the volume is changed step by step.
    LogicalDrive& ld = c.logicalDrives[number];
    if (!existing) {
        ld.number = number;
        ld.volumeId = VolumeIdentifier(static_cast<std::uint8_t>(c.slot),
                                       static_cast<std::uint8_t>(c.configurationSignature), number);
        // With encryption enabled the firmware encrypts every new volume (a plain-text one is
        // taken out of encryption afterwards by a 1Eh rekey).
        if (c.encryption && c.encryption->enabled) ld.encryptionFlags |= 0x01;
    }
    ld.config.assign(data.begin(), data.begin() + kFixedLogicalDriveConfig);
    if (derivedLayout) {
        // The derived figures are written into the stored copy, so that a later sense of the
        // configuration gives the host the layout instead of the zeros it sent.
        StructureWriter w("LOGICAL_DRIVE_CONFIG", ld.config.data(), ld.config.size());
        w.SetFieldNumber("dwBlocksPerDrive", std::min<std::uint64_t>(g.blocksPerDrive, 0xFFFFFFFF));
        w.SetFieldNumber("qwExtendedBlocksPerDrive", g.blocksPerDrive);
        w.SetFieldNumber("dwBlocksOnVolume", Clamp32(g.blocks));
    }
    ld.exposed = !HiddenFromHost(ld.config);
    // Moved, so g must not be read after this line.
    ld.geometry = std::move(g);
    if (!keepData) ld.data.Clear();
    // A failed logical drive configured anew is back online.
    if (ld.unitStatus == 1) {
        ld.unitStatus = 0;
        ld.expandFailure = 0;
        ld.mediaExchanged = 0;
    }
    // Raised after the volume's identifier was made from the old value, so a volume created under
    // the same number later gets a different identifier, until the low byte used there comes round
    // again after 256 changes.
    ++c.configurationSignature;
}

// Label Logical Drive: bytes 4 to 67 hold the name (up to the first zero byte).
void LabelLogicalDrive(BmicCall& call) {
    LogicalDrive* ld = FindLogical(call.controller, call.unit);
    if (!ld) return call.exchange.InvalidField();
    const std::vector<std::uint8_t>& data = call.exchange.dataOut;
    std::string name;
    for (std::size_t i = 4; i < 68 && i < data.size() && data[i] != 0; ++i)
        name.push_back(static_cast<char>(data[i]));
    // A buffer that ends early gives a shorter name, and one with a zero at byte 4 clears the
    // label. Fewer than four bytes also set the identifier to 0.
    ld->label = name;
    ld->labelIdentifier = data.size() >= 4 ? Common::GetLe32(data, 0) : 0;
}

// Logical-drive block transfers (20h read, 30h write).
void TransferLogicalDrive(BmicCall& call, bool write) {
    Exchange& x = call.exchange;
    LogicalDrive* ld = FindLogical(call.controller, call.unit);
    if (!ld) return x.InvalidField();
    const LogicalGeometry& g = ld->geometry;
    const std::uint64_t lba = call.blockAddress;
    const std::uint64_t count = call.transferLength;
    // Written as a subtraction because lba + count could overflow; the first test ensures that
    // g.blocks - lba does not wrap. With 100 blocks, 10 blocks from 90 pass and 11 are refused,
    // and a count of 0 at block 100 passes.
    if (lba > g.blocks || count > g.blocks - lba) return x.LbaOutOfRange();
    const std::uint64_t bytes = count * g.blockSize;
    if (write) {
        // A write stores no more than the host sent, and the read below returns no more than the
        // host has room for, so a short buffer shortens the transfer without an error.
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes, x.dataOut.size()));
        ld->data.Write(lba * g.blockSize, n, x.dataOut.data());
    } else {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, x.room));
        x.dataIn.resize(n);
        ld->data.Read(lba * g.blockSize, n, x.dataIn.data());
    }
}
void ReadLogicalDrive(BmicCall& call) {
    TransferLogicalDrive(call, false);
}
void WriteLogicalDrive(BmicCall& call) {
    TransferLogicalDrive(call, true);
}

// C0h writes. Unit byte 1 addresses the SSD-cache logical unit, parameter (sub-command << 16) |
// unit: 1 creates a pair, the others (CacheWrites.cpp) change or end one. Unit byte 0 sets
// CACHE_CONFIG_STATUS: the read and write sizes (shifted as the sense reports them) must fit the
// cache, the read share becomes the controller's split, and the disable flag, the no-battery and
// wait-for-room flags and the per-volume disabled map are kept.
// An LU_CACHE_CREATE for cache volume `cache`: both volumes exist, differ and are in no pair,
// the algorithm (1-4), write policy (1-3) and line (128 or 512 blocks) are ones the firmware has.
void CreateSsdCache(Controller& c, std::uint16_t cache, Exchange& x) {
    const std::vector<std::uint8_t>& d = x.dataOut;
    const auto at = [](const char* field) {
        return StructureCatalogue::FieldOffset("LU_CACHE_CREATE", field).value_or(0);
    };
    if (d.size() < at("bWarmDepth") + 1) return x.Check(kSenseIllegalRequest, 0x26, 0x00);
    const std::uint16_t primary = Common::GetLe16(d, at("wPrimaryLUN"));
    const std::uint8_t algorithm = d[at("bCachingAlgorithm")];
    const std::uint8_t policy = d[at("bWritePolicy")];
    const std::uint32_t line = Common::GetLe32(d, at("dwCacheLineSizeBlocks"));
    LogicalDrive* cacheLd = FindLogical(c, cache);
    // The lookups refuse external volumes as well, as FindLogical gives null for them.
    if (cacheLd == nullptr || FindLogical(c, primary) == nullptr || primary == cache ||
        algorithm < 1 || algorithm > 4 || policy < 1 || policy > 3 || (line != 128 && line != 512))
        return x.InvalidField();
    // Keeps a volume in one pair at most, in either role, which the search for the primary in
    // EncodeLogicalDriveConfigReply relies on. Four cases are tested: each of the two volumes as
    // the cache or as the primary of an existing pair.
    for (const auto& [n, ld] : c.logicalDrives)
        if (ld.ssdCache && (n == cache || n == primary || ld.ssdCache->primary == primary ||
                            ld.ssdCache->primary == cache))
            return x.InvalidField();
    SsdCacheUnit unit;
    unit.primary = primary;
    unit.algorithm = algorithm;
    unit.writePolicy = policy;
    // The requested and the effective policy start equal, and ChangeSsdCachePair sets both
    // together too.
    unit.requestedWritePolicy = policy;
    unit.lineBlocks = line;
    cacheLd->ssdCache = unit;
}

void SetCacheConfiguration(BmicCall& call) {
    Controller& c = call.controller;
    Exchange& x = call.exchange;
    // The low byte of the unit selects the kind of request. For an SSD cache the parameter is
    // split: 0x00050003 is sub-command 5 for volume 3.
    if ((call.unit & 0xFF) == 1) {
        const std::uint32_t sub = call.parameter >> 16;
        const std::uint16_t unit = static_cast<std::uint16_t>(call.parameter & 0xFFFF);
        if (sub == 1) return CreateSsdCache(c, unit, x);
        return ChangeSsdCachePair(c, sub, unit, x);
    }
    if (call.parameter != 0 || c.cacheMib == 0) return x.InvalidField();
    const std::vector<std::uint8_t>& d = x.dataOut;
    const auto at = [](const char* field) {
        return StructureCatalogue::FieldOffset("CACHE_CONFIG_STATUS", field).value_or(0);
    };
    const std::size_t readAt = at("wReadCacheSize");
    const std::size_t writeAt = at("wWriteCacheSize");
    const std::size_t totalAt = at("wTotalMemorySize");
    if (d.size() < std::max({readAt, writeAt, totalAt}) + 2)
        return x.Check(kSenseIllegalRequest, 0x26, 0x00);
    const std::uint32_t read = Common::GetLe16(d, readAt);
    const std::uint32_t write = Common::GetLe16(d, writeAt);
    const std::uint32_t total = Common::GetLe16(d, totalAt);
    // The total of 0 is refused here also because the next line divides by it. The read and write
    // sizes may leave a part of the cache unassigned, but not exceed the total.
    if (total == 0 || read + write > total) return x.Check(kSenseIllegalRequest, 0x26, 0x00);
    // Adding half the total rounds to the nearest percent: 1 of 3 gives 33 and 2 of 3 gives 67.
    c.cacheReadPercent = static_cast<std::uint8_t>((read * 100 + total / 2) / total);
    c.cacheDisableFlag = d.size() > at("bDisableFlag") && d[at("bDisableFlag")] != 0;
    if (d.size() > at("bCacheConfigurationFlags"))
        c.cacheConfigurationFlags = d[at("bCacheConfigurationFlags")] & 0x06;
    // The volumes kept off the cache: the extended map where the structure points to one.
    const std::size_t mapAt = Common::GetLe16(d, at("wOffsetToExtendedCacheDisabledMap"));
    const std::size_t mapBytes = (c.maxLogicalDrives + 7u) / 8u;
    c.cacheDisabledVolumes.clear();
    // The extended map is used when the structure states a fixed part of more than 9 bytes and the
    // map lies within the buffer; for 64 volumes it takes 8 bytes. Otherwise the 32-bit map
    // counts, which can name the first 32 volumes.
    if (Common::GetLe32(d, at("dwFixedStructureLength")) > 9 && mapAt >= 4 &&
        mapAt + mapBytes <= d.size()) {
        for (std::uint16_t n = 0; n < c.maxLogicalDrives; ++n)
            if (d[mapAt + n / 8] & (1u << (n % 8))) c.cacheDisabledVolumes.insert(n);
    } else {
        const std::uint32_t legacy = Common::GetLe32(d, at("dwCacheDisabledMap"));
        for (std::uint16_t n = 0; n < 32; ++n)
            if (legacy & (1u << n)) c.cacheDisabledVolumes.insert(n);
    }
    // The sizes travel shifted down until the total fits 16 bits, as the sense reports them.
    const std::uint64_t totalKib = std::uint64_t{c.cacheMib} * 1024;
    // A cache of 2048 MiB is 2097152 KiB. Shifted by 5 it is still 65536, so the shift becomes 6
    // and the total 32768; a read size of 16384 then stands for 1048576 KiB.
    unsigned shift = 0;
    while ((totalKib >> shift) > 0xFFFF) ++shift;
    c.cacheReadKib = std::uint64_t{read} << shift;
}

void IdentifyPhysicalDrive(BmicCall& call) {
    // The first tape, expander and SEP of the index among the reported devices, in one pass
    // (TapeByIndex, ExpanderByIndex, LooseSepByIndex); a tape answers before an expander, an
    // expander before an enclosure's SEP, that before a loose SEP.
    const ReportedDevice* tape = nullptr;
    const ReportedDevice* expander = nullptr;
    const ReportedDevice* sep = nullptr;
    for (const ReportedDevice& r : call.controller.devices) {
        // A masked device stays in the LUN report but gives no identify answer.
        if (r.masked || r.index != call.DriveIndex()) continue;
        if (r.kind == ReportedDevice::Kind::Tape && !tape) tape = &r;
        if (r.kind == ReportedDevice::Kind::Expander && !expander) expander = &r;
        if (r.kind == ReportedDevice::Kind::Sep && !sep) sep = &r;
    }
    if (tape) {
        call.exchange.dataIn = EncodeIdentifyTape(*tape);
        return;
    }
    if (expander) {
        call.exchange.dataIn = EncodeIdentifyExpander(call.controller, *expander);
        return;
    }
    const Controller& c = call.controller;
    for (const Enclosure& x : c.enclosures) {
        if (!x.HasSep(call.DriveIndex())) continue;
        call.exchange.dataIn =
            EncodeIdentifySep(x.vendor.empty() ? c.vendor : x.vendor, x.model, x.firmware, x.port,
                              x.box, x.boxIndex, x.SasOfSep(call.DriveIndex()), x.ubm);
        return;
    }
    if (sep) {
        call.exchange.dataIn = EncodeIdentifySep(c.vendor, "ZK SEP BOARD", "1.00", sep->port,
                                                 sep->box, sep->boxIndex, sep->sasAddress, false);
        return;
    }
    Drive* d = call.controller.DriveByIndex(call.DriveIndex());
    // An external controller is addressed by its entry number where no drive has that index.
    if (!d) {
        // Reached when no tape, expander, SEP or drive has the index. Entry numbers and drive
        // indexes can be equal, and the drive then wins.
        for (const ReportedDevice& r : c.devices) {
            if (r.kind != ReportedDevice::Kind::ExternalController || r.masked ||
                r.number != call.DriveIndex())
                continue;
            call.exchange.dataIn = EncodeIdentifyExternalController(r);
            return;
        }
    }
    // Bits 16-23 select the LUN (actuator) of a multi-actuator drive; each answers the drive's
    // data.
    const std::uint8_t lun = static_cast<std::uint8_t>(call.parameter >> 16);
    // A drive with one LUN accepts selector 0 alone. The test for null must come first, as it also
    // covers an index that no device answered.
    if (!d || lun >= d->luns) return call.exchange.InvalidField();
    // Fills the exchange's buffer directly, so memory it already holds can be used again.
    KeptIdentifyPhysicalDrive(call.controller, *d, call.exchange.dataIn);
}

// F1h: the drive whose index (16 bits, little-endian) leads the buffer fails; its arrays degrade.
void FailPhysicalDrive(BmicCall& call) {
    const std::vector<std::uint8_t>& data = call.exchange.dataOut;
    if (data.size() < 2) return call.exchange.InvalidField();
    // Recorded before the drive is looked up, so a request for a missing drive leaves its trace
    // although it is refused.
    call.controller.lastFailRequestIndex = Common::GetLe16(data, 0);
    Drive* d = call.controller.DriveByIndex(*call.controller.lastFailRequestIndex);
    if (d == nullptr) return call.exchange.InvalidField();
    d->failed = true;
}

void InjectFault(BmicCall& call) {
    call.controller.injectFault = call.exchange.dataOut;
}

// 13h (no data): starts the rebuild of a controller in manual rebuild mode, bit 2 of the
// parameters' dwMoreConfigFlags; refused (command sequence error) while that bit is clear.
void StartRebuild(BmicCall& call) {
    Controller& c = call.controller;
    const auto at = StructureCatalogue::FieldOffset("CONTROLLER_PARAMETERS", "dwMoreConfigFlags");
    // Needs the four bytes of the flags to lie within the parameter block. A shorter block, or a
    // catalogue without the field, counts as automatic mode and leads to the refusal below.
    const bool manual = at && c.parameters.size() >= static_cast<std::size_t>(*at) + 4 &&
                        (Common::GetLe32(c.parameters, static_cast<std::size_t>(*at)) & 0x04);
    if (!manual) return call.exchange.Check(kSenseIllegalRequest, 0x2C, 0x00);
    ++c.rebuildStarts;
}

void RecoverCacheModule(BmicCall& call) {
    ++call.controller.cacheModuleRecoveries;
}

// The columns are the opcode, the direction, the parameter (none: whatever value comes), a name,
// the handler and, for a checked reply, its structure. FindBmicRow takes the first row that fits,
// so rows for one parameter must stand before the open row of the same opcode and direction, as
// the EEh reads do. One opcode can have different handlers for reading and writing. A row without
// a structure name gets its reply sent as the handler made it.
const std::vector<BmicRow> kBmicTable = {
    {0xF1, true, std::nullopt, "fail physical drive", &FailPhysicalDrive},
    {0xC3, true, std::nullopt, "recover cache module", &RecoverCacheModule},
    {0xFA, true, std::nullopt, "inject fault", &InjectFault},
    {0x13, true, std::nullopt, "start rebuild", &StartRebuild},
    {0x10, false, std::nullopt, "identify logical drive", &IdentifyLogicalDrive,
     "IDENTIFY_LOGICAL_DRIVE"},
    {0x11, false, std::nullopt, "identify controller", &IdentifyController, "IDENTIFY_CONTROLLER"},
    {0x12, false, std::nullopt, "sense logical drive status", &SenseLogicalDriveStatus,
     "LOGICAL_DRIVE_STATUS"},
    {0x15, false, std::nullopt, "identify physical drive", &IdentifyPhysicalDrive,
     "PHYSICAL_DRIVE_STATUS"},
    {0x20, false, std::nullopt, "read logical drive", &ReadLogicalDrive},
    {0x30, true, std::nullopt, "write logical drive", &WriteLogicalDrive},
    {0x50, false, std::nullopt, "sense logical drive configuration",
     &SenseLogicalDriveConfiguration, "LOGICAL_DRIVE_CONFIG"},
    {0x51, true, std::nullopt, "set logical drive configuration", &SetLogicalDriveConfiguration},
    {0x52, true, std::nullopt, "bypass volume state", &BypassVolumeState},
    {0xE0, true, std::nullopt, "accept media exchange", &AcceptMediaExchange},
    {0x56, true, std::nullopt, "reorder logical drives", &ReorderLogicalDrives},
    {0x6E, true, std::nullopt, "clear controller configuration", &ClearControllerConfiguration},
    {0x54, true, std::nullopt, "change logical drive configuration",
     &ChangeLogicalDriveConfiguration},
    {0x57, true, std::nullopt, "label logical drive", &LabelLogicalDrive},
    {0x5E, true, std::nullopt, "join or split logical drive", &JoinSplitLogicalDrive},
    {0x63, true, std::nullopt, "set controller parameters", &SetControllerParameters},
    {0x60, true, std::nullopt, "set surface analysis delay", &SetSurfaceAnalysisDelay},
    {0x62, true, std::nullopt, "set monitoring delay", &SetMnpDelay},
    {0x64, false, std::nullopt, "sense controller parameters", &SenseControllerParameters,
     "CONTROLLER_PARAMETERS"},
    {0x66, false, std::nullopt, "sense subsystem information", &SenseSubsystemInformation,
     "SUBSYSTEM_PARAMETERS"},
    // Status reads (ControllerReads.cpp).
    {0x17, false, std::nullopt, "sense maintenance", &SenseMaintenance, "MAINTENANCE_OPERATION"},
    {0x16, true, std::nullopt, "set maintenance", &SetMaintenance},
    {0x27, false, std::nullopt, "sense deferred update status", &SenseDeferredUpdateStatus,
     "SENSE_DEFERRED_UPDATE_STATUS"},
    {0x36, true, std::nullopt, "write deferred update segment", &WriteDeferredUpdate},
    {0x37, true, std::nullopt, "queue deferred update", &SetDeferredUpdateStatus},
    {0x6C, true, std::nullopt, "component flash", &FlashComponent},
    {0x46, true, std::nullopt, "write NVRAM page", &NvramPassThrough},
    {0x46, false, std::nullopt, "read NVRAM page", &NvramPassThrough},
    {0x43, false, std::nullopt, "read local NVRAM", &SenseLocalNvram},
    {0x55, false, std::nullopt, "sense original logical drive configuration",
     &SenseOriginalLogicalDrive, "LOGICAL_DRIVE_CONFIG"},
    {0x59, false, std::nullopt, "sense expansion ability", &SenseExpansionAbility,
     "SENSE_EXPANSION_ABILITY"},
    {0x5C, false, std::nullopt, "sense backplane information", &SenseBackplaneInfo,
     "BACKPLANE_INFO"},
    {0x5D, false, std::nullopt, "mirror drive pair information", &SenseMirrorDrivePairs,
     "MIRROR_DRIVE_PAIR_INFO"},
    {0x61, false, std::nullopt, "sense feature pages", &SenseFeaturePages, "SENSE_FEATURE"},
    {0x65, false, std::nullopt, "sense bus parameters", &SenseBusParameters,
     "SENSE_BUS_PARAMETERS"},
    {0x70, false, std::nullopt, "sense surface status", &SenseSurfaceStatus, "SURFACE_STATUS"},
    {0x72, false, std::nullopt, "sense monitoring status", &SenseMnpStatus, "MNP_STATUS"},
    {0x77, false, std::nullopt, "debug log", &SenseDebugLog},
    {0x78, false, std::nullopt, "sense sensor information", &SenseSensorInfo, "SENSOR_INFO"},
    {0x7B, false, std::nullopt, "sense one controller parameter", &SenseOneControllerParameter,
     "DEBUG_TOKEN_INVALIDATION_REMAINING"},
    {0x80, false, 0x10000, "sense I2C information", &SenseManagementInterface, "I2C_INFO"},
    {0x80, false, 0x20000, "sense MCTP information", &SenseManagementInterface, "MCTP_INFO"},
    {0x80, false, 0x60000, "sense out-of-band messaging interface", &SenseManagementInterface,
     "OOB_MESSAGE_INTERFACE"},
    {0x80, true, std::nullopt, "set management interface", &SetManagementInterface},
    {0x82, false, std::nullopt, "manufacturing data", &SenseManufacturingData,
     "MANUFACTURING_DATA"},
    {0x83, false, std::nullopt, "sense backplane discovery protocol", &SenseBackplaneDiscovery,
     "BP_DISCOVERY_PROTOCOL_DATA"},
    {0x83, true, 2, "set backplane discovery protocol for the next start", &SetBackplaneDiscovery},
    {0x84, false, std::nullopt, "extended drive data", &GetExtendedDriveData,
     "EXTENDED_DRIVE_DATA"},
    {0x92, false, std::nullopt, "pass-through special inquiry", &PassThroughSpecialInquiry,
     "PASS_THROUGH_SPECIAL_INQUIRY"},
    {0xA0, false, std::nullopt, "sense monitoring statistics", &SenseMonitoringStatistics,
     "SENSE_MNP_STATISTICS"},
    {0xA0, true, std::nullopt, "reset monitoring statistics", &ResetMonitoringStatistics},
    {0xF3, true, std::nullopt, "set monitoring statistics", &SetMonitoringStatistics},
    {0x6F, true, std::nullopt, "debug token", &DebugToken},
    {0xA6, false, std::nullopt, "drive error log", &GetDriveErrorLog,
     "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG"},
    {0xA8, false, std::nullopt, "sample performance monitor", &SensePerformanceSample,
     "PMS_RECORD"},
    {0xA7, true, std::nullopt, "start performance monitoring", &StartPerformanceMonitoring},
    {0xA9, true, std::nullopt, "stop performance monitoring", &StopPerformanceMonitoring},
    {0xAA, false, std::nullopt, "read NVMe log page", &ReadDriveNvmeLogPage, "NVME_LOG_PAGE"},
    {0xC1, false, std::nullopt, "sense cache configuration status", &SenseCacheConfigStatus},
    {0xC0, true, std::nullopt, "set cache configuration", &SetCacheConfiguration},
    {0xC2, true, std::nullopt, "flush and disable cache", &FlushDisableCache},
    {0xD0, false, std::nullopt, "notify on event", &NotifyOnEvent, "NOTIFY_ON_EVENT"},
    {0xD1, true, std::nullopt, "cancel event notify", &CancelEventNotify},
    {0xD4, false, 1, "validate online firmware activation", &SenseOnlineFirmwareActivation,
     "OFA_RESPONSE_DATA"},
    {0xD4, false, 3, "online firmware activation status", &SenseOnlineFirmwareActivation,
     "OFA_INITIATE_STATUS_DATA"},
    {0xE3, false, std::nullopt, "sense hardware security update", &SenseHardwareSecurityUpdate,
     "HARDWARE_SECURITY_UPDATE_BUFFER"},
    // SPDM, the sub-command and slot in the parameter (SpdmCommands.cpp).
    {0xEB, false, std::nullopt, "SPDM read", &SenseSpdm},
    {0xEB, true, std::nullopt, "SPDM write", &SetSpdm},
    // Firmware flash (ControllerFlash.cpp).
    {0x98, true, std::nullopt, "pause background activity", &PauseBackgroundActivity},
    {0x99, true, std::nullopt, "resume background activity", &ResumeBackgroundActivity},
    {0xD3, true, std::nullopt, "free collected buffer", &FreeCollectBuffer},
    {0xD2, true, std::nullopt, "collect buffer", &CollectBuffer},
    {0xF7, true, std::nullopt, "flash controller firmware", &FlashControllerFirmware},
    {0xFC, true, std::nullopt, "toggle active ROM image", &ToggleActiveRom},
    {0x40, true, std::nullopt, "soft reset controller", &SoftResetController},
    {0xD4, true, 2, "initiate online firmware activation", &WriteOnlineFirmwareActivation,
     "OFA_RESPONSE_DATA"},
    {0xD4, true, 4, "abort online firmware activation", &WriteOnlineFirmwareActivation},
    {0xD4, true, 5, "online firmware activation soft reset", &WriteOnlineFirmwareActivation,
     "OFA_RESPONSE_DATA"},
    {0xE5, false, std::nullopt, "sense drive erase progress", &SenseEraseProgress, "ERASE_STATE"},
    {0xE4, true, std::nullopt, "erase drive", &EraseDrive},
    {0x9A, true, std::nullopt, "perform device management", &PerformDeviceManagement},
    {0xE8, false, 1, "managed SED controller password status", &SenseManagedSed,
     "SED_CONTROLLER_PASSWORD_STATUS"},
    {0xE8, false, 2, "managed SED management status", &SenseManagedSed, "SED_MANAGEMENT_STATUS"},
    {0xE8, false, 3, "managed SED foreign key identifier", &SenseManagedSed,
     "SED_FOREIGN_KEY_IDENTIFIER"},
    {0xE8, false, 4, "managed SED master key identifier", &SenseManagedSed,
     "SED_MASTER_KEY_IDENTIFIER"},
    {0xE8, false, 6, "managed SED key manager action", &SenseManagedSed, "SED_KMS_ACTION"},
    {0xE8, false, 7, "managed SED foreign key identifier (extended)", &SenseManagedSed,
     "SED_FOREIGN_KEY_IDENTIFIER_EXTENDED"},
    {0xE8, false, 8, "managed SED master key identifier (extended)", &SenseManagedSed,
     "SED_MASTER_KEY_IDENTIFIER_EXTENDED"},
    // Managed SED writes and the SED status refresh (ManagedSedWrites.cpp).
    {0xE8, true, 0x01u, "managed SED enable", &SetManagedSed},
    {0xE8, true, 0x02u, "managed SED controller password", &SetManagedSed},
    {0xE8, true, 0x03u, "managed SED master key and identifier", &SetManagedSed},
    {0xE8, true, 0x04u, "managed SED disable", &SetManagedSed},
    {0xE8, true, 0x05u, "managed SED unlock adapter", &SetManagedSed},
    {0xE8, true, 0x06u, "managed SED revert", &SetManagedSed},
    {0xE8, true, 0x07u, "managed SED revert with PSID", &SetManagedSed},
    {0xE8, true, 0x08u, "managed SED take ownership", &SetManagedSed},
    {0xE8, true, 0x0Au, "managed SED import foreign drives", &SetManagedSed},
    {0xE8, true, 0x10u, "managed SED enable remote key management", &SetManagedSed},
    {0x1F, false, std::nullopt, "refresh SED security status", &RefreshSedSecurityStatus},
    {0xED, false, std::nullopt, "total board power", &GetTotalBoardPower, "TOTAL_BOARD_POWER"},
    {0xEE, false, 1u, "get power mode", &GetPowerMode, "GET_POWER_MODE"},
    {0xEE, false, 3u, "get default power mode", &GetPowerMode, "GET_DEFAULT_POWER_MODE"},
    {0xEE, false, std::nullopt, "power mode", &GetPowerMode},
    {0xEE, true, 0u, "set power mode", &SetPowerMode},
    {0xEE, true, 2u, "set survival mode", &SetPowerMode},
    // Encryption reads, one row per sub-command (EncryptionReads.cpp).
    {0x1E, false, 2u, "sense encryption role attributes", &SenseEncryption,
     "ENCRYPTION_ROLE_ATTRIBUTES"},
    {0x1E, false, 3u, "sense encryption recovery question", &SenseEncryption,
     "ENCRYPTION_PASSWORD_RECOVERY"},
    {0x1E, false, 1u, "sense encryption local key cache", &SenseEncryption,
     "ENCRYPTION_LOCAL_KEK_CACHE_ATTRIBUTES"},
    {0x1E, false, 6u, "sense encryption boot password status", &SenseEncryption,
     "ENCRYPTION_BOOT_PASSWORD_STATUS"},
    {0x1E, false, 9u, "sense encryption password status", &SenseEncryption,
     "ENCRYPTION_PASSWORD_STATUS"},
    {0x1E, false, 10u, "sense encryption key manager status", &SenseEncryption,
     "ENCRYPTION_KEY_MANAGER_STATUS"},
    {0x1E, false, 8u, "sense encryption boot status", &SenseEncryption, "ENCRYPTION_BOOT_STATUS"},
    {0x1E, false, 7u, "sense encryption initial key status", &SenseEncryption,
     "ENCRYPTION_IKEK_STATUS"},
    {0x1E, false, 13u, "sense encryption available features", &SenseEncryption,
     "ENCRYPTION_AVAILABLE_FEATURES"},
    // Encryption writes, one row per sub-command (EncryptionWrites.cpp).
    {0x1E, true, 0x14u, "verify encryption password", &SetEncryption},
    {0x1E, true, 0x10u, "encryption rekey", &SetEncryption},
    {0x1E, true, 0x0Au, "set remote key", &SetEncryption},
    {0x1E, true, 0x0Du, "set encryption mode", &SetEncryption},
    {0x1E, true, 0x12u, "encryption return to factory", &SetEncryption},
    {0x1E, true, 0x0Bu, "set key server name", &SetEncryption},
    {0x1E, true, 0x0Cu, "set encryption password", &SetEncryption},
    {0x1E, true, 0x0Eu, "set local key cache", &SetEncryption},
    {0x1E, true, 0x11u, "lock encryption firmware", &SetEncryption},
    {0x1E, true, 0x13u, "set local key", &SetEncryption},
    {0x1E, true, 0x15u, "set recovery parameters", &SetEncryption},
    {0x1E, true, 0x16u, "recover encryption password", &SetEncryption},
    {0x1E, true, 0x17u, "import foreign local key", &SetEncryption},
    {0x1E, true, 0x18u, "rescan keys", &SetEncryption},
    {0x1E, true, 0x19u, "set boot password", &SetEncryption},
    {0x1E, true, 0x1Au, "unlock volumes", &SetEncryption},
    {0x1E, true, 0x1Bu, "remove boot password", &SetEncryption},
    {0x1E, true, 0x1Cu, "suspend boot password", &SetEncryption},
    {0x1E, true, 0x1Du, "resume boot password", &SetEncryption},
    {0x1E, true, 0x20u, "set role services", &SetEncryption},
    {0x1E, true, 0x21u, "reset role services", &SetEncryption},
    {0x1E, true, 0x22u, "set drive encryption features", &SetEncryption},
    // SMP to a cage's expander, wrapped (Devices.cpp).
    {0x68, true, 0x17, "SMP pass-through", &SmpPassThroughWrapped},
    // CSMI link errors of the controller's own PHYs, wrapped (ControllerReads.cpp).
    {0x68, true, 0x16, "CSMI link errors", &CsmiLinkErrorsWrapped},
};

// LUN reports: C3h physical devices, C2h (C4h on SIS) logical devices. Byte 1 = 02h (physical) or
// 01h (logical) asks for the 24-byte extended entries; anything else for 8-byte LUNs.
void ReportLuns(Controller& c, Exchange& x, bool physical) {
    // The length test comes first because the allocation length is read from bytes 6 to 9.
    if (x.cdb.size() < 10) return x.InvalidField();
    const bool extended = physical ? x.Cdb(1) == 0x02 : x.Cdb(1) == 0x01;
    const std::size_t entry = extended ? 24 : 8;
    std::vector<std::uint8_t> d(8, 0);
    // Appends one entry of the chosen size. The 8-byte form carries the LUN alone; the extended
    // form adds the identifier from byte 8 on and, for physical devices, the type and flags in
    // bytes 16 and 17. Volumes use the whole 16 bytes for their identifier, so no type is written
    // for them.
    auto add = [&](const Bytes8& lun, const std::uint8_t* id, std::size_t idBytes,
                   std::uint8_t type, std::uint8_t flags = 0) {
        const std::size_t at = d.size();
        d.resize(at + entry, 0);
        std::copy(lun.begin(), lun.end(), d.begin() + static_cast<std::ptrdiff_t>(at));
        if (extended) {
            std::copy_n(id, idBytes, d.begin() + static_cast<std::ptrdiff_t>(at + 8));
            if (physical) {
                d[at + 16] = type;
                d[at + 17] = flags;
            }
        }
    };
    if (physical) {
        for (const auto& drive : c.drives) {
            const std::uint8_t type = IsSata(drive->kind)                 ? 2
                                      : drive->kind == DriveKind::NvmeSsd ? 9
                                                                          : 1;
            add(PhysicalDeviceLun(drive->index), drive->sasAddress.data(), 8, type);
        }
        for (const Enclosure& e : c.enclosures) {
            for (std::uint16_t k = 0; e.sep && k < e.sepCount; ++k) {
                const auto index = static_cast<std::uint16_t>(e.sepIndex + k);
                add(PhysicalDeviceLun(index), e.SasOfSep(index).data(), 8, 6);
            }
        }
        static const std::uint8_t kNoId[8] = {};
        // Comes after the drives and the enclosures' SEPs, which gives the report its order.
        for (const ReportedDevice& r : c.devices) {
            Bytes8 lun = PhysicalDeviceLun(r.index);
            std::uint8_t type = r.deviceType;
            std::uint8_t flags = 0;
            switch (r.kind) {
                case ReportedDevice::Kind::Tape:
                    type = 1;
                    flags = 0x01;
                    break;
                case ReportedDevice::Kind::Expander:
                    type = 5;
                    break;
                case ReportedDevice::Kind::ExternalController:
                    type = 7;
                    // An external controller has no bus and target: its entry number stands in
                    // byte 0 and its box in the low six bits of byte 3.
                    lun = Bytes8{r.number, 0, 0, static_cast<std::uint8_t>(r.remoteBox & 0x3F),
                                 0,        0, 0, 0};
                    break;
                case ReportedDevice::Kind::Sep:
                    type = 6;
                    break;
                case ReportedDevice::Kind::Other:
                    break;
            }
            if (r.masked) lun[3] |= 0x01;
            const bool named = std::any_of(r.sasAddress.begin(), r.sasAddress.end(),
                                           [](std::uint8_t b) { return b != 0; });
            // A device without a SAS address gets eight zero bytes as its identifier.
            add(lun, named ? r.sasAddress.data() : kNoId, 8, type, flags);
        }
    } else {
        for (const auto& [n, ld] : c.logicalDrives) {
            Bytes8 lun = LogicalDriveLun(n);
            if (ld.external) {
                lun[2] = ld.boxIndex;
                lun[4] = 1;
            }
            add(lun, ld.volumeId.data(), 16, 0);
        }
    }
    // The length is written before the report is cut, so a host with a small buffer still learns
    // the full size. Two 8-byte entries give a length of 16 even when an allocation of 12 returns
    // just part of them.
    Common::PutBe32(d, 0, static_cast<std::uint32_t>(d.size() - 8));
    const std::uint32_t allocation = Common::GetBe32(x.cdb, 6);
    if (d.size() > allocation) d.resize(allocation);
    x.dataIn = std::move(d);
}

}  // namespace

const std::vector<BmicRow>& BmicTable() {
    return kBmicTable;
}

// The direction is part of the key, so a write is not answered by the read row of the same opcode.
// Null means that the controller does not know the command, and the caller reports an invalid
// opcode.
const BmicRow* FindBmicRow(std::uint8_t opcode, bool write, std::uint32_t parameter) {
    for (const BmicRow& row : kBmicTable) {
        if (row.opcode == opcode && row.write == write &&
            (!row.parameter || *row.parameter == parameter))
            return &row;
    }
    return nullptr;
}

// Collects the scattered fields of a command block. The unit has its low byte in byte 1 and its
// high byte in byte 9, so 05 and 01 give unit 0x0105. A block of 16 bytes adds the upper 16 bits
// of the length from byte 14 and the upper 32 bits of the block address from byte 10. The caller
// must have checked for at least 10 bytes.
BmicCall DecodeBmic(Controller& controller, Exchange& x) {
    BmicCall call{controller, x};
    call.write = x.Cdb(0) == Platform::Scsi::kBmicWrite;
    call.opcode = x.Cdb(6);
    call.parameter = Common::GetBe32(x.cdb, 2);
    call.unit = static_cast<std::uint16_t>(x.Cdb(1) | (x.Cdb(9) << 8));
    call.transferLength = Common::GetBe16(x.cdb, 7);
    call.blockAddress = call.parameter;
    if (x.cdb.size() >= 16) {
        call.transferLength |= std::uint32_t{Common::GetBe16(x.cdb, 14)} << 16;
        call.blockAddress |= std::uint64_t{Common::GetBe32(x.cdb, 10)} << 32;
    }
    return call;
}

// The controller's own device identification page: its logical unit by an NAA name (invented
// from its serial number), by vendor, product and serial (T10 vendor ID), and its SAS target port.
static std::vector<std::uint8_t> ControllerDesignators(const Controller& c) {
    // A 32-bit FNV-1a hash: the same serial number gives the same name at each start, and
    // different ones most likely give different names.
    std::uint32_t hash = 2166136261u;
    for (const char ch : c.serial) hash = (hash ^ static_cast<std::uint8_t>(ch)) * 16777619u;
    std::vector<std::uint8_t> naa = {0x50, 0x0C, 0x1A, 0x00, 0, 0, 0, 0};
    Common::PutBe32(naa, 4, hash);
    std::vector<std::uint8_t> d = {0x01, 0x03, 0x00, 0x08};
    KVT_GCC12_BOGUS_VECTOR_INSERT(d.insert(d.end(), naa.begin(), naa.end());)
    std::string t10(24, ' ');
    std::copy_n(c.vendor.begin(), std::min<std::size_t>(c.vendor.size(), 8), t10.begin());
    std::copy_n(c.model.begin(), std::min<std::size_t>(c.model.size(), 16), t10.begin() + 8);
    t10 += c.serial;
    // Keeps the length in one byte of the header. The vendor and product take 24 characters, which
    // leaves 76 for the serial number.
    t10.resize(std::min<std::size_t>(t10.size(), 100));
    d.insert(d.end(), {0x02, 0x01, 0x00, static_cast<std::uint8_t>(t10.size())});
    d.insert(d.end(), t10.begin(), t10.end());
    // The target port needs a name different from the logical unit's, so the last byte is raised
    // by one; FFh wraps to 00h and still differs.
    naa.back() = static_cast<std::uint8_t>(naa.back() + 1);
    d.insert(d.end(), {0x61, 0x93, 0x00, 0x08});
    d.insert(d.end(), naa.begin(), naa.end());
    return d;
}

// The entry point for commands to the controller itself. The exchange is marked answered before
// the first test, so a refusal counts as an answer too, and erases are brought up to date first,
// so their progress and end are visible to whatever command follows.
void ExecuteControllerLun(Controller& c, Exchange& x) {
    x.answered = true;
    AdvanceErases(c);
    if (x.cdb.empty()) return x.InvalidOpcode();
    switch (x.cdb[0]) {
        case Platform::Scsi::kBmicRead:
        case Platform::Scsi::kBmicWrite: {
            // DecodeBmic reads up to byte 9, so shorter blocks are turned away before it runs.
            if (x.cdb.size() < 10) return x.InvalidField();
            AdvanceActivation(c);
            BmicCall call = DecodeBmic(c, x);
            // Transformations are advanced before the handler, so that it sees the volumes as they
            // are at this moment.
            AdvanceTransformations(c);
            const BmicRow* row = FindBmicRow(call.opcode, call.write, call.parameter);
            if (!row) return x.InvalidOpcode();
            row->handler(call);
            // Overrides are applied to good, non-empty replies of rows that name a structure. They
            // come before the reply is filled up, so the filling works with the overridden
            // contents, a changed length field among them.
            if (row->reply && x.scsiStatus == kStatusGood && !x.dataIn.empty()) {
                ApplyFieldOverrides(c.overrides, row->reply, x.dataIn);
                FillToStatedLength(row->reply, x.room, x.dataIn);
            }
            return;
        }
        case 0x02:  // look for devices again: the reports always show the present ones
            if (x.cdb.size() < 16) return x.InvalidField();
            ++c.deviceScans;
            return;
        case 0xC3:
            return ReportLuns(c, x, true);
        case 0xC2:
        case 0xC4:
            // The two sides of the comparison must agree: a SIS controller answers C4h and refuses
            // C2h, and the others do the reverse. The default branch lists the matching opcode as
            // supported.
            if ((x.cdb[0] == 0xC4) != (c.protocol == ControllerProtocol::Sis))
                return x.InvalidOpcode();
            return ReportLuns(c, x, false);
        default: {
            // The remaining opcodes go to the general SCSI device code with the controller's
            // identity and no disk behind it. Peripheral type 0Ch is that of a storage array
            // controller.
            DiskProfile p;
            p.peripheralType = 0x0C;
            p.vendor = c.vendor;
            p.product = c.model;
            p.revision = c.firmware;
            p.serial = c.serial;
            p.designators = "raw";
            p.rawDesignators = ControllerDesignators(c);
            const std::uint8_t logicalReport = c.protocol == ControllerProtocol::Sis ? 0xC4 : 0xC2;
            // States the commands handled above together with the block lengths they ask for, 16
            // bytes for 02h and 10 for the rest. A command added to the switch needs an entry here
            // too.
            p.ownOpCodes = {{0x02, 0, false, 16},
                            {Platform::Scsi::kBmicRead, 0, false, 10},
                            {Platform::Scsi::kBmicWrite, 0, false, 10},
                            {logicalReport, 0, false, 10},
                            {0xC3, 0, false, 10}};
            ExecuteDisk(p, nullptr, x);
            return;
        }
    }
}

}  // namespace sim
