#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

namespace {

// Drive and carrier authentication is offered on the one OEM's controllers only (tested only
// when the firmware reports it).
bool AuthenticationFor(const Schema::ArrayController& controller, bool bit) {
    return bit && controller.AttributeEquals(ATTR_NAME_CONTROLLER_OEM_ID,
                                             ATTR_VALUE_CONTROLLER_OEM_ID_VANTOR);
}

}  // namespace

void PublishDriveFeatureSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                                const FeaturePageData& featurePages, bool featurePagesSupported) {
    static constexpr char kDrivePage[] = "SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1";
    const auto& flags1Field = CatalogueField<kDrivePage, "bFlags1">();
    const auto& flags2Field = CatalogueField<kDrivePage, "bFlags2">();
    const auto& flags3Field = CatalogueField<kDrivePage, "bFlags3">();
    std::uint64_t flags2 = 0;
    if (!featurePagesSupported) {
        const std::uint32_t evenMore = EvenMoreControllerFlags(identify);
        SetFlags(controller,
                 {{ATTR_NAME_NCQ_SUPPORTED, (YetMoreControllerFlags(identify) & 0x200) != 0},
                  {ATTR_NAME_GASGAUGE_SUPPORTED, (evenMore & 0x1000) != 0},
                  {ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED, (evenMore & 0x200) != 0},
                  {ATTR_NAME_HBA_MODE_LED_SUPPORT, (ExtraControllerFlags(identify) & 0x80000) != 0},
                  {ATTR_NAME_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT,
                   AuthenticationFor(controller, (evenMore & 0x4000) != 0)}});
    } else {
        const FeaturePageView page(featurePages, 0x06, 0x01);
        if (page.IsPresent()) {
            const std::uint64_t flags1 = page.NumberInPage(flags1Field);
            flags2 = page.NumberInPage(flags2Field);
            const std::uint64_t flags3 = page.NumberInPage(flags3Field);
            SetFlags(controller,
                     {{ATTR_NAME_NCQ_SUPPORTED, (flags1 & 0x01) != 0},
                      {ATTR_NAME_GASGAUGE_SUPPORTED, (flags1 & 0x02) != 0},
                      {ATTR_NAME_HBA_MODE_LED_SUPPORT, (flags2 & 0x01) != 0},
                      {ATTR_NAME_SED_INFO_SUPPORTED, (flags2 & 0x10) != 0},
                      {ATTR_NAME_SED_REFRESH_SECURITY_STATUS_SUPPORTED, (flags2 & 0x20) != 0},
                      {ATTR_NAME_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT,
                       AuthenticationFor(controller, (flags3 & 0x01) != 0)},
                      {ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED, (flags1 & 0x08) != 0},
                      {ATTR_NAME_EXTENDED_DRIVE_DATA_SUPPORTED, (flags2 & 0x80) != 0},
                      {ATTR_NAME_DWC_UNCHANGED_SUPPORTED, (flags3 & 0x02) != 0},
                      {ATTR_NAME_NVME_LOGPAGES_SUPPORTED, (flags3 & 0x04) != 0}});
        }
    }
    // From the identify data, or without the page, these three are FALSE.
    SetFlags(controller, {{ATTR_NAME_BIT14_MISCFLAGS_ID_PHYS_DRIVE_SUPPORT, (flags2 & 0x04) != 0},
                          {ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT, (flags2 & 0x08) != 0},
                          {ATTR_NAME_DRIVE_LONG_PRODUCT_ID_SUPPORT, (flags2 & 0x40) != 0}});
}

}  // namespace Operations
