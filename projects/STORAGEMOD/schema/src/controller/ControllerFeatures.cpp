/*
 * Turns raw firmware replies and published attribute texts into the answers that configuration
 * code needs about a controller. ApplyFeaturePages drives the firmware side: it looks up the RAID
 * page through FindFeaturePage or falls back to identify data, then stores the results in the
 * ArrayController. The attribute helpers read one device and keep nothing. The SSD-cache size
 * functions share one process-wide table guarded by its own mutex, and they return 0 until a
 * controller has filled it, so the table must be loaded before a size is asked for by line size.
 */
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"

namespace {

using Schema::Field::FeaturePageHeader;
using Schema::Field::FeatureStartingHeader;
using Schema::Field::IdentifyController;
using Schema::Field::RaidFeaturePage;
using Schema::Field::Read;
using StructureCatalogue::FieldPlace;

// Byte 5 of IDENTIFY_CONTROLLER's pbFeaturesSupported.
const FieldPlace& FeaturesSupportedByte5() {
    // The place is worked out on the first call and kept for the life of the process, so the
    // returned reference stays valid.
    static const FieldPlace place = IdentifyController<"pbFeaturesSupported">().Element(5);
    return place;
}

// The I2C-capable models: one family (its name occurring anywhere in the model text) and two
// models.
struct I2CModel {
    const char* name;
    bool family;
};
// A family entry matches as a substring, so a longer model text containing it also counts; the
// other two must equal the whole text.
constexpr I2CModel kI2CModels[] = {
    {"ATTR_VALUE_CONTROLLER_NAME_DOSKER", true},
    {"ATTR_VALUE_CONTROLLER_NAME_PORTELL_003", false},
    {"ATTR_VALUE_CONTROLLER_NAME_TRASKEN_002", false},
};

// The mutex guards both the flag and the entries. Entries are indexed by SSDCachingEntryOf(type),
// not by the attribute slot number the algorithm was published under.
struct SSDCachingTable {
    Common::Synchronization::LeafMutex mutex;
    bool loaded = false;
    SSDCachingAlgorithm entries[4];
};

SSDCachingTable& Table() {
    static SSDCachingTable table;
    return table;
}

// The attribute names of algorithm slot n (0 to 3).
struct AlgorithmKeys {
    const char* type;
    const char* fixedHeaderSize;
    const char* bytesPerCacheLine;
    const char* dataVolumesPerCacheVolume;
    const char* cacheVolumeBits;
    const char* dataVolumeBits;
};
// Initialised by position, so each row must follow the member order above: the cache-volume bits
// come before the data-volume bits. Swapping two names would still compile but fill the wrong
// fields.
constexpr AlgorithmKeys kAlgorithmKeys[4] = {
    {ATTR_NAME_SSD_CACHING_ALGO0_TYPE, ATTR_NAME_SSD_CACHING_ALGO0_FIXED_HEADER_SIZE,
     ATTR_NAME_SSD_CACHING_ALGO0_BYTES_PER_CACHE_LINE,
     ATTR_NAME_SSD_CACHING_ALGO0_DATAVOLS_PER_CACHEVOL,
     ATTR_NAME_SSD_CACHING_ALGO0_DIREVIZUVOL_BITS, ATTR_NAME_SSD_CACHING_ALGO0_MAXDATAVOL_BITS},
    {ATTR_NAME_SSD_CACHING_ALGO1_TYPE, ATTR_NAME_SSD_CACHING_ALGO1_FIXED_HEADER_SIZE,
     ATTR_NAME_SSD_CACHING_ALGO1_BYTES_PER_CACHE_LINE,
     ATTR_NAME_SSD_CACHING_ALGO1_DATAVOLS_PER_CACHEVOL,
     ATTR_NAME_SSD_CACHING_ALGO1_DIREVIZUVOL_BITS, ATTR_NAME_SSD_CACHING_ALGO1_MAXDATAVOL_BITS},
    {ATTR_NAME_SSD_CACHING_ALGO2_TYPE, ATTR_NAME_SSD_CACHING_ALGO2_FIXED_HEADER_SIZE,
     ATTR_NAME_SSD_CACHING_ALGO2_BYTES_PER_CACHE_LINE,
     ATTR_NAME_SSD_CACHING_ALGO2_DATAVOLS_PER_CACHEVOL,
     ATTR_NAME_SSD_CACHING_ALGO2_DIREVIZUVOL_BITS, ATTR_NAME_SSD_CACHING_ALGO2_MAXDATAVOL_BITS},
    {ATTR_NAME_SSD_CACHING_ALGO3_TYPE, ATTR_NAME_SSD_CACHING_ALGO3_FIXED_HEADER_SIZE,
     ATTR_NAME_SSD_CACHING_ALGO3_BYTES_PER_CACHE_LINE,
     ATTR_NAME_SSD_CACHING_ALGO3_DATAVOLS_PER_CACHEVOL,
     ATTR_NAME_SSD_CACHING_ALGO3_DIREVIZUVOL_BITS, ATTR_NAME_SSD_CACHING_ALGO3_MAXDATAVOL_BITS},
};

// Under the table's mutex.
void LoadLocked(SSDCachingTable& table, const Common::shared_ptr<Core::Device>& controller) {
    // Set even if the controller publishes no algorithm; the entries then stay zero and later size
    // queries do not trigger another load.
    table.loaded = true;
    ReadSSDCachingAlgorithms(*controller, table.entries);
}

// Shifting a 64-bit value by 64 or more is undefined, so those counts take a fixed factor. With
// base 128, 20 bits give 2^27 blocks, 64 bits give 2^63 - 128, and 57 bits wrap to 0.
std::uint64_t SizeFromBits(std::uint64_t base, std::uint8_t bits) {
    std::uint64_t factor = 0;
    if (bits >= 64)
        factor = (std::uint64_t{1} << 56) - 1;
    else if (bits != 0)
        factor = std::uint64_t{1} << bits;
    return base * factor;  // wraps, as the firmware's arithmetic does
}

// Takes the table's mutex itself, so callers must not hold it. Yields 0 bits while the table is
// empty, which SizeFromBits turns into size 0.
std::uint8_t DataVolumeBits(int kind) {
    SSDCachingTable& table = Table();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(table.mutex);
    return table.entries[SSDCachingEntryOf(kind)].maxDataVolumeBits;
}

}  // namespace

std::size_t SSDCachingEntryOf(int type) {
    return type == 1 || type == 3 || type == 4 ? static_cast<std::size_t>(type - 1) : 1;
}

// Slots are read in order 0 to 3 and filed by type: slot 0 holding type 3 fills entries[2]. If two
// slots map to the same entry, the later one overwrites the earlier.
void ReadSSDCachingAlgorithms(const Core::Device& controller, SSDCachingAlgorithm (&entries)[4]) {
    for (auto& entry : entries) entry = SSDCachingAlgorithm();
    for (const AlgorithmKeys& keys : kAlgorithmKeys) {
        if (!controller.HasAttribute(keys.type)) continue;
        const int type = Common::ParseUInt8Value(controller.GetAttributeString(keys.type));
        // Without this skip an unused slot would map to entry 1 and overwrite the type 2
        // algorithm.
        if (type == 0) continue;
        SSDCachingAlgorithm& entry = entries[SSDCachingEntryOf(type)];
        Common::ParseUInt16(entry.fixedHeaderSize,
                            controller.GetAttributeString(keys.fixedHeaderSize));
        entry.bytesPerCacheLine =
            Common::ParseUInt8Value(controller.GetAttributeString(keys.bytesPerCacheLine));
        entry.dataVolumesPerCacheVolume =
            Common::ParseUInt8Value(controller.GetAttributeString(keys.dataVolumesPerCacheVolume));
        entry.maxCacheVolumeBits =
            Common::ParseUInt8Value(controller.GetAttributeString(keys.cacheVolumeBits));
        entry.maxDataVolumeBits =
            Common::ParseUInt8Value(controller.GetAttributeString(keys.dataVolumeBits));
    }
}

const std::uint8_t* FindFeaturePage(const std::uint8_t* pages, std::uint64_t length,
                                    std::uint8_t page, std::uint8_t subPage) {
    if (pages == nullptr || length < 4) return nullptr;
    const auto total =
        static_cast<std::uint32_t>(Read(pages, length, FeatureStartingHeader<"wTotalLength">()));
    // Keeps the unsigned subtraction below from wrapping: a total of 3 would otherwise leave
    // almost 2^32 bytes to walk.
    if (total < 4) return nullptr;
    std::uint32_t remaining = total - 4;
    std::uint64_t position = 4;
    // Two limits apply: remaining follows the length the firmware declares, Inside the bytes
    // actually held, since the declared length may exceed a short buffer.
    while (remaining >= 4 && Schema::Field::Inside(length, position, 4)) {
        const std::uint8_t* header = pages + position;
        const std::uint64_t left = length - position;
        if (Read(header, left, FeaturePageHeader<"bPageCode">()) == page &&
            Read(header, left, FeaturePageHeader<"bSubPageCode">()) == subPage)
            return header;
        // The step is at least 4, so the walk always advances. With a total of 24, a first page of
        // length 12 gives step 16, moving position from 4 to 20 and remaining from 20 to 4, enough
        // for one more header.
        const auto step =
            static_cast<std::uint32_t>(Read(header, left, FeaturePageHeader<"wPageLength">()) + 4);
        // A page that runs past wTotalLength ends the walk.
        if (step > remaining) break;
        position += step;
        remaining -= step;
    }
    return nullptr;
}

// The mode byte counts only if it was received, the flag bit announces it and the declared
// structure covers it. For a one-byte field at 292, a declared length of 292 fails and 293 passes.
bool ReportsCurrentControllerMode(const std::uint8_t* identify, std::uint64_t length) {
    const FieldPlace& mode = IdentifyController<"bCurrentControllerMode">();
    if (!Schema::Field::Inside(length, mode)) return false;
    return (Read(identify, length, IdentifyController<"dwYetMoreControllerFlags">()) & 0x100000u) !=
               0 &&
           Read(identify, length, IdentifyController<"dwFixedStructureLength">()) >=
               mode.offset + mode.size;
}

void ApplyFeaturePages(Schema::ArrayController& controller, const std::uint8_t* identify,
                       std::uint64_t identifyLength, const std::uint8_t* featurePages,
                       std::uint64_t featurePagesLength, bool featurePagesRead) {
    if (featurePagesRead) {
        if (const std::uint8_t* raid = FindFeaturePage(featurePages, featurePagesLength, 2, 1)) {
            // Bytes from the page header to the end of the buffer, so the field reads below are
            // bounded from the page and not from the buffer's start.
            const std::uint64_t left =
                featurePagesLength - static_cast<std::uint64_t>(raid - featurePages);
            const std::uint64_t levels =
                Read(raid, left, RaidFeaturePage<"dwRAIDLevelSupportBitmap">());
            const std::uint64_t flags = Read(raid, left, RaidFeaturePage<"bFlags">());
            const std::uint64_t flags2 = Read(raid, left, RaidFeaturePage<"bFlags2">());
            Schema::ArrayController::RaidCapabilities values;
            // The level bitmap is tested bit by bit: 0x408 turns on both raid1Tvl (0x400) and
            // raid5 (0x08).
            values.raid1Tvl = (levels & 0x400u) != 0;
            values.parityRaid = true;
            values.raid5 = (levels & 0x08u) != 0;
            values.extendedDriveMaps = (flags2 & 0x08u) != 0;
            values.largeVolume = (flags & 0x20u) != 0;
            values.splitMirror = (flags & 0x40u) != 0;
            controller.SetRaidCapabilities(values);
        }
    } else {
        const std::uint64_t yetMore =
            Read(identify, identifyLength, IdentifyController<"dwYetMoreControllerFlags">());
        const std::uint64_t features = Read(identify, identifyLength, FeaturesSupportedByte5());
        const std::uint64_t more =
            Read(identify, identifyLength, IdentifyController<"bMoreControllerFlags">());
        Schema::ArrayController::RaidCapabilities values;
        // This bit is inverted, unlike the others here. A reply too short to hold the flags reads
        // as 0 and therefore reports parity RAID and RAID 5 as supported, while a missing byte for
        // the other values reports them as unsupported.
        values.parityRaid = (yetMore & 0x01u) == 0;  // set: no RAID with parity
        values.raid5 = values.parityRaid;
        values.raid1Tvl = (features & 0x02u) != 0;
        values.extendedDriveMaps = (more & 0x40u) != 0;
        values.largeVolume = (more & 0x80u) != 0;
        values.splitMirror = (more & 0x10u) != 0;
        controller.SetRaidCapabilities(values);
    }
    // RAID (0) and mixed (2) keep RAID mode; HBA (1) and any other mode clear it.
    bool raidMode = true;
    // The mask drops bit 1, so 0 and 2 both become 0, while 1 and 3 leave 1 and clear the flag. A
    // controller that does not report its mode stays in RAID mode.
    if (ReportsCurrentControllerMode(identify, identifyLength) &&
        (Read(identify, identifyLength, IdentifyController<"bCurrentControllerMode">()) & 0xFDu) !=
            0)
        raidMode = false;
    controller.SetRaidModeActive(raidMode);
}

bool IsOFAPending(Common::shared_ptr<Core::Device> device) {
    return device &&
           (device->AttributeEquals(ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_INITIATE_PENDING) ||
            device->AttributeEquals(ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING));
}

// Works by exclusion, so a status not listed here counts as in progress. INITIATE_PENDING is
// therefore both pending and in progress, whereas INITIATE_DELAYING is only pending.
bool IsOFAInProgress(Common::shared_ptr<Core::Device> device) {
    if (!device || !device->HasAttribute(ATTR_NAME_OFA_STATUS)) return false;
    const std::string status = device->GetAttributeString(ATTR_NAME_OFA_STATUS);
    for (const char* idle :
         {ATTR_VALUE_OFA_STATUS_NOT_RUNNING, ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_FAILED,
          ATTR_VALUE_OFA_STATUS_NOT_ENABLED, ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING,
          ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_ABORTED})
        if (status == idle) return false;
    return true;
}

bool IsArrayDevice(const Common::shared_ptr<Core::Device>& device) {
    return device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY);
}

// Kind 0 is answered before the controller is looked at, so it gives 100 even for a null one; for
// other kinds a null controller counts as having no cache and gives 0.
double GetDirEvizuRatioPercent(Common::shared_ptr<Core::Device> controller, int kind) {
    if (kind == 0) return 100;
    if (kind == 2 && controller &&
        controller->AttributeEquals(ATTR_NAME_NO_BATTERY_WRITE_CACHE,
                                    ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED))
        return 100;
    const std::int64_t total =
        controller ? Common::StringToInt(controller->GetAttributeString(ATTR_NAME_CACHE_SIZE_TOTAL))
                   : 0;
    const std::int64_t nonBacked = controller ? Common::StringToInt(controller->GetAttributeString(
                                                    ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC))
                                              : 0;
    // No cache, or more unbacked memory than memory: nothing may be written back safely.
    if (total <= 0) return 0;
    // With 4096 in total and 512 not backed the share is 87.5, which is cut to 85. Rounding down
    // never promises more than the backed share, and the clamp turns a negative share into 0
    // first.
    double ratio = static_cast<double>(total - nonBacked) / static_cast<double>(total) * 100.0;
    ratio = std::clamp(ratio, 0.0, 100.0);
    return std::floor(ratio / 5.0) * 5.0;
}

bool IsI2CCapableModel(Common::shared_ptr<Core::Device> controller) {
    if (!controller) return false;
    const std::string model = controller->GetAttributeString(ATTR_NAME_CONTROLLER_NAME);
    for (const I2CModel& entry : kI2CModels) {
        if (entry.family ? model.find(entry.name) != std::string::npos : model == entry.name)
            return true;
    }
    return false;
}

// Reads the attributes again on every call, replacing what another controller loaded; the check of
// the loaded flag is in GetMaxSSDCacheSize. The owner is looked up before the mutex is taken.
void LoadSSDCachingAlgorithms(Common::shared_ptr<Core::Device> device) {
    const auto controller = Schema::FindOwningController(device);
    if (!controller) return;
    SSDCachingTable& table = Table();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(table.mutex);
    LoadLocked(table, controller);
}

std::uint64_t GetMaxSSDCacheSize(Common::shared_ptr<Core::Device> controller, int kind) {
    {
        SSDCachingTable& table = Table();
        std::unique_lock<Common::Synchronization::LeafMutex> lock(table.mutex);
        if (!table.loaded) {
            // LoadSSDCachingAlgorithms locks the same mutex, so it is released first. Two threads
            // may both load here; each load still runs whole under the mutex.
            lock.unlock();
            LoadSSDCachingAlgorithms(controller);
        }
    }
    // The base is the cache line size in 512-byte blocks: 64 KiB is 128. The largest supported
    // line is tested first, so a controller with both flags uses 512; with 20 data-volume bits
    // that gives 2^29 blocks, or 256 GiB.
    std::uint64_t base = 128;
    if (controller && controller->IsAttributeTrue(ATTR_NAME_SSD_CACHING_256KB_CACHE_LINE_SUPPORTED))
        base = 512;
    else if (controller &&
             controller->IsAttributeTrue(ATTR_NAME_SSD_CACHING_128KB_CACHE_LINE_SUPPORTED))
        base = 256;
    return SizeFromBits(base, DataVolumeBits(kind));
}

// The controller argument is not used: the bits come from whichever controller filled the table,
// and the result is 0 if none has.
std::uint64_t GetMaxSSDCacheSizeForLineSize(Common::shared_ptr<Core::Device>, int kind,
                                            std::uint32_t cacheLineSizeKB) {
    std::uint64_t base = 0;
    if (cacheLineSizeKB == 64)
        base = 128;
    else if (cacheLineSizeKB == 128)
        base = 256;
    else if (cacheLineSizeKB == 256)
        base = 512;
    return SizeFromBits(base, DataVolumeBits(kind));
}

void ResetSSDCachingAlgorithms() {
    SSDCachingTable& table = Table();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(table.mutex);
    // Clearing the flag makes the next GetMaxSSDCacheSize load again; zeroing the entries keeps
    // the line-size variant from answering with old bits.
    table.loaded = false;
    for (auto& entry : table.entries) entry = SSDCachingAlgorithm();
}
