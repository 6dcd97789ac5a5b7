// The controller mode and HBA-mode publisher over a simulated controller: which modes the identify
// data and the first internal port allow, the mode it reports, and what the controller parameters
// (read only when some mode is supported) say of HBA and mixed mode and the large-write bypass.

#include <gtest/gtest.h>

#include <string>

#include "STORAGEMOD/operations/tests/ControllerReadFixture.h"

namespace {

using namespace controllertest;
using Operations::PublishControllerAndHbaMode;

constexpr char kModeIdentify[] = "IDENTIFY_CONTROLLER";
constexpr char kParameters[] = "CONTROLLER_PARAMETERS";
constexpr std::uint64_t kDravel = 0x20;             // dwExtraControllerFlags bit 5
constexpr std::uint64_t kMixed = 0x1000;            // dwExtraControllerFlags bit 12
constexpr std::uint64_t kHbaSupported = 0x2500000;  // dwYetMoreControllerFlags: bits 20, 22, 25

class ControllerMode : public ControllerReadTest {
protected:
    void Publish() {
        const Operations::IdentifyData identify = Identify();
        const Operations::FeaturePageData pages = Pages();
        PublishControllerAndHbaMode(Controller(), identify, pages, true);
    }
    // Page 1 sub-page 1 announces the large-write bypass threshold.
    void AnnounceBypassThreshold() {
        OverridePage(0x01, 0x01, "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1", "bFlags", 0x08);
    }
};

TEST_F(ControllerMode, TheReportedModeStandsWhenMixedModeIsNotSupported) {
    struct Case {
        std::uint64_t mode;
        const char* expected;
    };
    const Case cases[] = {{0, ATTR_VALUE_CONTROLLER_MODE_QUORVEX},
                          {1, ATTR_VALUE_CONTROLLER_MODE_HBA},
                          {2, ATTR_VALUE_CONTROLLER_MODE_MIXED},
                          {3, ATTR_VALUE_CONTROLLER_MODE_UNKNOWN},
                          {0xFF, ATTR_VALUE_CONTROLLER_MODE_UNKNOWN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Start();
        Override(kModeIdentify, "bCurrentControllerMode", c.mode);
        Override(kModeIdentify, "dwExtraControllerFlags", kDravel);
        Publish();
        EXPECT_EQ(c.expected, Attr(ATTR_NAME_CONTROLLER_MODE));
        EXPECT_EQ(FalseOf(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED),
                  Attr(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED));
        EXPECT_EQ(1u, Count(0x66)) << "mixed support asked of the first internal port";
        // An unknown mode ends the publisher before the controller parameters are read.
        const bool unknown = c.mode > 2;
        EXPECT_EQ(unknown ? 0u : 1u, Count(0x64));
        EXPECT_EQ(!unknown, Has(ATTR_NAME_HBA_MODE_ENABLED));
        EXPECT_EQ(!unknown, Has(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED));
    }
}

TEST_F(ControllerMode, AnUnknownModeMarksTheControllerInAPass) {
    Start();
    Override(kModeIdentify, "bCurrentControllerMode", 3);
    EXPECT_TRUE(Read().IsSuccess());
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_MODE_UNKNOWN, Attr(ATTR_NAME_CONTROLLER_MODE));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_CONTROLLER_MODE,
              Attr(ATTR_NAME_CONTROLLER_STATE));
}

TEST_F(ControllerMode, TheModeFieldCountsOnlyPastItsOffset) {
    struct Case {
        std::uint64_t fixedLength;
        std::uint64_t yetMoreFlags;
        bool published;
    };
    const Case cases[] = {
        {292, 0x00500000, false}, {293, 0x00500000, true}, {1024, 0x00400000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixedLength);
        Start();
        Override(kModeIdentify, "dwFixedStructureLength", c.fixedLength);
        Override(kModeIdentify, "dwYetMoreControllerFlags", c.yetMoreFlags);
        Override(kModeIdentify, "bCurrentControllerMode", 1);
        Publish();
        EXPECT_EQ(c.published, Has(ATTR_NAME_CONTROLLER_MODE));
        EXPECT_EQ(FalseOf(ATTR_NAME_HBA_MODE_SUPPORTED), Attr(ATTR_NAME_HBA_MODE_SUPPORTED));
        EXPECT_EQ(0u, Count(0x64)) << "no mode supported: no controller parameters";
    }
}

TEST_F(ControllerMode, MixedSupportComesFromTheFlagOrElseTheFirstInternalPort) {
    struct Case {
        const char* name;
        std::uint64_t extraFlags;
        std::uint64_t portModes;  // bConnModeSupport of the first internal port
        bool failPort;
        bool mixed;
        std::size_t subsystemReads;
    };
    const Case cases[] = {
        {"flag", kMixed, 0x00, false, true, 0},
        {"port", 0, 0x04, false, true, 1},
        {"port without mixed", 0, 0x03, false, false, 1},
        {"port read fails", 0, 0x04, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(R"("ports": [{"name": "1I"}, {"name": "2I"}])");
        Override(kModeIdentify, "dwExtraControllerFlags", c.extraFlags);
        Override(kModeIdentify, "bCurrentControllerMode", 1);
        OnController("ctl", [&](sim::Controller& controller) {
            controller.overrides.SetField(
                "SUBSYSTEM_PARAMETERS", "additionalInternalPortInfo.bConnModeSupport", c.portModes);
        });
        if (c.failPort) machine_->Inject(sim::Fault::Reject().OnBmic(0x66));
        Publish();
        EXPECT_EQ(c.subsystemReads, Count(0x66));
        EXPECT_EQ(c.mixed ? TrueOf(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED)
                          : FalseOf(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED),
                  Attr(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED));
        EXPECT_EQ(c.mixed ? ATTR_VALUE_CONTROLLER_MODE_MIXED : ATTR_VALUE_CONTROLLER_MODE_HBA,
                  Attr(ATTR_NAME_CONTROLLER_MODE))
            << "mixed support wins over the reported mode";
        // Mixed support reads the parameters but publishes no HBA-mode state.
        EXPECT_EQ(c.mixed ? 1u : 0u, Count(0x64));
        EXPECT_FALSE(Has(ATTR_NAME_HBA_MODE_ENABLED));
        EXPECT_FALSE(Has(ATTR_NAME_HBA_MODE_CHANGED));
        machine_->ClearFaults();
    }
}

TEST_F(ControllerMode, NvramFlagsGiveTheHbaModeStateOfADravelController) {
    struct Case {
        std::uint64_t nvram;
        bool hbaEnabled;
        bool mixedEnabled;
        const char* pending;
    };
    const Case cases[] = {
        {0x00, false, false, ATTR_VALUE_PENDING_CONTROLLER_MODE_QUORVEX},
        {0x08, true, false, ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA},
        {0x04, false, true, ATTR_VALUE_PENDING_CONTROLLER_MODE_UNKNOWN},
        {0x0C, true, true, ATTR_VALUE_PENDING_CONTROLLER_MODE_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nvram);
        Start();
        Override(kModeIdentify, "dwExtraControllerFlags", kDravel);
        Override(kModeIdentify, "bPowerUpNVRAMFlags", c.nvram);
        Override(kParameters, "bNVRAMFlags", c.nvram);
        Publish();
        EXPECT_EQ(TrueOf(ATTR_NAME_DRAVEL_MODE_SUPPORTED), Attr(ATTR_NAME_DRAVEL_MODE_SUPPORTED));
        EXPECT_EQ(
            c.hbaEnabled ? TrueOf(ATTR_NAME_HBA_MODE_ENABLED) : FalseOf(ATTR_NAME_HBA_MODE_ENABLED),
            Attr(ATTR_NAME_HBA_MODE_ENABLED));
        EXPECT_EQ(c.mixedEnabled ? TrueOf(ATTR_NAME_HBA_MIXED_MODE_ENABLED)
                                 : FalseOf(ATTR_NAME_HBA_MIXED_MODE_ENABLED),
                  Attr(ATTR_NAME_HBA_MIXED_MODE_ENABLED));
        EXPECT_EQ(c.pending, Attr(ATTR_NAME_PENDING_CONTROLLER_MODE));
        EXPECT_EQ(FalseOf(ATTR_NAME_HBA_MODE_CHANGED), Attr(ATTR_NAME_HBA_MODE_CHANGED))
            << "the flags at power-up are the same";
    }
}

TEST_F(ControllerMode, WithoutDravelEitherNvramBitEnablesHbaModeAndAnyChangeCounts) {
    struct Case {
        std::uint64_t powerUp;
        std::uint64_t nvram;
        bool enabled;
        bool changed;
    };
    const Case cases[] = {{0x00, 0x00, false, false},
                          {0x00, 0x04, true, true},
                          {0x08, 0x08, true, false},
                          {0x08, 0x88, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nvram);
        Start();
        Override(kModeIdentify, "dwYetMoreControllerFlags", kHbaSupported);
        Override(kModeIdentify, "bPowerUpNVRAMFlags", c.powerUp);
        Override(kParameters, "bNVRAMFlags", c.nvram);
        Publish();
        EXPECT_EQ(TrueOf(ATTR_NAME_HBA_MODE_SUPPORTED), Attr(ATTR_NAME_HBA_MODE_SUPPORTED));
        EXPECT_EQ(
            c.enabled ? TrueOf(ATTR_NAME_HBA_MODE_ENABLED) : FalseOf(ATTR_NAME_HBA_MODE_ENABLED),
            Attr(ATTR_NAME_HBA_MODE_ENABLED));
        EXPECT_EQ(
            c.changed ? TrueOf(ATTR_NAME_HBA_MODE_CHANGED) : FalseOf(ATTR_NAME_HBA_MODE_CHANGED),
            Attr(ATTR_NAME_HBA_MODE_CHANGED));
        EXPECT_FALSE(Has(ATTR_NAME_HBA_MIXED_MODE_ENABLED));
        EXPECT_FALSE(Has(ATTR_NAME_PENDING_CONTROLLER_MODE));
    }
}

TEST_F(ControllerMode, TheBypassThresholdNeedsThePageAndReadsZeroAs65) {
    struct Case {
        const char* name;
        bool announce;
        std::uint64_t limit;
        const char* size;  // null: not published
    };
    const Case cases[] = {
        {"zero", true, 0, "65"}, {"set", true, 1024, "1024"}, {"not announced", false, 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        Override(kModeIdentify, "dwExtraControllerFlags", kDravel);
        Override(kParameters, "dwBigBlockCacheLineBypassLimit", c.limit);
        if (c.announce) AnnounceBypassThreshold();
        Publish();
        EXPECT_EQ(c.announce ? TrueOf(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED)
                             : FalseOf(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED),
                  Attr(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED));
        EXPECT_EQ(c.size != nullptr, Has(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE));
        if (c.size) {
            EXPECT_EQ(c.size, Attr(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE));
        }
    }
}

TEST_F(ControllerMode, AFailedParameterReadLeavesTheSupportAndTheOperationAlone) {
    Start();
    Override(kModeIdentify, "dwExtraControllerFlags", kDravel);
    Override(kModeIdentify, "bCurrentControllerMode", 1);
    AnnounceBypassThreshold();
    machine_->Inject(sim::Fault::Reject().OnBmic(0x64));
    Publish();
    EXPECT_EQ(1u, Count(0x64));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_MODE_HBA, Attr(ATTR_NAME_CONTROLLER_MODE));
    EXPECT_EQ(TrueOf(ATTR_NAME_DRAVEL_MODE_SUPPORTED), Attr(ATTR_NAME_DRAVEL_MODE_SUPPORTED));
    EXPECT_FALSE(Has(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED));
    EXPECT_FALSE(Has(ATTR_NAME_HBA_MODE_ENABLED));

    // In a pass the publisher's own failure never reaches the operation's result; the pass's own
    // parameter read (into its result) does.
    machine_->ClearFaults();
    machine_->Inject(sim::Fault::Reject().OnBmic(0x64).Times(1));
    EXPECT_TRUE(Read().IsSuccess());
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, Attr(ATTR_NAME_STATUS));
    EXPECT_EQ(2u, Count(0x64));
}

}  // namespace
