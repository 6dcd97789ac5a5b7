// The hardware-interface settings against a simulated controller: power and survival mode, the
// management bus (I2C, MCTP, out-of-band interface), PCIe relaxed ordering, the expander scan
// duration and the enclosure processor's configuration mode. Each write is checked by what
// reached the controller, what it holds afterwards, and what a reenumeration (and a restart where
// the setting waits for one) then shows.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/ports/InterfaceKeys.h"
#include "CONFIGMOD/operations/src/ports/PortOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverSEP.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverStorageEnclosure.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "SettingsTestSupport.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

using settingstest::PageField;

// CONTROLLER_PARAMETERS places, as literal offsets so that a catalogue slip cannot hide.
constexpr std::size_t kScanDurationAt = 286;
// The scan duration before it takes two bytes, 286 and 287, so the time-out begins at 288.
constexpr std::size_t kScanTimeoutAt = 288;
// Relaxed ordering has one byte for the value in force and one for the value that waits for the
// restart. Writes go to the pending byte only.
constexpr std::size_t kRelaxedCurrentAt = 290;
constexpr std::size_t kRelaxedPendingAt = 291;

// Survival mode supported and configurable.
const nlohmann::json kSurvivalPage = PageField(
    0x09, 0x01, "SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1", "bSurvivalModeFlag", 0x03);
// I2C set and get, MCTP get and set, the out-of-band interface; I2C and MCTP enabled.
const nlohmann::json kManagementPage = {
    {"page", 0x0E},
    {"subPage", 0x03},
    {"structure", "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND"},
    {"fields",
     {{{"field", "bSubcommandsSupported"}, {"value", 0x1F}},
      {{"field", "bInterfacesEnabled"}, {"value", 0x03}}}}};
// Relaxed ordering and the expander scan duration supported.
const nlohmann::json kParameterPage = PageField(
    0x0E, 0x05, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CONTROLLER_PARAMETERS", "bFlags1", 0x0C);

// Common base for the settings tests. A test starts a controller with the feature pages it needs,
// performs an operation, and then compares the commands in the log, the bytes the controller holds
// and the attributes after Reenumerate. The log has to be cleared before the operation wherever
// setup commands would mix with it.
class InterfaceSettings : public settingstest::SettingsOnMachine {
protected:
    // The data of the last 80h or EEh write.
    std::vector<std::uint8_t> LastSet() {
        std::vector<std::uint8_t> bytes;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { bytes = hw.controllers[0]->lastInterfaceSet; });
        return bytes;
    }
    // Keeps only the records that are writes, because an opcode such as 80h serves both to sense
    // and to set. The MCTP test, for instance, sees two 80h commands of which one is a write.
    std::vector<sim::CommandRecord> Writes(std::uint8_t opcode) {
        std::vector<sim::CommandRecord> writes;
        for (const auto& r : machine_->Log().BmicSince(opcode))
            if (r.bmicWrite) writes.push_back(r);
        return writes;
    }
    // Rebuilds the tree after the restart, so that the attributes show what the restart has put in
    // force.
    void Reboot() {
        machine_->Reboot();
        Reenumerate();
    }
    // The controller's OOB_MESSAGE_INTERFACE bytes 0-7 set directly in its firmware state.
    void SetOutOfBand(std::array<std::uint8_t, 8> bytes) {
        // Bytes 0 to 3 describe the interface in force and bytes 4 to 7 the pending one, with the
        // interface first and the address third in each half. The log is cleared last, since
        // Reenumerate sends commands of its own.
        OnController("ctl", [&](sim::Controller& c) { c.outOfBand = bytes; });
        Reenumerate();
        machine_->Log().Clear();
    }
    // A controller of another maker's family: the out-of-band interface is offered.
    void StartOnOtherOem() {
        // The default controller is refused this setting because of its maker. Changing the name
        // attribute on the tree is enough to get past that check, and the log is then emptied for
        // the test.
        StartWith({kManagementPage});
        controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_NAME,
                                            "ATTR_VALUE_CONTROLLER_NAME_PERVAN_003");
        Reenumerate();
        machine_->Log().Clear();
    }
    // Joins the status with the failure reason, for operations that explain a refusal that way;
    // Status is used where the refused argument is reported instead. Within the fixture this name
    // hides configtest::Reason, so tests that want the filter's reason have to qualify it.
    std::string Reason(const Core::OperationReturn& result) {
        return result.GetAttributeString(ATTR_NAME_STATUS) + " " +
               result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
    }
    // Applies the operation's filter to the controller in the tree without performing the
    // operation. The call is qualified because this member has the same name.
    std::string Verdict(const Common::shared_ptr<Core::DeviceOperation>& operation) {
        return configtest::Verdict(operation->pFilterImpl()->Apply(controller_));
    }
};

// ---- availability

template <class Operation>
Common::shared_ptr<Core::DeviceOperation> NewInterfaceOperation() {
    // Each instance of the template has the same function type, so operations of different classes
    // can stand in one table as plain function pointers.
    return Common::shared_ptr<Core::DeviceOperation>(new Operation());
}

// Checks the whole refusal text, which consists of the reason, a comment and a hint joined by " |
// ". Where the hint is empty the text still ends with the separator.
TEST(InterfaceSettingFilters, EachSettingNamesWhatTheControllerLacks) {
    using Make = Common::shared_ptr<Core::DeviceOperation> (*)();
    // The I2C and MCTP rows do carry their "set supported" attribute and are refused all the same,
    // so that attribute alone is not enough for the filters. Only the second power row describes a
    // controller that passes.
    const struct {
        const char* name;
        Make make;
        configtest::Attributes attributes;
        std::string verdict;
    } rows[] = {
        {"power",
         &NewInterfaceOperation<Operations::WriteSetPowerMode>,
         {},
         std::string(ATTR_VALUE_UNAVAILABLE_REASON_POWER_MODE_NOT_SUPPORTED) +
             " | The controller reports it does not support setting the power mode - "
             "(pIDControllerBuffer->pbFeaturesSupported[10] & (BIT0 | BIT1 | BIT2)) | "},
        {"power supported",
         &NewInterfaceOperation<Operations::WriteSetPowerMode>,
         {{ATTR_NAME_POWER_MODE_SUPPORTED, ATTR_VALUE_POWER_MODE_SUPPORTED_TRUE}},
         "available"},
        {"I2C",
         &NewInterfaceOperation<Operations::WriteSetI2C>,
         {{ATTR_NAME_CONTROLLER_I2C_SET_SUPPORTED, "ATTR_VALUE_CONTROLLER_I2C_SET_SUPPORTED_TRUE"}},
         std::string(ATTR_VALUE_UNAVAILABLE_REASON_OOB_INTERFACE_NOT_SUPPORTED) +
             " | The controller reports it does not support setting the I2C configuration | "
             "Upgrade the controller or its FW"},
        {"MCTP",
         &NewInterfaceOperation<Operations::WriteSetMCTP>,
         {{ATTR_NAME_CONTROLLER_MCTP_SET_SUPPORTED,
           "ATTR_VALUE_CONTROLLER_MCTP_SET_SUPPORTED_TRUE"}},
         std::string(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED) +
             " | The controller reports it does not support setting MCPT parameters | Upgrade the "
             "controller or its FW"},
        {"out of band",
         &NewInterfaceOperation<Operations::WriteSetOOBMessageInterface>,
         {},
         std::string(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED) +
             " | The controller reports it does not support setting the OOB message interface | "},
        {"relaxed ordering",
         &NewInterfaceOperation<Operations::WritePCIeRelaxedOrdering>,
         {},
         std::string(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED) +
             " | The controller reports it does not support setting PCIe Relaxed Ordering | "},
        {"scan duration",
         &NewInterfaceOperation<Operations::WriteManageExpanderScanDuration>,
         {},
         std::string(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED) +
             " | Controller does not support this command | "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        configtest::Tree tree;
        configtest::Set(tree.controller, row.attributes);
        // The operation made here is a temporary. It lives until the end of the full expression,
        // which is long enough for its filter to be applied and the verdict to be built.
        EXPECT_EQ(row.verdict,
                  configtest::Verdict(row.make()->pFilterImpl()->Apply(tree.controller)));
    }
}

// Builds capabilities for a controller that has reported nothing, to pin down what is offered when
// there is no current value to start from.
TEST(InterfaceSettingCapabilities, BareControllersGetTheDocumentedFallbacks) {
    configtest::Tree tree;
    using settingstest::CapabilityJson;

    // Out of band: no instance current; one address class, last below PBSI and first below MCTP.
    nlohmann::json oob =
        CapabilityJson(*Operations::WriteSetOOBMessageInterface().GetCapability(tree.controller));
    // The JSON values are deliberately not const: on a non-const object, operator[] gives null for
    // a missing key, so an absent entry turns into a failed expectation.
    nlohmann::json requests = oob["children"][0]["children"];
    ASSERT_EQ(4u, requests.size()) << oob.dump(1);
    // Without a reported interface none of the four requests may be marked as current.
    for (const auto& request : requests) EXPECT_FALSE(request.contains(ATTR_NAME_CURRENT_VALUE));
    nlohmann::json pbsi = requests[2];
    nlohmann::json mctp = requests[3];
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_PBSI,
              pbsi[ATTR_NAME_CONTROLLER_OOB_MESSAGE_INTERFACE]);
    ASSERT_EQ(3u, pbsi["children"].size());
    ASSERT_EQ(5u, mctp["children"].size());
    // The address entry is the last of the three options below PBSI and the first of the five
    // below MCTP, and both must be identical. Code that looks options up by position depends on
    // this order.
    EXPECT_EQ(pbsi["children"][2], mctp["children"][0]);
    EXPECT_EQ("208", pbsi["children"][2]["children"][0][ATTR_NAME_OOB_I2C_SLAVE_ADDRESS]);
    EXPECT_EQ("255", pbsi["children"][2][ATTR_NAME_MAXIMUM_VALUE]);

    // I2C: address 222 offered, no current speed or stretching.
    nlohmann::json i2c = CapabilityJson(*Operations::WriteSetI2C().GetCapability(tree.controller));
    ASSERT_EQ(3u, i2c["children"].size());
    EXPECT_EQ("222", i2c["children"][0]["children"][0][ATTR_NAME_CONTROLLER_I2C_ADDRESS]);
    // Without a reported speed no instance may claim to be the current one.
    for (const auto& instance : i2c["children"][1]["children"])
        EXPECT_FALSE(instance.contains(ATTR_NAME_CURRENT_VALUE));

    // Scan duration: the current value, bounded by the time-out.
    configtest::Set(tree.controller, {{ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS, "5"},
                                      {ATTR_NAME_EXPANDER_SCAN_TIMEOUT_SECONDS, "30"}});
    // With a duration of 5 and a time-out of 30 on the tree, the range offered is 0 to 30 and the
    // current value is 5.
    nlohmann::json scan = CapabilityJson(
        *Operations::WriteManageExpanderScanDuration().GetCapability(tree.controller));
    nlohmann::json duration = scan["children"][0];
    EXPECT_EQ("30", duration[ATTR_NAME_MAXIMUM_VALUE]);
    EXPECT_EQ("0", duration[ATTR_NAME_MINIMUM_VALUE]);
    EXPECT_EQ("5", duration["children"][0][ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS]);
}

// ---- power and survival mode

TEST_F(InterfaceSettings, PowerModeWaitsForTheRestartAndSurvivalModeFollowsIt) {
    // The page reports survival mode as supported and configurable, so both settings can be sent
    // in a single request.
    StartWith({kSurvivalPage});
    ASSERT_EQ(ATTR_VALUE_POWER_MODE_PERFORMANT, Attribute(ATTR_NAME_POWER_MODE_OPERATIONAL));
    using Op = Operations::WriteSetPowerMode;
    EXPECT_EQ("available", Verdict(New<Op>()));

    EXPECT_TRUE(Perform(New<Op>(),
                        {{ATTR_NAME_POWER_MODE, ATTR_VALUE_POWER_MODE_LOW},
                         {ATTR_NAME_SURVIVAL_MODE_ENABLED, ATTR_VALUE_SURVIVAL_MODE_ENABLED_TRUE}})
                    .IsSuccess());
    // One request leads to two EEh writes, told apart by their parameter: 0 for the power mode and
    // then 2 for survival mode. LastSet holds the data of the second, a single byte.
    const auto sets = Writes(0xEE);
    ASSERT_EQ(2u, sets.size());
    EXPECT_EQ(0u, sets[0].bmicParameter);
    EXPECT_EQ(2u, sets[1].bmicParameter);
    EXPECT_EQ(std::vector<std::uint8_t>{0x01}, LastSet());
    // LastSet shows only the survival write, so the effect of the first write is checked in the
    // controller's state, where the low mode is held as 1.
    std::uint8_t configured = 0;
    machine_->Inspect(
        [&](const sim::Hardware& hw) { configured = hw.controllers[0]->powerModeConfigured; });
    EXPECT_EQ(1, configured);

    // The configured mode shows at once, the one in force only after the restart.
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_POWER_MODE_LOW, Attribute(ATTR_NAME_POWER_MODE_CONFIGURED));
    EXPECT_EQ(ATTR_VALUE_POWER_MODE_PERFORMANT, Attribute(ATTR_NAME_POWER_MODE_OPERATIONAL));
    Reboot();
    EXPECT_EQ(ATTR_VALUE_POWER_MODE_LOW, Attribute(ATTR_NAME_POWER_MODE_OPERATIONAL));
}

// Covers the power mode without survival mode, where its own four bytes are the last ones written,
// and then a rejected power write, after which survival mode must not be attempted.
TEST_F(InterfaceSettings, PowerModeSendsItsFourBytesAndARejectedOneStopsBeforeSurvivalMode) {
    StartWith({kSurvivalPage});
    using Op = Operations::WriteSetPowerMode;
    EXPECT_TRUE(
        Perform(New<Op>(), {{ATTR_NAME_POWER_MODE, ATTR_VALUE_POWER_MODE_LOW}}).IsSuccess());
    EXPECT_EQ((std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x00}), LastSet());

    machine_->Log().Clear();
    // The fault applies only to EEh with parameter 0. A survival write with parameter 2 would get
    // through, so its absence is the operation's own doing.
    machine_->Inject(sim::Fault::Reject().OnBmic(0xEE, 0));
    // The controller holds the low mode since the first request, but the tree was not rebuilt and
    // still shows the performance mode. An operation that compared with the tree would think there
    // was nothing to change.
    const auto result = Perform(
        New<Op>(), {{ATTR_NAME_POWER_MODE, ATTR_VALUE_POWER_MODE_PERFORMANT},
                    {ATTR_NAME_SURVIVAL_MODE_ENABLED, ATTR_VALUE_SURVIVAL_MODE_ENABLED_TRUE}});
    EXPECT_FALSE(result.IsSuccess());
    // The modes are read fresh first: the tree still shows performance mode set.
    EXPECT_EQ("EE EE", Sent());
    // Starts as true, so the check below can pass only if Inspect really read false from the
    // controller.
    bool survival = true;
    machine_->Inspect([&](const sim::Hardware& hw) { survival = hw.controllers[0]->survivalMode; });
    EXPECT_FALSE(survival);
}

// In the second row the power mode is valid and only the survival text is wrong. Still nothing is
// sent, which shows that both arguments are checked before the first write; otherwise half of the
// request would take effect.
TEST_F(InterfaceSettings, PowerAndSurvivalTextsOutsideTheirSetsSendNothing) {
    StartWith({kSurvivalPage});
    using Op = Operations::WriteSetPowerMode;
    const struct {
        settingstest::Arguments arguments;
        const char* refused;
    } rows[] = {
        {{{ATTR_NAME_POWER_MODE, "ATTR_VALUE_POWER_MODE_INVALID"}}, ATTR_NAME_POWER_MODE},
        {{{ATTR_NAME_POWER_MODE, ATTR_VALUE_POWER_MODE_LOW},
          {ATTR_NAME_SURVIVAL_MODE_ENABLED, "yes"}},
         ATTR_NAME_SURVIVAL_MODE_ENABLED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.refused);
        machine_->Log().Clear();
        EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + row.refused,
                  Status(Perform(New<Op>(), row.arguments)));
        EXPECT_EQ("", Sent());
    }
    // Neither argument: nothing to do.
    machine_->Log().Clear();
    // Both arguments are optional, so a request without either succeeds and sends nothing.
    EXPECT_TRUE(Perform(New<Op>(), {}).IsSuccess());
    EXPECT_EQ("", Sent());
}

TEST_F(InterfaceSettings, PowerCapabilityOffersTheSupportedModesAndConfigurableSurvival) {
    StartWith({kSurvivalPage});
    const auto capability = Operations::WriteSetPowerMode().GetCapability(controller_);
    nlohmann::json tree = settingstest::CapabilityJson(*capability);
    ASSERT_TRUE(tree.contains("children")) << tree.dump(1);
    // The second child exists because survival mode is configurable on this controller; the power
    // modes come first.
    ASSERT_EQ(2u, tree["children"].size()) << tree.dump(1);
    nlohmann::json modes = tree["children"][0];
    EXPECT_EQ(ATTR_NAME_POWER_MODE, modes[ATTR_NAME_ATTRIBUTE_NAME]);
    // Using value with an empty array as fallback gives size 0 when there are no children, so the
    // test fails with the tree printed instead of throwing.
    ASSERT_EQ(3u, modes.value("children", nlohmann::json::array()).size()) << tree.dump(1);
    // Performant is in force and the default the controller reports.
    nlohmann::json performant = modes["children"][2];
    EXPECT_EQ(ATTR_VALUE_POWER_MODE_PERFORMANT, performant[ATTR_NAME_POWER_MODE]);
    EXPECT_EQ(ATTR_VALUE_DEFAULT_VALUE_TRUE, performant[ATTR_NAME_DEFAULT_VALUE]);
    EXPECT_EQ(ATTR_VALUE_CURRENT_VALUE_TRUE, performant[ATTR_NAME_CURRENT_VALUE]);
    EXPECT_EQ(ATTR_NAME_SURVIVAL_MODE_ENABLED, tree["children"][1][ATTR_NAME_ATTRIBUTE_NAME]);
}

// ---- the management bus

TEST_F(InterfaceSettings, I2CChangesOnlyWhatIsGivenAndRefusesAddressesOutOfRange) {
    // I2C is offered here on the default controller, although the out-of-band interface operation
    // is refused on it.
    StartWith({kManagementPage});
    using Op = Operations::WriteSetI2C;
    ASSERT_EQ("available", Verdict(New<Op>()));

    // Address and speed are given and clock stretching is left out, so the operation has to supply
    // that part itself.
    EXPECT_TRUE(Perform(New<Op>(), {{ATTR_NAME_CONTROLLER_I2C_ADDRESS, "222"},
                                    {ATTR_NAME_CONTROLLER_I2C_CLOCK_SPEED,
                                     ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_400KHZ}})
                    .IsSuccess());
    // Both values travel in one write. The address fills the top byte of the parameter: 222 is
    // 0xDE, hence 0xDE000000.
    const auto sets = Writes(0x80);
    ASSERT_EQ(1u, sets.size());
    EXPECT_EQ(0xDE000000u, sets[0].bmicParameter);
    EXPECT_EQ(0x03, sets[0].bmicUnit & 0xFF);
    Reenumerate();
    EXPECT_EQ("222", Attribute(ATTR_NAME_CONTROLLER_I2C_ADDRESS));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_400KHZ,
              Attribute(ATTR_NAME_CONTROLLER_I2C_CLOCK_SPEED));

    // Stretching alone keeps the speed.
    EXPECT_TRUE(Perform(New<Op>(), {{ATTR_NAME_CONTROLLER_I2C_CLOCK_STRETCHING,
                                     ATTR_VALUE_CONTROLLER_I2C_CLOCK_STRETCHING_ENABLED}})
                    .IsSuccess());
    // The speed set before must still be there: the command carries the settings together, so an
    // argument that is not given has to be filled from the current state and not with a default.
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_400KHZ,
              Attribute(ATTR_NAME_CONTROLLER_I2C_CLOCK_SPEED));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_I2C_CLOCK_STRETCHING_ENABLED,
              Attribute(ATTR_NAME_CONTROLLER_I2C_CLOCK_STRETCHING));

    // The address must be a decimal number no greater than 255. 256 is the first value above the
    // range, and "0xD0" is refused although 208 written in decimal would be accepted.
    const struct {
        settingstest::Arguments arguments;
        const char* reason;
    } refusals[] = {
        {{{ATTR_NAME_CONTROLLER_I2C_ADDRESS, "256"}},
         ATTR_VALUE_OPERATION_FAILURE_REASON_I2C_ADDRESS_OUT_OF_RANGE},
        {{{ATTR_NAME_CONTROLLER_I2C_ADDRESS, "-1"}},
         ATTR_VALUE_OPERATION_FAILURE_REASON_I2C_ADDRESS_OUT_OF_RANGE},
        {{{ATTR_NAME_CONTROLLER_I2C_ADDRESS, "0xD0"}},
         ATTR_VALUE_OPERATION_FAILURE_REASON_I2C_ADDRESS_OUT_OF_RANGE},
        // The last refused argument names the reason.
        {{{ATTR_NAME_CONTROLLER_I2C_ADDRESS, "300"},
          {ATTR_NAME_CONTROLLER_I2C_CLOCK_SPEED, "fast"}},
         ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT},
    };
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.arguments[0].second);
        machine_->Log().Clear();
        EXPECT_EQ(std::string(ATTR_VALUE_STATUS_FAILURE) + " " + row.reason,
                  Reason(Perform(New<Op>(), row.arguments)));
        // Refused addresses cause no command at all, not even a sense.
        EXPECT_EQ("", Sent());
    }
}

// Setting a single field means sensing the current endpoint, changing that field and writing the
// whole back. The test checks that the fields not given survive this.
TEST_F(InterfaceSettings, MctpStartsFromTheSensedEndpointAndReadsNumbersStrictly) {
    StartWith({kManagementPage});
    using Op = Operations::WriteSetMCTP;
    ASSERT_EQ("available", Verdict(New<Op>()));
    // Taken from the tree before the write and compared after it, since the write carries the bus
    // and the device as well as the endpoint ID.
    const std::string bus = Attribute(ATTR_NAME_CONTROLLER_MCTP_BUS);
    const std::string device = Attribute(ATTR_NAME_CONTROLLER_MCTP_DEVICE);
    ASSERT_FALSE(bus.empty());

    EXPECT_TRUE(Perform(New<Op>(), {{ATTR_NAME_CONTROLLER_MCTP_EID, "20"}}).IsSuccess());
    // The first 80h is the sense and the second the write; the count in the next line confirms
    // that just one of them writes.
    EXPECT_EQ("80 80", Sent());
    ASSERT_EQ(1u, Writes(0x80).size());
    EXPECT_EQ(0x30000u, Writes(0x80)[0].bmicParameter);
    Reenumerate();
    EXPECT_EQ("20", Attribute(ATTR_NAME_CONTROLLER_MCTP_EID));
    EXPECT_EQ(bus, Attribute(ATTR_NAME_CONTROLLER_MCTP_BUS));
    EXPECT_EQ(device, Attribute(ATTR_NAME_CONTROLLER_MCTP_DEVICE));

    // One value too large for a byte, one negative and one that is no number. All are refused
    // before the sense, so the log stays empty, unlike the request without arguments further down.
    for (const char* text : {"300", "-1", "x"}) {
        SCOPED_TRACE(text);
        machine_->Log().Clear();
        EXPECT_EQ(
            std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + ATTR_NAME_CONTROLLER_MCTP_BUS,
            Status(Perform(New<Op>(), {{ATTR_NAME_CONTROLLER_MCTP_BUS, text}})));
        EXPECT_EQ("", Sent());
    }
    // With nothing to set, the sense still goes first; nothing is written.
    machine_->Log().Clear();
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_FAILURE) + " " +
                  ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT,
              Reason(Perform(New<Op>(), {})));
    EXPECT_EQ("80", Sent());
    EXPECT_TRUE(Writes(0x80).empty());
}

// Switches the pending interface from MCTP to PBSI and follows the bytes: only the pending half
// may change, and the active half follows at the restart.
TEST_F(InterfaceSettings, SwitchToPbsiWritesOnlyThePendingBytesAndTakesEffectAtTheRestart) {
    StartWith({kManagementPage});
    // The default controller's maker is refused this setting, so the test starts again as another
    // maker's controller.
    EXPECT_EQ(std::string(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED) +
                  " | Not supported on Vantor controllers | ",
              Verdict(New<Operations::WriteSetOOBMessageInterface>()));
    StartOnOtherOem();
    // MCTP waits for the restart; the tree still believes PBSI is pending.
    SetOutOfBand({0x01, 0x00, 0xDE, 0x00, 0x02, 0x1E, 0x64, 0x00});
    // Done after SetOutOfBand, because the Reenumerate in there would replace the false value. The
    // operation must go by the controller's bytes, where MCTP is pending, and not by the tree,
    // where PBSI seems to be pending already.
    controller_->SetAttributeFromString(ATTR_NAME_OOB_PENDING_MESSAGING_INTERFACE,
                                        ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_PBSI);
    // Copies the eight bytes before the write, so that the expected buffer can be built from them.
    std::array<std::uint8_t, 8> before{};
    machine_->Inspect([&](const sim::Hardware& hw) { before = hw.controllers[0]->outOfBand; });
    using Op = Operations::WriteSetOOBMessageInterface;
    ASSERT_EQ("available", Verdict(New<Op>()));

    EXPECT_TRUE(
        Perform(New<Op>(), {{ATTR_NAME_CONTROLLER_OOB_MESSAGE_INTERFACE,
                             ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_PBSI},
                            {ATTR_NAME_PBSI_CLOCK_SPEED, ATTR_VALUE_PBSI_CLOCK_SPEED_400KHZ},
                            {ATTR_NAME_PBSI_CLOCK_STRETCH, ATTR_VALUE_PBSI_CLOCK_STRETCH_ENABLE},
                            {ATTR_NAME_OOB_I2C_SLAVE_ADDRESS, "208"}})
            .IsSuccess());
    const auto sets = Writes(0x80);
    ASSERT_EQ(1u, sets.size());
    EXPECT_EQ(0x00050000u, sets[0].bmicParameter);
    // The write is 256 bytes long: the eight bytes as they were, three of them changed, and zeros
    // for the rest. Byte 4 selects PBSI, byte 5 holds its options and byte 6 the address 208. Byte
    // 5 is 0x0B at 400 kHz; the update to 100 kHz in a later test turns it into 0x0A, so bit 0 is
    // the speed.
    std::vector<std::uint8_t> expected(256, 0);
    std::copy(before.begin(), before.end(), expected.begin());
    expected[4] = 1;
    expected[5] = 0x0B;
    expected[6] = 208;
    EXPECT_EQ(expected, LastSet());

    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_PBSI,
              Attribute(ATTR_NAME_OOB_PENDING_MESSAGING_INTERFACE));
    // Until the restart the two addresses differ: 208 is pending while 222, the 0xDE in byte 2, is
    // still in force.
    EXPECT_EQ("208", Attribute(ATTR_NAME_OOB_I2C_PENDING_SLAVE_ADDRESS));
    EXPECT_EQ("222", Attribute(ATTR_NAME_OOB_I2C_ACTIVE_SLAVE_ADDRESS));
    Reboot();
    EXPECT_EQ("208", Attribute(ATTR_NAME_OOB_I2C_ACTIVE_SLAVE_ADDRESS));
}

// Sends a complete MCTP request and then shows its side effect: as long as MCTP is pending, the
// I2C filter refuses to change the address.
TEST_F(InterfaceSettings, PendingMctpBlocksI2C) {
    StartOnOtherOem();
    using Op = Operations::WriteSetOOBMessageInterface;
    EXPECT_TRUE(Perform(New<Op>(),
                        {{ATTR_NAME_CONTROLLER_OOB_MESSAGE_INTERFACE,
                          ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_MCTP},
                         {ATTR_NAME_MCTP_SMBUS_DEVICE_TYPE, ATTR_VALUE_MCTP_SMBUS_DEVICE_TYPE_ARP},
                         {ATTR_NAME_MCTP_VDM_DISCOVERY_NOTIFY,
                          ATTR_VALUE_MCTP_VDM_DISCOVERY_NOTIFY_DISABLE},
                         {ATTR_NAME_MCTP_USE_STATIC_EIDS, ATTR_VALUE_MCTP_USE_STATIC_EIDS_ENABLE},
                         {ATTR_NAME_MCTP_SMBUS, ATTR_VALUE_MCTP_SMBUS_DISABLE},
                         {ATTR_NAME_OOB_I2C_SLAVE_ADDRESS, "100"}})
                    .IsSuccess());
    const std::vector<std::uint8_t> written = LastSet();
    ASSERT_EQ(256u, written.size());
    // Byte 4 is 2 for MCTP, where PBSI has 1. The address takes byte 6 just as it does for PBSI.
    EXPECT_EQ(2, written[4]);
    EXPECT_EQ(0x1E, written[5]);
    EXPECT_EQ(100, written[6]);

    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_MCTP,
              Attribute(ATTR_NAME_OOB_PENDING_MESSAGING_INTERFACE));
    EXPECT_EQ(std::string(ATTR_VALUE_UNAVAILABLE_REASON_OOB_INTERFACE_NOT_SUPPORTED) + " | " +
                  "The controller currently has a pending out of band interface change to MCTP. "
                  "Changing the I2C address is not allowed until this change is complete via a "
                  "reboot. | Reboot the server for the pending out of band inteface change to "
                  "complete.",
              Verdict(New<Operations::WriteSetI2C>()));
    // The restart puts MCTP in force.
    Reboot();
    // The restart moves the pending interface to the active one, which is read through a different
    // attribute from the pending check above.
    EXPECT_EQ(ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_MCTP,
              Attribute(ATTR_NAME_OOB_ACTIVE_MESSAGING_INTERFACE));
}

TEST_F(InterfaceSettings, OutOfBandRefusalsComeBeforeAnyWrite) {
    StartOnOtherOem();
    using Op = Operations::WriteSetOOBMessageInterface;
    const char* kInterface = ATTR_NAME_CONTROLLER_OOB_MESSAGE_INTERFACE;
    // Each row gives the arguments, the status and the argument the operation must name. The last
    // row leaves out only the static endpoint option, so it shows that a switch does not fill gaps
    // with defaults.
    const struct {
        settingstest::Arguments arguments;
        const char* status;
        const char* refused;
    } rows[] = {
        {{}, ATTR_VALUE_STATUS_ARGUMENT_MISSING, kInterface},
        {{{kInterface, "ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_SPI"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         kInterface},
        {{{kInterface, ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_PBSI},
          {ATTR_NAME_OOB_I2C_SLAVE_ADDRESS, "256"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_OOB_I2C_SLAVE_ADDRESS},
        {{{kInterface, ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_PBSI},
          {ATTR_NAME_PBSI_CLOCK_SPEED, "ATTR_VALUE_PBSI_CLOCK_SPEED_1MHZ"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_PBSI_CLOCK_SPEED},
        // A switch to MCTP needs every option.
        {{{kInterface, ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_MCTP},
          {ATTR_NAME_MCTP_SMBUS_DEVICE_TYPE, ATTR_VALUE_MCTP_SMBUS_DEVICE_TYPE_ARP},
          {ATTR_NAME_MCTP_VDM_DISCOVERY_NOTIFY, ATTR_VALUE_MCTP_VDM_DISCOVERY_NOTIFY_DISABLE},
          {ATTR_NAME_MCTP_SMBUS, ATTR_VALUE_MCTP_SMBUS_DISABLE},
          {ATTR_NAME_OOB_I2C_SLAVE_ADDRESS, "100"}},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_MCTP_USE_STATIC_EIDS},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.refused);
        machine_->Log().Clear();
        EXPECT_EQ(std::string(row.status) + " " + row.refused,
                  Status(Perform(New<Op>(), row.arguments)));
        // Only writes are ruled out. The operation may sense the present state before it refuses,
        // so the log as a whole need not be empty.
        EXPECT_TRUE(Writes(0x80).empty());
    }

    // PBSI pending: an update of the speed alone keeps stretching, address and interface.
    SetOutOfBand({0x01, 0x0B, 0xD0, 0x00, 0x01, 0x0B, 0xD0, 0x00});
    EXPECT_TRUE(
        Perform(New<Op>(), {{kInterface, ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_PBSI},
                            {ATTR_NAME_PBSI_CLOCK_SPEED, ATTR_VALUE_PBSI_CLOCK_SPEED_100KHZ}})
            .IsSuccess());
    // The pending half was 01 0B D0 before. Only the speed bit of byte 5 changes, giving 0x0A,
    // while the interface and the address 0xD0 are kept. An update may leave options out where a
    // switch may not.
    const std::vector<std::uint8_t> written = LastSet();
    ASSERT_EQ(256u, written.size());
    EXPECT_EQ(1, written[4]);
    EXPECT_EQ(0x0A, written[5]);
    EXPECT_EQ(0xD0, written[6]);

    // Disable while disabled sends no write; reset clears the pending set.
    SetOutOfBand({0x01, 0x00, 0xDE, 0x00, 0xFF, 0x00, 0xDE, 0x00});
    EXPECT_TRUE(
        Perform(New<Op>(), {{kInterface, ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_DISABLE}})
            .IsSuccess());
    // The pending interface is already off, shown as 0xFF in byte 4, so the request succeeds
    // without a write.
    EXPECT_TRUE(Writes(0x80).empty());
    EXPECT_TRUE(
        Perform(New<Op>(), {{kInterface, ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_RESET}})
            .IsSuccess());
    std::array<std::uint8_t, 8> now{};
    machine_->Inspect([&](const sim::Hardware& hw) { now = hw.controllers[0]->outOfBand; });
    // Reset clears bytes 4 to 7 and leaves the active half, 01 00 DE 00, alone. It differs from
    // disable, which is shown as 0xFF.
    EXPECT_EQ((std::array<std::uint8_t, 8>{0x01, 0x00, 0xDE, 0x00, 0, 0, 0, 0}), now);
}

// ---- parameter block switches

TEST_F(InterfaceSettings, RelaxedOrderingChangesOnlyThePendingByte) {
    StartWith({kParameterPage});
    using Op = Operations::WritePCIeRelaxedOrdering;
    ASSERT_EQ("available", Verdict(New<Op>()));
    // The whole block is kept, so the comparison after the write also finds a change to any byte
    // the operation has no business with.
    const std::vector<std::uint8_t> before = Parameters();
    EXPECT_TRUE(Perform(New<Op>(), {{ATTR_NAME_PCIE_RELAXED_ORDERING,
                                     ATTR_VALUE_PCIE_RELAXED_ORDERING_ENABLE}})
                    .IsSuccess());
    // 64h reads the parameter block and 63h writes it back. The operation has to read first
    // because the write carries the complete block.
    EXPECT_EQ("64 63", Sent());
    std::vector<std::uint8_t> expected = before;
    expected[kRelaxedPendingAt] = 1;
    EXPECT_EQ(expected, Parameters());
    Reboot();
    // The restart has carried the pending value over to the byte in force.
    EXPECT_EQ(1, Parameters()[kRelaxedCurrentAt]);

    // The second text differs from the accepted one by a single letter at its end, so a comparison
    // by prefix would let it through.
    for (const char* text : {"", "ATTR_VALUE_PCIE_RELAXED_ORDERING_ENABLED"}) {
        SCOPED_TRACE(text);
        machine_->Log().Clear();
        EXPECT_EQ(
            std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + ATTR_NAME_PCIE_RELAXED_ORDERING,
            Status(Perform(New<Op>(), {{ATTR_NAME_PCIE_RELAXED_ORDERING, text}})));
        EXPECT_EQ("", Sent());
    }
}

TEST_F(InterfaceSettings, ScanDurationIsBoundByTheTimeOut) {
    StartWith({kParameterPage});
    // The low byte is enough for a time-out of 30. The operation takes its upper limit from the
    // attribute, so the tree must be rebuilt before the request.
    SetParameterByte(kScanTimeoutAt, 30);
    Reenumerate();
    ASSERT_EQ("30", Attribute(ATTR_NAME_EXPANDER_SCAN_TIMEOUT_SECONDS));
    using Op = Operations::WriteManageExpanderScanDuration;
    ASSERT_EQ("available", Verdict(New<Op>()));
    // Drops the commands of the reenumeration, so that Sent shows only the read and the write of
    // the operation.
    machine_->Log().Clear();
    const std::vector<std::uint8_t> before = Parameters();
    // Exactly the time-out, which is still allowed; 31 in the table below is the first value
    // refused.
    EXPECT_TRUE(
        Perform(New<Op>(), {{ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS, "30"}}).IsSuccess());
    EXPECT_EQ("64 63", Sent());
    std::vector<std::uint8_t> expected = before;
    // The duration takes two bytes with the low one first, so 30 is stored as 30 and 0.
    expected[kScanDurationAt] = 30;
    expected[kScanDurationAt + 1] = 0;
    EXPECT_EQ(expected, Parameters());

    // 65536 would become 0 if it were cut to 16 bits and would then pass the limit, so the range
    // has to be checked on the full number.
    for (const char* text : {"31", "65536", "abc", "-1"}) {
        SCOPED_TRACE(text);
        machine_->Log().Clear();
        EXPECT_EQ(
            std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " +
                ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS,
            Status(Perform(New<Op>(), {{ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS, text}})));
        EXPECT_EQ("", Sent());
    }
}

// ---- the enclosure processor

class SepSettings : public InterfaceSettings {
protected:
    // The controller with one box whose SEP is of a configurable model, found as discovery does.
    Core::DevicePtr StartWithSep(const char* model = "ZK PTM-16 SEP",
                                 const char* firmware = "2.00") {
        // The lambda adds one enclosure to the controller's configuration before the machine
        // starts; model and firmware decide whether the SEP counts as configurable.
        StartWith({}, [&](nlohmann::json& c) {
            c["enclosures"] = nlohmann::json::array({{{"port", "CN0"},
                                                      {"box", 1},
                                                      {"bays", 24},
                                                      {"model", model},
                                                      {"firmware", firmware}}});
        });
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_SEP));
        Core::DevicePtr sep = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
        // If the SEP is not in the tree yet, it takes two discovery steps: the enclosure first and
        // then the SEP below it, since DiscoverSEP visits an enclosure. The same finder is then
        // used again. The result stays empty if this fails too, so callers assert on it.
        if (!sep) {
            Operations::DiscoverStorageEnclosure enclosures;
            enclosures.visit(Controller());
            Core::DeviceFinder boxes(controller_);
            boxes.AddAttribute(ATTR_NAME_TYPE,
                               Core::AttributeValue(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE));
            if (Core::DevicePtr box = boxes.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)) {
                Operations::DiscoverSEP seps;
                if (auto* enclosure = dynamic_cast<Schema::StorageEnclosure*>(box.Get()))
                    seps.visit(*enclosure);
            }
            sep = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
        }
        // Clears the discovery commands, so that SentCdb shows only what the tested operation
        // sends.
        machine_->Log().Clear();
        return sep;
    }
    // Sets the stored and the running mode separately, so a test can put the box into the state
    // between a write and the restart.
    void SetModes(std::uint8_t stored, std::uint8_t current) {
        OnController("ctl", [&](sim::Controller& c) {
            c.enclosures[0].configurationMode = stored;
            c.enclosures[0].currentConfigurationMode = current;
        });
    }
    // Lists the CDBs with opcode 26h or 27h as hex bytes in one string, in the order sent. There
    // is no mark between two commands, so a 10-byte read followed by a 10-byte write appears as
    // twenty bytes in a row.
    std::string SentCdb() {
        std::string text;
        for (const auto& r : machine_->Log().Records()) {
            // The test for an empty CDB comes first because cdb[0] must not be read from an empty
            // one.
            if (r.cdb.empty() || (r.cdb[0] != 0x26 && r.cdb[0] != 0x27)) continue;
            for (std::uint8_t b : r.cdb) {
                // Two hex digits and the terminating zero need three of the four characters.
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", unsigned{b});
                text += (text.empty() ? "" : " ") + std::string(hex);
            }
        }
        return text;
    }
};

TEST_F(SepSettings, ModesAndZoningAreReadAndWrittenOnAConfigurableSep) {
    const Core::DevicePtr sep = StartWithSep();
    ASSERT_TRUE(sep);
    // Two different values, so that a mix-up of the stored and the running mode would show.
    SetModes(3, 1);
    EXPECT_TRUE(sep->PerformOperation(New<Operations::ReadSEPConfigurationMode>()).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_NVRAM_CONFIGURATION_MODE_3,
              sep->GetAttributeString(ATTR_NAME_NVRAM_CONFIGURATION_MODE));
    EXPECT_EQ(ATTR_VALUE_CURRENT_CONFIGURATION_MODE_1,
              sep->GetAttributeString(ATTR_NAME_CURRENT_CONFIGURATION_MODE));

    // The stored mode alone does not decide the result: with 2 stored, zoning reads as enabled
    // while mode 0 is running and as disabled once mode 2 is running.
    const struct {
        std::uint8_t stored, current;
        const char* zoning;
    } zoning[] = {{2, 0, ATTR_VALUE_ENABLE_SEP_ZONING_TRUE},
                  {2, 2, ATTR_VALUE_ENABLE_SEP_ZONING_FALSE},
                  {0, 0, ATTR_VALUE_ENABLE_SEP_ZONING_FALSE}};
    for (const auto& row : zoning) {
        // Labels the row with both modes in one number, for example 20 for stored 2 and running 0.
        SCOPED_TRACE(row.stored * 10 + row.current);
        SetModes(row.stored, row.current);
        EXPECT_TRUE(sep->PerformOperation(New<Operations::ReadSEPZoning>()).IsSuccess());
        EXPECT_EQ(row.zoning, sep->GetAttributeString(ATTR_NAME_ENABLE_SEP_ZONING));
    }

    machine_->Log().Clear();
    EXPECT_TRUE(Perform(New<Operations::WriteSetSEPConfigurationMode>(),
                        {{ATTR_NAME_CONFIGURATION_MODE, ATTR_VALUE_CONFIGURATION_MODE_5}}, sep)
                    .IsSuccess());
    // The stored mode read in the write first.
    EXPECT_EQ("26 00 00 00 00 00 11 00 04 00 27 00 05 00 00 00 10 00 00 00", SentCdb());
    // The stored mode runs after the restart.
    machine_->Reboot();
    // Starts as 0, which differs from the expected 5, so the check depends on the value read from
    // the box.
    std::uint8_t running = 0;
    machine_->Inspect([&](const sim::Hardware& hw) {
        running = hw.controllers[0]->enclosures[0].currentConfigurationMode;
    });
    EXPECT_EQ(5, running);

    // Unknown texts are refused; nothing reaches the SEP.
    machine_->Log().Clear();
    EXPECT_EQ(
        std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + ATTR_NAME_CONFIGURATION_MODE,
        Status(Perform(New<Operations::WriteSetSEPConfigurationMode>(),
                       {{ATTR_NAME_CONFIGURATION_MODE, "ATTR_VALUE_CONFIGURATION_MODE_9"}}, sep)));
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + ATTR_NAME_ENABLE_SEP_ZONING,
              Status(Perform(New<Operations::WriteSetSEPZoning>(),
                             {{ATTR_NAME_ENABLE_SEP_ZONING, "on"}}, sep)));
    // One check for both refused requests, as the log was cleared before the first of them.
    EXPECT_EQ("", SentCdb());
}

// The attribute in the tree must follow the SEP's answer: it keeps its old value when the write is
// rejected and changes only when the write succeeds.
TEST_F(SepSettings, ZoningShowsOnlyWhatTheSepTook) {
    const Core::DevicePtr sep = StartWithSep();
    ASSERT_TRUE(sep);
    sep->SetAttributeFromString(ATTR_NAME_ENABLE_SEP_ZONING, ATTR_VALUE_ENABLE_SEP_ZONING_FALSE);
    // The fault hits only the write 27h; the read 26h that comes before it still works, so the
    // operation gets as far as the write.
    machine_->Inject(sim::Fault::Reject().OnScsi(0x27));
    EXPECT_FALSE(Perform(New<Operations::WriteSetSEPZoning>(),
                         {{ATTR_NAME_ENABLE_SEP_ZONING, ATTR_VALUE_ENABLE_SEP_ZONING_TRUE}}, sep)
                     .IsSuccess());
    EXPECT_EQ(ATTR_VALUE_ENABLE_SEP_ZONING_FALSE,
              sep->GetAttributeString(ATTR_NAME_ENABLE_SEP_ZONING));
    machine_->ClearFaults();
    machine_->Log().Clear();
    EXPECT_TRUE(Perform(New<Operations::WriteSetSEPZoning>(),
                        {{ATTR_NAME_ENABLE_SEP_ZONING, ATTR_VALUE_ENABLE_SEP_ZONING_TRUE}}, sep)
                    .IsSuccess());
    // There is no reenumeration in between, so it is the operation itself that updates the
    // attribute after success.
    EXPECT_EQ(ATTR_VALUE_ENABLE_SEP_ZONING_TRUE,
              sep->GetAttributeString(ATTR_NAME_ENABLE_SEP_ZONING));
    // The zoning read in the write first.
    EXPECT_EQ("26 00 00 00 00 00 11 00 02 00 27 00 02 00 00 00 10 00 00 00", SentCdb());
}

TEST_F(SepSettings, OnlyConfigurableModelsOfferThem) {
    // The firmware is the same as in the accepted case, so the refusal is due to the model alone.
    const Core::DevicePtr other = StartWithSep("ZK BACKPLANE", "2.00");
    ASSERT_TRUE(other);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              configtest::Reason(Operations::ReadSEPZoning().pFilterImpl()->Apply(other)));
    // The accepted model with a version just below 2.00, so here only the firmware causes the
    // refusal.
    const Core::DevicePtr old = StartWithSep("ZK PTM-16 SEP", "1.99");
    ASSERT_TRUE(old);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              configtest::Reason(Operations::WriteSetSEPZoning().pFilterImpl()->Apply(old)));
    // The defaults, 2.00 on the configurable model, show that the version limit includes 2.00
    // itself.
    const Core::DevicePtr sep = StartWithSep();
    EXPECT_EQ(
        "available",
        configtest::Reason(Operations::WriteSetSEPConfigurationMode().pFilterImpl()->Apply(sep)));
}

}  // namespace
