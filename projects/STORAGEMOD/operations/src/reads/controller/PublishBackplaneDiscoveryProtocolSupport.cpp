/*
 * Publishes whether the controller offers the backplane discovery protocol page and which of its
 * four sub-commands it supports. One presence test drives everything: with the page, the
 * reboot-required row is reset to FALSE and the sub-command bits are read; without it, that row is
 * left as it was and the five support rows become FALSE.
 */
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

void PublishBackplaneDiscoveryProtocolSupport(Schema::ArrayController& controller,
                                              const IdentifyData&,
                                              const FeaturePageData& featurePages,
                                              bool featurePagesSupported) {
    const auto& subCommandsField =
        CatalogueField<"SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL",
                       "bSupportedSubCommands">();
    const FeaturePageView page(featurePages, 0x0E, 0x07);
    // The page counts as present just when feature pages are supported at all, whatever the buffer
    // holds otherwise.
    const bool present = featurePagesSupported && page.IsPresent();
    // The port read sets it again when a change waits for the next reboot.
    if (present)
        Rows::SetYesNo(controller, ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL,
                       false);
    // A missing page reads as 0, which turns all four sub-command rows to FALSE. A value of 0x05
    // sets the GET_CURRENT and SET_NEXT_REBOOT rows to TRUE and the other two to FALSE.
    const std::uint64_t subCommands = present ? page.NumberInPage(subCommandsField) : 0;
    SetFlags(controller, {{ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CONFIG, present},
                          {ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CMD_GET_CURRENT,
                           (subCommands & 0x01) != 0},
                          {ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CMD_GET_NEXT_REBOOT,
                           (subCommands & 0x02) != 0},
                          {ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CMD_SET_NEXT_REBOOT,
                           (subCommands & 0x04) != 0},
                          {ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CMD_GET_DEFAULTS,
                           (subCommands & 0x08) != 0}});
}

}  // namespace Operations
