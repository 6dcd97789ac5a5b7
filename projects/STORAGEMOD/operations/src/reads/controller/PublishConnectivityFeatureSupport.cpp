#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

namespace {

constexpr char kConnectivityPage[] = "SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1";

#define KVT_PAGE_FIELD(function, name)                    \
    const FieldPlace& function() {                        \
        return CatalogueField<kConnectivityPage, name>(); \
    }
KVT_PAGE_FIELD(Flags, "bFlags")
KVT_PAGE_FIELD(Flags2, "bFlags2")
KVT_PAGE_FIELD(HighRateLimitDefault, "bHighRateLimitDefault")
KVT_PAGE_FIELD(SupportedHighRateBitmap, "bSupportedHighRateBitmap")
KVT_PAGE_FIELD(InternalPcieDefault, "bInternalPCIeRateLimitDefault")
KVT_PAGE_FIELD(InternalPcieBitmap, "bInternalPCIeSupportedRateBitmap")
KVT_PAGE_FIELD(ExternalPcieDefault, "bExternalPCIeRateLimitDefault")
KVT_PAGE_FIELD(ExternalPcieBitmap, "bExternalPCIeSupportedRateBitmap")
#undef KVT_PAGE_FIELD

// The port's default rate limit; a code outside the list gives empty text, written all the same.
const char* PortRateLimitDefault(std::uint64_t code) {
    switch (code) {
        case 0x00:
            return ATTR_VALUE_CONTROLLER_PORT_RATE_LIMIT_DEFAULT_NOT_SET;
        case 0x08:
            return ATTR_VALUE_CONTROLLER_PORT_RATE_LIMIT_DEFAULT_1G;
        case 0x09:
            return ATTR_VALUE_CONTROLLER_PORT_RATE_LIMIT_DEFAULT_3G;
        case 0x0A:
            return ATTR_VALUE_CONTROLLER_PORT_RATE_LIMIT_DEFAULT_6G;
        case 0x0B:
            return ATTR_VALUE_CONTROLLER_PORT_RATE_LIMIT_DEFAULT_12G;
        case 0x0C:
            return ATTR_VALUE_CONTROLLER_PORT_RATE_LIMIT_DEFAULT_24G;
        default:
            return "";
    }
}

// A PCI Express generation: 3, 4 and 5 by name, any other code the unknown value.
const char* PcieRateLimitDefault(std::uint64_t code, const char* const (&generations)[4]) {
    return code >= 3 && code <= 5 ? generations[code - 3] : generations[3];
}

const char* const kInternalPcieDefaults[4] = {
    ATTR_VALUE_CONTROLLER_PORT_INTERNAL_PCIE_RATE_LIMIT_DEFAULT_GEN_3,
    ATTR_VALUE_CONTROLLER_PORT_INTERNAL_PCIE_RATE_LIMIT_DEFAULT_GEN_4,
    ATTR_VALUE_CONTROLLER_PORT_INTERNAL_PCIE_RATE_LIMIT_DEFAULT_GEN_5,
    ATTR_VALUE_CONTROLLER_PORT_INTERNAL_PCIE_RATE_LIMIT_DEFAULT_UNKNOWN,
};
const char* const kExternalPcieDefaults[4] = {
    ATTR_VALUE_CONTROLLER_PORT_EXTERNAL_PCIE_RATE_LIMIT_DEFAULT_GEN_3,
    ATTR_VALUE_CONTROLLER_PORT_EXTERNAL_PCIE_RATE_LIMIT_DEFAULT_GEN_4,
    ATTR_VALUE_CONTROLLER_PORT_EXTERNAL_PCIE_RATE_LIMIT_DEFAULT_GEN_5,
    ATTR_VALUE_CONTROLLER_PORT_EXTERNAL_PCIE_RATE_LIMIT_DEFAULT_UNKNOWN,
};

}  // namespace

void PublishConnectivityFeatureSupport(Schema::ArrayController& controller,
                                       const IdentifyData& identify,
                                       const FeaturePageData& featurePages,
                                       bool featurePagesSupported) {
    const FeaturePageView page(featurePages, 0x05, 0x01);
    bool dualDomain = false, dualDomainEnabled = false, multiPath = false, zoning = false;
    bool longNames = false, rightPhys = false, longBoxName = false, rateLimit = false;
    bool pcieRateLimit = false, bootConnector = false;
    if (featurePagesSupported) {
        const std::uint64_t flags = page.NumberInPage(Flags());
        const std::uint64_t flags2 = page.NumberInPage(Flags2());
        dualDomain = dualDomainEnabled = multiPath = (flags & 0x01) != 0;
        zoning = (flags & 0x02) != 0;
        longNames = (flags & 0x08) != 0;
        rightPhys = (flags & 0x10) != 0;
        longBoxName = (flags2 & 0x01) != 0;
        rateLimit = (flags2 & 0x02) != 0;
        pcieRateLimit = (flags2 & 0x20) != 0;
        bootConnector = (flags2 & 0x10) != 0;
    } else {
        const std::uint8_t features1 = FeaturesSupportedByte(identify, 1);
        const std::uint32_t yetMore = YetMoreControllerFlags(identify);
        const std::uint32_t extra = ExtraControllerFlags(identify);
        dualDomain = (features1 & 0x40) != 0;
        dualDomainEnabled = (features1 & 0x80) != 0;
        multiPath = (yetMore & 0x20000) != 0;
        zoning = (yetMore & 0x80000) != 0;
        longNames = (extra & 0x8000) != 0;
        rightPhys = (extra & 0x10) != 0;
        longBoxName = (extra & 0x2000000) != 0;
    }
    SetFlags(controller, {{ATTR_NAME_DUAL_DOMAIN_SUPPORTED, dualDomain},
                          {ATTR_NAME_DUAL_DOMAIN_ENABLED, dualDomainEnabled},
                          {ATTR_NAME_MULTI_PATH_SUPPORTED, multiPath},
                          {ATTR_NAME_ZONING_ENABLED, zoning},
                          {ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED, longNames},
                          {ATTR_NAME_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED, rightPhys},
                          {ATTR_NAME_LONG_BOX_CONNECTOR_NAME_SUPPORTED, longBoxName},
                          {ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED, rateLimit},
                          {ATTR_NAME_CONTROLLER_PORT_PCIE_RATE_LIMIT_SUPPORTED, pcieRateLimit}});
    // The rate-limit values: the bytes as the page holds them (nothing past the page counts).
    if (rateLimit) {
        controller.SetAttribute(
            ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_DEFAULT,
            Core::AttributeValue(PortRateLimitDefault(page.NumberInPage(HighRateLimitDefault()))));
        controller.SetAttribute(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_BITMAP,
                                Core::AttributeValue(static_cast<std::uint32_t>(
                                    page.NumberInPage(SupportedHighRateBitmap()))));
    }
    if (pcieRateLimit) {
        controller.SetAttribute(
            ATTR_NAME_CONTROLLER_PORT_INTERNAL_PCIE_RATE_LIMIT_DEFAULT,
            Core::AttributeValue(PcieRateLimitDefault(page.NumberInPage(InternalPcieDefault()),
                                                      kInternalPcieDefaults)));
        controller.SetAttribute(ATTR_NAME_CONTROLLER_PORT_INTERNAL_PCIE_RATE_LIMIT_BITMAP,
                                Core::AttributeValue(static_cast<std::uint8_t>(
                                    page.NumberInPage(InternalPcieBitmap()))));
        controller.SetAttribute(
            ATTR_NAME_CONTROLLER_PORT_EXTERNAL_PCIE_RATE_LIMIT_DEFAULT,
            Core::AttributeValue(PcieRateLimitDefault(page.NumberInPage(ExternalPcieDefault()),
                                                      kExternalPcieDefaults)));
        controller.SetAttribute(ATTR_NAME_CONTROLLER_PORT_EXTERNAL_PCIE_RATE_LIMIT_BITMAP,
                                Core::AttributeValue(static_cast<std::uint8_t>(
                                    page.NumberInPage(ExternalPcieBitmap()))));
    }
    Rows::SetYesNo(controller, ATTR_NAME_BOOT_CONNECTOR_SUPPORTED, bootConnector);
}

}  // namespace Operations
