#include "LIBKVTCOMMON/src/services/OperationPerformer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMON/src/ReuseCheck.h"
#include "COMMON/src/Synchronization.h"
#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"
#include "LIBKVTCOMMON/src/services/ChangeCounters.h"
#include "LIBKVTCOMMON/src/services/ControllerLock.h"
#include "LIBKVTCOMMON/src/services/ControllerReadState.h"
#include "LIBKVTCOMMON/src/services/ControllerRereads.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTCOMMON/src/services/RereadAfterWrite.h"
#include "LIBKVTCOMMON/src/services/WritesElsewhere.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/Reenumeration.h"
#include "VELDMOD/core/src/ResultMarks.h"
#include "VELDMOD/core/src/TreeGeneration.h"
#include "VELDMOD/core/src/WriteEffect.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace KVTCOMMON {

namespace {

std::string FailureReasonOfResult(const Core::OperationReturn& result) {
    if (result.HasAttribute("ATTR_NAME_OPERATION_FAILURE_REASON"))
        return result.GetAttributeString("ATTR_NAME_OPERATION_FAILURE_REASON");
    if (result.GetStatus() == "ATTR_VALUE_STATUS_FAILURE") return kUnknownFailureReason;
    if (result.HasAttribute(ATTR_NAME_SCSI_SENSE_KEY)) return kCommandRefusedFailureReason;
    return result.GetStatus();
}

// The controllers a run of this process works on, by unique id, with the thread running it and
// how deep its runs nest; and the threads whose hold waits on a question put to the user.
class ControllerRuns {
public:
    enum class Taken { Yes, Busy, HeldByQuestion };

    // Takes the controller for this thread; not when another thread's run has it.
    Taken Take(const std::string& key) {
        if (key.empty()) return Taken::Yes;
        const std::lock_guard<Common::Synchronization::LeafMutex> hold(mutex_);
        auto [entry, added] = runs_.try_emplace(key, std::this_thread::get_id(), 0);
        if (!added && entry->second.first != std::this_thread::get_id())
            return asking_.contains(entry->second.first) ? Taken::HeldByQuestion : Taken::Busy;
        ++entry->second.second;
        return Taken::Yes;
    }
    void Give(const std::string& key) {
        if (key.empty()) return;
        const std::lock_guard<Common::Synchronization::LeafMutex> hold(mutex_);
        const auto entry = runs_.find(key);
        if (entry != runs_.end() && --entry->second.second == 0) runs_.erase(entry);
    }
    // This thread waits on a question from now on (asking), or no longer.
    void NoteAsking(bool asking) {
        const std::lock_guard<Common::Synchronization::LeafMutex> hold(mutex_);
        if (asking)
            ++asking_[std::this_thread::get_id()];
        else if (const auto entry = asking_.find(std::this_thread::get_id());
                 entry != asking_.end() && --entry->second == 0)
            asking_.erase(entry);
    }

private:
    Common::Synchronization::LeafMutex mutex_;
    std::map<std::string, std::pair<std::thread::id, int>> runs_;
    std::map<std::thread::id, int> asking_;
};

ControllerRuns& Runs() {
    static auto* runs = new ControllerRuns();
    return *runs;
}

// What the outermost ControllerHold of this thread keeps, and the controllers on which its runs
// wrote nothing; none without a hold.
thread_local std::vector<std::string>* t_controllersHeld = nullptr;
thread_local std::vector<Common::weak_ptr<Core::Device>>* t_wroteNothingOn = nullptr;

// Holds a controller for one run, and for the thread's hold when there is one.
class ControllerRun {
public:
    explicit ControllerRun(const Common::shared_ptr<Core::Device>& device) {
        const Common::shared_ptr<Core::Device> controller = FindOwningController(device);
        if (controller) key_ = controller->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        taken_ = Runs().Take(key_);
        // Taken once more for the hold, which gives it back when it ends.
        if (taken_ == ControllerRuns::Taken::Yes && !key_.empty() && t_controllersHeld != nullptr &&
            std::find(t_controllersHeld->begin(), t_controllersHeld->end(), key_) ==
                t_controllersHeld->end() &&
            Runs().Take(key_) == ControllerRuns::Taken::Yes)
            t_controllersHeld->push_back(key_);
    }
    ~ControllerRun() {
        if (Taken()) Runs().Give(key_);
    }
    ControllerRun(const ControllerRun&) = delete;
    ControllerRun& operator=(const ControllerRun&) = delete;
    bool Taken() const { return taken_ == ControllerRuns::Taken::Yes; }
    // Why it was not taken: another run has it, or a question that run waits on.
    const char* BusyReason() const {
        return taken_ == ControllerRuns::Taken::HeldByQuestion
                   ? kControllerHeldByQuestionFailureReason
                   : kControllerBusyFailureReason;
    }

private:
    std::string key_;
    ControllerRuns::Taken taken_ = ControllerRuns::Taken::Busy;
};

// A successful run that wrote nothing may have made an array in the tree alone: its controller
// is looked at when the thread's hold ends.
void NoteWroteNothing(const Common::shared_ptr<Core::Device>& device) {
    if (t_wroteNothingOn == nullptr) return;
    const Common::shared_ptr<Core::Device> controller = FindOwningController(device);
    if (!controller) return;
    for (const Common::weak_ptr<Core::Device>& noted : *t_wroteNothingOn)
        if (noted.Lock().Get() == controller.Get()) return;
    t_wroteNothingOn->push_back(Common::weak_ptr<Core::Device>(controller));
}

// Drops from the tree the controller's arrays that hold no logical drive: the controller never
// held them.
void DropArraysMadeInTreeAlone(const Common::shared_ptr<Core::Device>& controller) {
    if (!controller || !controller->IsValid()) return;
    Core::DeviceList arrays;
    {
        Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(
            *controller->GetTreeMutex());
        for (auto it = controller->ChildrenBegin(); it != controller->ChildrenEnd(); ++it)
            if (*it && (*it)->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY))
                arrays.PushBack(*it);
    }
    bool forgotten = false;
    for (const Common::shared_ptr<Core::Device>& array : arrays)
        forgotten = ForgetArrayMadeInTreeAlone(array) || forgotten;
    if (!forgotten) return;
    // In full: a kept reread would find the controller's answers unchanged and keep the array.
    DeferredReenumeratePredicate everything;
    controller->Reenumerate(everything);
}

// A run refused before anything was sent, for a reason the user can act on (a display text).
PerformResult RefusedRun(const std::string& reason) {
    PerformResult refused;
    refused.outcome = PerformResult::Outcome::Failed;
    refused.effect = Core::WriteEffect::RefusedBeforeSending;
    refused.failureReason = reason;
    refused.result = Core::RefusedBeforeSending(reason.c_str());
    Core::StampWriteEffect(refused.result, refused.effect);
    return refused;
}

// The operation's words against what the run sent: words that say nothing was sent after a run
// that sent something end a debug build (the operation judged without the device, or claimed what
// the device did not do); a release build drops them, so the result says no more than was done.
void HoldWordsToWhatWasSent(Core::OperationReturn& result, Core::WriteEffect effect,
                            const std::string& operationName) {
    if (effect != Core::WriteEffect::Sent || !Core::IsNothingChanged(result)) return;
#ifndef NDEBUG
    std::fprintf(stderr, "%s said nothing was sent, and its run sent a write\n",
                 operationName.c_str());
    std::abort();
#else
    static_cast<void>(operationName);
    result.RemoveAttribute(ATTR_NAME_OPERATION_NOTHING_CHANGED);
#endif
}

// The arrays below the controller that a run left to go with the next reread: made in the tree
// alone and given up again (their configuration marked changed, no logical drive below them).
bool ArraysLeftToGo(const Common::shared_ptr<Core::Device>& controller) {
    if (!controller || !controller->IsValid()) return false;
    Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(
        *controller->GetTreeMutex());
    for (auto it = controller->ChildrenBegin(); it != controller->ChildrenEnd(); ++it) {
        const auto* array = dynamic_cast<const Schema::Array*>(it->Get());
        if (array != nullptr && array->IsConfigurationChanged()) return true;
    }
    return false;
}

PerformResult NotRun(OperationAvailability::Kind kind, std::string reason = std::string()) {
    PerformResult run;
    run.availability.kind = kind;
    run.availability.reason = std::move(reason);
    return run;
}

}  // namespace

ControllerHold::ControllerHold() {
    if (t_controllersHeld != nullptr) return;
    t_controllersHeld = &kept_;
    t_wroteNothingOn = &wroteNothingOn_;
    outermost_ = true;
}

ControllerHold::~ControllerHold() {
    if (!outermost_) return;
    t_controllersHeld = nullptr;
    t_wroteNothingOn = nullptr;
    // Still held: no other request sees the array before it goes.
    for (const Common::weak_ptr<Core::Device>& controller : wroteNothingOn_)
        DropArraysMadeInTreeAlone(controller.Lock());
    for (const std::string& key : kept_) Runs().Give(key);
}

ControllerHold::AskingUser::AskingUser() {
    Runs().NoteAsking(true);
}

ControllerHold::AskingUser::~AskingUser() {
    Runs().NoteAsking(false);
}

bool ForgetArrayMadeInTreeAlone(const Common::shared_ptr<Core::Device>& array) {
    auto* made = dynamic_cast<Schema::Array*>(array.Get());
    if (made == nullptr || !array->IsValid()) return false;
    Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*array->GetTreeMutex());
    for (auto it = array->ChildrenBegin(); it != array->ChildrenEnd(); ++it)
        if (*it && (*it)->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
            return false;
    made->MarkConfigurationChanged();
    return true;
}

OperationAvailability CheckOperationOffered(const Common::shared_ptr<Core::Device>& device,
                                            const std::string& operationName) {
    using Kind = OperationAvailability::Kind;
    OperationAvailability availability;
    if (!device) {
        availability.kind = Kind::DeviceGone;
        return availability;
    }
    device->CreateOperations();
    if (device->HasOperation(operationName)) return availability;
    if (!device->HasUnavailableOperation(operationName)) {
        availability.kind = Kind::NoRecord;
        return availability;
    }
    availability.kind = Kind::Reason;
    availability.reason = device->GetUnavailableOperation(operationName)
                              ->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
    return availability;
}

Core::DeviceOperation::ControllerNeed ControllerNeedOf(
    const Common::shared_ptr<Core::Device>& device, const std::string& operationName) {
    // One the registry makes: an operation the device does not offer is asked all the same.
    Common::shared_ptr<Core::DeviceOperation> operation =
        Core::DeviceOperationRegistration::CreateOperation(operationName);
    if (!operation && device) operation = device->GetOperation(operationName);
    return operation ? operation->NeedOfController()
                     : Core::DeviceOperation::ControllerNeed::Nothing;
}

UnreadVerdict JudgeAgainstUnreadController(const Common::shared_ptr<Core::Device>& device,
                                           const std::string& operationName) {
    using Need = Core::DeviceOperation::ControllerNeed;
    UnreadVerdict verdict;
    const std::optional<UnreadController> unread = LastReadFailure(FindOwningController(device));
    if (!unread) return verdict;
    const Need need = ControllerNeedOf(device, operationName);
    if (need == Need::LastRead) verdict.refusal = NotReadRefusal(*unread);
    verdict.runsAnyway = need == Need::Answer;
    return verdict;
}

std::uint64_t InstanceNumberOf(const Common::shared_ptr<Core::Device>& device) {
    if (!device) return 0;
    struct Given {
        std::uint64_t number;
        Common::weak_ptr<Core::Device> object;
    };
    static Common::Synchronization::LeafMutex mutex;
    // By the object's address: a live object's address is its own; an entry whose object has
    // gone is given again to whatever object now lives there.
    static auto* given = new std::unordered_map<const Core::Device*, Given>();
    static std::uint64_t next = 1;
    const std::lock_guard<Common::Synchronization::LeafMutex> hold(mutex);
    auto it = given->find(device.Get());
    if (it != given->end() && it->second.object.Lock().Get() == device.Get())
        return it->second.number;
    // Entries of objects that have gone are dropped as often as the map doubles.
    static std::size_t pruneAt = 1024;
    if (given->size() >= pruneAt) {
        std::erase_if(*given, [](const auto& entry) { return entry.second.object.Expired(); });
        pruneAt = std::max<std::size_t>(1024, given->size() * 2);
    }
    const std::uint64_t number = next++;
    (*given)[device.Get()] = Given{number, Common::weak_ptr<Core::Device>(device)};
    return number;
}

std::string VolumeIdentityOf(const Common::shared_ptr<Core::Device>& device) {
    if (!device) return std::string();
    if (device->HasAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER))
        return device->GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER);
    if (!device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) return std::string();
    std::string volumes;
    Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*device->GetTreeMutex());
    for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it)
        if (*it && (*it)->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
            volumes += (*it)->GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER) + ";";
    return volumes;
}

std::string DriveIdentityOf(const Common::shared_ptr<Core::Device>& device) {
    if (!device) return std::string();
    Common::shared_ptr<Core::Device> array;
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY))
        array = device;
    else if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
        array = Schema::FindOwningArray(device);
    auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
    if (!schemaArray) return std::string();
    const PhysicalDriveMap& data = schemaArray->GetDataDriveMap();
    std::string drives;
    for (std::uint64_t bit = data.NextSetBit(0); bit < data.BitCapacity();
         bit = data.NextSetBit(bit + 1))
        drives += (drives.empty() ? "" : ",") + std::to_string(bit);
    return drives;
}

PickedDevice PickOf(const Common::shared_ptr<Core::Device>& device) {
    if (!device) return PickedDevice();
    return PickedDevice{device->GetAttributeString(ATTR_NAME_UNIQUE_ID), InstanceNumberOf(device),
                        VolumeIdentityOf(device), DriveIdentityOf(device)};
}

PickChange PickedDeviceChange(const Common::shared_ptr<Core::Device>& device,
                              const PickedDevice& picked) {
    if (!device || !device->IsValid()) return PickChange::Gone;
    if (picked.instance != 0 && InstanceNumberOf(device) != picked.instance)
        return PickChange::Other;
    if (picked.id.empty()) return PickChange::None;
    const std::string now = device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    if (picked.id != now && picked.id.compare(0, now.size() + 1, now + ":") != 0)
        return PickChange::Other;
    if (!picked.volumes.empty() && VolumeIdentityOf(device) != picked.volumes)
        return PickChange::Volumes;
    if (!picked.drives.empty() && DriveIdentityOf(device) != picked.drives)
        return PickChange::Drives;
    return PickChange::None;
}

OperationAvailability::Kind CheckPickedDevice(const Common::shared_ptr<Core::Device>& device,
                                              const PickedDevice& picked) {
    using Kind = OperationAvailability::Kind;
    switch (PickedDeviceChange(device, picked)) {
        case PickChange::None:
            return Kind::Offered;
        case PickChange::Gone:
            return Kind::DeviceGone;
        default:
            return Kind::DeviceChanged;
    }
}

PerformResult OperationPerformer::Perform(const PerformRequest& request) {
    using Kind = OperationAvailability::Kind;
    const Common::shared_ptr<Core::Device>& device = request.device;
    if (!device) return NotRun(Kind::DeviceGone);
    const ControllerRun controllerRun(device);
    if (!controllerRun.Taken()) {
        PerformResult busy = RefusedRun(controllerRun.BusyReason());
        busy.result = Core::OperationReturn::Failure(controllerRun.BusyReason());
        Core::StampWriteEffect(busy.result, busy.effect);
        return busy;
    }
    if (!LockController(device)) {
        PerformResult locked;
        locked.outcome = PerformResult::Outcome::ControllerLocked;
        return locked;
    }
    ReenumerateBefore(device);
    if (const Kind picked = CheckPickedDevice(device, request.picked); picked != Kind::Offered)
        return NotRun(picked);
    // What the run needs of its controller is the operation's to say: a write that goes by what the
    // controller holds is refused, nothing sent, while the controller's last read did not read it
    // (whatever the operation lists say of it: their filters judged what that read left).
    const Common::shared_ptr<Core::Device> controller = FindOwningController(device);
    const UnreadVerdict unread = JudgeAgainstUnreadController(device, request.operationName);
    if (!unread.refusal.empty()) return RefusedRun(unread.refusal);
    Common::shared_ptr<Core::DeviceOperation> operation;
    if (unread.runsAnyway) {
        // It runs whatever the lists say: their filters judged what the failed read left.
        operation = Core::DeviceOperationRegistration::CreateOperation(request.operationName);
        if (operation)
            operation->SetReenumerateContext(Core::DefaultReenumerateContext);
        else
            operation = device->NewOperation(request.operationName);
    } else {
        const OperationAvailability availability =
            CheckOperationOffered(device, request.operationName);
        if (availability.kind != Kind::Offered)
            return NotRun(availability.kind, availability.reason);
        operation = device->NewOperation(request.operationName);
    }
    // What the caller's form showed of the device still holds (nothing is sent otherwise).
    if (request.shownStillHolds)
        if (std::string changed = request.shownStillHolds(); !changed.empty())
            return NotRun(Kind::DeviceChanged, std::move(changed));
    if (!operation) return NotRun(Kind::NoRecord);
    for (const auto& pair : request.values)
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, pair.first,
                                Core::AttributeValue(pair.second));
    for (const auto& pair : request.extraValues)
        operation->SetAttribute(Core::DeviceOperation::ACTION_SECOND_GROUP, pair.first,
                                Core::AttributeValue(pair.second));
    for (const auto& tagged : request.taggedValues)
        operation->SetAttribute(static_cast<Core::DeviceOperation::EnAction>(tagged.action),
                                tagged.name, Core::AttributeValue(tagged.value));
    // Under way for the verify mode from its first command until its reread is noted for the
    // other trees (ReenumerateAfter): what another tree's request meets of it meanwhile is no
    // stale reuse.
    const Common::Reuse::OwnWrite underWay(
        [&] { return controller ? ControllerNodePath(*controller) : std::string(); });
    PerformResult run;
    run.ran = true;
    WriteReach reach;
    const std::uint64_t shape = Core::TreeShapeChanges();
    {
        const CommandCache::WriteReachRecorder recorder;
        run.result = device->PerformOperation(operation);
        reach.sent = recorder.Sent();
        reach.controllerOwnSettings =
            recorder.Widest() == Interface::SysMod::Command::Changes::ControllerOwnSettings;
    }
    // The result is the frame's to decide, from what the run sent.
    run.effect = Core::JudgeWriteEffect(reach.sent, run.result);
    HoldWordsToWhatWasSent(run.result, run.effect, request.operationName);
    Core::StampWriteEffect(run.result, run.effect);
    // A run that sent nothing may still have changed its tree alone: an array planned there, or
    // one given up before it reached the controller.
    reach.treeGrew = !reach.sent && Core::TreeShapeChanges() != shape;
    reach.arraysLeftToGo = !reach.sent && ArraysLeftToGo(controller);
    NoteOperationReach(request.operationName, reach);
    const Reread reread = RereadAfterWrite(controller, reach);
    ReenumerateAfter(device, request.operationName, run.result, reread);
    // Nothing was read, and the device holds what it held: what this process holds may have
    // changed all the same (a login given up), so the controller's operations are evaluated
    // again when next looked up, reading nothing.
    if (reread == Reread::Nothing && run.effect == Core::WriteEffect::NothingChanged &&
        controller && controller->IsValid())
        controller->ReenumerateUnchanged();
    if (!run.result.HasAttribute(ATTR_NAME_STATUS)) {
        run.outcome = PerformResult::Outcome::NoStatus;
    } else if (run.result.IsSuccess()) {
        run.outcome = PerformResult::Outcome::Succeeded;
        if (run.effect == Core::WriteEffect::NothingChanged) NoteWroteNothing(device);
    } else {
        run.outcome = PerformResult::Outcome::Failed;
        // A device that stayed busy past the retries says so, not a communication error.
        run.failureReason = Core::DeviceStayedBusy(run.result) ? kDeviceBusyFailureReason
                                                               : FailureReasonOfResult(run.result);
    }
    return run;
}

bool OperationPerformer::LockController(const Common::shared_ptr<Core::Device>& device) {
    return AcquireControllerLock(FindOwningController(device));
}

void OperationPerformer::ReenumerateBefore(const Common::shared_ptr<Core::Device>&) {}

void OperationPerformer::ReenumerateAfter(const Common::shared_ptr<Core::Device>& device,
                                          const std::string&, const Core::OperationReturn& result,
                                          Reread reread) {
    // A run that sent nothing leaves the controller with nothing new to show (what it planned in
    // this tree alone is in the tree already).
    if (reread == Reread::Nothing || reread == Reread::TreeAlone) return;
    const Common::shared_ptr<Core::Device> controller = FindOwningController(device);
    if (!controller) return;
    // Everything below the controller is read again; a write operation is evaluated when a
    // lookup (the outcome's texts, the next command) first asks for it. A write that ran has
    // changed the controller: nothing is compared with the last reread. A refused one may have
    // left it as it was, and the reread then keeps the tree.
    if (reread == Reread::ControllerAlone) {
        RereadControllerAlone(
            controller,
            [&] {
                ControllerAlonePredicate alone;
                controller->Reenumerate(alone);
            },
            [&] { RereadControllerAfterWrite(controller); });
    } else if (result.IsSuccess()) {
        RereadControllerAfterWrite(controller);
    } else {
        RereadController(controller);
    }
    NoteControllerWrittenElsewhere(controller->GetAttributeString(ATTR_NAME_UNIQUE_ID),
                                   reread == Reread::ControllerAlone);
}

}  // namespace KVTCOMMON
