#include "sim/src/controller/ControllerReads.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <string>
#include <utility>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/ReuseCheck.h"
#include "platform/src/Clock.h"
#include "platform/src/ScsiCodes.h"
#include "platform/src/Services.h"
#include "sim/src/PortPath.h"
#include "sim/src/controller/ControllerFlash.h"
#include "sim/src/controller/EncryptionReads.h"
#include "sim/src/controller/ReplyOverrides.h"
#include "sim/src/controller/StructureEncoder.h"
#include "sim/src/device/Devices.h"
#include "sim/src/device/ScsiDisk.h"

namespace sim {

namespace {

// Appends a zeroed area of `bytes` after the structure and points `offsetField` at it; answers its
// offset.
std::size_t AppendArea(Encoder& e, const char* offsetField, std::size_t bytes) {
    const std::size_t at = e.Bytes().size();
    e.Bytes().resize(at + bytes, 0);
    e.Num(offsetField, at);
    return at;
}

// Writes the lengths every self-describing structure carries.
void SetLengths(Encoder& e, std::size_t fixed) {
    e.Num("dwTotalStructureLength", e.Bytes().size());
    e.Num("dwFixedStructureLength", fixed);
}

// A cache without a stated backup is battery-backed.
bool HasBackup(const Controller& c) {
    return c.cacheMib != 0 && c.cacheBackup != "none";
}
bool Supercap(const Controller& c) {
    return c.cacheMib != 0 && c.cacheBackup == "supercap";
}

// A drive map of the drives picked (by index): the 32-drive word, the 16-byte map and, beyond
// 128 drives, an extended map appended after the structure.
void WriteBoxDriveMap(Encoder& e, const Controller& c, const char* word, const char* big,
                      const char* offset, const std::vector<std::uint16_t>& picked) {
    std::uint32_t w = 0;
    std::uint8_t map[16] = {};
    for (const std::uint16_t index : picked) {
        if (index < 32) w |= 1u << index;
        SetBit(map, sizeof map, index);
    }
    if (word) e.Num(word, w);
    e.Raw(big, map, sizeof map);
    if (c.ExtendedDriveMaps()) {
        const std::size_t at = AppendArea(e, offset, c.DriveMapBytes());
        for (const std::uint16_t d : picked) SetBit(e.Bytes().data() + at, c.DriveMapBytes(), d);
    }
}

// ---- cache
// -------------------------------------------------------------------------------------------

// CACHE_CONFIG_STATUS from the configured cache: size, backup kind and state, read share.
std::vector<std::uint8_t> EncodeCacheConfigStatus(const Controller& c) {
    Encoder e("CACHE_CONFIG_STATUS");
    const bool present = c.cacheMib != 0;
    const bool backup = HasBackup(c);
    const std::string& state = c.cacheState;
    std::uint32_t status = 0;
    std::uint16_t disableCode = 0;
    if (present) {
        // A module present but never configured leaves the configured bit clear.
        if (state != "not-configured") status |= 0x1;
        if (state == "charging") {
            status |= 0x2;
            disableCode = Supercap(c) ? 12 : 1;  // capacitor charge low / low batteries
        } else if (state == "failed") {
            status |= 0x2;
            disableCode = 23;  // not enough batteries
        } else if (state == "disabled") {
            status |= 0x2;
            disableCode = 2;  // disabled by command
        }
        if (Supercap(c)) status |= 0x10000;  // flash-backed module installed
    }
    // Memory sizes in KiB, shifted until they fit 16 bits.
    const std::uint64_t totalKib = std::uint64_t{c.cacheMib} * 1024;
    std::uint8_t shift = 0;
    while ((totalKib >> shift) > 0xFFFF) ++shift;
    const std::uint64_t readKib =
        c.cacheReadKib ? std::min(*c.cacheReadKib, totalKib) : totalKib * c.cacheReadPercent / 100;
    const std::uint64_t writeKib = totalKib - readKib;
    e.Num("bMemorySizeShiftFactor", shift);
    e.Num("wTotalMemorySize", totalKib >> shift);
    e.Num("wTotalAvailableMemorySize", totalKib >> shift);
    e.Num("wReadCacheSize", readKib >> shift);
    e.Num("wWriteCacheSize", (status & 0x6) ? 0 : writeKib >> shift);
    e.Num("wNonBatteryBackedMemorySize", backup ? 0 : totalKib >> shift);
    e.Num("bPercentReadCache", present ? c.cacheReadPercent : 0);
    e.Num("bPercentWriteCache", present ? 100 - c.cacheReadPercent : 0);
    e.Num("bDefaultPercentReadCache", c.cacheDefaultReadPercent);
    e.Num("bDefaultPercentWriteCache", c.cacheDefaultWritePercent);
    e.Num("dwStatus", status);
    e.Num("wCacheDisableCode", disableCode);
    e.Num("bBoardPresent", present ? 1 : 0);
    e.Num("bMemoryState", present ? 1 : 0);
    if (backup) {
        const bool failed = state == "failed";
        const bool charged = state != "charging" && !failed;
        e.Num("wBatteryCount", 1);
        e.Num("wInstalledBatteries", 1);
        e.Num("wBatteryStatus", charged ? 1 : 0);
        e.Num("wFailedBatteries", failed ? 1 : 0);
        // Uninitialised 0, disconnected 1, charging 2, charged 3, failure 7.
        e.Num("bBackupPowerStatus", failed ? 7 : charged ? 3 : 2);
    } else {
        e.Num("bBackupPowerStatus", present ? 1 : 0);
    }
    // Supercapacitor 1, battery 2, none 0.
    e.Num("bRequiredBackupPowerType", !backup ? 0 : Supercap(c) ? 1 : 2);
    // Can wait for cache room; the module offers its recovery only after a backup failure.
    e.Num("bCacheSupportFlags", state == "failed" ? 0x24 : 0x04);
    e.Num("wMaximumLogicalDevicesSupported", c.maxLogicalDrives);
    // The cache-disabled maps: one bit per logical drive. The fixed length (512) covers the
    // offset fields, so the extended maps are there whatever the logical-drive count.
    const std::size_t bytes = (c.maxLogicalDrives + 7u) / 8u;
    const std::size_t disabledAt = AppendArea(e, "wOffsetToExtendedCacheDisabledMap", bytes);
    std::uint32_t legacyDisabled = 0;
    for (const std::uint16_t n : c.cacheDisabledVolumes) {
        SetBit(e.Bytes().data() + disabledAt, bytes, n);
        if (n < 32) legacyDisabled |= 1u << n;
    }
    e.Num("dwCacheDisabledMap", legacyDisabled);
    e.Num("bDisableFlag", c.cacheDisableFlag ? 1 : 0);
    e.Num("bCacheConfigurationFlags", c.cacheConfigurationFlags);
    AppendArea(e, "wOffsetToExtendedCacheFailureMap", bytes);
    AppendArea(e, "wOffsetToExtendedReadCacheDisabledMap", bytes);
    AppendArea(e, "wOffsetToExtendedWriteCacheDisabledMap", bytes);
    SetLengths(e, 512);
    return std::move(e.Bytes());
}

// The SSD caching logical unit reads (C1h with unit byte 1): sense 0, statistics 1, RAM info 3.
void SenseSsdCache(BmicCall& call) {
    const Controller& c = call.controller;
    const std::uint32_t sub = call.parameter >> 16;
    if (sub == 3) {
        Encoder e("LU_CACHE_RAM_INFO");
        e.Num("wValidDataLength", 39);
        e.Num("bVersion", 1);
        e.Num("dwMemoryUsedForLUCacheBytes", 0);
        const std::uint64_t eighth =
            std::min<std::uint64_t>(std::uint64_t{c.cacheMib} * 1024 * 1024 / 8, 0xFFFFFFFF);
        e.Num("dwMemoryAvailableForLUCacheBytes",
              c.ssdCaching && c.ssdCaching->memoryBytes ? *c.ssdCaching->memoryBytes : eighth);
        if (c.ssdCaching) {
            // The configured rows in order; a row not given reads type 0 (none).
            std::size_t k = 0;
            for (const SsdCachingSupport::Algorithm& a : c.ssdCaching->algorithms) {
                const std::string n = "Algo" + std::to_string(k++);
                e.Num(("b" + n + "Type").c_str(), a.type);
                e.Num(("b" + n + "BytesPerCacheLine").c_str(), a.bytesPerCacheLine);
                e.Num(("w" + n + "FixedHeaderSizeBytes").c_str(), a.fixedHeaderSize);
                e.Num(("b" + n + "DataVolumesPerCacheVolume").c_str(), a.dataVolumesPerCacheVolume);
                e.Num(("b" + n + "DirEvizuVolumeSizeBits").c_str(), a.cacheVolumeBits);
                e.Num(("b" + n + "MaxDataVolumeSizeBits").c_str(), a.dataVolumeBits);
            }
        } else {
            e.Num("bAlgo0Type", 1);
            e.Num("bAlgo0BytesPerCacheLine", 16);
            e.Num("wAlgo0FixedHeaderSizeBytes", 64);
            e.Num("bAlgo0DataVolumesPerCacheVolume", 1);
        }
        call.exchange.dataIn = std::move(e.Bytes());
        ApplyFieldOverrides(c.overrides, "LU_CACHE_RAM_INFO", call.exchange.dataIn);
        return;
    }
    // Settings (0) name the cache unit, statistics (1) either unit of the pair.
    const std::uint16_t number = static_cast<std::uint16_t>(call.parameter & 0xFFFF);
    const SsdCacheUnit* unit = nullptr;
    for (const auto& [cacheNumber, ld] : c.logicalDrives) {
        if (!ld.ssdCache) continue;
        if (cacheNumber == number || (sub == 1 && ld.ssdCache->primary == number))
            unit = &*ld.ssdCache;
    }
    if (unit == nullptr || sub > 1) return call.exchange.InvalidField();
    if (sub == 0) {
        Encoder e("LU_CACHE_SENSE");
        e.Num("wValidDataLength", 76);
        e.Num("bVersion", 1);
        e.Num("bCachingAlgorithm", unit->algorithm);
        e.Num("bWritePolicy", unit->writePolicy);
        e.Num("wPrimaryLUN", unit->primary);
        e.Num("dwCacheLineSizeBlocks", unit->lineBlocks);
        e.Num("bMaxWriteCommands", unit->maxWriteCommands);
        e.Num("bMaxReadCommands", unit->maxReadCommands);
        e.Num("bRequestedWritePolicy", unit->requestedWritePolicy);
        e.Num("bWritePolicyReason", unit->writePolicyReason);
        call.exchange.dataIn = std::move(e.Bytes());
        return;
    }
    Encoder e("LU_CACHE_STATS");
    e.Num("wValidDataLength", 112);
    e.Num("bVersion", 1);
    e.Num("bCacheState", unit->state);
    e.Num("dwDirtyCacheLines", unit->dirtyLines);
    e.Num("dwStartingDirtyCacheLines", unit->startingDirtyLines);
    call.exchange.dataIn = std::move(e.Bytes());
    // Hit and miss counters come from the configuration's field overrides.
    ApplyFieldOverrides(c.overrides, "LU_CACHE_STATS", call.exchange.dataIn);
}

// ---- feature pages
// ---------------------------------------------------------------------------------

struct PageValue {
    const char* field;
    std::uint64_t value;
};

// One feature page the firmware answers: its code and sub-page, its structure and the fields it
// sets.
struct FeaturePage {
    std::uint8_t page, sub;
    const char* structure;
    std::vector<PageValue> values;
};

// The pages the controller's firmware answers, in the order it answers them.
std::vector<FeaturePage> FeaturePagesOf(const Controller& c) {
    // Cache operations (bit 2) with a cache; a settable large-write bypass threshold (bit 3);
    // backup-power status (bit 4) with its backup.
    const std::uint8_t cacheFlags = static_cast<std::uint8_t>(
        (c.cacheMib != 0 ? 0x04 : 0x00) | (c.largeWriteBypassSupported ? 0x08 : 0x00) |
        (HasBackup(c) ? 0x10 : 0x00));
    std::vector<FeaturePage> pages = {
        {0x01, 0x01, "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1", {{"bFlags", cacheFlags}}},
        {0x01, 0x03, "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_3", {{"bFlags", 0x00}}},
        // Large volumes (bFlags bit 5); the clear-configuration command (bFlags bit 1) when it
        // says so; drive maps beyond 128 drives (bFlags2 bit 3) when it has them; 4 KiB-sector
        // drives in arrays (bFlags2 bit 5); roaming spares (bFlagsForSpares bit 0) and predictive
        // spare rebuild (bit 2) when it offers them.
        {0x02,
         0x01,
         "SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1",
         {{"dwRAIDLevelSupportBitmap", 0x0000007F},
          {"bFlags", c.clearConfiguration ? 0x23u : 0x21u},
          {"bFlags2", (c.ExtendedDriveMaps() ? 0x08u : 0x00u) | (c.raid4k ? 0x20u : 0x00u)},
          {"bFlagsForSpares", (c.roamingSpares ? 0x01u : 0x00u) |
                                  (c.predictiveSpareRebuildSupported ? 0x04u : 0x00u)}}},
        {0x03, 0x01, "SENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1", {{"bFlags", 0x00}}},
        {0x04,
         0x01,
         "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1",
         {{"bFlags1", 0x01}}},  // expansion
        {0x04,
         0x02,
         "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE",
         {{"bWriteEraseSupport", 0x01}, {"bSanitizeEraseSupport", 0x07}}},
        // Long connector names (bFlags bit 3) and long box connector names (bFlags2 bit 0) for
        // ports named in more than two characters; a boot connector (bFlags2 bit 4) when a port
        // is one.
        {0x05,
         0x01,
         "SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1",
         {{"bFlags", c.LongConnectorNames() ? 0x08u : 0x00u},
          {"bFlags2",
           (std::any_of(c.ports.begin(), c.ports.end(), [](const Port& p) { return p.boot; })
                ? 0x10u
                : 0x00u) |
               (c.LongConnectorNames() ? 0x01u : 0x00u)}}},
        // The drives' wear gauge (bFlags1 bit 1), drives over 2 TiB (bit 3); the drives'
        // self-encryption state (bFlags2 bit 4) on a controller that manages them.
        {0x06,
         0x01,
         "SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1",
         {{"bFlags1", (c.wearGauge ? 0x02u : 0x00u) | (c.largeDrives ? 0x08u : 0x00u)},
          {"bFlags2", (c.managedSed.features & 0x01u) != 0 ? 0x10u : 0x00u}}},
        {0x07,
         0x01,
         "SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1",
         {{"bFlags1", EncryptionPageFlags(c)}}},
        {0x08, 0x01, "SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1", {{"bFlags", 0x00}}},
        {0x09,
         0x01,
         "SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1",
         {{"bPowerModeSupportBitmap", 0x07},
          {"bSurvivalModeFlag", 0x01},
          {"bPowerModeSubCommandSupportBitmap", 0x08}}},
        {0x0A, 0x01, "SENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1", {{"bFlags1", 0x00}}},
        {0x0B, 0x01, "SENSE_FEATURE_PAGE_B_DURVISH_SUB_PAGE_1", {{"bFlags1", 0x00}}},
        {0x0C, 0x01, "SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1", {{"bFlags1", 0x02}}},
        {0x0D, 0x01, "SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1", {{"wMaxNVMeStripSize", 1024}}},
        {0x0E,
         0x03,
         "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND",
         {{"bBMICOpcode", 0x80}, {"bSubcommandsSupported", 0x6F}, {"bInterfacesEnabled", 0x01}}},
        {0x0E,
         0x06,
         "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA",
         {{"bBMICOpcode", 0xD4},
          {"bOFASupport", c.activation.enabled ? 0x03u : 0x01u},
          {"bOFAVersion", 0x01}}},
        {0x0E,
         0x07,
         "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL",
         {{"bSupportedSubCommands", 0x0F}}},
        {0x0E,
         0x08,
         "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA",
         {{"bOEMID", 0x00}}},
        // Debug-token validation and invalidation (sub-commands 1 and 2).
        {0x0E,
         0x0C,
         "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_C_SECURITY",
         {{"dwSupportedSubcommands", 0x06}}},
        // What the SPDM endpoint answers: the four reads (bits 0-2, 5) and the two writes (3, 4);
        // nothing without one.
        {0x0E,
         0x0D,
         "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_0D_SPDM",
         {{"bFlags", c.spdm ? 0x3Fu : 0x00u}}},
        {0x0E,
         0x15,
         "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_15_ONE_CONTROLLER_PARAM",
         {{"bSupportedParameters", 0x08}}},
        {0x10, 0x01, "SENSE_FEATURE_PAGE_10_PLDM_SUB_PAGE_1", {{"bPLDMEnabled", 0x00}}},
        {0x11,
         0x01,
         "SENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED",
         {{"bFeatureFlags", c.managedSed.features}}},
    };
    if (c.ssdCaching) {
        const SsdCachingSupport& ssd = *c.ssdCaching;
        const unsigned flags = 0x20u | (ssd.raid1 ? 0x02u : 0u) | (ssd.raid5 ? 0x04u : 0u) |
                               (ssd.raid6 ? 0x08u : 0u) | (ssd.raid5WriteBack ? 0x10u : 0u) |
                               (ssd.lineSizes != 0 ? 0x80u : 0u);
        pages.push_back({0x01,
                         0x02,
                         "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE",
                         {{"bFlags", flags},
                          {"bLUCacheVersion", ssd.version},
                          {"dwMaxStripSize", ssd.maxStripKib},
                          {"dwMinStripSize", ssd.minStripKib},
                          {"dwMaxStripeSize", ssd.maxStripeKib},
                          {"dwMinStripeSize", ssd.minStripeKib},
                          {"bSupportedCacheLineSizes", ssd.lineSizes}}});
    }
    // Port modes that change at run time (bit 0).
    if (c.runtimePortModeChange)
        pages.push_back({0x0E,
                         0x05,
                         "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CONTROLLER_PARAMETERS",
                         {{"bFlags1", 0x01}}});
    return pages;
}

// One page as the firmware encodes it, before the configuration's overrides shape it.
std::vector<std::uint8_t> EncodeFeaturePage(const Controller& c, const FeaturePage& p) {
    Encoder one(p.structure);
    one.ElementNum("PageHeader", 0, "bPageCode", p.page);
    one.ElementNum("PageHeader", 0, "bSubPageCode", p.sub);
    one.ElementNum("PageHeader", 0, "wPageLength", one.Size() - 4);
    for (const PageValue& v : p.values) one.Num(v.field, v.value);
    if (p.page == 0x0E && p.sub == 0x07) {
        // Each port's connector, at its connection number, allows what it is configured to
        // (auto-detect, UBM (SAS/SATA), SGPIO and direct attach by default).
        std::uint8_t allowed[16] = {};
        for (std::size_t k = 0; k < c.ports.size(); ++k)
            if (const std::uint8_t connection = c.ConnectionOf(k); connection < 16)
                allowed[connection] = c.ports[k].allowedProtocols;
        one.Raw("bAllowedProtocols", allowed, sizeof allowed);
        one.Num("bLinkWidthSupport", c.linkWidthSupport);
    }
    return std::move(one.Bytes());
}

std::vector<std::uint8_t> EncodeFeaturePages(const Controller& c, std::uint8_t wantPage,
                                             std::uint8_t wantSub) {
    const std::vector<FeaturePage> pages = FeaturePagesOf(c);
    Encoder all("SENSE_FEATURE");
    std::size_t at = 4;
    const std::size_t room = all.Size();
    const auto wanted = [&](std::uint8_t page, std::uint8_t sub) {
        return wantPage == 0xFF || (page == wantPage && (wantSub == 0xFF || sub == wantSub));
    };
    // Appends one page; false when the reply has no room left for it.
    const auto place = [&](const std::vector<std::uint8_t>& page) {
        if (at + page.size() > room) return false;
        std::copy(page.begin(), page.end(), all.Bytes().begin() + static_cast<std::ptrdiff_t>(at));
        at += page.size();
        return true;
    };
    for (const FeaturePage& p : pages) {
        if (!wanted(p.page, p.sub)) continue;
        std::vector<std::uint8_t> bytes = EncodeFeaturePage(c, p);
        if (!ShapeFeaturePage(c.overrides.FindPage(p.page, p.sub), p.page, p.sub, p.structure,
                              bytes))
            continue;
        if (!place(bytes)) break;
    }
    // Pages that only the overrides answer, after the firmware's own.
    for (const FeaturePageOverride& o : c.overrides.featurePages) {
        const bool own = std::any_of(pages.begin(), pages.end(), [&](const FeaturePage& p) {
            return p.page == o.page && p.sub == o.subPage;
        });
        if (own || !wanted(o.page, o.subPage)) continue;
        std::vector<std::uint8_t> bytes;
        if (!ShapeFeaturePage(&o, o.page, o.subPage, nullptr, bytes)) continue;
        if (!place(bytes)) break;
    }
    all.ElementNum("StartingHeader", 0, "bRequestedPage", wantPage);
    all.ElementNum("StartingHeader", 0, "bRequestedSubPage", wantSub);
    all.ElementNum("StartingHeader", 0, "wTotalLength", at);
    return std::move(all.Bytes());
}

// ---- enclosures
// --------------------------------------------------------------------------------------

// SENSE_BUS_PARAMETERS of the enclosure the controller answers at box index `box` and bay offset
// `bayOffset`; a place without an enclosure answers a structure that reports no box.
std::vector<std::uint8_t> EncodeBusParameters(const Controller& c, std::uint8_t box,
                                              std::uint8_t bayOffset) {
    Encoder e("SENSE_BUS_PARAMETERS");
    e.Num("wMaximumPhysicalDevicesSupported", c.maxPhysicalDrives);
    const Enclosure* enc = nullptr;
    for (const Enclosure& x : c.enclosures)
        if (x.boxIndex == box && x.bayOffset == bayOffset) enc = &x;
    if (enc == nullptr) {
        if (c.ExtendedDriveMaps()) {
            AppendArea(e, "wOffsetToExtendedInstalledDriveMap", c.DriveMapBytes());
            AppendArea(e, "wOffsetToExtendedBusMap", c.DriveMapBytes());
            AppendArea(e, "wOffsetToExtendedBoxMap", c.DriveMapBytes());
        }
        SetLengths(e, 1537);
        return std::move(e.Bytes());
    }
    const Enclosure& x = *enc;
    bool external = false;
    for (const Port& p : c.ports) external = external || (p.name == x.port && p.external);
    const char* inquiry = "boxInquiryData";
    e.ElementNum(inquiry, 0, "bPeripheralType", 0x0D);
    e.ElementNum(inquiry, 0, "bVersions", 0x06);
    e.ElementNum(inquiry, 0, "bMisc", 0x02);
    e.ElementNum(inquiry, 0, "bAdditionalLength", 31);
    e.ElementChars(inquiry, 0, "sVendorID", x.vendor.empty() ? "ZKT" : x.vendor, ' ');
    e.ElementChars(inquiry, 0, "sProductID", x.model, ' ');
    e.ElementChars(inquiry, 0, "sProductRevision", x.firmware, ' ');
    e.Num("bInquiryValid", x.inquiryValid ? 1 : 0);
    e.Num("bPhysicalBox", x.box);
    // Alarms: fan bits, temperature bits and power-supply bits are all valid.
    std::uint8_t alarm = 0, temperature = 0;
    if (x.fanHealth == Enclosure::Health::Degraded) alarm |= 0x10;
    if (x.fanHealth == Enclosure::Health::Failed) alarm |= 0x01;
    if (x.failedPowerSupplies != 0) alarm |= 0x08;
    if (x.temperatureHealth == Enclosure::Health::Degraded) temperature |= 0x01;
    if (x.temperatureHealth == Enclosure::Health::Failed) temperature |= 0x02;
    e.ElementNum("alarmData", 0, "bAlarmStatus", alarm);
    e.ElementNum("alarmData", 0, "bTempStatus", temperature);
    e.ElementNum("alarmData", 0, "bValidAlarmBits",
                 (x.fans ? 0x01 : 0x00) | 0x02 | (x.powerSupplies ? 0x08 : 0x00));
    e.Num("wConnectionFlags", external ? 0x0001 : 0x0000);
    e.Num("bFanStatus", x.fanHealth == Enclosure::Health::Ok ? 0 : 1);
    // The port it is reached through: its active path's.
    const std::vector<DevicePath> paths =
        x.paths.empty() ? std::vector<DevicePath>{DevicePath{x.port, x.box, false}} : x.paths;
    e.Chars("sPhysicalPort", paths[x.activePath].port.substr(0, 2));
    e.Num("bBayCount", x.bays);
    // A cage with an expander lists it.
    std::uint8_t expanders = 0;
    for (const ReportedDevice& d : c.devices) {
        if (!x.expander || d.kind != ReportedDevice::Kind::Expander ||
            d.sasAddress != x.expanderSasAddress)
            continue;
        e.Num("wExpanderDeviceNumbers", d.index, expanders++);
    }
    e.Num("bExpanderCount", expanders);
    e.Chars("sChassisSerialNumber", x.serial);
    e.Num("bInstalledBoxMap", 1);
    if (x.sep) {
        e.Num("bSEPCount", x.sepCount);
        if (x.sepTypes.empty())
            e.Num("bSEPDeviceTypes",
                  x.powerSupplies >= 2 ? 0x01 : 0x03);  // 3: power supplies not redundant
        for (std::size_t k = 0; k < x.sepTypes.size(); ++k)
            e.Num("bSEPDeviceTypes", x.sepTypes[k], k);
        for (std::uint16_t k = 0; k < x.sepCount; ++k)
            e.Num("wSEPDeviceNumbers", x.sepIndex + k, k);
    }
    // The box's drives, picked once for the three maps.
    std::vector<std::uint16_t> inBox;
    for (const auto& d : c.drives)
        // The box number first: most drives of a large controller are in other boxes.
        if (d->box == x.box && x.Holds(d->port, d->box, d->bay)) inBox.push_back(d->index);
    WriteBoxDriveMap(e, c, "dwInstalledDriveMap", "pbBigInstalledDriveMap",
                     "wOffsetToExtendedInstalledDriveMap", inBox);
    // The bus map also holds the box's tape drives.
    std::vector<std::uint16_t> onBus = inBox;
    for (const ReportedDevice& d : c.devices)
        if (d.kind == ReportedDevice::Kind::Tape && !d.masked &&
            (x.Holds(d.port, d.box, d.bay) ||
             (d.bay == 0xFF && x.bayOffset == 0 && d.port == x.port && d.box == x.box)))
            onBus.push_back(d.index);
    WriteBoxDriveMap(e, c, "dwBusMap", "pbBigBusMap", "wOffsetToExtendedBusMap", onBus);
    WriteBoxDriveMap(e, c, nullptr, "pbBigBoxMap", "wOffsetToExtendedBoxMap", inBox);
    EncodePaths(e, paths, x.activePath, true);
    std::uint8_t connectors = 0;
    for (std::size_t k = 0; k < paths.size() && k < 8; ++k)
        connectors = static_cast<std::uint8_t>(connectors | (1u << k));
    if (x.pic) {
        e.ElementNum("trevoBackplaneInfo", 0, "bApplicationFWVersion", x.pic->application);
        e.ElementNum("trevoBackplaneInfo", 0, "bBootloaderFWVersion", x.pic->bootloader);
        e.ElementNum("trevoBackplaneInfo", 0, "bPICInBootloader", x.pic->inBootloader ? 1 : 0);
        e.ElementChars("trevoBackplaneInfo", 0, "sProductString", x.pic->product, '\0');
    }
    if (x.ubmBackplane) {
        const Enclosure::UbmBackplane& u = *x.ubmBackplane;
        e.ElementNum("ubmBackplaneInfo", 0, "bImageVersionMajor", u.major);
        e.ElementNum("ubmBackplaneInfo", 0, "bImageVersionMinor", u.minor);
        e.ElementNum("ubmBackplaneInfo", 0, "wPCIVendorID", u.vendorId);
        e.ElementNum("ubmBackplaneInfo", 0, "dwManagerDeviceCode", u.managerCode);
        // The UBM texts are byte arrays in the catalogue: copied in place, NUL padded.
        for (const auto& [member, text] :
             {std::pair{"sPartNumber", &u.partNumber}, std::pair{"sProductString", &u.product}}) {
            const std::size_t at =
                e.Offset("ubmBackplaneInfo") +
                static_cast<std::size_t>(
                    StructureCatalogue::FieldOffset("UBM_BACKPLANE_INFO", member).value_or(0));
            std::copy_n(text->begin(), std::min<std::size_t>(text->size(), 32),
                        e.Bytes().begin() + static_cast<std::ptrdiff_t>(at));
        }
        e.ElementNum("ubmBackplaneInfo", 0, "bProgrammingCaps", u.programmingCaps);
    }
    e.Num("bActiveConnectorMap", 1u << x.activePath);
    e.Num("bConnectorMap", connectors);
    // The module block after the fixed part: fan and power-supply counts, then one status byte
    // each (0 ok, 1 degraded, 2 failed); the first failedPowerSupplies supplies are the failed.
    // Only a box configured with one has it.
    if (x.moduleBlock) {
        const std::size_t at =
            AppendArea(e, "wOffsetToElementTypeModules", 16u + x.fans + x.powerSupplies);
        std::uint8_t* block = e.Bytes().data() + at;
        block[0] = x.fans;
        block[1] = x.powerSupplies;
        for (std::uint8_t k = 0; k < x.fans; ++k)
            block[16 + k] = static_cast<std::uint8_t>(x.fanHealth);
        for (std::uint8_t k = 0; k < x.powerSupplies; ++k)
            block[16 + x.fans + k] = k < x.failedPowerSupplies ? 2 : 0;
    }
    SetLengths(e, 1537);
    return std::move(e.Bytes());
}

// ---- performance samples
// --------------------------------------------------------------------------

constexpr std::uint32_t kPmsHeader = 88;
constexpr std::uint32_t kPmsFixedFields = 104;
constexpr std::uint32_t kPmsVolumeRecord = 64;
constexpr std::uint32_t kPmsVolumeRecordMid = 96;
constexpr std::uint32_t kPmsVolumeRecordLong = 320;
constexpr std::uint32_t kPmsPhysicalRecord = 52;
constexpr std::uint32_t kPmsResetCounters = 0x100;

// ---- CSMI link errors: the 48-byte buffer (header, then the PHY's record)
constexpr std::size_t kLinkErrorsBuffer = 48;
constexpr std::size_t kLinkReturnCodeAt = 20;
constexpr std::size_t kLinkPhyAt = 28;
constexpr std::size_t kLinkCountersAt = 32;
// Where SUBSYSTEM_PARAMETERS holds its two tables of connector entries, each starting with the
// connector's 64-bit PHY map.
constexpr std::size_t kInternalPortInfoAt = 496;
constexpr std::size_t kExternalPortInfoAt = 592;
constexpr std::size_t kPortInfoSize = 12;

// Keeps a reply the 16-bit transfer length can carry.
void CapTransfer(std::vector<std::uint8_t>& bytes) {
    if (bytes.size() > 0xFFFF) bytes.resize(0xFFFF);
}

}  // namespace

// ---- handlers: controller
// -----------------------------------------------------------------------------

namespace {

std::size_t MaintenanceOffset(const char* field) {
    return static_cast<std::size_t>(
        StructureCatalogue::FieldOffset("MAINTENANCE_OPERATION", field).value_or(0));
}

// A blink whose duration has run out on the platform clock ends: every flag is cleared.
std::uint32_t BlinkElapsedTenths(Controller& c) {
    const auto now = Platform::Services::GetClock().SteadyNow();
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(now - c.blinkSetAt);
    const std::uint64_t tenths =
        c.blinkElapsedWritten +
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, ran.count() / 100));
    if (c.blinkDuration != 0 && tenths >= c.blinkDuration) {
        std::fill(c.maintenanceFlags.begin(), c.maintenanceFlags.end(), std::uint8_t{0});
        c.blinkDuration = 0;
        c.blinkElapsedWritten = 0;
        return 0;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(tenths, 0xFFFFFFFF));
}

}  // namespace

void SenseMaintenance(BmicCall& call) {
    Controller& c = call.controller;
    c.maintenanceFlags.resize(c.maxPhysicalDrives, 0);
    Encoder e("MAINTENANCE_OPERATION");
    e.Num("wMaximumPhysicalDevicesSupported", c.maxPhysicalDrives);
    const std::uint32_t elapsed = BlinkElapsedTenths(c);
    e.Num("dwDuration", c.blinkDuration);
    e.Num("dwElapsed", c.blinkDuration == 0 ? 0 : elapsed);
    // Up to 128 drives the flags sit in the fixed array, beyond it in an extended one.
    if (c.ExtendedDriveMaps()) {
        const std::size_t at =
            AppendArea(e, "wOffsetToExtendedMaintenanceFlags", c.maxPhysicalDrives);
        std::copy(c.maintenanceFlags.begin(), c.maintenanceFlags.end(), e.Bytes().begin() + at);
    } else {
        e.Raw("pbMaintenanceFlags", c.maintenanceFlags.data(), c.maintenanceFlags.size());
    }
    SetLengths(e, 512);
    call.exchange.dataIn = std::move(e.Bytes());
}

void SetMaintenance(BmicCall& call) {
    Controller& c = call.controller;
    const std::vector<std::uint8_t>& d = call.exchange.dataOut;
    const std::size_t flagsAt =
        c.ExtendedDriveMaps()
            ? Common::GetLe16(d, MaintenanceOffset("wOffsetToExtendedMaintenanceFlags"))
            : MaintenanceOffset("pbMaintenanceFlags");
    if (d.size() < 512 || (c.ExtendedDriveMaps() && flagsAt < 276) || flagsAt > d.size() ||
        d.size() - flagsAt < c.maxPhysicalDrives)
        return call.exchange.InvalidField();
    c.lastMaintenanceSet = d;
    c.maintenanceFlags.assign(
        d.begin() + static_cast<std::ptrdiff_t>(flagsAt),
        d.begin() + static_cast<std::ptrdiff_t>(flagsAt + c.maxPhysicalDrives));
    c.blinkDuration = Common::GetLe32(d, MaintenanceOffset("dwDuration"));
    c.blinkElapsedWritten = Common::GetLe32(d, MaintenanceOffset("dwElapsed"));
    c.blinkSetAt = Platform::Services::GetClock().SteadyNow();
}

void SenseOriginalLogicalDrive(BmicCall& call) {
    // The configuration before a transformation under way; without one the current one.
    Controller& c = call.controller;
    LogicalDrive* ld = FindLogical(c, call.unit);
    LogicalDrive original;
    if (ld && ld->originalGeometry) {
        original.config = ld->originalConfig;
        original.geometry = *ld->originalGeometry;
    } else if (ld) {
        original.config = ld->config;
        original.geometry = ld->geometry;
        if (!ld->originalDrives.empty()) original.geometry.dataDrives = ld->originalDrives;
    }
    call.exchange.dataIn = EncodeLogicalDriveConfigReply(c, original);
}

void SenseExpansionAbility(BmicCall& call) {
    const Controller& c = call.controller;
    Encoder e("SENSE_EXPANSION_ABILITY");
    // Volume expansion, stripe and RAID migration, volume extension; transformations need a backed
    // cache.
    e.Num("dwSupportFlags", 0x0F);
    e.Num("dwExpansionMemorySize",
          HasBackup(c) ? std::min<std::uint64_t>(std::uint64_t{c.cacheMib} * 1024, 0xFFFFFFFF) : 0);
    e.Num("wMaximumLogicalDevicesSupported", c.maxLogicalDrives);
    // One status byte per logical drive; none is transforming.
    if (c.maxLogicalDrives > 32)
        AppendArea(e, "wOffsetToExtendedTransformationCapabilityStatus", c.maxLogicalDrives);
    SetLengths(e, 512);
    call.exchange.dataIn = std::move(e.Bytes());
}

void SenseBackplaneInfo(BmicCall& call) {
    const Controller& c = call.controller;
    Encoder e("BACKPLANE_INFO");
    // UBM backplanes: the enclosures that hold NVMe drives.
    std::uint8_t count = 0;
    for (const Enclosure& x : c.enclosures) {
        bool nvme = false;
        for (const auto& d : c.drives)
            nvme = nvme || (d->port == x.port && d->box == x.box && d->kind == DriveKind::NvmeSsd);
        if (!nvme || count >= 32) continue;
        e.ElementNum("bUBMDescriptors", count, "bUBMInstance", count);
        e.ElementNum("bUBMDescriptors", count, "bVersionMajor", 1);
        e.ElementNum("bUBMDescriptors", count, "bVersionMinor", 0);
        e.ElementNum("bUBMDescriptors", count, "bBoxNumber", x.box);
        e.ElementNum("bUBMDescriptors", count, "bTotalBayCount", x.bays);
        e.ElementNum("bUBMDescriptors", count, "wPCIVendorID", c.pci.vendor);
        StructureWriter d = e.Writer().GetElementWriter("bUBMDescriptors", count);
        for (std::size_t i = 0; i < x.model.size() && i < 40; ++i) {
            if (!d.SetFieldNumber("bProductID", static_cast<std::uint8_t>(x.model[i]), i))
                NoteEncodingFault();
        }
        ++count;
    }
    e.Num("bPageCode", 0x5C);
    e.Num("bNumberOfBackplanes", count);
    e.Num("wPageLength", std::size_t{count} * 117);
    call.exchange.dataIn = std::move(e.Bytes());
}

std::uint16_t PairedDriveEntry(const LogicalDrive& ld, std::size_t position) {
    const std::vector<std::uint16_t>& d = ld.geometry.dataDrives;
    const std::size_t n = d.size();
    if (position >= n) return 0;
    const auto given = ld.pairedDrives.find(d[position]);
    if (given != ld.pairedDrives.end()) return given->second;
    const std::uint8_t ft = ld.geometry.faultTolerance;
    if (ft == 2 && n >= 2) {
        // Mirrored pairs: the first half is mirrored on the second, drive for drive.
        const std::size_t half = n / 2;
        return d[position < half ? position + half : position - half];
    }
    // Three copies: the group a drive holds.
    if (ft == 6 && n >= 3) return static_cast<std::uint16_t>(position % (n / 3));
    std::uint8_t groups = 0;
    const auto groupsAt =
        StructureCatalogue::FieldOffset("LOGICAL_DRIVE_CONFIG", "bNumberOfParityGroups");
    if (groupsAt && *groupsAt < ld.config.size())
        groups = ld.config[static_cast<std::size_t>(*groupsAt)];
    // Parity groups of RAID 50/60.
    if (groups > 1 && groups <= n) return static_cast<std::uint16_t>(position / (n / groups));
    return 0;
}

void SenseMirrorDrivePairs(BmicCall& call) {
    Controller& c = call.controller;
    const LogicalDrive* ld = FindLogical(c, call.unit);
    Encoder e("MIRROR_DRIVE_PAIR_INFO");
    e.Num("wMaximumPhysicalDrivesPerLogicalUnit",
          std::min<std::uint16_t>(c.maxPhysicalDrives, 128));
    std::size_t extended = 0;
    if (c.maxPhysicalDrives > 256)
        extended = AppendArea(e, "wOffsetToExtendedPairedDrive", 2u * c.maxPhysicalDrives);
    if (ld != nullptr) {
        const std::vector<std::uint16_t>& d = ld->geometry.dataDrives;
        auto put = [&](std::uint16_t index, std::uint16_t value) {
            if (index < 256) e.Num("pwPairedDrive", value, index);
            if (extended != 0 && std::size_t{index} * 2 + 2 <= 2u * c.maxPhysicalDrives) {
                Common::PutLe16(e.Bytes(), extended + 2u * index, value);
            }
        };
        for (std::size_t i = 0; i < d.size(); ++i) put(d[i], PairedDriveEntry(*ld, i));
    }
    SetLengths(e, 524);
    call.exchange.dataIn = std::move(e.Bytes());
}

void SenseFeaturePages(BmicCall& call) {
    const Controller& c = call.controller;
    if (!c.AnswersFeaturePages()) return call.exchange.InvalidOpcode();
    call.exchange.dataIn = EncodeFeaturePages(c, static_cast<std::uint8_t>(call.parameter >> 24),
                                              static_cast<std::uint8_t>(call.parameter >> 16));
}

void SenseBusParameters(BmicCall& call) {
    call.exchange.dataIn =
        EncodeBusParameters(call.controller, static_cast<std::uint8_t>(call.parameter & 0xFF),
                            static_cast<std::uint8_t>(call.parameter >> 8));
}

void SenseSurfaceStatus(BmicCall& call) {
    const Controller& c = call.controller;
    Encoder e("SURFACE_STATUS");
    e.Num("wSurfaceDelay", c.surfaceDelay);
    e.Num("wCurrentVolume", 0);
    e.Num("bInitializationPercentageComplete", 100);
    e.Num("wMaximumLogicalDevicesSupported", c.maxLogicalDrives);
    e.Num("wMaximumPhysicalDevicesSupported", c.maxPhysicalDrives);
    e.Num("bMaxParallelScanLimit", c.maxParallelScans);
    e.Num("bCurrentParallelScanLimit", c.parallelScans);
    e.Num("wSurfaceScanPeriod", 0);
    // The fixed length (1466) covers every offset field up to the completion times, so each of
    // them names its area, whatever the logical-drive count: per logical drive the status flags
    // (16-bit), pass time and count, resets, reassigned and inconsistent blocks, repaired
    // inconsistencies, initialisation percentage and completion date and time; per physical
    // drive the current block and repaired inconsistencies. The areas follow the fixed part and
    // grow the structure only when they need more room than it has.
    constexpr std::size_t kFixed = 1466;
    const std::size_t n = c.maxLogicalDrives;
    const std::size_t p = c.maxPhysicalDrives;
    std::size_t next = kFixed;
    const auto area = [&](const char* offsetField, std::size_t bytes) {
        const std::size_t at = next;
        next += bytes;
        if (e.Bytes().size() < next) e.Bytes().resize(next, 0);
        e.Num(offsetField, at);
        return at;
    };
    const std::size_t flags = area("dwOffsetToExtendedSurfaceAnalysisStatus", 2 * n);
    const std::size_t passTime = area("dwOffsetToExtendedSurfaceAnalysisPassTime", 4 * n);
    const std::size_t passCount = area("dwOffsetToExtendedSurfaceAnalysisPassCount", 4 * n);
    area("dwOffsetToExtendedControllerResets", 2 * n);
    const std::size_t reassigned = area("dwOffsetToExtendedBlocksReassigned", 4 * n);
    area("dwOffsetToExtendedInconsistentBlock", 8 * n);
    area("dwOffsetToExtendedCurrentBlock", 8 * p);
    area("dwOffsetToVolumeParityInconsistenciesRepaired", 4 * n);
    area("dwOffsetToDriveParityInconsistenciesRepaired", 4 * p);
    const std::size_t percent = area("dwOffsetToExtendedInitializationPercentComplete", n);
    area("dwOffsetToESAIHUNS", 4 * n);
    area("dwOffsetToESAHUNS", 4 * n);
    const std::size_t dates = area("dwOffsetToSurfaceScanPassCompletionDateArray", 4 * n);
    const std::size_t times = area("dwOffsetToSurfaceScanPassCompletionTimeArray", 4 * n);
    std::uint8_t* b = e.Bytes().data();
    std::fill_n(b + percent, n, std::uint8_t{100});
    std::fill_n(b + dates, 4 * n, std::uint8_t{0xFF});  // no pass completed
    for (const auto& [number, ld] : c.logicalDrives) {
        if (number >= n) continue;
        Common::PutLe16(e.Bytes(), flags + 2 * number, ld.surfaceFlags);
        Common::PutLe32(e.Bytes(), passTime + 4 * number, ld.surfacePassTime);
        Common::PutLe32(e.Bytes(), passCount + 4 * number, ld.surfacePassCount);
        Common::PutLe32(e.Bytes(), reassigned + 4 * number, ld.surfaceBlocksReassigned);
        b[percent + number] = ld.parityInitPercent;
        Common::PutLe32(e.Bytes(), dates + 4 * number, ld.scanCompletionDate);
        Common::PutLe32(e.Bytes(), times + 4 * number, ld.scanCompletionSeconds);
        if (number < 32) {
            e.Num("pdwSurfaceAnalysisPassTime", ld.surfacePassTime, number);
            e.Num("pdwSurfaceAnalysisPassCount", ld.surfacePassCount, number);
            e.Num("pdwBlocksReassigned", ld.surfaceBlocksReassigned, number);
            e.Num("pbBigSurfaceAnalysisStatus", ld.surfaceFlags & 0xFF, number);
        }
    }
    SetLengths(e, kFixed);
    CapTransfer(e.Bytes());
    call.exchange.dataIn = std::move(e.Bytes());
}

void SenseMnpStatus(BmicCall& call) {
    Encoder e("MNP_STATUS");
    e.Num("wCurrentDrive", 0);
    e.Num("wMNPDelay", call.controller.mnpDelay);
    e.Num("wMNPStatus", 0);
    call.exchange.dataIn = std::move(e.Bytes());
}

void SenseDebugLog(BmicCall& call) {
    Controller& c = call.controller;
    const std::uint8_t selector = static_cast<std::uint8_t>(call.unit & 0xFF);
    const std::uint8_t index = static_cast<std::uint8_t>(call.unit >> 8);
    if (selector < 1 || selector > 5) return call.exchange.InvalidField();
    std::vector<std::uint8_t>& log = c.debugLogs[selector];
    switch (index) {
        case 0: {  // size query
            std::vector<std::uint8_t> size(4, 0);
            Common::PutLe32(size, 0, static_cast<std::uint32_t>(log.size()));
            call.exchange.dataIn = std::move(size);
            return;
        }
        case 1: {  // chunk at the parameter's offset
            if (call.parameter > log.size()) return call.exchange.InvalidField();
            const std::size_t n =
                std::min<std::size_t>(log.size() - call.parameter, call.exchange.room);
            call.exchange.dataIn.assign(
                log.begin() + call.parameter,
                log.begin() + static_cast<std::ptrdiff_t>(call.parameter + n));
            return;
        }
        case 2:  // clear
            log.clear();
            call.exchange.dataIn.assign(4, 0);
            return;
        default:
            return call.exchange.InvalidField();
    }
}

void SenseSensorInfo(BmicCall& call) {
    const Controller& c = call.controller;
    Encoder e("SENSOR_INFO");
    constexpr std::size_t kRecord = 47;
    struct Sensor {
        std::uint8_t location;
        std::uint32_t value, max;
        bool valid = true;
    };
    std::vector<Sensor> sensors;
    if ((call.unit >> 8) == 1 && !c.sensors.empty()) {  // the configured temperature sensors
        for (const Controller::Sensor& s : c.sensors)
            sensors.push_back({s.location, s.value, s.max, s.valid});
    } else if ((call.unit >> 8) == 1) {  // the temperature sensors
        sensors.push_back({0, 25, 30});  // inlet ambient
        sensors.push_back({1, kControllerTemperature, kControllerTemperature + 5});  // ASIC
        if (c.cacheMib != 0) sensors.push_back({6, 38, 43});                         // cache module
        if (Supercap(c)) sensors.push_back({7, 30, 35});                             // capacitor
    }
    e.Num("dwNumberOfSensors", sensors.size());
    e.Num("dwVersion", 1);
    e.Num("dwSizeOfSensorInfoStructure", kRecord);
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        std::uint8_t r[kRecord] = {};
        r[0] = static_cast<std::uint8_t>(i);
        Common::PutLe32(r, 4, sensors[i].value);
        r[10] = sensors[i].location;
        Common::PutLe16(r, 13, sensors[i].valid ? 1 : 0);  // the reading is valid
        Common::PutLe32(r, 15, sensors[i].max);
        e.Raw("bData", r, kRecord, i * kRecord);
    }
    call.exchange.dataIn = std::move(e.Bytes());
}

void SenseOneControllerParameter(BmicCall& call) {
    if (call.parameter != 3) return call.exchange.InvalidField();
    Encoder e("DEBUG_TOKEN_INVALIDATION_REMAINING");
    e.Num("qwInvalidationRemaining",
          call.controller.debugTokenValid ? call.controller.debugTokenInvalidationsLeft : 0);
    call.exchange.dataIn = std::move(e.Bytes());
}

// 6Fh: parameter 2 validates the token carried, 1 invalidates the one in force. An empty token
// does not parse; invalidating without a valid token, or with none left, is refused as already
// invalidated.
void DebugToken(BmicCall& call) {
    Controller& c = call.controller;
    if (call.parameter != 1 && call.parameter != 2) return call.exchange.InvalidField();
    if (call.exchange.dataOut.empty()) return call.exchange.Check(0x05, 0x23, 0x0A);
    if (call.parameter == 2) {
        c.debugTokenValid = true;
        return;
    }
    if (!c.debugTokenValid || c.debugTokenInvalidationsLeft == 0)
        return call.exchange.Check(0x05, 0x23, 0x07);
    c.debugTokenValid = false;
    --c.debugTokenInvalidationsLeft;
}

void SenseManagementInterface(BmicCall& call) {
    const Controller& c = call.controller;
    switch ((call.parameter >> 16) & 0xFF) {
        case 0x01: {
            Encoder e("I2C_INFO");
            e.Num("bSlaveAddress", c.i2cAddress);
            e.Num("bConfiguration", c.i2cConfiguration);
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        case 0x02: {
            Encoder e("MCTP_INFO");
            const bool set = c.mctp.size() >= 4;
            e.Num("bEID", set ? c.mctp[0] : 0x08);
            e.Num("bBus", set ? c.mctp[1] : c.pci.bus);
            e.Num("bDevice", set ? c.mctp[2] : c.pci.deviceNumber);
            e.Num("bFunction", set ? c.mctp[3] : c.pci.function);
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        case 0x06: {
            Encoder e("OOB_MESSAGE_INTERFACE");
            const char* const fields[] = {"bActiveInterface",     "bActiveI2CConfig",
                                          "bActiveI2CSlaveAddr",  "bActiveReserved",
                                          "bPendingInterface",    "bPendingI2CConfig",
                                          "bPendingI2CSlaveAddr", "bPendingReserved"};
            for (std::size_t i = 0; i < c.outOfBand.size(); ++i) e.Num(fields[i], c.outOfBand[i]);
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        default:
            return call.exchange.InvalidField();
    }
}

// The management-bus writes: sub-command 0 (parameter bits 16-23) sets I2C_INFO, the address
// travelling in parameter bits 24-31 and the configuration in the unit byte; 3 sets MCTP_INFO;
// 5 takes the pending bytes 4-7 of OOB_MESSAGE_INTERFACE (the active set is the firmware's own).
void SetManagementInterface(BmicCall& call) {
    Controller& c = call.controller;
    const std::vector<std::uint8_t>& d = call.exchange.dataOut;
    c.lastInterfaceSet = d;
    switch ((call.parameter >> 16) & 0xFF) {
        case 0x00:
            if ((call.parameter & 0xFFFF) != 0) return call.exchange.InvalidField();
            c.i2cAddress = static_cast<std::uint8_t>(call.parameter >> 24);
            c.i2cConfiguration = static_cast<std::uint8_t>(call.unit & 0xFF);
            return;
        case 0x03:
            if (call.parameter != 0x30000 || d.size() < 4) return call.exchange.InvalidField();
            c.mctp.assign(d.begin(), d.begin() + 4);
            return;
        case 0x05:
            if (call.parameter != 0x50000 || d.size() < 8) return call.exchange.InvalidField();
            std::copy(d.begin() + 4, d.begin() + 8, c.outOfBand.begin() + 4);
            return;
        default:
            return call.exchange.InvalidField();
    }
}

void SenseManufacturingData(BmicCall& call) {
    const Controller& c = call.controller;
    Encoder e("MANUFACTURING_DATA");
    std::uint8_t raw[256] = {};
    auto put = [&](std::size_t at, std::size_t width, const std::string& text) {
        std::fill_n(raw + at, width, std::uint8_t{' '});
        std::copy_n(text.begin(), std::min(width, text.size()), raw + at);
    };
    const std::uint8_t format = static_cast<std::uint8_t>(call.unit >> 8);
    const Bytes8 wwid = ControllerSasAddress(c);
    if (format == 0) {
        std::copy(wwid.begin(), wwid.end(), raw);
        put(8, 15, c.serial);
        put(23, 15, "ZKSP-" + c.model.substr(0, 10));
        put(38, 12, "OK");
        raw[50] = 'A' - '@';
        put(51, 15, "ZKPN-" + c.model.substr(0, 10));
    } else if (format == 1) {
        raw[0] = 1;
        static const char* hex = "0123456789ABCDEF";
        std::string id;
        for (const std::uint8_t b : wwid) id += {hex[b >> 4], hex[b & 15]};
        put(1, 32, std::string(16, '0') + id);
        put(33, 96, c.model);
        put(129, 8, c.vendor);
        put(137, 12, c.serial);
        put(149, 12, "ZKPN-" + c.model.substr(0, 7));
        put(161, 12, c.model);
        put(173, 12, "ZKSKU-" + c.model.substr(0, 6));
    } else {
        return call.exchange.InvalidField();
    }
    e.Raw("bRawData", raw, sizeof raw);
    call.exchange.dataIn = std::move(e.Bytes());
}

void SenseBackplaneDiscovery(BmicCall& call) {
    const Controller& c = call.controller;
    const std::uint32_t which = call.parameter;
    if (which != 0 && which != 1 && which != 3) return call.exchange.InvalidField();
    if (which == 1 && !c.nextBootDiscovery.empty()) {
        call.exchange.dataIn = c.nextBootDiscovery;
        return;
    }
    Encoder e("BP_DISCOVERY_PROTOCOL_DATA");
    // Entries go by connection number: the count covers the highest one in use.
    std::size_t connectors = 0;
    for (std::size_t k = 0; k < c.ports.size(); ++k)
        if (const std::uint8_t at = c.ConnectionOf(k); at < 16)
            connectors = std::max<std::size_t>(connectors, at + 1u);
    e.Num("bConnectorCount", connectors);
    e.Num("bConnectorStructSize", 6);
    // Each port's connector record sits at its connection number (as 66h gives it).
    for (std::size_t k = 0; k < c.ports.size(); ++k) {
        const Port& p = c.ports[k];
        const std::uint8_t at = c.ConnectionOf(k);
        if (at >= 16) continue;
        std::uint8_t found = p.foundProtocol;
        if (found == 0xFF) {
            bool sgpio = false;
            for (const Enclosure& x : c.enclosures) sgpio = sgpio || (x.port == p.name && x.sep);
            found = sgpio ? 2 : 0;
        }
        const std::uint8_t protocol = which == 0   ? p.protocol
                                      : which == 1 ? p.nextProtocol
                                                   : p.defaultProtocol;
        e.ElementNum("sConnectorStructure", at, "bDiscoveryProtocol", protocol);
        if (which == 0) e.ElementNum("sConnectorStructure", at, "bFoundProtocol", found);
        if (which != 3)
            e.ElementNum("sConnectorStructure", at, "bLinkWidth",
                         which == 0 ? p.linkWidth : p.nextLinkWidth);
    }
    call.exchange.dataIn = std::move(e.Bytes());
}

// 83h sub-command 2: the next-boot copy, kept whole; each port's connector entry gives its
// protocol and link width after the next start. The controller answers the copy it stored.
void SetBackplaneDiscovery(BmicCall& call) {
    Controller& c = call.controller;
    const std::vector<std::uint8_t>& d = call.exchange.dataOut;
    const std::size_t size =
        StructureCatalogue::StructureSize("BP_DISCOVERY_PROTOCOL_DATA").value_or(98);
    if (d.size() < size) return call.exchange.Check(kSenseIllegalRequest, 0x26, 0x00);
    c.nextBootDiscovery.assign(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(size));
    for (std::size_t k = 0; k < c.ports.size(); ++k) {
        const std::uint8_t at = c.ConnectionOf(k);
        if (at >= 16) continue;
        c.ports[k].nextProtocol = c.nextBootDiscovery[2 + 6u * at];
        c.ports[k].nextLinkWidth = c.nextBootDiscovery[2 + 6u * at + 2];
    }
    call.exchange.dataIn = c.nextBootDiscovery;
}

void SenseLocalNvram(BmicCall& call) {
    const Controller& c = call.controller;
    // The layout belongs to the controller family: CISS keeps 1 KiB, SIS 4 KiB raw, PQI 8 KiB.
    // The host may ask another length (the layout it expects): it gets that many bytes of this
    // layout, zero-padded or cut.
    const auto answerAsAsked = [&call](const char* structure, std::vector<std::uint8_t>& bytes) {
        ApplyFieldOverrides(call.controller.overrides, structure, bytes);
        if (call.transferLength != 0) bytes.resize(call.transferLength, 0);
        call.exchange.dataIn = std::move(bytes);
    };
    if (c.protocol == ControllerProtocol::Sis) {
        Encoder e("PERVAN_LOCAL_NVRAM");
        const std::uint8_t head[6] = {0x5A, 0x4B, 0x4E, 0x56, 1, 0};  // "ZKNV", version 1
        e.Raw("bRawNVRAM", head, sizeof head);
        answerAsAsked("PERVAN_LOCAL_NVRAM", e.Bytes());
        return;
    }
    const bool pqi = c.protocol == ControllerProtocol::Pqi;
    Encoder e(pqi ? "MIRTOK_LOCAL_NVRAM" : "GANTREL_LOCAL_NVRAM");
    e.Num("dwBoardID", (std::uint32_t{c.pci.subdevice} << 16) | c.pci.subvendor);
    e.Num("dwGlobalConfigurationSignature", c.configurationSignature);
    e.Chars("sCurrentHostSerialNumber", "ZKTHOST0001");
    e.Num("wIncarnationNumber", 1);
    e.Num("bPCISlot", std::min<std::uint16_t>(c.slot, 0xFF));
    e.Num("bPhySettingsValid", 0);
    const Bytes8 wwid = ControllerSasAddress(c);
    e.Raw("bWWIDNumber", wwid.data(), wwid.size());
    // The checksum word makes the first KiB sum to zero (16-bit words).
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i + 2 <= 1022; i += 2)
        sum = static_cast<std::uint16_t>(sum + Common::GetLe16(e.Bytes(), i));
    e.Num(pqi ? "wChecksum1" : "wChecksum", static_cast<std::uint16_t>(0 - sum));
    answerAsAsked(pqi ? "MIRTOK_LOCAL_NVRAM" : "GANTREL_LOCAL_NVRAM", e.Bytes());
}

void SensePerformanceSample(BmicCall& call) {
    Controller& c = call.controller;
    const std::uint32_t version = c.pmsVersion;
    // The layout of the version: volume records from 88 (overlapping the header's tail) until
    // 105, after the fixed fields from then on; the physical records follow the volume section.
    const std::uint32_t volumeStride = version >= 110   ? kPmsVolumeRecordLong
                                       : version >= 108 ? kPmsVolumeRecordMid
                                                        : kPmsVolumeRecord;
    const std::uint32_t volumes = version >= 105 ? kPmsFixedFields : kPmsHeader;
    const std::uint32_t physical = volumes + std::uint32_t{c.maxLogicalDrives} * volumeStride;
    const std::uint32_t total = physical + std::uint32_t{c.maxPhysicalDrives} * kPmsPhysicalRecord;
    Encoder e("PMS_RECORD");
    e.Bytes().resize(std::max<std::size_t>(e.Size(), total), 0);
    e.Num("dwSampleInterval", 1);
    e.Num("dwStructureVersion", version);
    std::uint32_t mask = 0;
    for (const auto& [n, ld] : c.logicalDrives) {
        if (n < 32) mask |= 1u << n;
    }
    e.Num("dwVolumeMask", mask);
    e.Num("dwPercentActive", c.pmsRunning ? 100 : 0);
    e.Num("wMaxLogicalDrivesSupported", c.maxLogicalDrives);
    e.Num("wMaxPhysicalDrivesSupported", c.maxPhysicalDrives);
    e.Num("dwOffsetToVolumeData", volumes);
    e.Num("dwOffsetToPhysicalData", physical);
    e.Num("dwFixedFieldsLength", kPmsFixedFields);
    e.Num("wSizeOfStructureVolumeData", volumeStride);
    e.Num("wSizeOfStructurePhysicalData", kPmsPhysicalRecord);
    // Each record: its reads and writes, then counters that name the record and the field
    // (number + 1) * 1000 + field for volumes, (index + 1) * 100000 + field for drives.
    std::vector<std::uint8_t>& bytes = e.Bytes();
    for (const auto& [n, ld] : c.logicalDrives) {
        if (n >= c.maxLogicalDrives) continue;
        const std::size_t at = volumes + std::size_t{n} * volumeStride;
        const Controller::PmsCounters counts = c.pmsVolumes[n];
        for (std::uint32_t k = 0; k < volumeStride / 4; ++k) {
            const std::uint32_t value = k == 0   ? counts.writes
                                        : k == 1 ? counts.reads
                                                 : (std::uint32_t{n} + 1) * 1000 + k;
            Common::PutLe32(bytes, at + 4 * k, value);
        }
    }
    if (version >= 101) {
        for (const auto& d : c.drives) {
            if (d->index >= c.maxPhysicalDrives) continue;
            const std::size_t at = physical + std::size_t{d->index} * kPmsPhysicalRecord;
            const Controller::PmsCounters counts = c.pmsPhysicals[d->index];
            for (std::uint32_t k = 0; k < kPmsPhysicalRecord / 4; ++k) {
                const std::uint32_t value = k == 0   ? counts.reads
                                            : k == 1 ? counts.writes
                                                     : (std::uint32_t{d->index} + 1) * 100000 + k;
                Common::PutLe32(bytes, at + 4 * k, value);
            }
        }
    }
    if (c.pmsTotalLength != 0) bytes.resize(c.pmsTotalLength, 0);
    e.Num("dwTotalStructureLength", bytes.size());
    CapTransfer(bytes);
    call.exchange.dataIn = std::move(bytes);
    if (call.parameter & kPmsResetCounters) {
        for (auto& [n, counts] : c.pmsVolumes) counts = {};
        for (auto& [index, counts] : c.pmsPhysicals) counts = {};
    }
}

void StartPerformanceMonitoring(BmicCall& call) {
    // Already running: ILLEGAL REQUEST, ASC 20h.
    if (call.controller.pmsRunning) return call.exchange.InvalidOpcode();
    call.controller.pmsRunning = true;
}

void StopPerformanceMonitoring(BmicCall& call) {
    call.controller.pmsRunning = false;
}

void CsmiLinkErrorsWrapped(BmicCall& call) {
    Exchange& x = call.exchange;
    if (x.dataOut.size() < kLinkErrorsBuffer) return x.InvalidField();
    // The controller's PHYs are the ones its connector maps (66h) name.
    const std::vector<std::uint8_t> subsystem = EncodeSubsystemParameters(call.controller);
    std::uint32_t phys = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t table : {kInternalPortInfoAt, kExternalPortInfoAt})
            phys += static_cast<std::uint32_t>(
                std::popcount(Common::GetLe64(subsystem, table + i * kPortInfoSize)));
    }
    x.dataIn = x.dataOut;
    const std::uint8_t phy = x.dataIn[kLinkPhyAt];
    const auto found = call.controller.linkErrors.find(phy);
    const Controller::LinkErrors errors =
        found == call.controller.linkErrors.end() ? Controller::LinkErrors{} : found->second;
    if (phy >= phys || errors.fails) {
        Common::PutLe32(x.dataIn, kLinkReturnCodeAt, 1);
        return;
    }
    Common::PutLe32(x.dataIn, kLinkReturnCodeAt, 0);
    const std::uint32_t counters[] = {errors.invalidDwords, errors.disparityErrors,
                                      errors.lossOfSync, errors.resetProblems};
    for (std::size_t k = 0; k < 4; ++k)
        Common::PutLe32(x.dataIn, kLinkCountersAt + 4 * k, counters[k]);
}

void SenseCacheConfigStatus(BmicCall& call) {
    if ((call.unit & 0xFF) == 1) return SenseSsdCache(call);
    if (call.parameter != 0) return call.exchange.InvalidField();
    call.exchange.dataIn = EncodeCacheConfigStatus(call.controller);
    ApplyFieldOverrides(call.controller.overrides, "CACHE_CONFIG_STATUS", call.exchange.dataIn);
    // A longer announced structure (an extended map past the fixed part) is answered in full, as
    // far as the host's room reaches; the added bytes read zero.
    std::vector<std::uint8_t>& bytes = call.exchange.dataIn;
    if (bytes.size() >= 20) {
        const std::uint32_t announced = static_cast<std::uint32_t>(bytes[16]) |
                                        static_cast<std::uint32_t>(bytes[17]) << 8 |
                                        static_cast<std::uint32_t>(bytes[18]) << 16 |
                                        static_cast<std::uint32_t>(bytes[19]) << 24;
        if (announced > bytes.size() && announced <= 0xFFFF) bytes.resize(announced, 0);
    }
}

void SenseOnlineFirmwareActivation(BmicCall& call) {
    switch (call.parameter) {
        case 1:  // validate: the configured answer (activation possible by default)
            call.exchange.dataIn = EncodeOfaResponse(call.controller);
            return;
        case 3: {  // initiate status: FFh when nothing runs
            const Controller::Activation& a = call.controller.activation;
            Encoder e("OFA_INITIATE_STATUS_DATA");
            e.Num("bCurrentStatus", a.code);
            e.Num("bPercentComplete", a.percent);
            e.Num("wDelayTimeSet", a.delaySet);
            e.Num("wDelayTimeRemaining", a.delayRemaining);
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        default:
            return call.exchange.InvalidField();
    }
}

void SenseManagedSed(BmicCall& call) {
    const ManagedSedState& m = call.controller.managedSed;
    switch (call.parameter) {
        case 1: {
            Encoder e("SED_CONTROLLER_PASSWORD_STATUS");
            e.Num("bStatus", m.passwordStatus);
            e.Num("dwTimer", m.lockoutTimer);
            e.Num("bAttemptsLeft", m.attemptsLeft);
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        case 2: {
            Encoder e("SED_MANAGEMENT_STATUS");
            e.Num("dwStatus", m.status);
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        case 3:
        case 7: {
            // A drive's foreign key identifiers: the drive index's low byte in the unit byte.
            const Drive* d = call.controller.DriveByIndex(call.unit & 0xFF);
            if (d == nullptr) return call.exchange.InvalidField();
            const auto bytesOf = [](const std::string& id) {
                return reinterpret_cast<const std::uint8_t*>(id.data());
            };
            if (call.parameter == 3) {
                Encoder e("SED_FOREIGN_KEY_IDENTIFIER");
                e.Raw("sForeignKey", bytesOf(d->foreignKeyId),
                      std::min<std::size_t>(d->foreignKeyId.size(), 32));
                e.Raw("sResetForeignKey", bytesOf(d->resetForeignKeyId),
                      std::min<std::size_t>(d->resetForeignKeyId.size(), 32));
                call.exchange.dataIn = std::move(e.Bytes());
                return;
            }
            Encoder e("SED_FOREIGN_KEY_IDENTIFIER_EXTENDED");
            const std::size_t n = std::min<std::size_t>(d->foreignKeyId.size(), 256);
            const std::size_t r = std::min<std::size_t>(d->resetForeignKeyId.size(), 256);
            e.Num("dwForeignKeyIdentifierSize", n);
            e.Num("dwResetForeignKeyIdentifierSize", r);
            e.Raw("bForeignKeyIdentifier", bytesOf(d->foreignKeyId), n);
            e.Raw("bResetForeignKeyIdentifier", bytesOf(d->resetForeignKeyId), r);
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        case 4: {
            Encoder e("SED_MASTER_KEY_IDENTIFIER");
            const std::string& id = m.masterKeyIdentifier;
            e.Raw("sMasterKeyIdentifier", reinterpret_cast<const std::uint8_t*>(id.data()),
                  id.size());
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        case 6: {
            Encoder e("SED_KMS_ACTION");
            e.Num("dwAction", m.kmsAction);
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        case 8: {
            Encoder e("SED_MASTER_KEY_IDENTIFIER_EXTENDED");
            const std::string& id = m.masterKeyIdentifier;
            const std::size_t n = std::min<std::size_t>(id.size(), 256);
            e.Num("dwMasterKeyIdentifierSize", n);
            e.Raw("bMasterKeyIdentifier", reinterpret_cast<const std::uint8_t*>(id.data()), n);
            call.exchange.dataIn = std::move(e.Bytes());
            return;
        }
        default:
            return call.exchange.InvalidField();
    }
}

void SenseHardwareSecurityUpdate(BmicCall& call) {
    const Controller& c = call.controller;
    Encoder e("HARDWARE_SECURITY_UPDATE_BUFFER");
    e.Num("bHardwareSecurityUpdate", CollectedImageSecurityVerdict(c));
    e.Num("bWriteCacheEnabled",
          c.cacheMib != 0 && (c.cacheState.empty() || c.cacheState == "ok") ? 1 : 0);
    call.exchange.dataIn = std::move(e.Bytes());
}

namespace {

using EraseJob = Controller::EraseJob;

constexpr std::uint16_t kEraseEnable = 2;  // the entry that returns an erased drive to service

// Fill bytes of the four erase patterns; a sanitize leaves zeros.
constexpr std::uint8_t kEraseFill[] = {0x00, 0xFF, 0x55, 0xA5};

std::chrono::milliseconds EraseRan(const EraseJob& job) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        Platform::Services::GetClock().SteadyNow() - job.startedAt);
}

// The code E5h reports for an asked erase: its method and pattern with the state and percentage
// the clock gives.
std::uint16_t EraseJobCodeNow(const Controller& c, const EraseJob& job) {
    const std::uint16_t request = job.code & 0x00F8;
    const std::chrono::milliseconds total =
        std::chrono::seconds(std::max<std::uint32_t>(c.eraseSeconds, 1));
    const std::chrono::milliseconds ran = EraseRan(job);
    if (job.done || ran >= total) return static_cast<std::uint16_t>(request | 3 | (100u << 8));
    if (ran.count() <= 0) return static_cast<std::uint16_t>(request | 1);
    const auto percent = std::clamp<std::uint64_t>(
        static_cast<std::uint64_t>(ran.count()) * 100 / static_cast<std::uint64_t>(total.count()),
        1, 99);
    return static_cast<std::uint16_t>(request | 2 | (percent << 8));
}

// The same, noting a code that moved since it was last reported as a change the controller made
// by itself: a kept answer read a moment before shows an older percentage.
std::uint16_t EraseJobCode(const Controller& c, const EraseJob& job) {
    const std::uint16_t code = EraseJobCodeNow(c, job);
    if (code != job.reported) {
        job.reported = code;
        Common::Reuse::NoteChangedByItself(PortPath(c.id));
    }
    return code;
}

void OverwriteMedia(BlockStore& media, std::uint16_t code) {
    const unsigned pattern = (code >> 5) & 0x07;
    media.Clear(pattern < 4 ? kEraseFill[pattern] : 0x00);
}

// The state bits of what E5h reports now for the drive.
std::uint16_t DriveEraseCode(const Controller& c, std::uint16_t index) {
    if (const auto job = c.driveErases.find(index); job != c.driveErases.end())
        return EraseJobCode(c, job->second);
    const auto configured = c.driveEraseCodes.find(index);
    return configured == c.driveEraseCodes.end() ? 0 : configured->second;
}

std::uint16_t LogicalEraseCode(const Controller& c, std::uint16_t number, const LogicalDrive& ld) {
    if (const auto job = c.logicalErases.find(number); job != c.logicalErases.end())
        return static_cast<std::uint16_t>(EraseJobCode(c, job->second) | 0x8000);
    return ld.eraseCode;
}

bool IsEraseRunning(std::uint16_t code) {
    return (code & 0x07) == 1 || (code & 0x07) == 2;
}

}  // namespace

void AdvanceErases(Controller& c) {
    for (auto& [index, job] : c.driveErases) {
        if (job.done || (EraseJobCode(c, job) & 0x07) != 3) continue;
        job.done = true;
        Common::Reuse::NoteChangedByItself(PortPath(c.id));
        if (Drive* d = c.DriveByIndex(index)) OverwriteMedia(d->media, job.code);
    }
    for (auto& [number, job] : c.logicalErases) {
        if (job.done || (EraseJobCode(c, job) & 0x07) != 3) continue;
        job.done = true;
        Common::Reuse::NoteChangedByItself(PortPath(c.id));
        if (const auto ld = c.logicalDrives.find(number); ld != c.logicalDrives.end())
            OverwriteMedia(ld->second.data, job.code);
    }
}

bool IsDriveErasing(const Controller& c, std::uint16_t index) {
    return c.driveErases.count(index) != 0 || c.driveEraseCodes.count(index) != 0;
}

void SenseEraseProgress(BmicCall& call) {
    const Controller& c = call.controller;
    Encoder e("ERASE_STATE");
    // The erase codes (16-bit words) after the fixed part: physical drives (each its own code, 0
    // when nothing was asked), then logical drives.
    constexpr std::size_t kFixed = 22;
    const std::size_t physical = 24;
    const std::size_t logical = physical + 2u * c.maxPhysicalDrives;
    const std::size_t total = std::max<std::size_t>(e.Size(), logical + 2u * c.maxLogicalDrives);
    e.Bytes().resize(total, 0);
    e.Num("wOffsetToPhysicalDriveEraseState", physical);
    e.Num("wOffsetToLogicalDriveEraseState", logical);
    e.Num("wMaximumPhysicalDevicesSupported", c.maxPhysicalDrives);
    e.Num("wMaximumLogicalDevicesSupported", c.maxLogicalDrives);
    e.Num("bSupportFlags", 0x07);
    for (std::uint16_t index = 0; index < c.maxPhysicalDrives; ++index) {
        const std::uint16_t code = DriveEraseCode(c, index);
        if (code != 0) Common::PutLe16(e.Bytes(), physical + 2u * index, code);
    }
    for (const auto& [number, ld] : c.logicalDrives) {
        if (number < c.maxLogicalDrives)
            Common::PutLe16(e.Bytes(), logical + 2u * number, LogicalEraseCode(c, number, ld));
    }
    SetLengths(e, kFixed);
    CapTransfer(e.Bytes());
    call.exchange.dataIn = std::move(e.Bytes());
}

void EraseDrive(BmicCall& call) {
    Controller& c = call.controller;
    const std::vector<std::uint8_t>& d = call.exchange.dataOut;
    if (d.size() < 22) return call.exchange.InvalidField();
    const std::size_t at = Common::GetLe32(d, 0);
    const std::size_t count = Common::GetLe16(d, 8);
    if (at < 22 || at > d.size() || (d.size() - at) / 2 < count || count > c.maxPhysicalDrives)
        return call.exchange.InvalidField();
    // The logical entries count only where the table places them inside what was sent.
    const std::size_t ldAt = Common::GetLe32(d, 4);
    std::size_t ldCount = Common::GetLe16(d, 10);
    if (ldAt < 22 || ldAt > d.size() || (d.size() - ldAt) / 2 < ldCount) ldCount = 0;
    ldCount = std::min<std::size_t>(ldCount, c.maxLogicalDrives);
    // An entry of 0, or the code E5h reports now, asks nothing; 2 stops a drive's running erase or
    // returns a drive whose erase completed to service; any other starts that drive's erase. A
    // request for a drive or logical drive that is absent or erasing already refuses the whole
    // table.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> drives, logical;
    std::vector<std::uint16_t> enabled;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t code = Common::GetLe16(d, at + 2 * i);
        if (code == 0) continue;
        const auto index = static_cast<std::uint16_t>(i);
        const std::uint16_t now = DriveEraseCode(c, index);
        if (code == now) continue;  // the table as read, handed back: nothing new asked
        // 2 on a running erase stops it and returns the drive to service at once.
        const bool stop = code == kEraseEnable && IsEraseRunning(now);
        if (c.DriveByIndex(index) == nullptr || (IsEraseRunning(now) && !stop) ||
            (code == kEraseEnable && !stop && (now & 0x07) != 3))
            return call.exchange.InvalidField();
        if (code == kEraseEnable)
            enabled.push_back(index);
        else
            drives.emplace_back(index, code);
    }
    for (std::size_t i = 0; i < ldCount; ++i) {
        const std::uint16_t code = Common::GetLe16(d, ldAt + 2 * i);
        if (code == 0) continue;
        const auto number = static_cast<std::uint16_t>(i);
        const auto ld = c.logicalDrives.find(number);
        if (ld != c.logicalDrives.end() && code == LogicalEraseCode(c, number, ld->second))
            continue;
        if (((code & 0x8000) == 0 && code != kEraseEnable) || ld == c.logicalDrives.end() ||
            IsEraseRunning(LogicalEraseCode(c, number, ld->second)) ||
            ((code & 0x7FFF) == kEraseEnable &&
             (LogicalEraseCode(c, number, ld->second) & 0x07) != 3))
            return call.exchange.InvalidField();
        logical.emplace_back(number, code);
    }
    c.lastEraseTable = d;
    const auto now = Platform::Services::GetClock().SteadyNow();
    for (const auto& [index, code] : drives) {
        c.driveEraseCodes[index] = code;
        c.driveErases[index] = EraseJob{code, now, false};
    }
    for (const auto& [number, code] : logical) {
        if ((code & 0x7FFF) == kEraseEnable) {
            c.logicalErases.erase(number);
            c.logicalDrives.at(number).eraseCode = 0;
        } else {
            c.logicalErases[number] = EraseJob{code, now, false};
        }
    }
    for (const std::uint16_t index : enabled) {
        c.driveErases.erase(index);
        c.driveEraseCodes.erase(index);
    }
}

// Device management: detail 1 asks the controller to query a device again (FFFFFFFFh: all of
// them); each request is counted by its device specifier. Other details are refused.
void PerformDeviceManagement(BmicCall& call) {
    const std::vector<std::uint8_t>& d = call.exchange.dataOut;
    if (d.size() < 8 || Common::GetLe32(d, 0) != 1) return call.exchange.InvalidField();
    ++call.controller.requeries[Common::GetLe32(d, 4)];
}

void GetTotalBoardPower(BmicCall& call) {
    if (call.parameter != 0) return call.exchange.InvalidField();
    Encoder e("TOTAL_BOARD_POWER");
    e.Num("dwTotalBoardPower", call.controller.boardPowerMw);
    call.exchange.dataIn = std::move(e.Bytes());
}

void GetPowerMode(BmicCall& call) {
    const Controller& c = call.controller;
    if (call.parameter == 1) {
        Encoder e("GET_POWER_MODE");
        e.Num("dwPowerModeOperational", c.powerMode);
        e.Num("dwPowerModeConfigured", c.powerModeConfigured);
        // Bit 0: the configured mode waits for a restart.
        e.Num("dwWarningMap", c.powerModeConfigured != c.powerMode ? 0x01 : 0x00);
        e.Num("dwSurvivalModeThresholds", c.survivalMode ? 0x02 : 0x00);
        call.exchange.dataIn = std::move(e.Bytes());
    } else if (call.parameter == 3) {
        Encoder e("GET_DEFAULT_POWER_MODE");
        e.Num("bDefaultPowerMode", 4);  // performant
        call.exchange.dataIn = std::move(e.Bytes());
        // Hosts remember one length per opcode, so this read often comes with the 17 bytes of the
        // power mode read: the one valid byte, then zeros.
        if (call.transferLength > call.exchange.dataIn.size())
            call.exchange.dataIn.resize(std::min<std::uint32_t>(call.transferLength, 17), 0);
    } else {
        call.exchange.InvalidField();
    }
}

// EEh writes: parameter 0 a 4-byte SET_POWER_MODE (1, 2 or 4), parameter 2 a 1-byte
// SET_SURVIVAL_MODE (0 or 1); anything else is refused and changes nothing.
void SetPowerMode(BmicCall& call) {
    Controller& c = call.controller;
    const std::vector<std::uint8_t>& d = call.exchange.dataOut;
    c.lastInterfaceSet = d;
    if (call.parameter == 0) {
        if (d.size() < 4) return call.exchange.InvalidField();
        const std::uint32_t mode = Common::GetLe32(d, 0);
        if (mode != 1 && mode != 2 && mode != 4) return call.exchange.InvalidField();
        c.powerModeConfigured = static_cast<std::uint8_t>(mode);
    } else if (call.parameter == 2) {
        if (d.empty() || d[0] > 1) return call.exchange.InvalidField();
        c.survivalMode = d[0] == 1;
    } else {
        call.exchange.InvalidField();
    }
}

// ---- handlers: physical drives
// ---------------------------------------------------------------------

namespace {

Drive* AddressedDrive(BmicCall& call) {
    Drive* d = call.controller.DriveByIndex(call.DriveIndex());
    if (d == nullptr) call.exchange.InvalidField();
    return d;
}

std::string Tail(const std::string& s, std::size_t n) {
    return s.size() > n ? s.substr(s.size() - n) : s;
}

}  // namespace

void GetExtendedDriveData(BmicCall& call) {
    const Drive* d = AddressedDrive(call);
    if (d == nullptr) return;
    Encoder e("EXTENDED_DRIVE_DATA");
    const std::string sku = "ZS" + Tail(d->serial, 11);
    const std::string part = "ZP" + d->model.substr(0, 11);
    for (std::size_t i = 0; i < 13; ++i) {
        e.Num("pSKU", i < sku.size() ? static_cast<std::uint8_t>(sku[i]) : ' ', i);
        e.Num("pPartNumber", i < part.size() ? static_cast<std::uint8_t>(part[i]) : ' ', i);
    }
    call.exchange.dataIn = std::move(e.Bytes());
}

void SenseMonitoringStatistics(BmicCall& call) {
    const Drive* d = AddressedDrive(call);
    if (d == nullptr) return;
    // Bits 16-23 choose the counters (0 since factory, 1 since the last reset); bits 8-15 (the
    // format, 2 from the library) change nothing here.
    const std::uint32_t selector = (call.parameter >> 16) & 0xFF;
    if (selector > 1) return call.exchange.InvalidField();
    const bool sinceReset = selector == 1;
    // Since the reset: the hours of the current day, no hot plug, the spin-ups of this power-on.
    const std::uint64_t hours = sinceReset ? d->powerOnHours % 24 : d->powerOnHours;
    Encoder e("SENSE_MNP_STATISTICS");
    e.Chars("bSerialNumber", d->serial, ' ');
    e.Chars("bFirmwareRevision", d->firmware, ' ');
    e.Chars("bProductRevision", d->model, ' ');
    e.Num("dwReferenceTime", hours * 60);
    e.Num("dwSpinCycles", d->rpm != 0 ? (sinceReset ? 1 : 42) : 0);
    e.Num("wSpinUpTime", d->rpm != 0 ? 6 : 0);
    e.Num("dwHotPlugCount", sinceReset ? 0 : 1);
    e.Num("wMediaFailures", d->failed ? 1 : 0);
    call.exchange.dataIn = std::move(e.Bytes());
    const std::vector<std::uint8_t>& written = d->mnpStatistics[selector];
    if (!written.empty()) call.exchange.dataIn = written;
}

// F3h: the set chosen in bits 16-23 is kept as written.
void SetMonitoringStatistics(BmicCall& call) {
    Drive* d = AddressedDrive(call);
    if (d == nullptr) return;
    const std::uint32_t selector = (call.parameter >> 16) & 0xFF;
    if (selector > 1 || call.exchange.dataOut.size() != 512) return call.exchange.InvalidField();
    d->mnpStatistics[selector] = call.exchange.dataOut;
}

// A0h write: 84h in bits 8-15 resets every counter, 10h erases them; both forget what F3h wrote.
void ResetMonitoringStatistics(BmicCall& call) {
    Drive* d = AddressedDrive(call);
    if (d == nullptr) return;
    const std::uint32_t how = (call.parameter >> 8) & 0xFF;
    if (((call.parameter >> 16) & 0xFF) != 0 || (how != 0x84 && how != 0x10))
        return call.exchange.InvalidField();
    for (auto& set : d->mnpStatistics) set.clear();
    if (how == 0x10) d->mnpStatistics[1].assign(512, 0);
}

void GetDriveErrorLog(BmicCall& call) {
    const Drive* d = AddressedDrive(call);
    if (d == nullptr) return;
    Encoder e("SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG");
    e.Num("bEntrySize", 20);
    e.Num("wEntryCount", 64);
    e.Num("dwReferenceTime", std::uint64_t{d->powerOnHours} * 60);
    // A configured log says how many entries it has and how many errors it counted; its entries
    // stay empty.
    if (d->errorLogEntries || d->errorsLogged) {
        e.Num("wEntryCount", d->errorLogEntries.value_or(64));
        e.Num("dwErrorsLogged", d->errorsLogged.value_or(0));
    } else if (d->failed) {
        // The error that failed the drive: a medium error on a read.
        e.Num("dwErrorsLogged", 1);
        e.Num("bNextEntryOffset", 1);
        const char* entries = "PhysicalDriveErrorLogEntries";
        e.ElementNum(entries, 0, "bErrorType", 1);
        e.ElementNum(entries, 0, "bSCSIOperationCode", 0x28);
        e.ElementNum(entries, 0, "bSCSIStatus", 0x02);
        e.ElementNum(entries, 0, "bSenseKey", kSenseMediumError);
        e.ElementNum(entries, 0, "bSenseCode", 0x11);
        e.ElementNum(entries, 0, "dwReferenceTime", std::uint64_t{d->powerOnHours} * 60);
    }
    call.exchange.dataIn = std::move(e.Bytes());
}

void PassThroughSpecialInquiry(BmicCall& call) {
    Controller& c = call.controller;
    const std::uint16_t index = call.DriveIndex();
    DiskProfile p;
    const ReportedDevice* tape = nullptr;
    if (const Drive* d = c.DriveByIndex(index)) {
        p = DriveProfile(*d);
    } else if (const Enclosure* x = c.SepByIndex(index)) {
        p = EnclosureProfile(x->model, x->serial, x->firmware, x->sasAddress);
    } else if ((tape = c.TapeByIndex(index)) != nullptr) {
        p = TapeProfile(*tape);
    } else {
        return call.exchange.InvalidField();
    }
    // The device's own answers to a standard INQUIRY and its unit serial number page.
    auto ask = [&](std::vector<std::uint8_t> cdb) {
        Exchange x;
        x.cdb = std::move(cdb);
        x.direction = DataDirection::In;
        x.room = 255;
        ExecuteDisk(p, nullptr, x);
        return x.dataIn;
    };
    std::vector<std::uint8_t> standard = ask({0x12, 0, 0, 0, 0xFF, 0});
    if (tape != nullptr && (tape->bootRecovery || tape->bootRecoverySupported)) {
        // The "DR-" marker at byte 44 (bVendorSpecific2); peripheral type 05h while in the mode,
        // the tape's own 01h while it is off.
        static const std::uint8_t kMarker[] = {'D', 'R', '-'};
        if (standard.size() < 56) standard.resize(56, 0);
        if (tape->bootRecovery)
            standard[0] = static_cast<std::uint8_t>((standard[0] & 0xE0) | 0x05);
        standard[4] = std::max<std::uint8_t>(standard[4], 51);
        std::copy(std::begin(kMarker), std::end(kMarker), standard.begin() + 44);
    }
    const std::vector<std::uint8_t> serial = ask({0x12, 1, 0x80, 0, 0xFF, 0});
    Encoder e("PASS_THROUGH_SPECIAL_INQUIRY");
    e.Num("dwNumberInquiryCommands", 3);
    e.Raw("standardInquiryResponse", standard.data(), standard.size());
    e.Raw("deviceInformationResponse", serial.data(), serial.size());
    e.Raw("vendorInquiryResponse", standard.data(), std::min<std::size_t>(standard.size(), 36));
    call.exchange.dataIn = std::move(e.Bytes());
}

void ReadDriveNvmeLogPage(BmicCall& call) {
    // Bits 16-23 choose the page: 0 or 1 (the health log) only.
    if (((call.parameter >> 16) & 0xFF) > 1) return call.exchange.InvalidField();
    const Drive* d = AddressedDrive(call);
    if (d == nullptr) return;
    if (d->kind != DriveKind::NvmeSsd) return call.exchange.InvalidField();
    call.exchange.dataIn = EncodeNvmeHealth(d->temperature, d->percentageUsed, d->powerOnHours,
                                            d->criticalWarning, d->powerCycles);
}

std::vector<std::uint8_t> EncodeNvmeHealth(std::uint8_t temperatureCelsius,
                                           std::uint8_t percentageUsed, std::uint32_t powerOnHours,
                                           std::uint8_t criticalWarning,
                                           std::uint32_t powerCycles) {
    Encoder e("NVME_LOG_PAGE");
    e.Num("bCriticalWarning", criticalWarning);
    e.Num("wCompositeTemperature", 273u + temperatureCelsius);  // kelvin
    e.Num("bAvailableSpare", 100);
    e.Num("bAvailableSpareThreshold", 10);
    e.Num("bPercentageUsed", percentageUsed);
    std::uint8_t counter[16] = {};
    Common::PutLe32(counter, 0, powerOnHours);
    e.Raw("bPowerOnHours", counter, sizeof counter);
    Common::PutLe32(counter, 0, powerCycles);
    e.Raw("bPowerCycles", counter, sizeof counter);
    e.Num("wTempSensor1", 273u + temperatureCelsius);
    return std::move(e.Bytes());
}

// ---- the event queue
// --------------------------------------------------------------------------------

void NotifyOnEvent(BmicCall& call) {
    Controller& c = call.controller;
    if (call.parameter != Platform::Scsi::kNotifyOnEventParameter)
        return call.exchange.InvalidField();
    Encoder e("NOTIFY_ON_EVENT");
    if (c.events.empty() && c.eventsNeverIdle) {
        e.Num("dwEventTag", ++c.eventTag);
        e.Num("wEventClassCode", 11);
        e.Chars("sMessage", "console line " + std::to_string(c.eventTag));
        call.exchange.dataIn = std::move(e.Bytes());
        return;
    }
    if (c.events.empty()) {
        // Idle: class, sub-class and detail 0.
        call.exchange.dataIn = std::move(e.Bytes());
        return;
    }
    const ControllerEvent ev = c.events.front();
    c.events.pop_front();
    e.Num("dwEventTag", ++c.eventTag);
    e.Num("dwRelativeControllerTime", c.eventTag * 10u);
    e.Num("wEventClassCode", ev.eventClass);
    e.Num("wEventSubClassCode", ev.subClass);
    e.Num("wEventDetailCode", ev.detail);
    e.Chars("sMessage", ev.message);
    call.exchange.dataIn = std::move(e.Bytes());
}

void CancelEventNotify(BmicCall& call) {
    ++call.controller.eventCancels;
}

}  // namespace sim
