// The perform frame on stand-in devices: what the outcome printer says for each status, what
// CPerformOp::Run performs and prints, and the delete command's choice among a device's
// operations.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMON/src/Streams.h"
#include "LIBKVTCOMMON/src/services/ControllerLock.h"
#include "LIBKVTCOMMON/src/services/ControllerReadState.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "LIBKVTCOMMON/src/services/WritesElsewhere.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/DeleteOp.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/ResultMarks.h"
#include "VELDMOD/core/src/WriteEffect.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Services.h"

namespace {

using OperationPtr = Common::shared_ptr<Core::DeviceOperation>;

const char kReasonOfTheFailedRead[] = "ATTR_VALUE_STATUS_COMMUNICATION_ERROR";

const char kGenericError[] =
    "\nError: This command did not complete properly. Please check your configuration \n"
    "       for possible hardware or configuration problems. Use the \"show\" command \n"
    "       on devices to show additional details about the configuration.\n\n";

// An operation that answers a scripted status and keeps the arguments it ran with.
class ScriptedOperation : public Core::DeviceOperation {
public:
    ScriptedOperation(const char* name, std::string status)
        : Core::DeviceOperation(0), name_(name), status_(std::move(status)) {}
    const char* GetName() const override { return name_; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Core::OperationReturn visit(Core::Device&) override {
        ++runs;
        seen.clear();
        for (auto it = AttributesBegin(); it != AttributesEnd(); ++it)
            seen.push_back(it->second.first + "=" + it->second.second.ToString());
        return Core::OperationReturn(status_);
    }

    int runs = 0;
    std::vector<std::string> seen;

private:
    const char* name_;
    std::string status_;
};

// An operation that answers a result given whole, marks and all, having sent a write to the device
// or not (recorded as the command layer records one), and that needs of its controller what it is
// told.
class AnsweringOperation : public Core::DeviceOperation {
public:
    explicit AnsweringOperation(Core::OperationReturn answer, bool sends = false,
                                ControllerNeed need = ControllerNeed::LastRead)
        : Core::DeviceOperation(0), answer_(std::move(answer)), sends_(sends), need_(need) {}
    const char* GetName() const override { return "OPERATION_TEST_WRITE"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    ControllerNeed NeedOfController() const override { return need_; }
    Core::OperationReturn visit(Core::Device&) override {
        ++runs;
        if (sends_) {
            CommandCache::WriteReachRecorder sent;
            sent.Record(Interface::SysMod::Command::Changes::Everything);
        }
        return answer_;
    }

    int runs = 0;

private:
    Core::OperationReturn answer_;
    bool sends_;
    ControllerNeed need_;
};

// A controller (it has no parent) that offers one operation.
class AnsweringController : public kvt_test::PlainDevice {
public:
    explicit AnsweringController(OperationPtr operation) : operation_(std::move(operation)) {
        SetAttributeFromString("ATTR_NAME_UNIQUE_ID", "AC:FRAME");
    }
    bool HasOperation(const std::string& name) override { return name == operation_->GetName(); }
    OperationPtr GetOperation(const std::string& name) override {
        return HasOperation(name) ? operation_ : OperationPtr();
    }

private:
    OperationPtr operation_;
};

// A device that offers the given operations and nothing else.
class OfferingDevice : public kvt_test::PlainDevice {
public:
    explicit OfferingDevice(std::vector<Common::shared_ptr<ScriptedOperation>> operations)
        : operations_(std::move(operations)) {}
    bool HasOperation(const std::string& name) override { return Find(name) != nullptr; }
    OperationPtr GetOperation(const std::string& name) override { return OperationPtr(Find(name)); }

private:
    Common::shared_ptr<ScriptedOperation> Find(const std::string& name) {
        for (const auto& operation : operations_)
            if (name == operation->GetName()) return operation;
        return {};
    }
    std::vector<Common::shared_ptr<ScriptedOperation>> operations_;
};

class PerformFrame : public ::testing::Test {
protected:
    void SetUp() override { KVTSCL_PRIVATE::g_cliErrorCode = 0; }
    std::string Output() { return out_.GetString(); }

    // The controller locks the frame takes stay in this process.
    Platform::MemoryNamedLock namedLock_;
    Platform::ScopedServices services_{Platform::ServiceSet{.namedLock = &namedLock_}};

    Common::OutputStreamToBuffer out_;
    CLIPrinter printer_{&out_, true};
};

TEST_F(PerformFrame, OutcomesPrintOneErrorOrNothing) {
    struct Case {
        const char* status;  // nullptr: no status at all
        std::string printed;
        int code;
    };
    for (const Case& c : {
             Case{"ATTR_VALUE_STATUS_SUCCESS", "", 0},
             Case{nullptr, kGenericError, 1},
             Case{"ATTR_VALUE_STATUS_DEVICE_DELETED", kGenericError, 1},
             Case{"ATTR_VALUE_STATUS_FAILURE", kGenericError, 1},
             Case{"ATTR_VALUE_STATUS_COMMUNICATION_ERROR",
                  "\nError: Communication error or device busy\n\n", 1},
         }) {
        SCOPED_TRACE(c.status ? c.status : "no status");
        Common::OutputStreamToBuffer out;
        KVTSCL_PRIVATE::g_cliErrorCode = 0;
        Core::OperationReturn outcome;
        if (c.status)
            outcome = Core::OperationReturn(c.status);
        else
            outcome.RemoveAttribute("ATTR_NAME_STATUS");
        CMFacade(CLIPrinter(&out, true)).PrintOperationReturn(outcome);
        EXPECT_EQ(out.GetString(), c.printed);
        EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, c.code);
    }
}

// A write that sent nothing says so: a success why nothing changed (code 0), a refusal its reason
// (code 1), in place of the generic error.
TEST_F(PerformFrame, AWriteThatSentNothingSaysWhy) {
    struct Case {
        Core::OperationReturn outcome;
        std::string printed;
        int code;
    };
    for (const Case& c : {
             Case{Core::NothingChanged("STR_NOTE_NOTHING_CHANGED_NAME"),
                  "\nNothing was changed: the logical drive has this name already.\n\n", 0},
             Case{Core::RefusedBeforeSending("ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_NOT_LARGER"),
                  "\nError: The size given is not larger than the logical drive's size now. Give "
                  "a\n       larger size: nothing was changed.\n\n",
                  1},
         }) {
        SCOPED_TRACE(c.printed);
        Common::OutputStreamToBuffer out;
        KVTSCL_PRIVATE::g_cliErrorCode = 0;
        CMFacade(CLIPrinter(&out, true)).PrintOperationReturn(c.outcome);
        EXPECT_EQ(out.GetString(), c.printed);
        EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, c.code);
    }
}

TEST_F(PerformFrame, ADisabledPrinterStaysSilentButSetsTheCode) {
    CMFacade(CLIPrinter(&out_, false))
        .PrintOperationReturn(Core::OperationReturn("ATTR_VALUE_STATUS_FAILURE"));
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, 1);
}

// A perform object that prints a line and hands back a chosen operation, or none.
class ChoosingOp : public CPerformOp {
public:
    ChoosingOp(const CLIPrinter& printer, OperationPtr chosen, bool answer)
        : CPerformOp(printer), chosen_(std::move(chosen)), answer_(answer) {}
    bool Perform(Core::DevicePtr, OperationPtr& operation) override {
        printer_.PrintLine("deciding");
        operation = chosen_;
        return answer_;
    }

private:
    OperationPtr chosen_;
    bool answer_;
};

TEST_F(PerformFrame, RunPerformsOnlyWhatPerformHandsBack) {
    const Common::shared_ptr<ScriptedOperation> failing(
        new ScriptedOperation("OPERATION_TEST_FAILING", "ATTR_VALUE_STATUS_FAILURE"));
    const Core::DevicePtr device(new OfferingDevice({failing}));
    failing->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_RAID",
                          Core::AttributeValue("ATTR_VALUE_RAID_5"));

    ChoosingOp(printer_, failing, false).Run(device);
    EXPECT_EQ(Output(), "deciding\n");
    EXPECT_EQ(failing->runs, 0);
    EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, 0);

    KVTSCL_PRIVATE::TargetEntry entry(device, true);
    ChoosingOp(printer_, failing, true).RunForTarget(entry);
    EXPECT_EQ(Output(), std::string("deciding\n") + "deciding\n" + kGenericError);
    EXPECT_EQ(failing->runs, 1);
    EXPECT_EQ(failing->seen, std::vector<std::string>{"ATTR_NAME_RAID=ATTR_VALUE_RAID_5"});
    EXPECT_EQ(failing->ArgumentCount(), 0u) << "no argument outlives the run";
    EXPECT_EQ(entry.first.Get(), device.Get());
    EXPECT_TRUE(entry.second);

    // Disabled: the outcome is not printed either, but the code is set.
    out_.Clear();
    KVTSCL_PRIVATE::g_cliErrorCode = 0;
    ChoosingOp(CLIPrinter(&out_, false), failing, true).Run(device);
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, 1);
}

// The run goes through the shared frame: under the owning controller's lock, taken for the run
// and freed after it (one the command held already stays held); a controller another process
// holds is not changed, and the arguments set for the refused run are dropped all the same.
TEST_F(PerformFrame, RunTakesTheControllersLockForTheRunOnly) {
    const Common::shared_ptr<ScriptedOperation> write(
        new ScriptedOperation("OPERATION_TEST_WRITE", "ATTR_VALUE_STATUS_SUCCESS"));
    const Core::DevicePtr device(new OfferingDevice({write}));

    ChoosingOp(printer_, write, true).Run(device);
    EXPECT_EQ(write->runs, 1);
    EXPECT_FALSE(KVTCOMMON::IsControllerLockHeld(device));

    ASSERT_TRUE(KVTCOMMON::AcquireControllerLock(device));
    ChoosingOp(printer_, write, true).Run(device);
    EXPECT_EQ(write->runs, 2);
    EXPECT_TRUE(KVTCOMMON::IsControllerLockHeld(device)) << "the command's own hold stays";
    KVTCOMMON::ReleaseControllerLock(device);

    const std::unique_ptr<Platform::NamedLock::Hold> elsewhere =
        namedLock_.TryAcquire(KVTCOMMON::ControllerLockName(*device));
    ASSERT_TRUE(elsewhere);
    write->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_RAID",
                        Core::AttributeValue("ATTR_VALUE_RAID_5"));
    out_.Clear();
    ChoosingOp(printer_, write, true).Run(device);
    EXPECT_EQ(write->runs, 2);
    EXPECT_EQ(write->ArgumentCount(), 0u);
    EXPECT_EQ(Output(), std::string("deciding\n") + kGenericError);
    EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, 1);
}

// A hold keeps the controller a run of its thread takes until the hold ends, as a console line
// keeps it from its first write to its take-back: another thread's run for it meanwhile is refused
// busy and runs nothing, the holder's next runs go on, a hold inside it ends nothing; once the
// hold has ended the other thread's run goes on.
TEST_F(PerformFrame, AHoldKeepsTheControllerUntilItEnds) {
    const Common::shared_ptr<ScriptedOperation> write(
        new ScriptedOperation("OPERATION_TEST_WRITE", "ATTR_VALUE_STATUS_SUCCESS"));
    const Core::DevicePtr device(new OfferingDevice({write}));
    device->SetAttributeFromString("ATTR_NAME_UNIQUE_ID", "AC:HELD");
    const auto runElsewhere = [&] {
        Common::OutputStreamToBuffer out;
        std::thread([&] { ChoosingOp(CLIPrinter(&out, true), write, true).Run(device); }).join();
        return out.GetString();
    };
    const std::string refused =
        "deciding\n\nError: Controller busy with another request, nothing sent\n\n";
    {
        const KVTCOMMON::ControllerHold hold;
        EXPECT_EQ(runElsewhere(), "deciding\n") << "nothing held before the first run";
        EXPECT_EQ(write->runs, 1);
        ChoosingOp(printer_, write, true).Run(device);
        EXPECT_EQ(write->runs, 2);
        EXPECT_EQ(runElsewhere(), refused);
        EXPECT_EQ(write->runs, 2);
        ChoosingOp(printer_, write, true).Run(device);
        EXPECT_EQ(write->runs, 3);
        { const KVTCOMMON::ControllerHold inner; }
        EXPECT_EQ(runElsewhere(), refused);
        EXPECT_EQ(write->runs, 3);
    }
    EXPECT_EQ(runElsewhere(), "deciding\n");
    EXPECT_EQ(write->runs, 4);
}

// The result is the frame's: from what the run sent (the command layer's record) and its status,
// one of three whatever the operation's words say: sent, nothing changed, refused before sending.
// A device that stayed busy past its retries says so, whatever reason it carries besides; only a
// run that sent something rereads its controller (and is noted as written outside the page's tree).
TEST_F(PerformFrame, TheFrameDecidesTheResultFromWhatWasSent) {
    using Effect = Core::WriteEffect;
    const auto marked = [](Core::OperationReturn result, void (*mark)(Core::OperationReturn&)) {
        mark(result);
        return result;
    };
    const char kReason[] = "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE";
    struct Case {
        const char* what;
        Core::OperationReturn result;
        bool sends;
        Effect effect;
        std::string reason;
    };
    const Case cases[] = {
        {"stayed busy", marked(Core::OperationReturn::Failure(kReason), Core::MarkDeviceStayedBusy),
         true, Effect::Sent, KVTCOMMON::kDeviceBusyFailureReason},
        {"failed after sending", Core::OperationReturn::Failure(kReason), true, Effect::Sent,
         kReason},
        {"failed before sending", Core::OperationReturn::Failure(kReason), false,
         Effect::RefusedBeforeSending, kReason},
        {"sent", Core::OperationReturn(), true, Effect::Sent, ""},
        {"sent nothing, said nothing", Core::OperationReturn(), false, Effect::NothingChanged, ""},
        {"sent nothing, said so", Core::NothingChanged("STR_NOTE_NOTHING_CHANGED_NAME"), false,
         Effect::NothingChanged, ""},
    };
    static_cast<void>(KVTCOMMON::TakeControllersWrittenElsewhere());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Core::DevicePtr controller(
            new AnsweringController(OperationPtr(new AnsweringOperation(c.result, c.sends))));
        KVTCOMMON::PerformRequest request;
        request.device = controller;
        request.operationName = "OPERATION_TEST_WRITE";
        const KVTCOMMON::PerformResult run = KVTCOMMON::OperationPerformer().Perform(request);
        EXPECT_TRUE(run.ran);
        EXPECT_EQ(run.effect, c.effect);
        EXPECT_EQ(Core::EffectOf(run.result), c.effect) << "stamped on the result";
        EXPECT_EQ(run.failureReason, c.reason);
        EXPECT_EQ(KVTCOMMON::TakeControllersWrittenElsewhere().Size(), c.sends ? 1u : 0u)
            << "reread after the run";
        KVTCOMMON::ReleaseControllerLock(controller);
    }
}

// Words that say nothing was sent after a run that sent a write: a debug build ends there, a
// release build drops them, so the result never says less was done than was.
TEST_F(PerformFrame, WordsOfNothingChangedAfterASendAreNotLetStand) {
    const auto run = [] {
        const Core::DevicePtr controller(new AnsweringController(OperationPtr(
            new AnsweringOperation(Core::NothingChanged("STR_NOTE_NOTHING_CHANGED_NAME"), true))));
        KVTCOMMON::PerformRequest request;
        request.device = controller;
        request.operationName = "OPERATION_TEST_WRITE";
        const KVTCOMMON::PerformResult result = KVTCOMMON::OperationPerformer().Perform(request);
        KVTCOMMON::ReleaseControllerLock(controller);
        return result;
    };
#ifndef NDEBUG
    EXPECT_DEATH(run(), "OPERATION_TEST_WRITE said nothing was sent, and its run sent a write");
#else
    const KVTCOMMON::PerformResult sent = run();
    EXPECT_EQ(sent.effect, Core::WriteEffect::Sent);
    EXPECT_FALSE(Core::IsNothingChanged(sent.result));
#endif
}

// What a run needs of a controller whose last read failed is the operation's to say: one that
// needs that read is refused before it runs, naming the read that failed and when the controller
// last answered; one that needs the controller only to answer (a logout) runs, as does a read.
TEST_F(PerformFrame, AnUnreadControllerRunsWhatTheOperationSaysItNeeds) {
    using Need = Core::DeviceOperation::ControllerNeed;
    struct Case {
        Need need;
        bool runs;
    };
    for (const Case& c :
         {Case{Need::LastRead, false}, Case{Need::Answer, true}, Case{Need::Nothing, true}}) {
        SCOPED_TRACE(static_cast<int>(c.need));
        const Common::shared_ptr<AnsweringOperation> operation(
            new AnsweringOperation(Core::OperationReturn(), true, c.need));
        const Core::DevicePtr controller(new AnsweringController(operation));
        Core::OperationReturn failed = Core::OperationReturn::Failure(kReasonOfTheFailedRead);
        failed.SetAttributeFromString("ATTR_NAME_UNIQUE_ID", "AC:FRAME");
        failed.SetAttributeFromString("ATTR_NAME_OPERATION_NAME",
                                      "OPERATION_READ_ARRAY_CONTROLLER_INFO");
        KVTCOMMON::NoteReadOutcomes(Core::OperationReturnList{failed});
        KVTCOMMON::PerformRequest request;
        request.device = controller;
        request.operationName = "OPERATION_TEST_WRITE";
        const KVTCOMMON::PerformResult run = KVTCOMMON::OperationPerformer().Perform(request);
        KVTCOMMON::ForgetReadOutcomes();
        KVTCOMMON::ReleaseControllerLock(controller);
        EXPECT_EQ(operation->runs, c.runs ? 1 : 0);
        if (c.runs) continue;
        EXPECT_EQ(run.effect, Core::WriteEffect::RefusedBeforeSending);
        EXPECT_EQ(run.failureReason,
                  "ATTR_VALUE_OPERATION_FAILURE_REASON_CONTROLLER_NOT_READ|"
                  "[OPERATION_READ_ARRAY_CONTROLLER_INFO]|[STR_CONTROLLER_NEVER_READ]");
        Common::OutputStreamToBuffer out;
        CMFacade(CLIPrinter(&out, true)).PrintOperationReturn(run.result);
        EXPECT_NE(out.GetString().find("Array controller information"), std::string::npos)
            << out.GetString();
    }
}

// The clear goes first and runs at once, forced only when asked; a delete is handed to Run.
TEST_F(PerformFrame, DeleteChoosesTheClearFirstAndRunsIt) {
    struct Case {
        bool offerClear, offerDelete, forced;
        std::vector<std::string> clearSeen;
        int clearRuns, deleteRuns;
    };
    for (const Case& c : {
             Case{true, false, true, {"ATTR_NAME_CLEAR_CONFIGURATION_FORCED=true"}, 1, 0},
             Case{true, false, false, {}, 1, 0},
             Case{true, true, true, {"ATTR_NAME_CLEAR_CONFIGURATION_FORCED=true"}, 1, 0},
             Case{false, true, true, {}, 0, 1},
         }) {
        SCOPED_TRACE(std::string(c.offerClear ? "clear " : "") + (c.offerDelete ? "delete " : "") +
                     (c.forced ? "forced" : ""));
        const Common::shared_ptr<ScriptedOperation> clear(new ScriptedOperation(
            "OPERATION_WRITE_CLEAR_CONFIGURATION", "ATTR_VALUE_STATUS_SUCCESS"));
        const Common::shared_ptr<ScriptedOperation> remove(new ScriptedOperation(
            "OPERATION_WRITE_DELETE_LOGICAL_DRIVE", "ATTR_VALUE_STATUS_SUCCESS"));
        std::vector<Common::shared_ptr<ScriptedOperation>> offered;
        if (c.offerClear) offered.push_back(clear);
        if (c.offerDelete) offered.push_back(remove);
        const Core::DevicePtr device(new OfferingDevice(offered));
        out_.Clear();
        CDeleteOp(printer_, c.forced).Run(device);
        EXPECT_EQ(Output(), "");
        EXPECT_EQ(clear->runs, c.clearRuns);
        EXPECT_EQ(clear->seen, c.clearSeen);
        EXPECT_EQ(clear->ArgumentCount(), 0u);
        EXPECT_EQ(remove->runs, c.deleteRuns);
        EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, 0);
    }
}

// The delete command forces the clear past volumes in use only when "override" is typed;
// "forced" answers the questions and nothing more.
TEST_F(PerformFrame, TheDeleteCommandForcesTheClearOnlyWithOverride) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> clearSeen;
    };
    for (const Case& c : {
             Case{{"forced"}, {}},
             Case{{"forced", "override"}, {"ATTR_NAME_CLEAR_CONFIGURATION_FORCED=true"}},
         }) {
        SCOPED_TRACE(c.words.size());
        const Common::shared_ptr<ScriptedOperation> clear(new ScriptedOperation(
            "OPERATION_WRITE_CLEAR_CONFIGURATION", "ATTR_VALUE_STATUS_SUCCESS"));
        const Core::DevicePtr controller(new OfferingDevice({clear}));
        controller->SetAttributeFromString("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
        controller->SetAttributeFromString("ATTR_NAME_CONTROLLER_NAME", "stand-in");
        controller->SetAttributeFromString("ATTR_NAME_LOGICAL_DRIVE_COUNT", "1");
        StorageUTILS context(printer_);
        StorageCLI cli(printer_, &context);
        context.commandLine = "controller slot=3 delete";
        for (const std::string& word : c.words) {
            context.commandLine += " " + word;
            context.parameters.PushBack(KVTSCL_PRIVATE::ParameterEntry(word, std::string()));
        }
        context.targets.PushBack(KVTSCL_PRIVATE::TargetEntry(controller, false));
        out_.Clear();
        cli.HandleDelete();
        EXPECT_EQ(Output(), "");
        EXPECT_EQ(clear->runs, 1);
        EXPECT_EQ(clear->seen, c.clearSeen);
        EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, 0);
    }
}

// An array the controller does not let go, for a reason other than a write-back cache.
class UndeletableArray : public kvt_test::PlainDevice {
public:
    bool HasOperation(const std::string&) override { return false; }
    bool HasUnavailableOperation(const std::string& name) override {
        return name == "OPERATION_WRITE_DELETE_ARRAY";
    }
    Common::shared_ptr<Core::AttributeSource> GetUnavailableOperation(
        const std::string& name) override {
        if (!HasUnavailableOperation(name)) return {};
        const Common::shared_ptr<Core::AttributeSource> record(new kvt_test::PlainDevice());
        record->SetAttributeFromString("ATTR_NAME_UNAVAILABLE_REASON",
                                       "ATTR_VALUE_UNAVAILABLE_REASON_NOT_ALL_LOGICAL_DRIVES_"
                                       "DELETEABLE");
        return record;
    }
};

// The array's label leads the refusal on the maker's own controllers only; the feature is named
// for the maker either way.
TEST_F(PerformFrame, AnUndeletableArrayIsNamedByLabelOnTheMakersControllersOnly) {
    struct Case {
        const char* vendor;
        const char* message;
    };
    for (const Case& c : {
             Case{"ZL",
                  "Array A - Cannot delete this array. One or more logical drives in this\n"
                  "       array may have an associated Vantor Lumbrel that is not the last one\n"
                  "       created in the Vantor Lumbrel Array.\n"},
             Case{"OEMX",
                  "Cannot delete this array. One or more logical drives in this array may\n"
                  "       have an associated Tessivo 4.0 that is not the last one created in the\n"
                  "       Tessivo 4.0 Array.\n"},
         }) {
        SCOPED_TRACE(c.vendor);
        const Core::DevicePtr array(new UndeletableArray());
        array->SetAttributeFromString("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY");
        array->SetAttributeFromString("ATTR_NAME_ARRAY_LABEL", "A");
        // The array stands for its controller here: it is the topmost device.
        array->SetAttributeFromString("ATTR_NAME_CONTROLLER_NAME", "stand-in");
        array->SetAttributeFromString("ATTR_NAME_CONTROLLER_VENDOR_ID", c.vendor);
        out_.Clear();
        KVTSCL_PRIVATE::g_cliErrorCode = 0;
        OperationPtr operation;
        EXPECT_FALSE(CDeleteOp(printer_, true).Perform(array, operation));
        EXPECT_EQ(Output(), std::string("\nError: ") + c.message + "\n");
        EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, 1);
    }
}

// A failed clear is an error with code 1, like any other failed write.
TEST_F(PerformFrame, AFailedClearIsReported) {
    const Common::shared_ptr<ScriptedOperation> clear(
        new ScriptedOperation("OPERATION_WRITE_CLEAR_CONFIGURATION", "ATTR_VALUE_STATUS_FAILURE"));
    const Core::DevicePtr device(new OfferingDevice({clear}));
    OperationPtr operation;
    EXPECT_FALSE(CDeleteOp(printer_, true).Perform(device, operation));
    EXPECT_EQ(Output(), kGenericError);
    EXPECT_EQ(KVTSCL_PRIVATE::g_cliErrorCode, 1);
}

}  // namespace
