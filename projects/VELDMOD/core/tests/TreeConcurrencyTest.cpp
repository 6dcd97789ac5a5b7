// One thread reenumerates while others perform operations and dump the tree. Meant to run under
// ThreadSanitizer as well (scripts/test.sh runs the TreeConcurrency tests in a TSan build).
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/Reenumeration.h"
#include "VELDMOD/core/tests/StubTree.h"

namespace {

using Common::shared_ptr;
using Core::AttributeValue;
using Core::Device;
using Core::DeviceOperation;
using stubtree::Hardware;
using Lock = Common::Synchronization::ScopedMutexLock<Device::TreeMutex>;

using stubtree::kWriteDrive;

// An operation that refreshes the device it runs on (as writes do after a change).
class RefreshingOperation : public DeviceOperation,
                            public stubtree::StubVisitor<stubtree::DriveKind> {
public:
    RefreshingOperation() : DeviceOperation(0) {}
    const char* GetName() const override { return "OPERATION_TEST_REFRESHING"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Core::OperationReturn visit(stubtree::StubDrive& device) override {
        Core::OperationReturnList results = device.Refresh();
        return results.Empty() ? Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE) : results.Back();
    }
};

// An operation that runs a probe on the drive it is performed on.
class ProbeOperation : public DeviceOperation, public stubtree::StubVisitor<stubtree::DriveKind> {
public:
    explicit ProbeOperation(std::function<void()> probe)
        : DeviceOperation(0), probe_(std::move(probe)) {}
    const char* GetName() const override { return "OPERATION_TEST_PROBE"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Core::OperationReturn visit(stubtree::StubDrive&) override {
        probe_();
        return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    }

private:
    std::function<void()> probe_;
};

constexpr int kReenumerations = 25;

class TreeConcurrency : public ::testing::Test {
protected:
    void SetUp() override {
        stubtree::RegisterStubOperations();
        Hardware::Get().Clear();
        stubtree::ScriptControllers(2, 4);
        root_ = Schema::ModRoot::Create();
        Device::ReenumeratePredicate everything;
        root_->Reenumerate(everything);
        Core::DeviceFinder finder(root_);
        finder.AddAttribute(ATTR_NAME_TYPE, AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        finder.FindAll(drives_, Core::DeviceFinder::DIRECTION_DOWN);
        ASSERT_EQ(8u, drives_.Size());
        Hardware::Get().TakeEvents();
    }
    void TearDown() override { Hardware::Get().Clear(); }

    // Reenumerates kReenumerations times, dropping and restoring the last drive of c1 in turn;
    // marks each reenumeration in the event log from inside both locks.
    void Reenumerate() {
        for (int round = 0; round < kReenumerations; ++round) {
            std::vector<stubtree::Spec> drives;
            for (int d = 0; d < (round % 2 ? 4 : 3); ++d)
                drives.push_back(stubtree::DriveSpec("c1d" + std::to_string(d)));
            Hardware::Get().SetChildren("c1", drives);
            Lock tree(*root_->GetTreeMutex());
            Hardware::Get().Record("BEGIN");
            Device::ReenumeratePredicate everything;
            root_->Reenumerate(everything);
            Hardware::Get().Record("END");
        }
    }

    shared_ptr<Device> root_;
    Core::DeviceList drives_;
};

TEST_F(TreeConcurrency, PerformedOperationsNeverInterleaveWithAReenumeration) {
    std::atomic<bool> done{false};
    std::atomic<int> wrongArguments{0};
    std::atomic<int> performed{0};
    std::thread reenumerator([&] {
        Reenumerate();
        done = true;
    });
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 2; ++worker)
        workers.emplace_back([&, worker] {
            std::vector<shared_ptr<Device>> drives(drives_.begin(), drives_.end());
            for (std::size_t i = worker; !done || performed < 20; ++i) {
                shared_ptr<Device> drive = drives[i % drives.size()];
                if (i % 5 == 0) {
                    // Reenumerating from inside an operation keeps the lock order.
                    drive->PerformOperation(shared_ptr<DeviceOperation>(new RefreshingOperation()));
                    continue;
                }
                shared_ptr<DeviceOperation> write = drive->NewOperation(kWriteDrive);
                if (!write) continue;
                write->SetAttribute(DeviceOperation::ACTION_ABSOLUTE, stubtree::ATTR_NAME_STUB_MODE,
                                    AttributeValue(worker ? stubtree::ATTR_VALUE_STUB_MODE_FAST
                                                          : stubtree::ATTR_VALUE_STUB_MODE_SLOW));
                Core::OperationReturn result = drive->PerformOperation(write);
                ++performed;
                if (result.IsSuccess() &&
                    result.GetAttributeString(stubtree::ATTR_NAME_STUB_ARGUMENTS) != "1")
                    ++wrongArguments;
                if (!result.IsSuccess() && result.GetStatus() != ATTR_VALUE_STATUS_DEVICE_DELETED)
                    ++wrongArguments;
            }
        });
    reenumerator.join();
    for (auto& worker : workers) worker.join();

    EXPECT_EQ(0, wrongArguments.load()) << "each run sees exactly its own argument";
    int begins = 0;
    int writes = 0;
    bool inside = false;
    for (const std::string& event : Hardware::Get().TakeEvents()) {
        if (event == "BEGIN") {
            EXPECT_FALSE(inside);
            inside = true;
            ++begins;
        } else if (event == "END") {
            inside = false;
        } else if (event.rfind(kWriteDrive, 0) == 0) {
            ++writes;
            EXPECT_FALSE(inside) << "a write ran inside a reenumeration";
        }
    }
    EXPECT_EQ(kReenumerations, begins);
    EXPECT_GT(writes, 0);
}

// A reenumeration locks the tree again at every device inside its own lock; once it is over, the
// thread's next operation locks the tree afresh and so waits for another thread that holds it.
TEST_F(TreeConcurrency, AnOperationAfterAReenumerationWaitsForAnotherHolderOfTheTree) {
    Device::ReenumeratePredicate everything;
    root_->Reenumerate(everything);
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    std::thread holder([&] {
        Lock tree(*root_->GetTreeMutex());
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        released = true;
    });
    while (!holding) std::this_thread::yield();
    bool ranAfterRelease = false;
    drives_.Front()->PerformOperation(
        shared_ptr<DeviceOperation>(new ProbeOperation([&] { ranAfterRelease = released; })));
    holder.join();
    EXPECT_TRUE(ranAfterRelease) << "the operation ran while another thread held the tree";
}

TEST_F(TreeConcurrency, TheTextDumpReadsAStillTree) {
    std::thread reenumerator([&] { Reenumerate(); });
    std::vector<std::string> dumps;
    for (int i = 0; i < 4; ++i)
        dumps.push_back(static_cast<Schema::ModRoot&>(*root_).GetTreeText());
    reenumerator.join();
    for (const std::string& dump : dumps) {
        const std::string heading = "\tDevice: ATTR_VALUE_TYPE_PHYSICAL_DRIVE \n";
        std::size_t drives = 0;
        for (std::size_t at = dump.find(heading); at != std::string::npos;
             at = dump.find(heading, at + 1))
            ++drives;
        EXPECT_TRUE(drives == 7 || drives == 8) << drives;
        EXPECT_NE(std::string::npos, dump.find("Controller:    \tSlot:1"));
    }
}

}  // namespace
