/*
 * Publishes which management interfaces, I2C, MCTP and out-of-band messaging, the controller can
 * read, set and has enabled. The answers come from feature page 0Eh, sub-page 03h, and for some
 * models from a trial I2C read when the page does not claim that ability.
 * PublishManagementInterfaces takes these attributes as its conditions, so this function has to
 * run before it.
 */
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"

namespace Operations {

void PublishManagementInterfaceSupport(Schema::ArrayController& controller, const IdentifyData&,
                                       const FeaturePageData& featurePages,
                                       bool featurePagesSupported) {
    static constexpr char kOobPage[] = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND";
    const auto& subcommandsField = CatalogueField<kOobPage, "bSubcommandsSupported">();
    const auto& enabledField = CatalogueField<kOobPage, "bInterfacesEnabled">();
    bool i2cSet = false, i2cGet = false, mctpGet = false, mctpSet = false, oob = false;
    bool i2cEnabled = false, mctpEnabled = false;
    const FeaturePageView page(featurePages, 0x0E, 0x03);
    // Without usable page data each flag keeps its initial false, and only the trial read below
    // can still change the I2C ones.
    if (featurePagesSupported && page.HasData(1)) {
        const std::uint64_t subcommands = page.NumberInPage(subcommandsField);
        i2cSet = (subcommands & 0x01) != 0;
        i2cGet = (subcommands & 0x02) != 0;
        mctpGet = (subcommands & 0x04) != 0;
        mctpSet = (subcommands & 0x08) != 0;
        oob = (subcommands & 0x10) != 0;
        // The enabled byte has its own check, since a page may carry the sub-commands and end
        // before it; both interfaces then count as not enabled.
        if (page.HasData(2)) {
            const std::uint64_t enabled = page.NumberInPage(enabledField);
            i2cEnabled = (enabled & 0x01) != 0;
            mctpEnabled = (enabled & 0x02) != 0;
        }
    }
    // Some models answer the I2C read without saying so: a read that succeeds shows the interface.
    if (!i2cGet && IsI2CCapableModel(controller.GetSelf())) {
        // The read is sent only for its outcome, and its reply is not used. The result object is
        // local, so a failure here stays out of the caller's sight and simply leaves the values
        // from the page.
        SenseI2CInfo probe;
        Core::OperationReturn own;
        if (ExecuteAndReport(probe, &controller, own)) i2cSet = i2cGet = i2cEnabled = true;
    }
    // All seven rows are written each time, so an interface that is no longer reported turns to no
    // instead of keeping an earlier yes.
    SetFlags(controller, {{ATTR_NAME_CONTROLLER_I2C_SET_SUPPORTED, i2cSet},
                          {ATTR_NAME_CONTROLLER_I2C_GET_SUPPORTED, i2cGet},
                          {ATTR_NAME_CONTROLLER_MCTP_GET_SUPPORTED, mctpGet},
                          {ATTR_NAME_CONTROLLER_MCTP_SET_SUPPORTED, mctpSet},
                          {ATTR_NAME_CONTROLLER_I2C_ENABLED, i2cEnabled},
                          {ATTR_NAME_CONTROLLER_MCTP_ENABLED, mctpEnabled},
                          {ATTR_NAME_OOB_MESSAGING_INTERFACE_SUPPORTED, oob}});
}

}  // namespace Operations
