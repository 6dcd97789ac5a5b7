// Single controller shows: the out-of-band messaging interface (active and pending set: the
// interface, its PBSI or MCTP parameters and the I2C slave address as "0x2C"), the manufacturing
// record (default or OEM1 rows from the read's result, raw), the debug token (the debug-log read
// for the token, its text raw), the expander minimum scan duration and the SPDM identity,
// algorithms and capabilities.
//
// Device texts are printed as they are: the console page inserts output as text.
#include <initializer_list>
#include <string>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/show/NvmeSlotShow.h"
#include "LIBKVTSCL/src/show/ShowKeys.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace {

std::string InfoLabel(const char* name) {
    return KVTSCL_PRIVATE::LookupText(name) + ": ";
}

// The keys of one set of the out-of-band interface (active or pending).
struct OobSet {
    const char* interface;
    const char* unknown;
    const char* pbsi;
    const char* mctp;
    const char* pbsiParameters[2];
    const char* mctpParameters[4];
    const char* slaveAddress;
};

constexpr OobSet kOobActive = {
    "ATTR_NAME_OOB_ACTIVE_MESSAGING_INTERFACE",
    "ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_UNKNOWN",
    "ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_PBSI",
    "ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_MCTP",
    {"ATTR_NAME_OOB_I2C_ACTIVE_PBSI_CLOCK_SPEED", "ATTR_NAME_OOB_I2C_ACTIVE_PBSI_CLOCK_STRETCHING"},
    {"ATTR_NAME_OOB_I2C_ACTIVE_MCTP_SMBUS_DEVICE_TYPE",
     "ATTR_NAME_OOB_I2C_ACTIVE_MCTP_VDM_DISCOVERY_NOTIFY",
     "ATTR_NAME_OOB_I2C_ACTIVE_MCTP_USE_STATIC_EIDS",
     "ATTR_NAME_OOB_I2C_ACTIVE_MCTP_SMBUS_CHANNEL_ENABLED"},
    "ATTR_NAME_OOB_I2C_ACTIVE_SLAVE_ADDRESS",
};

constexpr OobSet kOobPending = {
    "ATTR_NAME_OOB_PENDING_MESSAGING_INTERFACE",
    "ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_UNKNOWN",
    "ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_PBSI",
    "ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_MCTP",
    {"ATTR_NAME_OOB_I2C_PENDING_PBSI_CLOCK_SPEED",
     "ATTR_NAME_OOB_I2C_PENDING_PBSI_CLOCK_STRETCHING"},
    {"ATTR_NAME_OOB_I2C_PENDING_MCTP_SMBUS_DEVICE_TYPE",
     "ATTR_NAME_OOB_I2C_PENDING_MCTP_VDM_DISCOVERY_NOTIFY",
     "ATTR_NAME_OOB_I2C_PENDING_MCTP_USE_STATIC_EIDS",
     "ATTR_NAME_OOB_I2C_PENDING_MCTP_SMBUS_CHANNEL_ENABLED"},
    "ATTR_NAME_OOB_I2C_PENDING_SLAVE_ADDRESS",
};

constexpr const char* kManufacturingDefaultRows[] = {
    "ATTR_NAME_MANUFACTURING_SERIAL_NUMBER",     "ATTR_NAME_MANUFACTURING_WWID",
    "ATTR_NAME_MANUFACTURING_SPARE_PART_NUMBER", "ATTR_NAME_MANUFACTURING_BOARD_REVISION",
    "ATTR_NAME_MANUFACTURING_WELLNESS_LOG",      "ATTR_NAME_MANUFACTURING_PART_NUMBER",
};

constexpr const char* kManufacturingOem1Rows[] = {
    "ATTR_NAME_MANUFACTURING_1_WWID",         "ATTR_NAME_MANUFACTURING_1_CARD_NAME",
    "ATTR_NAME_MANUFACTURING_1_MANUFACTURER", "ATTR_NAME_MANUFACTURING_1_SERIAL_NUMBER",
    "ATTR_NAME_MANUFACTURING_1_PART_NUMBER",  "ATTR_NAME_MANUFACTURING_1_MODEL",
    "ATTR_NAME_MANUFACTURING_1_CARD_SKU",     "ATTR_NAME_MANUFACTURING_1_DATA_WIDTH",
};

// The SPDM lines printed with their values, in order (four names are spelled ATTR_VALUE_: the
// read publishes those values under them).
constexpr const char* kSpdmIdentity[] = {
    "ATTR_NAME_SPDM_VERSION",
    "ATTR_NAME_SPDM_ENDPOINT_ID",
    nullptr,  // the authority key identifier, in pairs
    "ATTR_NAME_SPDM_CRYPTO_TIMEOUT_EXPONENT",
    "ATTR_VALUE_SPDM_MEASUREMENT_SPEC",
    "ATTR_VALUE_SPDM_HASH_ALGORITHM_BIT_MASK",
    "ATTR_VALUE_SPDM_BASE_ASYM_ALGORITHM",
    "ATTR_VALUE_SPDM_BASE_HASH_ALGORITHM",
};

// "abcdef" as "ab:cd:ef"; a last single character is dropped.
std::string InPairs(const std::string& text) {
    std::string pairs;
    for (std::size_t at = 0; at + 1 < text.size(); at += 2) {
        KVT_GCC12_BOGUS_RESTRICT(pairs += (pairs.empty() ? "" : ":") + text.substr(at, 2);)
    }
    return pairs;
}

}  // namespace

void CShowOp::ShowOOBInterfaceConfiguration(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    if (!device->AttributeEquals("ATTR_NAME_OOB_MESSAGING_INTERFACE_SUPPORTED",
                                 "ATTR_VALUE_OOB_MESSAGING_INTERFACE_SUPPORTED_TRUE")) {
        showPrinter.PrintError(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_OOB_NOT_SUPPORTED), std::string(),
            1);
        return;
    }
    const auto block = [this, &device](const OobSet& set) {
        const auto line = [this, &device](const char* name) {
            PrintAttributeLine(device, name, InfoLabel(name), "\n", 2, 0);
        };
        line(set.interface);
        if (!device->HasAttribute(set.interface) ||
            device->GetAttributeString(set.interface) == set.unknown)
            return;
        if (device->AttributeEquals(set.interface, set.pbsi))
            for (const char* name : set.pbsiParameters) line(name);
        else if (device->AttributeEquals(set.interface, set.mctp))
            for (const char* name : set.mctpParameters) line(name);
        if (device->HasAttribute(set.slaveAddress))
            showPrinter.PrintLine(
                "      " + InfoLabel(set.slaveAddress) + "0x" +
                Common::ByteToHex(KVTSCL_PRIVATE::GetAttributeAsByte(*device, set.slaveAddress)) +
                "\n");
    };
    showPrinter.PrintLine("Active Configuration:\n");
    block(kOobActive);
    showPrinter.PrintLine("Pending Configuration:\n");
    block(kOobPending);
}

void CShowOp::ShowManufacturingData(Common::shared_ptr<Core::Device> device) {
    constexpr char kRead[] = "OPERATION_READ_ARRAY_CONTROLLER_MANUFACTURING_DATA";
    if (!device) return;
    if (!KVTSCL_PRIVATE::IsDeviceType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        showPrinter.PrintError(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER),
            std::string(), 1);
        return;
    }
    if (!device->HasOperation(kRead)) {
        showPrinter.PrintOperationUnavailable(device, kRead);
        return;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(kRead);
    if (!operation) return;
    const Core::OperationReturn result = device->PerformOperation(operation);
    if (!result.IsSuccess()) return;
    const auto rows = [this, &result](const auto& names) {
        for (const char* name : names)
            if (result.HasAttribute(name))
                showPrinter.PrintLine("   " + InfoLabel(name) + result.GetAttributeString(name));
    };
    if (device->AttributeEquals("ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT",
                                "ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_DEFAULT"))
        rows(kManufacturingDefaultRows);
    else if (device->AttributeEquals("ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT",
                                     "ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_OEM1"))
        rows(kManufacturingOem1Rows);
    showPrinter.PrintLine(std::string());
}

void CShowOp::ShowDebugToken(Common::shared_ptr<Core::Device> device) {
    constexpr char kRead[] = "OPERATION_READ_DEBUG_LOG";
    if (!device) return;
    if (!device->HasOperation(kRead) ||
        !device->IsAttributeTrue("ATTR_NAME_DEBUG_TOKEN_SUPPORTED")) {
        showPrinter.PrintError(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_OPERATION_NOT_APPLICABLE),
            std::string(), 1);
        return;
    }
    // A fresh object: the log type set here never stays behind for another run.
    const Common::shared_ptr<Core::DeviceOperation> operation = device->NewOperation(kRead);
    if (!operation) return;
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_LOG_TYPE",
                            Core::AttributeValue("ATTR_VALUE_LOG_TYPE_DEBUG_TOKEN"));
    const Core::OperationReturn result = device->PerformOperation(operation);
    if (result.IsSuccess())
        showPrinter.PrintLine(result.GetAttributeString("ATTR_NAME_DEBUG_TOKEN"));
    else
        showPrinter.PrintOperationUnavailable(device, kRead);
}

void CShowOp::ShowExpanderScanDuration(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    if (device->IsAttributeTrue("ATTR_NAME_EXPANDER_MINIMUM_SPINUP_TIME_SUPPORTED"))
        PrintAttributeLine(device, "ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS",
                           InfoLabel("ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS"),
                           " second(s)\n\n", 0, 0);
    else
        showPrinter.PrintError(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_EXPANDER_SCAN_DURATION_UNSUPPORTED),
            std::string(), 1);
}

void CShowOp::ShowSPDMInformation(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    for (const char* name : kSpdmIdentity) {
        if (name != nullptr) {
            PrintAttributeLine(device, name, InfoLabel(name), "\n", 2, 0);
        } else if (device->HasAttribute("ATTR_NAME_SPDM_AUTHORITY_KEY_ID")) {
            KVT_GCC12_BOGUS_RESTRICT(showPrinter.PrintLine(
                "      " + InfoLabel("ATTR_NAME_SPDM_AUTHORITY_KEY_ID") +
                InPairs(device->GetAttributeString("ATTR_NAME_SPDM_AUTHORITY_KEY_ID")));)
        }
    }
    const auto flags = [this, &device](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (device->IsAttributeTrue(name))
                showPrinter.PrintLine("         " + KVTSCL_PRIVATE::LookupText(name));
    };
    showPrinter.PrintLine("      Capabilities:");
    flags(
        {"ATTR_NAME_SPDM_CACHE_CAPS", "ATTR_NAME_SPDM_CERT_CAPS", "ATTR_NAME_SPDM_CHALLENGE_CAPS"});
    if (!device->HasAttribute("ATTR_NAME_SPDM_MEAS_CAPS_NOT_SUPPORTED")) {
        showPrinter.PrintLine("      Measures:");
        flags({"ATTR_NAME_SPDM_MEAS_CAPS_MEAS_SUPPORTED_NO_SIG",
               "ATTR_NAME_SPDM_MEAS_CAPS_MEAS_SUPPORTED_WITH_SIG",
               "ATTR_NAME_SPDM_MEAS_FRESH_CAPS"});
    }
    if (!device->HasAttribute("ATTR_NAME_SPDM_PRESHARED_KEY_CAPS_NOT_SUPPORTED")) {
        showPrinter.PrintLine("      Preshared Key:");
        flags({"ATTR_NAME_SPDM_PRESHARED_KEY_CAPS_SINGLE_KEY_SUPPORTED",
               "ATTR_NAME_SPDM_PRESHARED_KEY_CAPS_MULT_KEYS_SUPPORTED"});
    }
}
