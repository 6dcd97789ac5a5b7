// The middle of a controller's full listing: its controller-based encryption (states only: set or
// not, enabled or not, counts and statuses, never a password or key), then its managed-SED
// encryption, driver, WWN, I/O bypass support, HBA mode, I2C and PCI addresses, the negotiated
// PCIe link, the right PHYs, the controller mode with its pending mode and whether a mode change
// needs a reboot, and the reboot notice for the port discovery protocol.
#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/show/ControllerShow.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"

namespace {

using KVTSCL_PRIVATE::KeyLabel;

// The plain attribute lines of the encryption stretch, in order, between the login status and
// the controller password (lines 4-16), and between it and the master key (18-30).
constexpr const char* kEncryptionStateLines[] = {
    "ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED",
    "ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_CONVERT_PLAINTEXT",
    "ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED",
    "ATTR_NAME_ENCRYPTION_SUPPORTED",
    "ATTR_NAME_ENCRYPTION_RTC_SRAM_STATUS",
    "ATTR_NAME_ENCRYPTION_IKEY_REKEY_IN_PROGRESS",
    "ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_ENABLED",
    "ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS",
    "ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_INTERVAL",
    "ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET",
    "ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET",
    "ATTR_NAME_ENCRYPTION_FW_LOCKED",
    "ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT",
};

constexpr const char* kEncryptionVolumeLines[] = {
    "ATTR_NAME_ENCRYPTION_HAS_LOCKED_VOLUMES",
    "ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_VOLUMES",
    "ATTR_NAME_ENCRYPTION_ALLOW_UNLOCK_VOLUMES",
    "ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK",
    "ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_RESET",
    "ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_CONTROLLER_KEY",
    "ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_SUPPORTED",
    "ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT",
    "ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED",
    "ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD",
    "ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_UNLOCK_ATTEMPTS",
    "ATTR_NAME_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD",
    "ATTR_NAME_ENCRYPTION_RECOVERY_PARAMS_SET",
};

// The master-key statuses the remote key manager may fail to give.
constexpr const char* kRemoteKeyStatuses[] = {
    "ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK",
    "ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_RESET",
    "ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_CONTROLLER_KEY",
};

// The reasons encrypted logical drives are disabled, each shown for its true value only.
constexpr const char* kDisabledDriveReasons[] = {
    "ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_KEY_RETREIVAL_CONNECTIVITY_ERROR",
    "ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_KEY_MISSING_FROM_BRUX",
    "ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_DEK_WONT_DECRYPT",
    "ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_BAD_BOOT_PASSWORD",
    "ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_IKEK_MISMATCH",
};

// The managed-SED lines while SED encryption is on (group A), and while its controller password
// is enabled too (group B; their catalogue texts bring three blanks of their own).
constexpr const char* kSedEnabledLines[] = {
    "ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED_LOCAL_MODE",
    "ATTR_NAME_MANAGED_SED_CONTROLLER_BUSY",
    "ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_ACTION",
    "ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_INACTIVE",
    "ATTR_NAME_CONTROLLER_KMS_EXTRACTED_MASTER_KEY",
    "ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_EXTRACTED_MASTER_KEY",
    "ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_ENABLED",
};

constexpr const char* kSedPasswordLines[] = {
    "ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_SET",
    "ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_SUSPENDED",
    "ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD",
    "ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_UNLOCK_ATTEMPTS_LEFT",
};

constexpr const char* kSedSupportLines[] = {
    "ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED",
    "ATTR_NAME_CONTROLLER_MANAGED_SED_LOCAL_MODE_SUPPORT",
    "ATTR_NAME_CONTROLLER_MANAGED_SED_REMOTE_MODE_SUPPORT",
    "ATTR_NAME_CONTROLLER_MANAGED_SED_REMOTE_MODE_ADAPTER_PASSWORD_SUPPORT",
    "ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED",
};

struct PcieGeneration {
    const char* value;
    const char* text;
    std::uint32_t megabytesPerLane;
};

constexpr PcieGeneration kPcieGenerations[] = {
    {"ATTR_VALUE_PCIE_GEN_GEN1", "1.0", 250},
    {"ATTR_VALUE_PCIE_GEN_GEN2", "2.0", 500},
    {"ATTR_VALUE_PCIE_GEN_GEN3", "3.0", 985},
    {"ATTR_VALUE_PCIE_GEN_GEN4", "4.0", 1969},
};

// "   Negotiated PCIe Data Rate: PCIe G xW (R MB/s)"; an unknown generation or a zero width
// gives "Unknown" for the rate (and the generation).
std::string PcieLinkLine(const Core::DevicePtr& controller) {
    std::string generation = "Unknown";
    std::string rate = "Unknown";
    const std::string width = controller->GetAttributeString("ATTR_NAME_PCIE_WIDTH");
    const std::string value = controller->GetAttributeString("ATTR_NAME_PCIE_GEN");
    for (const PcieGeneration& row : kPcieGenerations) {
        if (value != row.value) continue;
        generation = row.text;
        const int lanes = Common::StringToInt(width);
        if (lanes != 0)
            rate = Common::UInt32ToString(row.megabytesPerLane * static_cast<std::uint32_t>(lanes));
        break;
    }
    return "   " +
           KVTSCL_PRIVATE::FormatString("STR_PCIE_DATA_RATE_EXPANDED", {generation, width, rate});
}

// Whether changing the controller's mode waits for a reboot: HBA mode (or a port about to be),
// a port whose mode changed, or a pending mode other than the current one.
bool ModeChangeNeedsReboot(const Core::DevicePtr& controller) {
    if (KVTSCL_PRIVATE::IsInHBAMode(controller)) return true;
    for (const Core::DevicePtr& port : Schema::FindPorts(controller))
        if (port->AttributeEquals("ATTR_NAME_PORT_MODE_CHANGED",
                                  "ATTR_VALUE_PORT_MODE_CHANGED_TRUE"))
            return true;
    if (!controller->HasAttribute("ATTR_NAME_PENDING_CONTROLLER_MODE") ||
        !controller->HasAttribute("ATTR_NAME_CONTROLLER_MODE"))
        return false;
    return KVTSCL_PRIVATE::AttributeKeyToCLIWord(
               controller, controller->GetAttributeString("ATTR_NAME_PENDING_CONTROLLER_MODE")) !=
           KVTSCL_PRIVATE::AttributeKeyToCLIWord(
               controller, controller->GetAttributeString("ATTR_NAME_CONTROLLER_MODE"));
}

}  // namespace

void CShowOp::PrintControllerEncryption(const KVTSCL_PRIVATE::ControllerListing& listing) const {
    if (listing.inHBAMode) return;
    const Core::DevicePtr& controller = listing.controller;
    const auto attribute = [this, &controller](const char* name) {
        PrintAttributeLine(controller, name, KeyLabel(name), "\n", 1, 0);
    };

    if (controller->AttributeEquals("ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET",
                                    "ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE"))
        attribute("ATTR_NAME_ENCRYPTION_ENABLED");
    else
        showPrinter.PrintLine("   " + KVTSCL_PRIVATE::LookupText("ATTR_NAME_ENCRYPTION_ENABLED") +
                              ": Not Set");
    attribute("ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE");
    // The rest only while encryption is on and not in express local encryption.
    if (!controller->AttributeEquals("ATTR_NAME_ENCRYPTION_ENABLED",
                                     "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE") ||
        !controller->IsAttributeFalse("ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE"))
        return;

    if (controller->HasAttribute("ATTR_NAME_ENCRYPTION_LOGIN_STATUS"))
        attribute("ATTR_NAME_ENCRYPTION_LOGIN_STATUS");
    else if (controller->AttributeEquals("ATTR_NAME_ENCRYPTION_SUPPORTED",
                                         "ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE"))
        showPrinter.PrintLine("   " + KeyLabel("ATTR_NAME_ENCRYPTION_LOGIN_STATUS") +
                              "Not Logged In");
    for (const char* name : kEncryptionStateLines) attribute(name);

    // The controller password, with how it is set when the key manager authenticates it.
    if (controller->AttributeEquals("ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD",
                                    "ATTR_VALUE_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD_TRUE")) {
        attribute("ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET");
    } else {
        PrintAttributeLine(controller, "ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET",
                           KeyLabel("ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET"), std::string(), 1, 0);
        const bool keyManager =
            controller->AttributeEquals("ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED",
                                        "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE") &&
            controller->AttributeEquals("ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT",
                                        "ATTR_VALUE_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT_TRUE") &&
            controller->AttributeEquals("ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET",
                                        "ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_SET_TRUE");
        showPrinter.PrintLine(keyManager ? " - " + KVTSCL_PRIVATE::LookupText(
                                                       "STR_SET_WITH_KEY_MANAGER_AUTHENTICATION")
                                         : std::string());
    }
    for (const char* name : kEncryptionVolumeLines) attribute(name);
    attribute(controller->AttributeEquals("ATTR_NAME_ENCRYPTION_LOCAL_KEK_SET",
                                          "ATTR_VALUE_ENCRYPTION_LOCAL_KEK_SET_TRUE")
                  ? "ATTR_NAME_ENCRYPTION_LOCAL_KEK_SET"
                  : "ATTR_NAME_ENCRYPTION_REMOTE_KEK_SET");
    attribute("ATTR_NAME_ENCRYPTION_REMOTE_MODE_KEY_MISMATCH");
    attribute("ATTR_NAME_ENCRYPTION_KESTOR_MIXING_SUPPORTED");
    attribute("ATTR_NAME_ENCRYPTION_TOLVEN_MIXING_SUPPORTED");
    if (controller->AttributeEquals("ATTR_NAME_ENCRYPTION_KEK_MODE",
                                    "ATTR_VALUE_ENCRYPTION_KEK_MODE_REMOTE"))
        for (const char* name : kRemoteKeyStatuses)
            if (!controller->AttributeEquals(
                    name, "ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_NOT_APPLICABLE") &&
                !controller->AttributeEquals(name, "ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_OBTAINED"))
                showPrinter.PrintLine("\n   " +
                                      KVTSCL_PRIVATE::FormatString(
                                          KVTSCL_PRIVATE::STR_CLI_REMOTE_KEY_STATUS_UNAVAILABLE,
                                          {KVTSCL_PRIVATE::LookupText(name)}));
    attribute("ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_ENABLED");
    for (const char* name : kDisabledDriveReasons)
        if (controller->IsAttributeTrue(name)) attribute(name);
    attribute("ATTR_NAME_PMS_RUNNING");
}

void CShowOp::PrintControllerSedDriverAndModes(
    const KVTSCL_PRIVATE::ControllerListing& listing) const {
    const Core::DevicePtr& controller = listing.controller;
    const auto attribute = [this, &controller](const char* name, std::uint32_t indent = 1) {
        PrintAttributeLine(controller, name, KeyLabel(name), "\n", indent, 0);
    };

    for (const char* name : kSedSupportLines) attribute(name);
    if (controller->AttributeEquals("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED",
                                    "ATTR_VALUE_CONTROLLER_MANAGED_SED_ENABLED_TRUE")) {
        for (const char* name : kSedEnabledLines) attribute(name, 2);
        if (controller->IsAttributeTrue(
                "ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_ENABLED")) {
            for (const char* name : kSedPasswordLines) attribute(name, 2);
            if (controller->HasAttribute(
                    ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_LOCKOUT_TIMER))
                showPrinter.PrintLine(
                    "      " +
                    KeyLabel(ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_LOCKOUT_TIMER) +
                    KVTSCL_PRIVATE::FormatDuration(static_cast<std::uint32_t>(
                        Common::StringToInt(controller->GetAttributeString(
                            ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_LOCKOUT_TIMER)))));
        }
    }

    attribute("ATTR_NAME_DRIVER_NAME");
    attribute("ATTR_NAME_DRIVER_VERSION");
    attribute("ATTR_NAME_WWN_PORT");
    if (!listing.inHBAMode && controller->IsAttributeTrue("ATTR_NAME_DRIVER_SUPPORTS_KESTOR"))
        attribute("ATTR_NAME_DRIVER_SUPPORTS_KESTOR");
    if (controller->AttributeEquals("ATTR_NAME_HBA_MODE_ENABLED",
                                    "ATTR_VALUE_HBA_MODE_ENABLED_TRUE"))
        attribute("ATTR_NAME_HBA_MODE_ENABLED");
    if (controller->HasAttribute("ATTR_NAME_CONTROLLER_I2C_ADDRESS"))
        showPrinter.PrintLine(
            "   " + KeyLabel("ATTR_NAME_CONTROLLER_I2C_ADDRESS") + "0x" +
            Common::ByteToHex(Common::ParseUInt8Value(
                controller->GetAttributeString("ATTR_NAME_CONTROLLER_I2C_ADDRESS"))));
    const std::string pci = KVTSCL_PRIVATE::PciAddressLine(controller);
    if (!pci.empty()) showPrinter.PrintLine(pci);
    if (controller->HasAttribute("ATTR_NAME_PCIE_GEN") &&
        controller->HasAttribute("ATTR_NAME_PCIE_WIDTH"))
        showPrinter.PrintLine(PcieLinkLine(controller));
    if (controller->AttributeEquals("ATTR_NAME_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED",
                                    "ATTR_VALUE_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED_TRUE"))
        attribute("ATTR_NAME_RIGHT_PHYS_ENABLED");

    // The mode: a Dravel adapter's Quorvex mode reads "RAID Mode".
    if (controller->AttributeEquals("ATTR_NAME_ADAPTER_TYPE", "ATTR_VALUE_ADAPTER_TYPE_DRAVEL") &&
        controller->AttributeEquals("ATTR_NAME_CONTROLLER_MODE",
                                    "ATTR_VALUE_CONTROLLER_MODE_QUORVEX"))
        showPrinter.PrintLine("   " + KeyLabel("ATTR_NAME_CONTROLLER_MODE") + "RAID Mode");
    else
        attribute("ATTR_NAME_CONTROLLER_MODE");
    attribute("ATTR_NAME_PENDING_CONTROLLER_MODE");
    if (controller->HasAttribute("ATTR_NAME_CONTROLLER_MODE") &&
        controller->HasOperation("OPERATION_WRITE_SET_PORT_MODE"))
        showPrinter.PrintLine(
            "   " + KVTSCL_PRIVATE::LookupText("ATTR_NAME_CONTROLLER_MODE") +
            (ModeChangeNeedsReboot(controller) ? " Reboot: Required" : " Reboot: Not Required"));
    if (controller->IsAttributeTrue("ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL"))
        attribute("ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL");
}
