// A write as the command line will run it: on the executor's own thread, through the frame the
// browser's operation pages perform their writes with (KVTCOMMON::OperationPerformer), on the
// default simulated machine.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "LIBKVTCOMMON/src/services/ControllerLock.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "platform/src/NamedLock.h"
#include "sim/tests/SimCommandFixture.h"
#include "tests/support/FreshProcess.h"

namespace {

using Outcome = KVTCOMMON::PerformResult::Outcome;

// Runs controller writes against the simulated machine and checks both the result reported and the
// commands logged. One test sends its write through the command executor's job runner, while the
// other two call OperationPerformer directly on the test's own thread. Each test body runs in a
// fresh process, because the registered operations, the job runner and the executor are
// process-wide. A log mark taken just before the tested step separates its commands from earlier
// traffic.
class ExecutorOnDefaultMachine : public simtest::SimCommandTest {
protected:
    // The machine is given this fixture's own lock object, so a hold taken directly on namedLock_
    // is one the performer runs into.
    void SetUp() override { LoadDefaultMachine(&namedLock_); }

    // The first controller of the process's device tree, as the executor's thread finds it.
    static Common::shared_ptr<Core::Device> FirstController() {
        const Schema::DeviceHandleList controllers = Schema::FindDevicesOfType(
            Core::DeviceFactory().CreateRoot(), ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
        // An empty search gives a null pointer, so callers assert on the result before they
        // dereference it.
        return controllers.Empty() ? Common::shared_ptr<Core::Device>() : controllers.Front();
    }

    // The storage operations registered as the command line registers them; the first controller.
    static Common::shared_ptr<Core::Device> OperationsOnFirstController() {
        // The modules are named before RegisterApplicationOperations runs, since that call has
        // only these to draw the storage and configuration operations from.
        KVTCOMMON::SetStorageLibraryModules(
            KVTCOMMON::StorageLibraryModules{.storage = &STORAGEMOD::RegisterOperations,
                                             .configuration = &CONFIGMOD::RegisterOperations});
        KVTCOMMON::RegisterApplicationOperations("kvt", false);
        return FirstController();
    }

    Platform::MemoryNamedLock namedLock_;
};

// The rebuild priority set by a command line: the operation runs on the executor's thread, under
// the controller's lock, reaches the controller in its parameter block (byte 14) and the
// reenumeration after it shows the new priority on the controller.
TEST_F(ExecutorOnDefaultMachine, AWriteRunsOnTheExecutorThreadThroughTheSharedFrame) {
    kvt::test::InFreshProcess([this] {
        machine_->Modify([](sim::Hardware& hw) {
            // Byte 14 starts at zero on every controller, so the 64 or 72 expected later can only
            // come from the write.
            for (const auto& c : hw.controllers) c->parameters.at(14) = 0;
        });
        KVTCOMMON::SetStorageLibraryModules(
            KVTCOMMON::StorageLibraryModules{.storage = &STORAGEMOD::RegisterOperations,
                                             .configuration = &CONFIGMOD::RegisterOperations});
        std::thread::id ranOn;
        KVTCOMMON::PerformResult run;
        Common::shared_ptr<Core::Device> controller;
        bool lockedDuringRun = false;
        // The runner captures the locals above by reference, so it has to be unset before they go
        // out of scope. It is installed before the executor starts.
        KVTSCL::SetJobRunner([&](KVTSCL::JobKind kind, const std::string&, int,
                                 Common::OutputStream& out, int&, std::string&) {
            // Recorded before the kind is checked, so a job of another kind also leaves its thread
            // here.
            ranOn = std::this_thread::get_id();
            if (kind != KVTSCL::JobKind::Line) return 1;
            // The device is looked up inside the job, on the executor's thread; the shared pointer
            // keeps it usable for the checks after the executor has stopped.
            controller = FirstController();
            KVTCOMMON::OperationPerformer performer;
            run = performer.Perform(KVTCOMMON::PerformRequest{
                controller,
                OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS,
                {{ATTR_NAME_REBUILD_PRIORITY, ATTR_VALUE_REBUILD_PRIORITY_MEDIUM}},
                {},
                KVTCOMMON::PickOf(controller)});
            // Perform returns with the controller's lock still held and leaves the release to its
            // caller. Asking after the release would read false even for a properly locked run.
            lockedDuringRun = KVTCOMMON::IsControllerLockHeld(controller);
            KVTCOMMON::ReleaseControllerLock(controller);
            out.WriteText(run.outcome == Outcome::Succeeded ? "done\n" : "failed\n");
            return run.outcome == Outcome::Succeeded ? 0 : 1;
        });
        ASSERT_TRUE(KVTSCL::StartCommandExecutor("kvt", false));
        // Marked after the start, so that commands sent while the executor starts are not counted
        // with the write.
        const std::uint64_t mark = machine_->Log().Mark();
        Common::OutputStreamToBuffer output;
        EXPECT_EQ(0, KVTSCL::BeginCLICommand("set rebuild priority", output).returnCode);
        KVTSCL::StopCommandExecutor();
        KVTSCL::SetJobRunner(nullptr);

        EXPECT_EQ("done\n", output.GetString());
        // A default thread id stands for no thread, so this shows that the job ran at all; the
        // next check shows that it ran on a thread other than this one.
        EXPECT_NE(std::thread::id(), ranOn);
        EXPECT_NE(std::this_thread::get_id(), ranOn);
        ASSERT_TRUE(controller);
        ASSERT_EQ(Outcome::Succeeded, run.outcome) << run.failureReason;
        EXPECT_TRUE(lockedDuringRun);
        const std::vector<sim::CommandRecord> sets = machine_->Log().BmicSince(0x63, mark);
        // Exactly one write is required before sets[0] is used, both for its direction and to
        // identify the controller it went to.
        ASSERT_EQ(1u, sets.size());
        EXPECT_TRUE(sets[0].bmicWrite);
        // The request names the medium priority either way, but the controller's support for rapid
        // rebuild decides the result: with it byte 14 goes from 0 to 72 and the attribute reads
        // RAPID_MEDIUM, without it 64 and MEDIUM.
        const bool rapid = controller->AttributeEquals("ATTR_NAME_RAPID_REBUILD_SUPPORTED",
                                                       "ATTR_VALUE_RAPID_REBUILD_SUPPORTED_TRUE");
        // Stays zero when no controller matches the logged adapter, which fails the comparison
        // below, as neither expected value is zero.
        std::uint8_t priority = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                if (c->id == sets[0].adapter) priority = c->parameters.at(14);
        });
        EXPECT_EQ(rapid ? 72 : 64, priority);
        EXPECT_EQ(rapid ? "ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM"
                        : "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM",
                  controller->GetAttributeString(ATTR_NAME_REBUILD_PRIORITY));
    });
}

// A controller another process holds is never changed: the frame refuses before anything is sent.
TEST_F(ExecutorOnDefaultMachine, AControllerLockedElsewhereIsNotChanged) {
    kvt::test::InFreshProcess([this] {
        const Common::shared_ptr<Core::Device> controller = OperationsOnFirstController();
        ASSERT_TRUE(controller);
        // Another process's hold of the same lock name.
        const std::unique_ptr<Platform::NamedLock::Hold> elsewhere =
            namedLock_.TryAcquire(KVTCOMMON::ControllerLockName(*controller));
        // The hold lasts until the end of this body and so covers the Perform call; without it
        // nothing would cause the refusal expected below.
        ASSERT_TRUE(elsewhere);
        const std::uint64_t mark = machine_->Log().Mark();
        KVTCOMMON::OperationPerformer performer;
        const KVTCOMMON::PerformResult run = performer.Perform(KVTCOMMON::PerformRequest{
            controller,
            OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS,
            {{ATTR_NAME_REBUILD_PRIORITY, ATTR_VALUE_REBUILD_PRIORITY_MEDIUM}},
            {},
            KVTCOMMON::PickOf(controller)});
        EXPECT_EQ(Outcome::ControllerLocked, run.outcome);
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    });
}

// An array picked before another write re-lettered the arrays is never acted on through the id it
// had: that id now names the next array, and the frame refuses before anything is sent.
TEST_F(ExecutorOnDefaultMachine, AnArrayPickedBeforeItsIdMovedIsNotDeleted) {
    kvt::test::InFreshProcess([this] {
        const Common::shared_ptr<Core::Device> controller = OperationsOnFirstController();
        ASSERT_TRUE(controller);
        // Searches again at each call, so the lists before and after a delete can be compared.
        const auto arraysNow = [&controller] {
            return Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY);
        };
        const Schema::DeviceHandleList listed = arraysNow();
        // Copied into a vector for access by index; the shared pointers also keep the old devices
        // alive after the delete.
        const std::vector<Common::shared_ptr<Core::Device>> before(listed.begin(), listed.end());
        ASSERT_GE(before.size(), 2u);
        // Taken before the delete, this pick keeps the id the second array had at that moment.
        const KVTCOMMON::PickedDevice second = KVTCOMMON::PickOf(before[1]);
        // The pick is accepted while nothing has moved, so the later refusal comes from the change
        // and not from a pick that never matched.
        EXPECT_EQ(KVTCOMMON::OperationAvailability::Kind::Offered,
                  KVTCOMMON::CheckPickedDevice(before[1], second));

        KVTCOMMON::OperationPerformer performer;
        const auto deleteArray = [&](const Common::shared_ptr<Core::Device>& array,
                                     const KVTCOMMON::PickedDevice& picked) {
            const KVTCOMMON::PerformResult run = performer.Perform(
                KVTCOMMON::PerformRequest{array, OPERATION_WRITE_DELETE_ARRAY, {}, {}, picked});
            // Released after every run, refused ones included, so that one delete's lock does not
            // carry over into the next.
            KVTCOMMON::ReleaseControllerLock(controller);
            return run;
        };
        ASSERT_EQ(Outcome::Succeeded, deleteArray(before[0], KVTCOMMON::PickOf(before[0])).outcome);
        const Schema::DeviceHandleList after = arraysNow();
        ASSERT_EQ(before.size() - 1, after.Size());

        Common::shared_ptr<Core::Device> carrying;
        // Looks for the array that now bears the old id. With ids 1, 2 and 3, deleting the first
        // moves the others to 1 and 2, so the id picked as 2 now belongs to the former third
        // array.
        for (const auto& array : after)
            if (array->GetAttributeString(ATTR_NAME_UNIQUE_ID) == second.id) carrying = array;
        ASSERT_TRUE(carrying) << "the second array's id names an array again";
        const std::uint64_t mark = machine_->Log().Mark();
        // The target's current id equals the picked one, so comparing ids alone would let this
        // delete through to the wrong array.
        const KVTCOMMON::PerformResult stale = deleteArray(carrying, second);
        EXPECT_EQ(Outcome::NotRun, stale.outcome);
        EXPECT_EQ(KVTCOMMON::OperationAvailability::Kind::DeviceChanged, stale.availability.kind);
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
        EXPECT_EQ(after.Size(), arraysNow().Size());
    });
}

}  // namespace
