// Waiting for a SEP after its reset: the pauses and tests of the wait on the fake clock, and the
// waiter that finds the SEP again by its SAS address or its connector and box.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"
#include "FLASHMOD/operations/src/sep/DeviceWaiter.h"
#include "FLASHMOD/operations/tests/FlashTestSupport.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverSEP.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

class DeviceWait : public flashtest::FlashOnMachine {
protected:
    void SetUp() override {
        sep_ = StartWithSep();
        ASSERT_TRUE(sep_);
    }
    // Runs the wait with a test that answers true from the given call on (0: never); the calls.
    int Wait(int answersFrom, std::string& log) {
        Common::shared_ptr<Common::OutputStreamToBuffer> sink(new Common::OutputStreamToBuffer());
        Common::DebugLog::AddSink(Common::DebugLog::CategoryProgress, sink);
        clock_.ClearSleeps();
        int calls = 0;
        Operations::WaitForDeviceAfterReset(
            [&] { return ++calls >= answersFrom && answersFrom != 0; });
        log = sink->GetString();
        Common::DebugLog::ClearSinks();
        return calls;
    }

    Core::DevicePtr sep_;
};

TEST_F(DeviceWait, TestsEveryFifteenSecondsUpToTheLimit) {
    std::string log;
    EXPECT_EQ(1, Wait(1, log));
    EXPECT_EQ((std::vector<std::uint32_t>{15000, 15000}), clock_.Sleeps()) << "30 s in all";
    EXPECT_EQ(std::string::npos, log.find("WARNING"));

    EXPECT_EQ(25, Wait(0, log));
    EXPECT_EQ(std::vector<std::uint32_t>(26, 15000), clock_.Sleeps()) << "390 s in all";
    EXPECT_NE(std::string::npos,
              log.find("WARNING: Device did not answer ping after 375 seconds!"));
}

TEST_F(DeviceWait, TheSepIsFoundByAddressOrByConnectorAndBox) {
    Operations::DeviceWaiter waiter(sep_);
    EXPECT_EQ(16u, waiter.GetIdentity().wwid.size());
    EXPECT_NE(std::string(16, '0'), waiter.GetIdentity().wwid);
    EXPECT_EQ(1, waiter.GetIdentity().box);
    EXPECT_TRUE(waiter.Ping());

    // Back under a new SAS address on the same connector and box.
    machine_->Modify(
        [](sim::Hardware& hw) { hw.controllers[0]->enclosures[0].sasAddress[7] ^= 8; });
    ASSERT_NE(waiter.GetIdentity().wwid, Operations::DeviceWaiter(sep_).GetIdentity().wwid);
    EXPECT_TRUE(waiter.Ping());

    // Not reported at all.
    machine_->Modify([](sim::Hardware& hw) { hw.controllers[0]->enclosures[0].sep = false; });
    EXPECT_FALSE(waiter.Ping());
}

TEST(DeviceWaiterBehindAnAdapter, NeverAnswers) {
    const Core::DevicePtr root = Schema::ModRoot::Create();
    const Core::DevicePtr hba(new Schema::HostBusAdapter(""));
    root->ReceiveDevice(hba);
    const Core::DevicePtr sep(new Schema::SEP("", true, "5000000000000001"));
    hba->ReceiveDevice(sep);
    Operations::DeviceWaiter waiter(sep);
    EXPECT_TRUE(waiter.GetIdentity().wwid.empty());
    EXPECT_FALSE(waiter.Ping());
}

}  // namespace
