// The power-mode publisher and the reboot status over a simulated controller: support from page
// 9/1 or identify byte 128, board power, the configured, operational and default modes, the
// warnings and survival mode; and the reboot list from dwRebootReasons and the attributes other
// publishers leave, in every pass.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "STORAGEMOD/operations/tests/ControllerReadFixture.h"

namespace {

using namespace controllertest;
using Operations::PublishPowerAndRebootStatus;
using Operations::PublishPowerModes;

constexpr char kPowerIdentify[] = "IDENTIFY_CONTROLLER";
constexpr char kPowerPage[] = "SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1";
constexpr char kPowerMode[] = "GET_POWER_MODE";
// An index into pbFeaturesSupported, not an offset in the reply. Index 10 being offset 128 puts
// the start of the array at 118.
constexpr std::uint64_t kPowerModeByte = 10;  // pbFeaturesSupported byte at offset 128

// Overrides have to be in place before Publish, because it fetches identify data and pages anew on
// each call and hands those copies to the publisher.
class PowerModes : public ControllerReadTest {
protected:
    // Passing false still fetches the pages; the flag tells the publisher not to rely on them, so
    // support then comes from the identify byte.
    void Publish(bool featurePagesSupported = true) {
        const Operations::IdentifyData identify = Identify();
        const Operations::FeaturePageData pages = Pages();
        PublishPowerModes(Controller(), identify, pages, featurePagesSupported);
    }
    std::string Yes(const char* name, bool value) { return value ? TrueOf(name) : FalseOf(name); }
};

// These tests call the reboot publisher directly, so the attributes that other publishers would
// leave on the controller are present just when a test sets them.
class RebootStatus : public ControllerReadTest {
protected:
    // Without this attribute the publisher ignores dwRebootReasons. The tests call it after Start,
    // on the controller that Start sets up.
    void SupportReasons() {
        Controller().SetAttributeFromString(ATTR_NAME_CONTROLLER_SUPPORTS_REBOOT_REASONS,
                                            TrueOf(ATTR_NAME_CONTROLLER_SUPPORTS_REBOOT_REASONS));
    }
    void Publish() {
        const Operations::IdentifyData identify = Identify();
        PublishPowerAndRebootStatus(Controller(), identify);
    }
    // The status is a list attribute. The texts keep their order, so comparing the result with a
    // vector checks the sequence as well as the contents.
    std::vector<std::string> List() {
        std::vector<std::string> texts;
        for (const Core::AttributeValue& v :
             Controller().GetAttribute(ATTR_NAME_CONTROLLER_REBOOT_STATUS).ToAttributeList())
            texts.push_back(v.ToString());
        return texts;
    }
    // Checks that the row exists before reading it, because a missing row would otherwise pass for
    // "not cold". EXPECT is needed here, since gtest's ASSERT macros work just in functions
    // returning void.
    bool Cold() {
        EXPECT_TRUE(Has(ATTR_NAME_CONTROLLER_COLD_REBOOT_REQUIRED));
        return Controller().IsAttributeTrue(ATTR_NAME_CONTROLLER_COLD_REBOOT_REQUIRED);
    }
};

TEST_F(PowerModes, WithoutPagesOrPowerBitsOnlyTheTwoSupportRowsAppear) {
    Start(R"("featurePages": false)");
    Override(kPowerIdentify, "pbFeaturesSupported", 0, kPowerModeByte);
    // Counted after Start and directly before publishing, so the later difference of 2 excludes
    // rows other than the two support rows checked by name.
    const std::size_t before = Controller().AttributeCount();
    Publish(false);
    EXPECT_EQ(FalseOf(ATTR_NAME_POWER_MODE_SUPPORTED), Attr(ATTR_NAME_POWER_MODE_SUPPORTED));
    EXPECT_EQ(FalseOf(ATTR_NAME_SURVIVAL_MODE_SUPPORTED), Attr(ATTR_NAME_SURVIVAL_MODE_SUPPORTED));
    EXPECT_EQ(before + 2, Controller().AttributeCount());
    // Without power support neither the board power (0xED) nor the power mode (0xEE) is requested,
    // so a controller lacking the feature is not sent commands for it.
    EXPECT_EQ(0u, Count(0xED));
    EXPECT_EQ(0u, Count(0xEE));
}

TEST_F(PowerModes, WithoutPagesTheIdentifyByteGivesModesAndSurvival) {
    Start(R"("featurePages": false, "power": {"mode": "low-automated"})");
    // 0x04 is the bit for the automated low mode alone, so the performant and low rows must be
    // false. The same byte also turns on survival mode, which cannot be configured in this case.
    Override(kPowerIdentify, "pbFeaturesSupported", 0x04, kPowerModeByte);
    Publish(false);
    EXPECT_EQ(TrueOf(ATTR_NAME_POWER_MODE_SUPPORTED), Attr(ATTR_NAME_POWER_MODE_SUPPORTED));
    EXPECT_EQ(FalseOf(ATTR_NAME_POWER_MODE_PERFORMANT_SUPPORTED),
              Attr(ATTR_NAME_POWER_MODE_PERFORMANT_SUPPORTED));
    EXPECT_EQ(FalseOf(ATTR_NAME_POWER_MODE_LOW_SUPPORTED),
              Attr(ATTR_NAME_POWER_MODE_LOW_SUPPORTED));
    EXPECT_EQ(TrueOf(ATTR_NAME_POWER_MODE_LOW_AUTOMATED_SUPPORTED),
              Attr(ATTR_NAME_POWER_MODE_LOW_AUTOMATED_SUPPORTED));
    EXPECT_EQ(ATTR_VALUE_POWER_MODE_LOW_AUTOMATED, Attr(ATTR_NAME_POWER_MODE_CONFIGURED));
    EXPECT_EQ(ATTR_VALUE_POWER_MODE_LOW_AUTOMATED, Attr(ATTR_NAME_POWER_MODE_OPERATIONAL));
    EXPECT_EQ(ATTR_VALUE_POWER_MODE_PERFORMANT, Attr(ATTR_NAME_POWER_MODE_DEFAULT))
        << "no default query without pages, whatever is supported";
    // Parameter 1 reads the current modes and parameter 3 the default mode. A single 1 shows that
    // the default was not asked for, so the performant value above is a fallback.
    EXPECT_EQ((std::vector<std::uint32_t>{1}), Parameters(0xEE));
    EXPECT_EQ(TrueOf(ATTR_NAME_SURVIVAL_MODE_SUPPORTED), Attr(ATTR_NAME_SURVIVAL_MODE_SUPPORTED));
    EXPECT_EQ(TrueOf(ATTR_NAME_SURVIVAL_MODE_ENABLED), Attr(ATTR_NAME_SURVIVAL_MODE_ENABLED));
    EXPECT_EQ(FalseOf(ATTR_NAME_SURVIVAL_MODE_CONFIGURABLE),
              Attr(ATTR_NAME_SURVIVAL_MODE_CONFIGURABLE));
    // The configuration given to Start names no board power, so 14500 is the simulated
    // controller's preset in milliwatts.
    EXPECT_EQ("14500", Attr(ATTR_NAME_POWER_CONSUMPTION));
}

TEST_F(PowerModes, BoardPowerNotMeasuredReadsZero) {
    // Just the value with all 32 bits set means "not measured". Its neighbour 0xFFFFFFFE is
    // published as 4294967294, which also shows that the number is treated as unsigned.
    for (const std::uint64_t milliwatts : {0xFFFFFFFFull, 0xFFFFFFFEull}) {
        SCOPED_TRACE(milliwatts);
        Start();
        Override("TOTAL_BOARD_POWER", "dwTotalBoardPower", milliwatts);
        Publish();
        EXPECT_EQ(milliwatts == 0xFFFFFFFF ? "0" : std::to_string(milliwatts),
                  Attr(ATTR_NAME_POWER_CONSUMPTION));
    }
}

TEST_F(PowerModes, TheWarningMapGivesTheRebootWarning) {
    struct Case {
        std::uint64_t map;
        const char* reboot;
    };
    // 0x01 asks for a reboot and 0x40 for a cold one; either is enough. 0x10 gives power savings
    // as the reason and 0x20 performance. Reasons without a request mean nothing, so 0x30 needs no
    // reboot. With both reasons savings wins: 0x31 is 0x01 | 0x10 | 0x20 and reads as required for
    // power savings.
    const Case cases[] = {
        {0x00, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_NOT_REQUIRED},
        {0x30, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_NOT_REQUIRED},
        {0x01, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_NO_REASON},
        {0x40, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_NO_REASON},
        {0x31, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_POWER_SAVINGS},
        {0x50, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_POWER_SAVINGS},
        {0x21, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_PERFORMANCE},
        {0x60, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_PERFORMANCE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        Start();
        // 0x8A has no bit in common with the 0x71 used by the cases, so the added flags cannot
        // alter the reboot warning. The flag for a changed mode is not among them and has to stay
        // false.
        Override(kPowerMode, "dwWarningMap", c.map | 0x8A);  // with temperature, drive, low mode
        Publish();
        EXPECT_EQ(c.reboot, Attr(ATTR_NAME_POWER_MODE_WARNING_REBOOT));
        EXPECT_EQ(TrueOf(ATTR_NAME_POWER_MODE_WARNING_TEMPERATURE),
                  Attr(ATTR_NAME_POWER_MODE_WARNING_TEMPERATURE));
        EXPECT_EQ(FalseOf(ATTR_NAME_POWER_MODE_WARNING_CHANGED_MODE),
                  Attr(ATTR_NAME_POWER_MODE_WARNING_CHANGED_MODE));
        EXPECT_EQ(TrueOf(ATTR_NAME_POWER_MODE_WARNING_CHANGED_DRIVE),
                  Attr(ATTR_NAME_POWER_MODE_WARNING_CHANGED_DRIVE));
        EXPECT_EQ(TrueOf(ATTR_NAME_POWER_MODE_WARNING_CHANGED_LOW_MODE),
                  Attr(ATTR_NAME_POWER_MODE_WARNING_CHANGED_LOW_MODE));
    }
}

TEST_F(PowerModes, ThePageDecidesSurvivalAndTheDefaultQuery) {
    struct Case {
        const char* name;
        std::uint16_t length;
        std::uint64_t survival;
        std::uint64_t thresholds;
        bool supported;
        bool configurable;
        bool enabled;
        bool defaultQueried;
    };
    // With a length of 1 the page ends after the support bitmap, so the survival flag and the
    // sub-command bitmap count as absent whatever they hold. In the flag, 0x07 means on and fixed
    // even with zero thresholds, while 0x03 leaves it to the thresholds: off with 0x00, on with
    // 0x02.
    const Case cases[] = {
        {"support bitmap only", 1, 0x07, 0x02, false, false, false, false},
        {"enabled, not configurable", 3, 0x07, 0x00, true, false, true, true},
        {"configurable, off", 3, 0x03, 0x00, true, true, false, true},
        {"configurable, on by the thresholds", 3, 0x03, 0x02, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        OnController("ctl", [&](sim::Controller& controller) {
            // The page is changed in place through the reference. The chain ends in an assignment
            // to the length, which is what cuts off the fields set before it in the first case.
            sim::FeaturePageOverride& page = controller.overrides.Page(0x09, 0x01);
            page.structure = kPowerPage;
            page.SetField("bPowerModeSupportBitmap", 0x07)
                .SetField("bSurvivalModeFlag", c.survival)
                .SetField("bPowerModeSubCommandSupportBitmap", 0x08)
                .length = c.length;
        });
        Override(kPowerMode, "dwSurvivalModeThresholds", c.thresholds);
        // The default code 2 is the automated low mode, which differs from the performant
        // fallback, so the published default shows whether the answer was used.
        Override("GET_DEFAULT_POWER_MODE", "bDefaultPowerMode", 2);
        Publish();
        EXPECT_EQ(Yes(ATTR_NAME_SURVIVAL_MODE_SUPPORTED, c.supported),
                  Attr(ATTR_NAME_SURVIVAL_MODE_SUPPORTED));
        // Without support the enabled row must be missing, not false, which is why the two rows
        // below are looked at just for supported cases.
        EXPECT_EQ(c.supported, Has(ATTR_NAME_SURVIVAL_MODE_ENABLED));
        if (c.supported) {
            EXPECT_EQ(Yes(ATTR_NAME_SURVIVAL_MODE_CONFIGURABLE, c.configurable),
                      Attr(ATTR_NAME_SURVIVAL_MODE_CONFIGURABLE));
            EXPECT_EQ(Yes(ATTR_NAME_SURVIVAL_MODE_ENABLED, c.enabled),
                      Attr(ATTR_NAME_SURVIVAL_MODE_ENABLED));
        }
        // The order of the requests is checked too: the current modes first, then the default.
        const std::vector<std::uint32_t> queried = {1, 3}, notQueried = {1};
        EXPECT_EQ(c.defaultQueried ? queried : notQueried, Parameters(0xEE));
        EXPECT_EQ(c.defaultQueried ? ATTR_VALUE_POWER_MODE_LOW_AUTOMATED
                                   : ATTR_VALUE_POWER_MODE_PERFORMANT,
                  Attr(ATTR_NAME_POWER_MODE_DEFAULT));
    }
}

TEST_F(PowerModes, UnknownCodesAreLeftOutOrFallBack) {
    struct Case {
        const char* name;
        std::uint64_t modes;
        bool failDefault;
        const char* fallback;  // null: no default
    };
    // The default code 3 is unknown, so the supported modes decide. The automated low mode (0x04)
    // comes first, then performant (0x01), then low (0x02): 0x07 gives low automated, 0x03
    // performant and 0x02 low.
    const Case cases[] = {
        {"all supported", 0x07, false, ATTR_VALUE_POWER_MODE_LOW_AUTOMATED},
        {"performant and low", 0x03, false, ATTR_VALUE_POWER_MODE_PERFORMANT},
        {"low only, query fails", 0x02, true, ATTR_VALUE_POWER_MODE_LOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        OverridePage(0x09, 0x01, kPowerPage, "bPowerModeSupportBitmap", c.modes);
        // Unknown codes differ by value: 3 leaves the configured row out, while 0 for the
        // operational mode is published as INVALID.
        Override(kPowerMode, "dwPowerModeConfigured", 3);
        Override(kPowerMode, "dwPowerModeOperational", 0);
        Override("GET_DEFAULT_POWER_MODE", "bDefaultPowerMode", 3);
        // After(1) lets the first 0xEE request through, which reads the modes, and rejects the
        // second, which asks for the default. The failed query then takes the same fallback as an
        // unknown code.
        if (c.failDefault) machine_->Inject(sim::Fault::Reject().OnBmic(0xEE).After(1));
        Publish();
        EXPECT_FALSE(Has(ATTR_NAME_POWER_MODE_CONFIGURED));
        EXPECT_EQ(ATTR_VALUE_POWER_MODE_INVALID, Attr(ATTR_NAME_POWER_MODE_OPERATIONAL));
        EXPECT_EQ(c.fallback, Attr(ATTR_NAME_POWER_MODE_DEFAULT));
        // The log contains a rejected request as well, so both parameters are expected even when
        // the default query fails.
        EXPECT_EQ((std::vector<std::uint32_t>{1, 3}), Parameters(0xEE));
    }
}

TEST_F(PowerModes, AFailedPowerReadLeavesItsRowsOut) {
    Start();
    // Flag 0x03 with threshold 0x02 would report survival mode as enabled if the read succeeded.
    // The false expected at the end therefore comes from the failed read and not from the data.
    OverridePage(0x09, 0x01, kPowerPage, "bSurvivalModeFlag", 0x03);
    Override(kPowerMode, "dwSurvivalModeThresholds", 0x02);
    machine_->Inject(sim::Fault::Reject().OnBmic(0xED));
    machine_->Inject(sim::Fault::Reject().OnBmic(0xEE));
    Publish();
    // The single 0xEE request is the failed mode read itself; no default query follows it.
    EXPECT_EQ(1u, Count(0xEE)) << "the board power failing does not stop the mode read";
    EXPECT_FALSE(Has(ATTR_NAME_POWER_CONSUMPTION));
    EXPECT_FALSE(Has(ATTR_NAME_POWER_MODE_CONFIGURED));
    EXPECT_FALSE(Has(ATTR_NAME_POWER_MODE_DEFAULT));
    EXPECT_FALSE(Has(ATTR_NAME_POWER_MODE_WARNING_REBOOT));
    EXPECT_EQ(TrueOf(ATTR_NAME_POWER_MODE_SUPPORTED), Attr(ATTR_NAME_POWER_MODE_SUPPORTED));
    EXPECT_EQ(FalseOf(ATTR_NAME_SURVIVAL_MODE_ENABLED), Attr(ATTR_NAME_SURVIVAL_MODE_ENABLED))
        << "the thresholds were not read";
}

TEST_F(RebootStatus, ReasonBitsGiveTheList) {
    struct Case {
        const char* name;
        std::uint64_t reasons;
        std::vector<std::string> list;
        bool cold;
    };
    // Bit 31 marks the reboot as cold and names no reason, so alone it gives the unknown entry.
    // Bits without an entry of their own, here 18 and 20, also become unknown, placed after the
    // known reasons. 0x00080481 has bits 0, 7, 10 and 19 set and gives four entries.
    const Case cases[] = {
        {"none", 0, {ATTR_VALUE_CONTROLLER_REBOOT_STATUS_NOT_REQUIRED}, false},
        {"cold only", 0x80000000, {ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_UNKNOWN}, true},
        {"firmware and an unknown bit",
         0x00100001,
         {ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FW_UPDATE,
          ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_UNKNOWN},
         false},
        {"in list order",
         0x00080481,
         {ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FW_UPDATE,
          ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_SANITIZE_LOCK_CHANGED,
          ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_MRRS_CHANGED,
          ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_DEBUG_TOKEN_INVALIDATED},
         false},
        {"bit 18", 0x00040000, {ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_UNKNOWN}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        SupportReasons();
        Override(kPowerIdentify, "dwRebootReasons", c.reasons);
        Publish();
        EXPECT_EQ(c.list, List());
        EXPECT_EQ(c.cold, Cold());
    }
}

TEST_F(RebootStatus, WithoutReasonSupportTheBitsAreIgnored) {
    Start();
    // Both the firmware bit and the cold bit are set, so a publisher that skipped the support
    // check would fail both expectations.
    Override(kPowerIdentify, "dwRebootReasons", 0x80000001);
    Publish();
    EXPECT_EQ(std::vector<std::string>{ATTR_VALUE_CONTROLLER_REBOOT_STATUS_NOT_REQUIRED}, List());
    EXPECT_FALSE(Cold());
}

TEST_F(RebootStatus, AttributesOfOtherPublishersAddReasons) {
    struct Case {
        const char* name;
        // The values are std::string so that the texts built by TrueOf and FalseOf are stored in
        // the table and outlive the expressions that made them.
        std::vector<std::pair<const char*, std::string>> attributes;
        std::uint64_t reasons;
        std::vector<std::string> list;
        bool cold;
    };
    // Bit 2 (0x04) stands for a power mode change without detail. A warning with a reason replaces
    // that entry and can make the reboot cold without bit 31, but a warning that needs no reboot
    // does not cancel the bit. A changed port mode counts just when runtime change is known to be
    // unsupported; a missing attribute is not read as false.
    const Case cases[] = {
        {"power-mode warning for performance",
         {{ATTR_NAME_POWER_MODE_WARNING_REBOOT,
           ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_PERFORMANCE}},
         0x04,
         {ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_PERFORMANCE},
         true},
        {"power-mode warning for savings",
         {{ATTR_NAME_POWER_MODE_WARNING_REBOOT,
           ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_POWER_SAVINGS}},
         0,
         {ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_SAVINGS},
         false},
        {"power-mode warning without reason",
         {{ATTR_NAME_POWER_MODE_WARNING_REBOOT,
           ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_NO_REASON}},
         0,
         {ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE},
         false},
        {"no power-mode reboot keeps bit 2",
         {{ATTR_NAME_POWER_MODE_WARNING_REBOOT, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_NOT_REQUIRED}},
         0x04,
         {ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE},
         false},
        {"port mode changed, no runtime change",
         {{ATTR_NAME_PORT_MODE_CHANGED, TrueOf(ATTR_NAME_PORT_MODE_CHANGED)},
          {ATTR_NAME_CONNECTOR_MODE_RUNTIME_CHANGE_SUPPORTED,
           FalseOf(ATTR_NAME_CONNECTOR_MODE_RUNTIME_CHANGE_SUPPORTED)}},
         0,
         {ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_PORT_MODE_CHANGE},
         false},
        {"port mode changed, runtime change unknown",
         {{ATTR_NAME_PORT_MODE_CHANGED, TrueOf(ATTR_NAME_PORT_MODE_CHANGED)}},
         0,
         {ATTR_VALUE_CONTROLLER_REBOOT_STATUS_NOT_REQUIRED},
         false},
        {"backplane and sanitize lock",
         {{ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL,
           TrueOf(ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL)},
          {ATTR_NAME_SANITIZE_LOCK_CHANGED, TrueOf(ATTR_NAME_SANITIZE_LOCK_CHANGED)}},
         0,
         {ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_BACKPLANE_DISCOVERY_PROTOCOL,
          ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_SANITIZE_LOCK_CHANGED},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        SupportReasons();
        // The attributes must be set after Start and before Publish, since they stand for rows
        // written earlier in the same read.
        for (const auto& [name, value] : c.attributes)
            Controller().SetAttributeFromString(name, value);
        Override(kPowerIdentify, "dwRebootReasons", c.reasons);
        Publish();
        EXPECT_EQ(c.list, List());
        EXPECT_EQ(c.cold, Cold());
    }
}

TEST_F(RebootStatus, APendingOutOfBandChangeNeedsAReboot) {
    struct Case {
        const char* name;
        bool supported;
        std::uint64_t pendingAddress;
        bool reason;
        std::size_t reads;
    };
    // The simulated active address is 0xDE, so 0xD0 is a pending change and 0xDE is none. The last
    // case keeps the differing address but lacks support, so neither a request nor a reason may
    // follow.
    const Case cases[] = {{"pending differs", true, 0xD0, true, 1},
                          {"pending as active", true, 0xDE, false, 1},
                          {"not supported", false, 0xD0, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        if (c.supported)
            Controller().SetAttributeFromString(
                ATTR_NAME_OOB_MESSAGING_INTERFACE_SUPPORTED,
                TrueOf(ATTR_NAME_OOB_MESSAGING_INTERFACE_SUPPORTED));
        Override("OOB_MESSAGE_INTERFACE", "bPendingI2CSlaveAddr", c.pendingAddress);
        Publish();
        // The parentheses build c.reads copies of 0x60000: one expected request, or an empty list
        // when the interface is not supported.
        EXPECT_EQ((std::vector<std::uint32_t>(c.reads, 0x60000)), Parameters(0x80));
        EXPECT_EQ(
            c.reason
                ? std::vector<
                      std::
                          string>{ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_OOB_MESSAGING_CHANGE}
                : std::vector<std::string>{ATTR_VALUE_CONTROLLER_REBOOT_STATUS_NOT_REQUIRED},
            List());
    }
}

TEST_F(RebootStatus, EveryPassEndsWithTheListAndWritesNothing) {
    Start();
    // A leftover text has to be replaced, not extended, by the new list.
    Controller().SetAttributeFromString(ATTR_NAME_CONTROLLER_REBOOT_STATUS, "left from before");
    EXPECT_TRUE(Read(1).IsSuccess());
    EXPECT_EQ(std::vector<std::string>{ATTR_VALUE_CONTROLLER_REBOOT_STATUS_NOT_REQUIRED}, List());
    EXPECT_FALSE(Cold());
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());

    // The register-write phase reads the reasons again.
    SupportReasons();
    // Start is not called again, so the controller keeps its attributes. The new reason can reach
    // the list just if this pass fetches the identify data again.
    Override(kPowerIdentify, "dwRebootReasons", 0x80000000);
    EXPECT_TRUE(Read(2).IsSuccess());
    EXPECT_EQ(std::vector<std::string>{ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_UNKNOWN},
              List());
    EXPECT_TRUE(Cold());
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());

    // A warning an earlier pass left counts in the register-write phase too.
    Override(kPowerIdentify, "dwRebootReasons", 0);
    Controller().SetAttributeFromString(ATTR_NAME_POWER_MODE_WARNING_REBOOT,
                                        ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_NO_REASON);
    EXPECT_TRUE(Read(2).IsSuccess());
    EXPECT_EQ(std::vector<std::string>{ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE},
              List());
}

TEST_F(RebootStatus, ANormalPassPublishesPowerModesBeforeTheList) {
    Start(R"("power": {"mode": "low", "boardMilliwatts": 9000})");
    // 0x11 is 0x01 | 0x10, a required reboot for power savings. It reaches the reboot list through
    // the warning attribute, so the power modes must be published first; in the reverse order the
    // list would miss this entry.
    Override(kPowerMode, "dwWarningMap", 0x11);
    const Core::OperationReturn result = Read();
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_EQ(ATTR_VALUE_POWER_MODE_LOW, Attr(ATTR_NAME_POWER_MODE_CONFIGURED));
    EXPECT_EQ("9000", Attr(ATTR_NAME_POWER_CONSUMPTION));
    EXPECT_EQ(ATTR_VALUE_POWER_MODE_PERFORMANT, Attr(ATTR_NAME_POWER_MODE_DEFAULT));
    EXPECT_EQ(
        std::vector<std::string>{ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_SAVINGS},
        List());
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());
    // A read must not send a command marked as a write, even one that leaves the state as it was
    // and so escapes the check above. The opcode is printed to identify the offender.
    for (const SentCommand& c : Commands()) EXPECT_FALSE(c.write) << c.opcode;
}

}  // namespace
