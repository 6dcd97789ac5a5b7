// The identify-LED manager through the device manager's master changes and the library's
// shutdown, with a blink operation that records its runs.

#include "browser/src/LEDManager.h"

#include <gtest/gtest.h>

#include "BrowserTestSupport.h"
#include "browser/src/SALConstants.h"
#include "browser/src/views/DeviceTreeListing.h"

namespace {

using namespace browsertest;
using servicestest::InFreshProcess;
using LED = KVTSAL_PRIVATE::_SALLEDManager;

// The placeholder keeps a missing argument apart from one passed with an empty value. If a name
// occurs twice, the first one is returned.
std::string Argument(const OperationRun& run, const std::string& name) {
    for (const auto& [key, value] : run.arguments)
        if (key == name) return value;
    return "(absent)";
}

class LEDManager : public BrowserTest {
protected:
    void StartAndSelectFirst() {
        Start();
        const Common::vector<std::string> controllers =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        // A failed assertion returns from this helper only, not from the test that called it.
        ASSERT_EQ(2u, controllers.Size());
        a_ = controllers[0];
        b_ = controllers[1];
        ASSERT_TRUE(Manager().SelectDevice(a_));
        // Runs recorded while starting and selecting are discarded, so each test counts its blinks
        // from zero.
        Runs().clear();
    }
    LED& Leds() { return KVTSAL_PRIVATE::Globals().ledManager; }
    // The list is built anew from the recorded runs on each call, so a vector kept from earlier
    // does not show later blinks.
    std::vector<OperationRun> Blinks() { return RunsOf(OPERATION_WRITE_DEVICE_BLINK); }

    std::string a_, b_;
};

TEST_F(LEDManager, TimedBlinkingIsLeftToTheDevices) {
    InFreshProcess([this] {
        StartAndSelectFirst();
        const std::vector<std::string> drives = IdsBelow(a_, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        // The list order matters: the runs are expected in the same order, and only the first one
        // carries the FALSE concatenate value.
        Common::list<Core::DevicePtr> chosen{Manager().FindDevice(drives[0]),
                                             Manager().FindDevice(drives[1])};
        Leds().SetIdentificationLEDs(chosen, LED::LEDDurationTime1);
        std::vector<OperationRun> blinks = Blinks();
        ASSERT_EQ(2u, blinks.size());
        EXPECT_EQ(drives[0], blinks[0].device);
        EXPECT_EQ(ATTR_VALUE_CONCATENATE_FALSE, Argument(blinks[0], ATTR_NAME_CONCATENATE));
        EXPECT_EQ(drives[1], blinks[1].device);
        EXPECT_EQ(ATTR_VALUE_CONCATENATE_TRUE, Argument(blinks[1], ATTR_NAME_CONCATENATE));
        for (const OperationRun& blink : blinks)
            EXPECT_EQ("3600", Argument(blink, ATTR_NAME_BLINK_INTERVAL));

        // Moving to the other controller changes the master device, which is the event that stops
        // default-duration blinking in the next test.
        ASSERT_TRUE(Manager().SelectDevice(b_));
        Leds().Reset(true);
        EXPECT_EQ(2u, Blinks().size()) << "neither a master change nor shutdown stops them";
    });
}

TEST_F(LEDManager, TheDefaultDurationStopsWhenTheUserLeavesTheController) {
    InFreshProcess([this] {
        StartAndSelectFirst();
        Common::list<Core::DevicePtr> none;
        // With an empty list the request applies to the selected controller itself, so one run on
        // a_ is expected.
        Leds().SetIdentificationLEDs(none, LED::LEDDurationDefault);
        ASSERT_EQ(1u, Blinks().size());
        EXPECT_EQ(a_, Blinks()[0].device);
        EXPECT_EQ("86400", Argument(Blinks()[0], ATTR_NAME_BLINK_INTERVAL));

        ASSERT_TRUE(Manager().SelectDevice(b_));
        // The second run is the stop: it goes to the controller being left, not to the new one,
        // and has interval 0. Its recorded option falls back to off.
        ASSERT_EQ(2u, Blinks().size());
        EXPECT_EQ(a_, Blinks()[1].device);
        EXPECT_EQ("0", Argument(Blinks()[1], ATTR_NAME_BLINK_INTERVAL));
        EXPECT_EQ(LED::LEDDurationOff, Leds().GetRecordedOption(a_));
        EXPECT_EQ(b_, Leds().GetCurrentDevice()->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        // A drive below b_ has b_ as its master, so this selection is no master change and must
        // add no run.
        ASSERT_TRUE(Manager().SelectDevice(IdsBelow(b_, ATTR_VALUE_TYPE_PHYSICAL_DRIVE).at(0)));
        EXPECT_EQ(2u, Blinks().size()) << "the same master";
    });
}

TEST_F(LEDManager, UntilExitBlinkingStopsAtShutdownOnly) {
    InFreshProcess([this] {
        StartAndSelectFirst();
        Common::list<Core::DevicePtr> none;
        Leds().SetIdentificationLEDs(none, LED::LEDDurationTerminate);
        ASSERT_TRUE(Manager().SelectDevice(b_));
        // Still only the starting run: unlike the default duration, this one survives the change
        // of controller.
        ASSERT_EQ(1u, Blinks().size());
        // The stop reaches a_ although b_ is now selected, so the manager must remember where
        // blinking was started.
        Leds().Reset(true);
        ASSERT_EQ(2u, Blinks().size());
        EXPECT_EQ(a_, Blinks()[1].device);
        EXPECT_EQ("0", Argument(Blinks()[1], ATTR_NAME_BLINK_INTERVAL));
        EXPECT_FALSE(Leds().IsActive());
        // After the first reset nothing is active, so a repeated shutdown must not send a second
        // stop.
        Leds().Reset(true);
        EXPECT_EQ(2u, Blinks().size());
    });
}

TEST_F(LEDManager, SwitchingOffBlinksTheControllerItselfWhateverWasListed) {
    InFreshProcess([this] {
        StartAndSelectFirst();
        Common::list<Core::DevicePtr> drives{
            Manager().FindDevice(IdsBelow(a_, ATTR_VALUE_TYPE_PHYSICAL_DRIVE).at(0))};
        // The drive in the list is ignored for the off option: the single run goes to a_ with
        // interval 0.
        Leds().SetIdentificationLEDs(drives, LED::LEDDurationOff);
        ASSERT_EQ(1u, Blinks().size());
        EXPECT_EQ(a_, Blinks()[0].device);
        EXPECT_EQ("0", Argument(Blinks()[0], ATTR_NAME_BLINK_INTERVAL));
    });
}

TEST(LEDManagerAlone, KeepsNothingWithoutACurrentDevice) {
    // This is a separate instance, not the process-wide one, and it has never been given a device.
    // No fresh process is needed.
    LED leds;
    Common::list<Core::DevicePtr> none;
    leds.SetIdentificationLEDs(none, LED::LEDDurationDefault);
    EXPECT_FALSE(leds.IsActive());
    // An id with nothing recorded reads as off, so callers need no separate test for unknown
    // devices.
    EXPECT_EQ(LED::LEDDurationOff, leds.GetRecordedOption(""));
    leds.Reset(true);
    EXPECT_FALSE(leds.IsActive());
}

}  // namespace
