// A listing of a simulated machine through the command cache, the way discovery lists it: the
// adapters, then for each RAID controller its identity, its physical and logical devices and its
// operating-system disks, each drive's identity and each logical drive's INQUIRY. With the cache
// on, a repeat listing of an unchanged machine sends nothing; a configuration change sends the
// changed controller's reads again, a bus rescan the adapters' own queries and the disk queries, a
// reset the reset controller's.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "ForwardingConfigManager.h"
#include "SYSMOD/core/src/discovery/AdapterDiscovery.h"
#include "platform/src/ConfigManager.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

// The machine's configuration manager with its last storage port hidden while `hideLastPort` is
// set: that port's adapter left, and arrives again when it is cleared.
class HidingConfigManager final : public cmdtest::ForwardingConfigManager {
public:
    using ForwardingConfigManager::ForwardingConfigManager;
    std::vector<std::string> PresentInterfaces(Platform::InterfaceClass cls) override {
        std::vector<std::string> paths = ForwardingConfigManager::PresentInterfaces(cls);
        if (hideLastPort && cls == Platform::InterfaceClass::StoragePort && !paths.empty())
            paths.pop_back();
        return paths;
    }

    bool hideLastPort = false;
};

class CachedListing : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        auto loaded =
            sim::Machine::FromFile(std::string(KVT_ROOT_DIR) + "/sim/tests/configs/small.json");
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        std::unique_ptr<sim::Machine> machine = std::move(loaded.machine);
        Platform::ServiceSet services = machine->Services();
        services.clock = &clock_;
        ports_ = std::make_unique<HidingConfigManager>(*services.configManager);
        services.configManager = ports_.get();
        Install(std::move(machine), &services);
        CommandCache::SetEnabled(true);
        CommandCache::SetSecondaryEnabled(true);
    }
    void TearDown() override {
        controllers_.clear();
        CommandCache::SetEnabled(false);
        SimCommandTest::TearDown();
    }

    // One listing; answers the number of drives it found.
    std::size_t List() {
        AddressList raid, csmi, nvme, other;
        Interface::SysMod::Discovery::DriverTablePredicate table;
        CommandCache::DiscoverAdapters(raid, csmi, nvme, other, &table);
        std::size_t drives = 0;
        for (const std::string& address : raid) {
            auto known = controllers_.find(address);
            if (known == controllers_.end())
                known =
                    controllers_
                        .emplace(address, std::make_unique<ConcreteBMICDevice>(address, 32, 128))
                        .first;
            ConcreteBMICDevice& controller = *known->second;
            SenseControllerCommand<IdentifyControllerTrait> identify;
            EXPECT_TRUE(identify.Execute(controller)) << address;

            PhysicalDeviceMap physical;
            CommandCache::GetPhysicalDevices(address, physical);
            AddressList logical;
            LogicalDeviceMap numbers;
            CommandCache::GetLogicalDevices(address, logical, numbers);
            AddressList disks;
            CommandCache::GetAdapterChildren(address, disks);

            const auto found = physical.Find(DeviceAddress::kKindPhysicalDrive);
            if (found != physical.End())
                for (const std::string& drive : found->second) {
                    SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> command(
                        DeviceAddress::GetDeviceNumber(drive), 0);
                    EXPECT_TRUE(command.Execute(controller));
                    ++drives;
                }
            for (const std::string& drive : logical) {
                ConcreteSCSIDevice device(drive);
                std::uint8_t data[96] = {};
                ReportStandardInquiry inquiry(data);
                EXPECT_TRUE(inquiry.Execute(device)) << drive;
            }
        }
        return drives;
    }

    // The address the listing found for an adapter (its node path is the adapter's).
    std::string Discovered(const std::string& id) const {
        for (const auto& [address, controller] : controllers_) {
            DeviceAddress::Fields f;
            DeviceAddress::Split(address, f);
            if (f[DeviceAddress::kNodePath] == adapters_.at(id).path) return address;
        }
        return std::string();
    }

    std::vector<sim::CommandRecord> Since(std::uint64_t mark) const {
        return machine_->Log().Since(mark);
    }
    static std::string Describe(const std::vector<sim::CommandRecord>& records) {
        std::string text;
        for (const auto& r : records) text += r.Describe() + "\n";
        return text;
    }
    // The adapters the records reached, and whether any of them was of the given transports.
    static std::set<std::string> Adapters(const std::vector<sim::CommandRecord>& records) {
        std::set<std::string> adapters;
        for (const auto& r : records) adapters.insert(r.adapter);
        return adapters;
    }
    static bool Any(const std::vector<sim::CommandRecord>& records,
                    std::initializer_list<sim::Transport> transports) {
        for (const auto& r : records)
            for (sim::Transport t : transports)
                if (r.transport == t) return true;
        return false;
    }
    static bool AnyBmic(const std::vector<sim::CommandRecord>& records) {
        for (const auto& r : records)
            if (r.bmicOpcode) return true;
        return false;
    }

    std::map<std::string, std::unique_ptr<ConcreteBMICDevice>> controllers_;
    std::unique_ptr<HidingConfigManager> ports_;
};

TEST_F(CachedListing, ARepeatListingSendsNothing) {
    const std::size_t drives = List();
    ASSERT_GT(drives, 0u);
    // The first listing asked the adapters about themselves and read the controllers.
    const auto first = Since(0);
    EXPECT_TRUE(Any(first, {sim::Transport::Storage}));
    EXPECT_TRUE(Any(first, {sim::Transport::CsmiQuery}));
    EXPECT_TRUE(AnyBmic(first));

    const std::uint64_t mark = machine_->Log().Mark();
    EXPECT_EQ(drives, List());
    EXPECT_TRUE(Since(mark).empty()) << Describe(Since(mark));
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
}

TEST_F(CachedListing, AConfigurationChangeRereadsThatController) {
    List();
    ConcreteBMICDevice ctl1(Discovered("ctl1"), 32, 128);
    SenseControllerCommand<SenseControllerParametersTrait> parameters;
    ASSERT_TRUE(parameters.Execute(ctl1));
    SetControllerCommand<SetControllerParametersTrait> write(parameters.GetBuffer());
    ASSERT_TRUE(write.Execute(ctl1));

    const std::uint64_t mark = machine_->Log().Mark();
    List();
    const auto again = Since(mark);
    EXPECT_TRUE(AnyBmic(again)) << Describe(again);
    EXPECT_EQ(std::set<std::string>{"ctl1"}, Adapters(again)) << Describe(again);
    // What the adapter says of itself did not change with its configuration.
    EXPECT_FALSE(Any(again, {sim::Transport::CsmiQuery})) << Describe(again);

    const std::uint64_t settled = machine_->Log().Mark();
    List();
    EXPECT_TRUE(Since(settled).empty()) << Describe(Since(settled));
}

TEST_F(CachedListing, ABusRescanRereadsTheAdaptersAndTheirDisks) {
    List();
    ConcreteSCSIDevice ctl1(Discovered("ctl1"));
    ASSERT_TRUE(ctl1.RescanBus());

    const std::uint64_t mark = machine_->Log().Mark();
    List();
    const auto again = Since(mark);
    // Every adapter's own queries and the operating system's disks, no controller read.
    EXPECT_TRUE(Any(again, {sim::Transport::CsmiQuery})) << Describe(again);
    EXPECT_TRUE(Any(again, {sim::Transport::Storage})) << Describe(again);
    EXPECT_FALSE(AnyBmic(again)) << Describe(again);
    EXPECT_EQ(1u, Adapters(again).count("ctl3")) << "the SIS controller's address is asked again";

    const std::uint64_t settled = machine_->Log().Mark();
    List();
    EXPECT_TRUE(Since(settled).empty()) << Describe(Since(settled));
}

TEST_F(CachedListing, AResetRereadsTheResetControllerOnly) {
    List();
    CommandCache::Invalidate(Discovered("ctl2"));
    const std::uint64_t mark = machine_->Log().Mark();
    List();
    const auto again = Since(mark);
    EXPECT_EQ(std::set<std::string>{"ctl2"}, Adapters(again)) << Describe(again);
    EXPECT_TRUE(Any(again, {sim::Transport::CsmiQuery})) << Describe(again);
    EXPECT_TRUE(AnyBmic(again)) << Describe(again);

    // Switching the cache off and on again forgets everything.
    CommandCache::SetEnabled(false);
    CommandCache::SetEnabled(true);
    CommandCache::SetSecondaryEnabled(true);
    const std::uint64_t afterSwitch = machine_->Log().Mark();
    List();
    EXPECT_EQ((std::set<std::string>{"ctl1", "ctl2", "ctl3", "hba1"}),
              Adapters(Since(afterSwitch)));
}

// A storage port leaving or arriving: every adapter is asked about itself again, once.
TEST_F(CachedListing, APortLeavingOrArrivingRereadsTheAdapters) {
    List();
    for (const bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "left" : "arrived");
        ports_->hideLastPort = hide;
        const std::uint64_t mark = machine_->Log().Mark();
        List();
        const auto again = Since(mark);
        EXPECT_TRUE(Any(again, {sim::Transport::Storage})) << Describe(again);
        EXPECT_TRUE(Any(again, {sim::Transport::CsmiQuery})) << Describe(again);

        const std::uint64_t settled = machine_->Log().Mark();
        List();
        EXPECT_TRUE(Since(settled).empty()) << Describe(Since(settled));
    }
}

// With the cache off every listing sends everything again.
TEST_F(CachedListing, WithTheCacheOffEveryListingSends) {
    CommandCache::SetEnabled(false);
    List();
    const std::size_t first = Since(0).size();
    const std::uint64_t mark = machine_->Log().Mark();
    List();
    EXPECT_EQ(first, Since(mark).size());
}

}  // namespace
