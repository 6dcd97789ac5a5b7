/*
 * Gathers a set of unrelated feature flags into one structure and publishes them. The structure is
 * filled either from the feature pages or, on controllers without them, from the identify data,
 * which knows far fewer of the features. Publishing then depends on two conditions: some
 * attributes are written only when pages exist, some only in RAID mode, and the rest always.
 * PublishMNPDelay later relies on the VOD attribute written here.
 */
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

namespace {

constexpr char kMiscPage[] = "SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1";

// The model that supports VOD whatever its identify data says.
constexpr char kVodModel[] = "ATTR_VALUE_CONTROLLER_NAME_PERVAN_040";

// Every member starts as false, which stands for unsupported. MiscFromIdentify depends on this,
// since it sets only the features the identify data has a bit for.
struct MiscFeatures {
    bool debugTokenInvalidation = false, signedFirmware = false;
    bool vod = false, ace = false, moveLun = false, lunProfiling = false, eventControl = false;
    bool diagnosticMode = false, dcache = false, icache = false, clearNvram = false;
    bool familyId = false, missingDriveCount = false, debugToken = false, flashOnce = false;
    bool eventLog = false, eventLogPolicy = false, ubmCaps = false, ubmChunking = false;
    bool hardwareSecurity = false;
};

// Decodes the five flags bytes of page 0Ch, sub-page 01h, plus the security sub-commands from page
// 0Eh. The caller must have checked that pages are supported, as nothing here tests it.
MiscFeatures MiscFromPages(const FeaturePageData& featurePages) {
    const auto& flags1Field = CatalogueField<kMiscPage, "bFlags1">();
    const auto& flags2Field = CatalogueField<kMiscPage, "bFlags2">();
    const auto& flags3Field = CatalogueField<kMiscPage, "bFlags3">();
    const auto& flags4Field = CatalogueField<kMiscPage, "bFlags4">();
    const auto& flags5Field = CatalogueField<kMiscPage, "bFlags5">();
    const auto& subcommands = CatalogueField<"SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_C_SECURITY",
                                             "dwSupportedSubcommands">();
    // One view serves all five bytes; the security field lies in a different page and gets its own
    // view below.
    const FeaturePageView page(featurePages, 0x0C, 0x01);
    const std::uint64_t flags1 = page.NumberInPage(flags1Field);
    const std::uint64_t flags2 = page.NumberInPage(flags2Field);
    const std::uint64_t flags3 = page.NumberInPage(flags3Field);
    const std::uint64_t flags4 = page.NumberInPage(flags4Field);
    const std::uint64_t flags5 = page.NumberInPage(flags5Field);
    MiscFeatures m;
    // Invalidation needs both the validate (bit 1) and the invalidate (bit 2) sub-commands.
    m.debugTokenInvalidation =
        (FeaturePageView(featurePages, 0x0E, 0x0C).NumberInPage(subcommands) & 0x06) == 0x06;
    // The members are not in bit or byte order, so the byte used matters as much as the mask: 0x01
    // means VOD in the second byte, clear NVRAM in the third, the event log in the fourth and UBM
    // capabilities in the fifth.
    m.signedFirmware = (flags2 & 0x20) != 0;
    m.vod = (flags2 & 0x01) != 0;
    m.ace = (flags2 & 0x02) != 0;
    m.moveLun = (flags2 & 0x08) != 0;
    m.lunProfiling = (flags2 & 0x10) != 0;
    m.eventControl = (flags1 & 0x10) != 0;
    m.diagnosticMode = (flags1 & 0x01) != 0;
    m.dcache = (flags2 & 0x40) != 0;
    m.icache = (flags2 & 0x80) != 0;
    m.clearNvram = (flags3 & 0x01) != 0;
    m.familyId = (flags3 & 0x02) != 0;
    m.missingDriveCount = (flags3 & 0x04) != 0;
    m.debugToken = (flags3 & 0x80) != 0;
    m.flashOnce = (flags3 & 0x40) != 0;
    m.eventLog = (flags4 & 0x01) != 0;
    m.eventLogPolicy = (flags4 & 0x80) != 0;
    m.ubmCaps = (flags5 & 0x01) != 0;
    m.ubmChunking = (flags5 & 0x02) != 0;
    m.hardwareSecurity = (flags5 & 0x04) != 0;
    return m;
}

// The fallback for controllers without feature pages. Its bits do not match those of the pages:
// moving a LUN is 0x08 in the second flags byte there but 0x04 in features byte 4 here, so masks
// cannot be carried from one function to the other.
MiscFeatures MiscFromIdentify(const Schema::ArrayController& controller,
                              const IdentifyData& identify) {
    const auto& controllerFlags = CatalogueField<"IDENTIFY_CONTROLLER", "bControllerFlags">();
    const std::uint8_t features0 = FeaturesSupportedByte(identify, 0);
    const std::uint8_t features4 = FeaturesSupportedByte(identify, 4);
    // Read once because both cache error handling flags come from it; the event control flag needs
    // a different flags word.
    const std::uint32_t extra = ExtraControllerFlags(identify);
    MiscFeatures m;
    // Either the bit or the model name is enough. The name is taken from the controller's
    // attributes, so it must have been published before this runs. The page path has no such
    // exception.
    m.vod = (features0 & 0x04) != 0 ||
            controller.GetAttributeString(ATTR_NAME_CONTROLLER_NAME) == kVodModel;
    m.ace = (features0 & 0x10) != 0;
    m.moveLun = (features4 & 0x04) != 0;
    m.lunProfiling = (features4 & 0x10) != 0;
    m.eventControl = (EvenMoreControllerFlags(identify) & 0x10) != 0;
    m.diagnosticMode = (controllerFlags.Number(identify) & 0x02) != 0;
    m.dcache = (extra & 0x100000) != 0;
    m.icache = (extra & 0x200000) != 0;
    return m;
}

}  // namespace

void PublishMiscellaneousFeatureSupport(Schema::ArrayController& controller,
                                        const IdentifyData& identify,
                                        const FeaturePageData& featurePages,
                                        bool featurePagesSupported) {
    // Exactly one source is used; a feature missing from the pages is not looked up in the
    // identify data.
    const MiscFeatures m = featurePagesSupported ? MiscFromPages(featurePages)
                                                 : MiscFromIdentify(controller, identify);
    // Identify data says nothing about these two, so without pages they are left as they were
    // instead of being published as no.
    if (featurePagesSupported) {
        SetFlags(controller,
                 {{ATTR_NAME_DEBUG_TOKEN_INVALIDATION_SUPPORTED, m.debugTokenInvalidation},
                  {ATTR_NAME_SIGNED_FIRMWARE_REQUIRED, m.signedFirmware}});
    }
    // Outside RAID mode these five attributes are not touched, even though their values were
    // worked out above; earlier ones stay.
    if (controller.IsRaidModeActive()) {
        SetFlags(controller, {{ATTR_NAME_VOD_SUPPORTED, m.vod},
                              {ATTR_NAME_ACE_SUPPORTED, m.ace},
                              {ATTR_NAME_MOVE_LUN_SUPPORTED, m.moveLun},
                              {ATTR_NAME_LUN_PROFILING_SUPPORTED, m.lunProfiling},
                              {ATTR_NAME_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL,
                               m.eventControl}});
    }
    // Written in every mode and from either source. On the identify path only the first three can
    // be true, because the members from clear NVRAM onwards still hold their initial false.
    SetFlags(controller,
             {{ATTR_NAME_DIAGNOSTIC_MODE_ENABLED, m.diagnosticMode},
              {ATTR_NAME_DCACHE_ERROR_HANDLING_SUPPORTED, m.dcache},
              {ATTR_NAME_ICACHE_ERROR_HANDLING_SUPPORTED, m.icache},
              {ATTR_NAME_CLEAR_NVRAM_SUPPORTED, m.clearNvram},
              {ATTR_NAME_FAMILY_ID_SUPPORTED, m.familyId},
              {ATTR_NAME_MISSING_DRIVE_COUNT_SUPPORTED, m.missingDriveCount},
              {ATTR_NAME_DEBUG_TOKEN_SUPPORTED, m.debugToken},
              {ATTR_NAME_FLASH_CONTROLLER_ONCE, m.flashOnce},
              {ATTR_NAME_PERSISTENT_EVENT_LOG_SUPPORTED, m.eventLog},
              {ATTR_NAME_PERSISTENT_EVENT_LOG_POLICY_CHANGE_SUPPORTED, m.eventLogPolicy},
              {ATTR_NAME_UBM_CAPS_FIELD_SUPPORTED, m.ubmCaps},
              {ATTR_NAME_UBM_FW_CHUNKING_SUPPORTED, m.ubmChunking},
              {ATTR_NAME_HARDWARE_SECURITY_COMMAND_SUPPORTED, m.hardwareSecurity}});
}

}  // namespace Operations
