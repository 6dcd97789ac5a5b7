/*
 * Publishes the MNP delay as decimal text for controllers that support VOD or are software RAID,
 * and leaves the attribute absent for the others. PublishMiscellaneousFeatureSupport writes the
 * VOD attribute tested here, so it has to run first for its answer to count.
 */
#include <string>

#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/PublisherSupport.h"

namespace Operations {

namespace {

// A controller without logical drives monitors nothing yet: its delay is the firmware's default.
constexpr std::uint16_t kDelayWithoutLogicalDrives = 60;

}  // namespace

void PublishMNPDelay(Schema::ArrayController& controller, const IdentifyData& identify,
                     const MnpStatusData& mnpStatus) {
    const auto& delayField = CatalogueField<"MNP_STATUS", "wMNPDelay">();
    const bool softwareRaid =
        controller.AttributeEquals(ATTR_NAME_IS_SOFTWARE_RAID, ATTR_VALUE_IS_SOFTWARE_RAID_TRUE);
    // The old value goes before the support test, so a controller that no longer qualifies does
    // not keep a stale delay.
    controller.RemoveAttribute(ATTR_NAME_MNP_DELAY);
    if (!controller.AttributeEquals(ATTR_NAME_VOD_SUPPORTED, ATTR_VALUE_VOD_SUPPORTED_TRUE) &&
        !softwareRaid)
        return;
    // The status field counts only once a logical drive is configured: with one drive and a field
    // of 30 the text is "30", with no drive it is "60" whatever the field holds.
    const std::uint16_t delay = ConfiguredLogicalDriveCount(identify) != 0
                                    ? static_cast<std::uint16_t>(delayField.Number(mnpStatus))
                                    : kDelayWithoutLogicalDrives;
    PublishUnlessEmpty(controller, ATTR_NAME_MNP_DELAY,
                       Core::AttributeValue(std::to_string(delay)));
}

}  // namespace Operations
