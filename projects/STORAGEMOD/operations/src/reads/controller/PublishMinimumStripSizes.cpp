/*
 * Copies the two minimum strip sizes, one for RAID 0/1 and one for parity RAID, from the identify
 * data to the controller's attributes.
 */
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"

namespace Operations {

namespace {

// Holds the address of the lookup function, not its result, so nothing is looked up until the
// parentheses in PublishMinimumStripSizes call it.
constexpr auto kMinRaid01StripSize = &CatalogueField<"IDENTIFY_CONTROLLER", "wMinRAID01StripSize">;
constexpr auto kMinParityStripSize = &CatalogueField<"IDENTIFY_CONTROLLER", "wMinParityStripSize">;

}  // namespace

void PublishMinimumStripSizes(Schema::ArrayController& controller, const IdentifyData& identify) {
    // The support attribute must be set before this runs. If it is not true, both sizes are left
    // as they were, not removed.
    if (!controller.IsAttributeTrue(ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED)) return;
    controller.SetAttribute(
        ATTR_NAME_MIN_RAID_0_1_STRIP_SIZE,
        Core::AttributeValue(static_cast<unsigned short>(kMinRaid01StripSize().Number(identify))));
    controller.SetAttribute(
        ATTR_NAME_MIN_PARITY_STRIP_SIZE,
        Core::AttributeValue(static_cast<unsigned short>(kMinParityStripSize().Number(identify))));
}

}  // namespace Operations
