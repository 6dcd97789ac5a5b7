// A controller's operating-system disks are listed whole while another controller, read beside
// it, asks for a bus rescan: the rescan rebuilds the machine's device tree, and a walk of the
// old tree's node handles would stop at the first disk.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "ForwardingConfigManager.h"
#include "SYSMOD/core/src/discovery/AdapterDiscovery.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

// The machine's configuration manager; once armed, the next step of a walk from one node to its
// sibling first has a rescan of another adapter sent on a second thread, and gives it a moment
// to finish before the step goes on.
class RescanningConfigManager final : public cmdtest::ForwardingConfigManager {
public:
    using ForwardingConfigManager::ForwardingConfigManager;
    ~RescanningConfigManager() override { Join(); }

    void Arm(const std::string& adapter) {
        std::lock_guard lock(mutex_);
        rescanOf_ = adapter;
    }
    void Join() {
        if (rescan_.joinable()) rescan_.join();
    }
    bool Rescanned() {
        std::lock_guard lock(mutex_);
        return rescanned_;
    }

    bool NextSibling(Platform::DevNode node, Platform::DevNode& sibling) override {
        std::unique_lock lock(mutex_);
        if (!rescanOf_.empty()) {
            const std::string adapter = rescanOf_;
            rescanOf_.clear();
            rescan_ = std::thread([this, adapter] {
                CommandCache::RescanBus(adapter);
                std::lock_guard done(mutex_);
                rescanned_ = true;
                finished_.notify_all();
            });
            // A rescan kept waiting for the walk is not waited for longer than this.
            finished_.wait_for(lock, std::chrono::milliseconds(500), [this] { return rescanned_; });
        }
        lock.unlock();
        return ForwardingConfigManager::NextSibling(node, sibling);
    }

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    std::string rescanOf_;
    bool rescanned_ = false;
    std::thread rescan_;
};

class RescanDuringDiskWalk : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        // Its first controller shows two logical drives to the operating system, its second one.
        auto loaded =
            sim::Machine::FromFile(std::string(KVT_ROOT_DIR) + "/sim/tests/configs/status.json");
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        std::unique_ptr<sim::Machine> machine = std::move(loaded.machine);
        Platform::ServiceSet services = machine->Services();
        services.clock = &clock_;
        manager_ = std::make_unique<RescanningConfigManager>(*services.configManager);
        services.configManager = manager_.get();
        Install(std::move(machine), &services);
    }
    void TearDown() override {
        manager_->Join();
        SimCommandTest::TearDown();
        manager_.reset();
    }

    std::unique_ptr<RescanningConfigManager> manager_;
};

TEST_F(RescanDuringDiskWalk, ListsEveryDiskOfTheWalkedController) {
    AddressList raid, csmi, nvme, other;
    Interface::SysMod::Discovery::DriverTablePredicate table;
    CommandCache::DiscoverAdapters(raid, csmi, nvme, other, &table);
    ASSERT_GE(raid.Size(), 2u);
    const std::string walked = *raid.Begin(), rescanned = *std::next(raid.Begin());

    AddressList before;
    CommandCache::GetAdapterChildren(walked, before);
    ASSERT_EQ(2u, before.Size());

    manager_->Arm(rescanned);
    AddressList during;
    CommandCache::GetAdapterChildren(walked, during);
    manager_->Join();
    EXPECT_TRUE(manager_->Rescanned());
    EXPECT_EQ(std::vector<std::string>(before.Begin(), before.End()),
              std::vector<std::string>(during.Begin(), during.End()));
}

}  // namespace
