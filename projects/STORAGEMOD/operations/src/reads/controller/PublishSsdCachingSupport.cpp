#include <iterator>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/diagnostics/MaintenanceReadKeys.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

namespace {

constexpr char kCachePage[] = "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE";
constexpr char kRamInfo[] = "LU_CACHE_RAM_INFO";

// What the controller says of its SSD caching, before the process-wide switch.
struct SsdCaching {
    bool supported = false;
    std::uint8_t version = 0;
    bool raid1 = false, raid5 = false, raid6 = false, raid5WriteBack = false;
    bool configurableCacheLine = false;
    bool stripLimits = false;
    std::uint32_t maxStrip = 0, minStrip = 0, maxStripe = 0, minStripe = 0;
    bool line64 = true, line128 = false, line256 = false;
};

SsdCaching FromPage(const FeaturePageData& featurePages) {
    const auto& flagsField = CatalogueField<kCachePage, "bFlags">();
    const auto& versionField = CatalogueField<kCachePage, "bLUCacheVersion">();
    const auto& maxStripField = CatalogueField<kCachePage, "dwMaxStripSize">();
    const auto& minStripField = CatalogueField<kCachePage, "dwMinStripSize">();
    const auto& maxStripeField = CatalogueField<kCachePage, "dwMaxStripeSize">();
    const auto& minStripeField = CatalogueField<kCachePage, "dwMinStripeSize">();
    const auto& lineSizesField = CatalogueField<kCachePage, "bSupportedCacheLineSizes">();
    SsdCaching s;
    const FeaturePageView page(featurePages, 0x01, 0x02);
    if (!page.HasData(0)) return s;
    const std::uint64_t flags = page.NumberInPage(flagsField);
    s.supported = (flags & 0x20) != 0;
    if (!s.supported) return s;
    s.raid1 = (flags & 0x02) != 0;
    s.raid5 = (flags & 0x04) != 0;
    s.raid6 = (flags & 0x08) != 0;
    s.raid5WriteBack = (flags & 0x10) != 0;
    if (page.HasData(2)) s.version = static_cast<std::uint8_t>(page.NumberInPage(versionField));
    if (page.HasData(15)) {
        s.stripLimits = true;
        s.maxStrip = static_cast<std::uint32_t>(page.NumberInPage(maxStripField));
        s.minStrip = static_cast<std::uint32_t>(page.NumberInPage(minStripField));
        s.maxStripe = static_cast<std::uint32_t>(page.NumberInPage(maxStripeField));
        s.minStripe = static_cast<std::uint32_t>(page.NumberInPage(minStripeField));
    }
    if (flags & 0x80) {
        s.configurableCacheLine = true;
        if (page.HasData(19)) {
            const std::uint64_t sizes = page.NumberInPage(lineSizesField);
            s.line64 = (sizes & 0x01) != 0;
            s.line128 = (sizes & 0x02) != 0;
            s.line256 = (sizes & 0x04) != 0;
        }
    }
    return s;
}

SsdCaching SsdCachingFromIdentify(const IdentifyData& identify) {
    SsdCaching s;
    const std::uint8_t flags = FeaturesSupportedByte(identify, 6);
    s.supported = (flags & 0x01) != 0;
    if (!s.supported) return s;
    s.version = FeaturesSupportedByte(identify, 7);
    // Versions 0 and 1 cache no RAID level.
    if (s.version >= 2) {
        s.raid1 = (flags & 0x02) != 0;
        s.raid5 = (flags & 0x04) != 0;
        s.raid6 = (flags & 0x08) != 0;
        s.raid5WriteBack = (flags & 0x10) != 0;
    }
    return s;
}

// One published field of a cache algorithm entry.
struct AlgorithmField {
    const FieldPlace& (*field)();
    const char* name;
    bool word;  // unsigned 16-bit, else 8-bit
};

#define KVT_ALGORITHM(k)                                                                     \
    {                                                                                        \
        {&CatalogueField<kRamInfo, "bAlgo" #k "Type">, ATTR_NAME_SSD_CACHING_ALGO##k##_TYPE, \
         false},                                                                             \
            {&CatalogueField<kRamInfo, "bAlgo" #k "BytesPerCacheLine">,                      \
             ATTR_NAME_SSD_CACHING_ALGO##k##_BYTES_PER_CACHE_LINE, false},                   \
            {&CatalogueField<kRamInfo, "wAlgo" #k "FixedHeaderSizeBytes">,                   \
             ATTR_NAME_SSD_CACHING_ALGO##k##_FIXED_HEADER_SIZE, true},                       \
            {&CatalogueField<kRamInfo, "bAlgo" #k "DataVolumesPerCacheVolume">,              \
             ATTR_NAME_SSD_CACHING_ALGO##k##_DATAVOLS_PER_CACHEVOL, false},                  \
            {&CatalogueField<kRamInfo, "bAlgo" #k "DirEvizuVolumeSizeBits">,                 \
             ATTR_NAME_SSD_CACHING_ALGO##k##_DIREVIZUVOL_BITS, false},                       \
        {                                                                                    \
            &CatalogueField<kRamInfo, "bAlgo" #k "MaxDataVolumeSizeBits">,                   \
                ATTR_NAME_SSD_CACHING_ALGO##k##_MAXDATAVOL_BITS, false                       \
        }                                                                                    \
    }
const AlgorithmField kAlgorithms[4][6] = {KVT_ALGORITHM(0), KVT_ALGORITHM(1), KVT_ALGORITHM(2),
                                          KVT_ALGORITHM(3)};
#undef KVT_ALGORITHM

// The controller memory the caches may use and the cache algorithms of its firmware.
void PublishCacheRam(Schema::ArrayController& controller) {
    const auto& validLength = CatalogueField<kRamInfo, "wValidDataLength">();
    const auto& memoryUsed = CatalogueField<kRamInfo, "dwMemoryUsedForLUCacheBytes">();
    const auto& memoryAvailable = CatalogueField<kRamInfo, "dwMemoryAvailableForLUCacheBytes">();
    SenseControllerCacheRamInfo command;
    Core::OperationReturn own;
    if (!ExecuteAndReport(command, &controller, own)) return;
    const auto& reply = command.GetBuffer();
    controller.SetAttribute(
        ATTR_NAME_SSD_CACHING_MEMORY_AVAILABLE,
        Core::AttributeValue(static_cast<std::uint32_t>(memoryAvailable.Number(reply))));
    controller.SetAttribute(
        ATTR_NAME_SSD_CACHING_MEMORY_USED,
        Core::AttributeValue(static_cast<std::uint32_t>(memoryUsed.Number(reply))));
    // The valid length counts the version and memory fields (9 bytes), then 7 bytes per
    // algorithm; a length below 9 holds no entry, and the fields are read within the reply.
    const std::uint64_t length = validLength.Number(reply);
    const std::uint64_t entries = length < 9 ? 0 : (length - 9) / 7;
    for (std::uint64_t k = 0; k < std::size(kAlgorithms) && k < entries; ++k) {
        for (const AlgorithmField& a : kAlgorithms[k]) {
            const std::uint64_t value = a.field().Number(reply);
            if (a.word)
                controller.SetAttribute(a.name,
                                        Core::AttributeValue(static_cast<std::uint16_t>(value)));
            else
                controller.SetAttribute(a.name,
                                        Core::AttributeValue(static_cast<std::uint8_t>(value)));
        }
    }
}

}  // namespace

void PublishSsdCachingSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                              const FeaturePageData& featurePages, bool featurePagesSupported) {
    if (!controller.IsRaidModeActive()) return;
    const SsdCaching s =
        featurePagesSupported ? FromPage(featurePages) : SsdCachingFromIdentify(identify);
    const bool supported = s.supported && WriteSetCapabilityMask::LumbrelSupport;
    Rows::SetYesNo(controller, ATTR_NAME_SSD_CACHING_SUPPORTED, supported);
    // Caching the controller supports is caching it runs: the deletion and counter reads that
    // ask whether it is enabled find the controller's word here.
    Rows::SetYesNo(controller, MaintenanceReadKeys::ATTR_NAME_SSD_CACHING_ENABLED, supported);
    if (!supported) return;
    controller.SetAttribute(ATTR_NAME_SSD_CACHING_VERSION, Core::AttributeValue(s.version));
    SetFlags(controller, {{ATTR_NAME_SSD_CACHING_RAID1_RAID10_ENABLED, s.raid1},
                          {ATTR_NAME_SSD_CACHING_RAID5_RAID50_ENABLED, s.raid5},
                          {ATTR_NAME_SSD_CACHING_RAID6_RAID60_ENABLED, s.raid6},
                          {ATTR_NAME_SSD_CACHING_RAID5_WRITEBACK_ENABLED, s.raid5WriteBack},
                          {ATTR_NAME_SSD_CACHING_4K_DATA_VOLS_SUPPORTED, false},
                          {ATTR_NAME_SSD_CACHING_4K_CACHE_VOLS_SUPPORTED, false}});
    PublishCacheRam(controller);
    if (s.stripLimits) {
        controller.SetAttribute(ATTR_NAME_SSD_CACHING_MAX_STRIP_SIZE_KB,
                                Core::AttributeValue(s.maxStrip));
        controller.SetAttribute(ATTR_NAME_SSD_CACHING_MIN_STRIP_SIZE_KB,
                                Core::AttributeValue(s.minStrip));
        // With a configurable cache line the stripe follows the line size chosen.
        if (!s.configurableCacheLine) {
            controller.SetAttribute(ATTR_NAME_SSD_CACHING_MAX_STRIPE_SIZE_KB,
                                    Core::AttributeValue(s.maxStripe));
            controller.SetAttribute(ATTR_NAME_SSD_CACHING_MIN_STRIPE_SIZE_KB,
                                    Core::AttributeValue(s.minStripe));
        }
    } else {
        controller.SetAttribute(ATTR_NAME_SSD_CACHING_MAX_STRIP_SIZE_KB, Core::AttributeValue(64));
        controller.SetAttribute(ATTR_NAME_SSD_CACHING_MIN_STRIP_SIZE_KB, Core::AttributeValue(8));
        controller.SetAttribute(ATTR_NAME_SSD_CACHING_MAX_STRIPE_SIZE_KB, Core::AttributeValue(64));
        controller.SetAttribute(ATTR_NAME_SSD_CACHING_MIN_STRIPE_SIZE_KB, Core::AttributeValue(64));
    }
    SetFlags(controller,
             {{ATTR_NAME_SSD_CACHING_CONFIG_CACHE_LINE_SUPPORTED, s.configurableCacheLine},
              {ATTR_NAME_SSD_CACHING_64KB_CACHE_LINE_SUPPORTED, s.line64},
              {ATTR_NAME_SSD_CACHING_128KB_CACHE_LINE_SUPPORTED, s.line128},
              {ATTR_NAME_SSD_CACHING_256KB_CACHE_LINE_SUPPORTED, s.line256}});
}

}  // namespace Operations
