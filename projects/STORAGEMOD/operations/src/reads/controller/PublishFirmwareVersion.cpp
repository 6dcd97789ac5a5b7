#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/PublisherSupport.h"

namespace Operations {

namespace {

// dwExtraControllerFlags bit 29: the firmware names its version by its tag.
constexpr std::uint32_t kVersionTagFlag = 0x20000000;

}  // namespace

std::string FormatSkeldorFirmwareVersion(const std::string& version) {
    const std::string digits = Common::Trim(version);
    if (digits.size() != 4) return version;
    std::string text;
    if (digits[0] != '0') text += digits[0];
    text += digits[1];
    text += '.';
    text += digits.substr(2);
    return text;
}

void PublishFirmwareVersion(Schema::ArrayController& controller, const std::string& controllerName,
                            const IdentifyData& identify) {
    const auto& running = CatalogueField<"IDENTIFY_CONTROLLER", "sRAMFirmwareRev">();
    const auto& rom = CatalogueField<"IDENTIFY_CONTROLLER", "sROMFirmwareRev">();
    const auto& tag = CatalogueField<"IDENTIFY_CONTROLLER", "sFWTag">();
    const auto& fixedLength = CatalogueField<"IDENTIFY_CONTROLLER", "dwFixedStructureLength">();
    const auto& pendingVersion = CatalogueField<"IDENTIFY_CONTROLLER", "sPendingFirmwareVersion">();

    std::string version = running.AllBytes(identify);
    std::string pending = rom.AllBytes(identify);
    if (ExtraControllerFlags(identify) & kVersionTagFlag)
        version = Common::Trim(tag.Text(identify));
    if (LookupControllerFirmwareFamily(controllerName) ==
        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR)
        version = FormatSkeldorFirmwareVersion(version);
    if (fixedLength.Number(identify) > pendingVersion.offset)
        pending = Common::Trim(pendingVersion.Text(identify));

    PublishUnlessEmpty(controller, ATTR_NAME_FIRMWARE_VERSION, Core::AttributeValue(version));
    controller.RemoveAttribute(ATTR_NAME_FIRMWARE_VERSION_PENDING);
    pending = Common::Trim(pending);
    if (!pending.empty())
        PublishUnlessEmpty(controller, ATTR_NAME_FIRMWARE_VERSION_PENDING,
                           Core::AttributeValue(pending));
}

}  // namespace Operations
