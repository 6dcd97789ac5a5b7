#include "VELDMOD/core/src/Reenumeration.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "COMMON/src/Thread.h"
#include "VELDMOD/core/src/AssociationIndex.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/CallRef.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceInternal.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/LibraryOptions.h"
#include "VELDMOD/core/src/ReenumerateContext.h"
#include "VELDMOD/core/src/TreeGeneration.h"
#include "VELDMOD/core/src/TypeSnapshot.h"
#include "VELDMOD/core/src/VisitorDebugXML.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Core {

const Common::shared_ptr<ReenumerateContext> DefaultReenumerateContext(new ReenumerateContext(1));
const Common::shared_ptr<DeviceEventPublisher> GlobalDeviceEventPublisher(
    new DeviceEventPublisher());

void DeviceEventPublisher::Subscribe(Common::shared_ptr<DeviceEventSubscriber> subscriber) {
    if (!subscriber) return;
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
    subscribers_.PushBack(subscriber);
}

void DeviceEventPublisher::Unsubscribe(
    const Common::shared_ptr<DeviceEventSubscriber>& subscriber) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
    for (auto it = subscribers_.Begin(); it != subscribers_.End(); ++it)
        if (it->Get() == subscriber.Get()) {
            subscribers_.Erase(it);
            return;
        }
}

void DeviceEventPublisher::Publish(const Common::shared_ptr<Device>& device) {
    std::vector<Common::shared_ptr<DeviceEventSubscriber>> subscribers;
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
        subscribers.assign(subscribers_.Begin(), subscribers_.End());
    }
    for (const auto& subscriber : subscribers) subscriber->ReceiveDeviceEvent(device);
}

// ---- Core::Device's reenumeration ----

namespace {

using Common::DebugLog;
using Internal::UnreachableEntry;

// Write-operation evaluation lines: reenumeration and operating-system call categories together.
constexpr int CategoryWriteEvaluation = DebugLog::CategoryReenumeration | DebugLog::CategoryOsCalls;

FilterReturn ApplyFilter(const DeviceOperation& operation,
                         const Common::shared_ptr<Device>& device) {
    Common::shared_ptr<Filter> filter = operation.pFilterImpl();
    return filter ? filter->Apply(device) : FilterReturn();
}

// Rereads the device itself: no discovery, no children.
class RefreshPredicate : public Device::ReenumeratePredicate {
public:
    bool ShouldReadChildren(Common::shared_ptr<Device>, const std::string&) override {
        return false;
    }
    bool VisitDevice(Common::shared_ptr<Device>, bool) override { return false; }
    bool ShouldMarkChildren(Common::shared_ptr<Device>) override { return false; }
};

// Runs nothing and drops every child.
class ResetPredicate : public Device::ReenumeratePredicate {
public:
    bool ShouldAssociate(Common::shared_ptr<Device>, const std::string&) override { return false; }
    bool ShouldReadChildren(Common::shared_ptr<Device>, const std::string&) override {
        return false;
    }
    bool ShouldReadDevice(Common::shared_ptr<Device>, const std::string&) override { return false; }
    bool ShouldRegisterWriteOperation(Common::shared_ptr<Device>, const std::string&) override {
        return false;
    }
};

using ChildPass = CallRef<void(const Common::shared_ptr<Device>&, OperationReturnList&)>;

// The children a pass leaves as they are at once (ReenumeratePredicate::PassesOver).
auto PassedOver(Device::ReenumeratePredicate& policy) {
    return [&policy](Device& child) { return policy.PassesOver(child); };
}
using ChildSpan = std::span<const Common::shared_ptr<Device>>;

// A device's children as handles, taken before a pass goes over them (a child that leaves
// meanwhile is still gone through): a few (a drive's PHYs, none for most devices) are held in
// place, so a pass over a tree of thousands of devices makes no list for each. A longer list (a
// controller's drives) is held in a buffer this thread lends it and takes back emptied, so every
// pass at a controller with a thousand drives allocates (and frees) no large block again.
class ChildHandleSnapshot {
public:
    // The list is walked once: a pass takes a snapshot of every device it goes into.
    explicit ChildHandleSnapshot(Device& device) { Take(device, nullptr); }
    // Without the children passedOver answers true for: those the pass would leave as they are
    // at once (a step's reread passes over hundreds of untouched arrays five times).
    ChildHandleSnapshot(Device& device, CallRef<bool(Device&)> passedOver) {
        Take(device, &passedOver);
    }
    ~ChildHandleSnapshot() {
        if (more_.capacity() == 0) return;
        // The handles are let go here, as a list of this snapshot's own would be.
        more_.clear();
        SpareBuffers().push_back(std::move(more_));
    }
    ChildHandleSnapshot(const ChildHandleSnapshot&) = delete;
    ChildHandleSnapshot& operator=(const ChildHandleSnapshot&) = delete;

    ChildSpan Handles() const { return view_; }
    ChildSpan::iterator begin() const { return view_.begin(); }
    ChildSpan::iterator end() const { return view_.end(); }

private:
    void Take(Device& device, CallRef<bool(Device&)>* passedOver) {
        auto it = device.ChildrenBegin();
        const auto last = device.ChildrenEnd();
        const auto taken = [&](const Common::shared_ptr<Device>& child) {
            return !passedOver || !child || !(*passedOver)(*child);
        };
        std::size_t count = 0;
        for (; it != last && count < few_.size(); ++it)
            if (taken(*it)) few_[count++] = *it;
        if (it == last) {
            view_ = ChildSpan(few_.data(), count);
            return;
        }
        auto& spare = SpareBuffers();
        if (!spare.empty()) {
            more_ = std::move(spare.back());
            spare.pop_back();
        }
        more_.assign(std::make_move_iterator(few_.begin()), std::make_move_iterator(few_.end()));
        for (; it != last; ++it)
            if (taken(*it)) more_.push_back(*it);
        view_ = ChildSpan(more_);
    }

    using Buffer = std::vector<Common::shared_ptr<Device>>;
    // One per snapshot alive on this thread at once (a pass nests one per tree level).
    static std::vector<Buffer>& SpareBuffers() {
        thread_local std::vector<Buffer> spare;
        return spare;
    }

    std::array<Common::shared_ptr<Device>, 4> few_;
    Buffer more_;
    ChildSpan view_;
};

// Refills a list a pass makes again (a device's operations) in the nodes of the list it
// replaces: a reread gives each device a list of the length it had, with no allocation. The
// list is empty at once, as if cleared, and what its nodes held is let go at once.
template <class T>
class ListRefill {
public:
    explicit ListRefill(Common::list<T>& list) : list_(list) {
        spare_.splice(spare_.end(), list.Std());
        for (T& item : spare_) item = T();
    }
    ListRefill(const ListRefill&) = delete;
    ListRefill& operator=(const ListRefill&) = delete;

    void PushBack(T value) {
        if (spare_.empty()) {
            list_.PushBack(std::move(value));
            return;
        }
        spare_.front() = std::move(value);
        list_.Std().splice(list_.Std().end(), spare_, spare_.begin());
    }

private:
    Common::list<T>& list_;
    std::list<T> spare_;
};

// The operations of a class's prototype list that one pass looks at, with their kinds and names,
// in the list's order.
struct PassStep {
    Common::shared_ptr<DeviceOperation> prototype;
    int kind;
    // As the pass's policy is asked with it (an object and its prototype share class, action and
    // name).
    std::string name;
    // Listed by its prototype, no object kept on the device (Internal::ListedByPrototype).
    bool byPrototype = false;
};
using PassSteps = std::vector<PassStep>;

// The steps of each pass among a class's operations: the top-down pass's (kinds KIND_READ and
// KIND_DISCOVERY), the association pass's (KIND_ASSOCIATION with action PASS_ASSOCIATION) and the
// bottom-up pass's (KIND_READ with PASS_BOTTOM_UP).
struct ClassSteps {
    PassSteps topDown;
    PassSteps association;
    PassSteps bottomUp;
};

// The steps of a class, picked out of its list once while a reenumeration runs on the thread, not
// among the dozens of operations of the list (mostly writes) on every device a pass reaches, and
// named once. The lists change only while the library starts up, before any reenumeration; each
// outermost reenumeration (and each helper thread of a pass) picks them out afresh.
class PassStepLists {
public:
    PassStepLists() : outer_(t_current) {
        if (outer_ == nullptr) t_current = this;
    }
    ~PassStepLists() {
        if (outer_ == nullptr) t_current = nullptr;
    }
    PassStepLists(const PassStepLists&) = delete;
    PassStepLists& operator=(const PassStepLists&) = delete;

    // The steps of [first, last); held by the caller.
    static std::shared_ptr<const ClassSteps> Of(OperationList::iterator first,
                                                OperationList::iterator last) {
        if (first == last) {
            static const std::shared_ptr<const ClassSteps> none =
                std::make_shared<const ClassSteps>();
            return none;
        }
        PassStepLists* const lists = t_current;
        if (lists == nullptr) return Pick(first, last);
        // A pass meets the devices of one class one after another (a controller's drives).
        const void* const key = &*first;
        if (key == lists->lastKey_) return lists->last_;
        std::shared_ptr<const ClassSteps>& held = lists->lists_[key];
        if (!held) held = Pick(first, last);
        lists->lastKey_ = key;
        lists->last_ = held;
        return held;
    }

private:
    static std::shared_ptr<const ClassSteps> Pick(OperationList::iterator first,
                                                  OperationList::iterator last) {
        auto steps = std::make_shared<ClassSteps>();
        for (auto it = first; it != last; ++it) {
            const Common::shared_ptr<DeviceOperation>& prototype = *it;
            if (!prototype) continue;
            const int kind = prototype->GetKind();
            const DeviceOperation::EnAction action = prototype->GetAction();
            const bool read = kind == DeviceOperation::KIND_READ;
            const bool topDown = read || kind == DeviceOperation::KIND_DISCOVERY;
            const bool association = kind == DeviceOperation::KIND_ASSOCIATION &&
                                     (action & DeviceOperation::PASS_ASSOCIATION);
            const bool bottomUp = read && (action & DeviceOperation::PASS_BOTTOM_UP);
            if (!topDown && !association) continue;
            const PassStep step{prototype, kind, prototype->GetNameText(),
                                Internal::ListedByPrototype(*prototype)};
            if (topDown) steps->topDown.push_back(step);
            if (association) steps->association.push_back(step);
            if (bottomUp) steps->bottomUp.push_back(step);
        }
        return steps;
    }

    static inline thread_local PassStepLists* t_current = nullptr;
    PassStepLists* const outer_;
    // By the address of a list's first entry; the last one asked for beside.
    std::unordered_map<const void*, std::shared_ptr<const ClassSteps>> lists_;
    const void* lastKey_ = nullptr;
    std::shared_ptr<const ClassSteps> last_;
};

// Whether a pass has children of device to go through: most devices (a drive's PHYs) have none,
// and take no snapshot then.
bool HasAnyChild(Device& device) {
    return device.ChildrenBegin() != device.ChildrenEnd();
}

// Set on a helper thread of a pass: its subtree's own children go through their passes in turn.
thread_local bool t_passHelper = false;

// Asked once: every device with children asks whether they may go side by side.
unsigned Processors() {
    static const unsigned processors = Common::Synchronization::UsableProcessors();
    return processors;
}

// Runs pass on each of children side by side: helper threads, at most one per processor, take
// the next child in turn while this thread waits; each child's results are appended in child
// order, as a run in turn would give them. The helpers borrow the mutexes this thread holds for
// the pass (lent), keep lists and memos of their own, and hand back what joined the tree for this
// thread's lists. Helpers that cannot be started leave their share to the others, and to this
// thread when none started. An exception of a child's pass is thrown here once every child is
// done.
void RunSideBySide(const std::vector<Common::shared_ptr<Device>>& children, const ChildPass& pass,
                   const std::vector<const Common::Synchronization::ReentrantMutex*>& lent,
                   OperationReturnList& results) {
    const std::size_t count = children.size();
    const std::size_t helpers = std::min<std::size_t>(count, Processors());
    std::vector<OperationReturnList> outputs(count);
    std::vector<std::exception_ptr> failures(count);
    std::vector<TypeSnapshot::InsertionCounts> insertions(helpers);
    std::atomic<std::size_t> next{0};
    // The helpers keep what the reads decode when this thread does (DecodedReadsKept).
    const bool keepDecodings = DecodedReadsKept::Open();
    const auto takeChildren = [&] {
        t_passHelper = true;
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                pass(children[i], outputs[i]);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
        t_passHelper = false;
    };
    const auto help = [&](std::size_t helper) {
        Common::Synchronization::MutexLoan loan(lent);
        std::optional<DecodedReadsKept> decodings;
        if (keepDecodings) decodings.emplace();
        TypeSnapshotScope snapshots;
        const PassStepLists stepLists;
        takeChildren();
        insertions[helper] = TypeSnapshot::ThreadInsertions();
    };
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    try {
        for (std::size_t h = 0; h < helpers; ++h) threads.emplace_back(help, h);
    } catch (const std::system_error&) {}
    if (threads.empty()) takeChildren();
    for (auto& thread : threads) Common::Synchronization::JoinThread(thread);
    for (std::size_t h = 0; h < threads.size(); ++h) TypeSnapshot::AdoptInsertions(insertions[h]);
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
    for (auto& output : outputs)
        for (auto it = output.Begin(); it != output.End(); ++it) results.PushBack(std::move(*it));
}

// Runs pass on each child in order; consecutive children that read beside their siblings go
// side by side when the policy allows it and more than one processor is there.
void PassChildren(ChildSpan children, const Common::shared_ptr<Device::TreeMutex>& treeMutex,
                  Device::ReenumeratePredicate& policy, const ChildPass& pass,
                  OperationReturnList& results) {
    const bool sideBySide =
        children.size() > 1 && !t_passHelper && Processors() > 1 && policy.AllowsSideBySide();
    for (std::size_t i = 0; i < children.size();) {
        std::size_t end = i;
        if (sideBySide)
            while (end < children.size() && children[end]->ReadsBesideSiblings()) ++end;
        if (end - i < 2) {
            pass(children[i], results);
            ++i;
            continue;
        }
        const std::vector<Common::shared_ptr<Device>> batch(children.begin() + i,
                                                            children.begin() + end);
        RunSideBySide(batch, pass, {treeMutex.Get()}, results);
        i = end;
    }
}

}  // namespace

// ---- policy ----

bool Device::ReenumeratePredicate::ShouldAssociate(Common::shared_ptr<Device>, const std::string&) {
    return true;
}
bool Device::ReenumeratePredicate::KeepsAssociations(Common::shared_ptr<Device>) {
    return false;
}
bool Device::ReenumeratePredicate::ShouldReadChildren(Common::shared_ptr<Device>,
                                                      const std::string&) {
    return true;
}
bool Device::ReenumeratePredicate::ShouldReadDevice(Common::shared_ptr<Device>,
                                                    const std::string&) {
    return true;
}
bool Device::ReenumeratePredicate::VisitDevice(Common::shared_ptr<Device>, bool) {
    return true;
}
bool Device::ReenumeratePredicate::DeferWriteOperations() {
    return false;
}
bool Device::ReenumeratePredicate::ShouldRegisterWriteOperation(Common::shared_ptr<Device>,
                                                                const std::string&) {
    return true;
}
bool Device::ReenumeratePredicate::ShouldMarkChildren(Common::shared_ptr<Device>) {
    return true;
}
bool Device::ReenumeratePredicate::LeavesAsIs(const Common::shared_ptr<Device>&) {
    return false;
}
bool Device::ReenumeratePredicate::PassesOver(Device&) {
    return false;
}
bool Device::ReenumeratePredicate::AllowsSideBySide() {
    return typeid(*this) == typeid(ReenumeratePredicate);
}

// ---- reenumeration ----

OperationReturnList Device::Refresh() {
    RefreshPredicate policy;
    return Reenumerate(policy);
}

OperationReturnList Device::Reset() {
    ResetPredicate policy;
    return Reenumerate(policy);
}

OperationReturnList Device::Reenumerate(ReenumeratePredicate& policy) {
    TreeLock lock(*this);
    Common::shared_ptr<Device> self = GetSelf();
    if (!self) return OperationReturnList{UnreachableEntry(*this, deleted_)};
    GlobalDeviceEventPublisher->Publish(self);
    OperationReturnList results = pReenumerateImpl(policy);
    // Whatever the pass changed (also state of device classes outside the attributes) is read
    // afresh by answers built later.
    NoteTreeChange();
    return results;
}

OperationReturnList Device::ReenumerateUnchanged() {
    TreeLock lock(*this);
    Common::shared_ptr<Device> self = GetSelf();
    if (!self) return OperationReturnList{UnreachableEntry(*this, deleted_)};
    GlobalDeviceEventPublisher->Publish(self);
    AwaitSubtreeWriteEvaluation();
    NoteTreeChange();
    OperationReturn own;
    AttributeSubscriber::SetAttributeUnlessEmpty(
        own, Attribute(ATTR_NAME_UNIQUE_ID, AttributeValue(GetUniqueId())));
    AttributeSubscriber::SetAttributeUnlessEmpty(
        own, Attribute(ATTR_NAME_OPERATION_NAME, AttributeValue(OPERATION_DEVICE_INTERFACE)));
    return OperationReturnList{std::move(own)};
}

void Device::AwaitSubtreeWriteEvaluation() {
    AwaitWriteEvaluation();
    for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it)
        if (*it) (*it)->AwaitSubtreeWriteEvaluation();
}

namespace {

void MixStamp(std::uint64_t& hash, std::uint64_t value) {
    hash = (hash ^ value) * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 31;
}

}  // namespace

std::uint64_t Device::SubtreeStamp() {
    TreeLock lock(*this);
    std::uint64_t hash = 0;
    // The parents' attributes: a read may look at them (the root's rescan and offline settings).
    for (Device* up = parent_; up != nullptr; up = up->parent_) {
        MixStamp(hash, reinterpret_cast<std::uintptr_t>(up));
        MixStamp(hash, up->ContentStamp());
    }
    MixSubtreeStamp(hash);
    return hash;
}

void Device::MixSubtreeStamp(std::uint64_t& hash) {
    MixStamp(hash, reinterpret_cast<std::uintptr_t>(this));
    MixStamp(hash, ContentStamp());
    MixStamp(hash, deleted_ ? 1 : 2);
    for (const auto& association : associations_) {
        MixStamp(hash, reinterpret_cast<std::uintptr_t>(association.Get()));
        if (!association) continue;
        for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it)
            MixStamp(hash, reinterpret_cast<std::uintptr_t>(it->Get()));
    }
    MixStamp(hash, 3);
    for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
        if (*it)
            (*it)->MixSubtreeStamp(hash);
        else
            MixStamp(hash, 4);
    }
    MixStamp(hash, 5);
}

OperationReturnList Device::pReenumerateImpl(ReenumeratePredicate& policy) {
    TreeLock lock(*this);
    Common::shared_ptr<Device> self = GetSelf();
    // A device that left the tree has nothing to reenumerate below it.
    if (!self) return OperationReturnList{UnreachableEntry(*this, deleted_)};

    DebugLog::Printf(DebugLog::CategoryReenumeration, "Reenumerate Start: %s.%s.%s.%s",
                     std::to_string(GetVersionMajor()).c_str(),
                     std::to_string(GetVersionMinor()).c_str(),
                     std::to_string(GetVersionBuild()).c_str(), "0");
    int start = 0;
    Common::StartTimer(start);
    // Searches run once per device reuse their lists for the whole reenumeration.
    TypeSnapshotScope snapshots;
    const PassStepLists stepLists;
    OperationReturnList results;
    Common::shared_ptr<ReenumerateContext> context(new ReenumerateContext(1));
    context->SetSetting(ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID,
                        GetAttributeString(ATTR_NAME_UNIQUE_ID));

    ClearedLinks links;
    ClearAssociationsPass(self, policy, links);
    DebugLog::Printf(DebugLog::CategoryReenumeration, "Top-Down Reenumerate");
    TopDownPass(self, policy, context, results);
    DebugLog::Printf(DebugLog::CategoryReenumeration, "CreateAssociations");
    {
        // The tree keeps its shape through the association pass: each search's candidates are
        // found once for the whole pass.
        AssociationIndexScope index;
        AssociationPass(self, policy, results);
        RelinkPass(policy, links, results);
    }
    DebugLog::Printf(DebugLog::CategoryReenumeration, "Bottom-Up Reenumerate");
    context->SetPhase(2);
    BottomUpPass(self, policy, context, results);
    DebugLog::Printf(DebugLog::CategoryReenumeration, "RegisterWriteOperations");
    WriteOperationPass(self, policy);

    if (IsXmlDumpEnabled()) {
        const std::string executable = Common::GetExecutablePath();
        if (!executable.empty()) {
            Common::shared_ptr<Common::OutputStream> file(
                new Common::OutputStreamToFile(executable + ".xml", false));
            VisitorDebugXML dump(file);
            dump.visit(TreeTop());
        }
    }

    OperationReturn own;
    AttributeSubscriber::SetAttributeUnlessEmpty(
        own, Attribute(ATTR_NAME_UNIQUE_ID, AttributeValue(GetUniqueId())));
    AttributeSubscriber::SetAttributeUnlessEmpty(
        own, Attribute(ATTR_NAME_OPERATION_NAME, AttributeValue(OPERATION_DEVICE_INTERFACE)));
    if (IsResultLoggingEnabled())
        AttributeSubscriber::SetAttributeUnlessEmpty(
            own, Attribute(ATTR_NAME_PERFORM_TIME,
                           AttributeValue(Common::FloatToString(Common::ElapsedSeconds(start)))));
    results.PushBack(std::move(own));
    DebugLog::Printf(DebugLog::CategoryReenumeration, "Reenumerate Complete");
    return results;
}

void Device::ClearAssociationsPass(const Common::shared_ptr<Device>& self,
                                   ReenumeratePredicate& policy, ClearedLinks& links) {
    TreeLock lock(*this);
    if (policy.LeavesAsIs(self)) return;
    if (!policy.KeepsAssociations(self)) {
        // A link another device made with this one (a storage volume with its logical drive, a
        // port with its drives) goes with the clearing as well: unless that device is cleared
        // too, only its operations make the link again, after this pass's own.
        links.cleared.push_back(this);
        NoteLinkers(links);
        ClearAssociations();
    }
    if (!policy.VisitDevice(self, false) || !HasAnyChild(*this)) return;
    for (const auto& child : ChildHandleSnapshot(*this, PassedOver(policy)))
        child->ClearAssociationsPass(child, policy, links);
}

void Device::NoteLinkers(ClearedLinks& links) {
    const Common::shared_ptr<Device> self = GetSelf();
    for (const auto& association : associations_) {
        if (!association) continue;
        for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it) {
            const Common::shared_ptr<Device>& member = *it;
            if (!member || member.Get() == this) continue;
            const Common::shared_ptr<DeviceAssociation> back =
                member->GetAssociation(association->GetName());
            if (back && back->ContainsDevice(self)) links.linkers.push_back(member);
        }
    }
}

namespace {

// An association object holds nothing between runs (a run clears its arguments), nor does a read
// or discovery of a class that says so (HoldsNothingBetweenRuns): one object of each such class
// serves every device this thread's passes reach, rather than one kept on every device. One still
// held elsewhere (by a run that started an association pass inside it) is not handed out again: a
// fresh one takes its place. The prototype is held, so its address names no other class later.
Common::shared_ptr<DeviceOperation> SparePassObject(
    const Common::shared_ptr<DeviceOperation>& prototype) {
    struct Spare {
        Common::shared_ptr<DeviceOperation> prototype;
        Common::shared_ptr<DeviceOperation> object;
    };
    thread_local std::vector<Spare> spares;
    Spare* slot = nullptr;
    for (Spare& spare : spares)
        if (spare.prototype.Get() == prototype.Get()) slot = &spare;
    if (slot && slot->object.UseCount() == 1) return slot->object;
    Common::shared_ptr<DeviceOperation> fresh = DeviceOperationRegistration::CreateLike(prototype);
    // An operation put on the list without a creator can only be shared.
    if (!fresh) return prototype;
    if (slot)
        slot->object = fresh;
    else
        spares.push_back(Spare{prototype, fresh});
    return fresh;
}

}  // namespace

void Device::TopDownPass(const Common::shared_ptr<Device>& self, ReenumeratePredicate& policy,
                         const Common::shared_ptr<ReenumerateContext>& context,
                         OperationReturnList& results) {
    TreeLock lock(*this);
    if (policy.LeavesAsIs(self)) return;
    if (DebugLog::IsActive())
        DebugLog::Printf(DebugLog::CategoryReenumeration, "Processing device: %s",
                         GetUniqueId().c_str());
    ListRefill<Common::shared_ptr<DeviceOperation>> operations(operations_);
    unavailable_.Clear();
    if (policy.ShouldMarkChildren(self))
        for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it)
            if (*it && (*it)->CanBeStale()) (*it)->deleted_ = true;

    bool discoveryFailed = false;
    const PrototypeRange prototypes = Prototypes();
    const auto steps = PassStepLists::Of(prototypes.first, prototypes.last);
    for (const PassStep& step : steps->topDown) {
        const Common::shared_ptr<DeviceOperation>& prototype = step.prototype;
        const int kind = step.kind;
        // A read listed by its prototype has no object on the device unless a lookup made one
        // (Internal::ListedByPrototype): its filter is asked of the prototype, which a filter only
        // reads, and a run goes through this thread's object of its class.
        const bool standIn =
            step.byPrototype && FindOwnOperation(prototype.Get()) == ownOperations_.size();
        const Common::shared_ptr<DeviceOperation> operation =
            standIn ? prototype : OperationObject(prototype);
        FilterReturn answer = ApplyFilter(*operation, self);
        if (!answer.IsAvailable()) {
            DropOwnOperation(prototype.Get());
            AddUnavailableRecord(*operation, std::move(answer));
            continue;
        }
        if (!standIn) KeepOwnOperation(prototype, operation);
        if (operation->GetAction() & DeviceOperation::PASS_TOP_DOWN) {
            const bool run = kind == DeviceOperation::KIND_READ
                                 ? policy.ShouldReadDevice(self, step.name)
                                 : policy.ShouldReadChildren(self, step.name);
            if (run) {
                const Common::shared_ptr<DeviceOperation> runner =
                    standIn ? SparePassObject(prototype) : operation;
                runner->SetReenumerateContext(context);
                OperationReturn result = PerformOperation(runner);
                if (kind == DeviceOperation::KIND_DISCOVERY && !result.IsSuccess())
                    discoveryFailed = true;
                results.PushBack(std::move(result));
                runner->SetReenumerateContext(DefaultReenumerateContext);
            }
        }
        if (!standIn) operation->SetReenumerateContext(DefaultReenumerateContext);
        operations.PushBack(operation);
    }

    // What the discovery did not report again is still marked: it leaves with its subtree. A
    // discovery that failed has not looked at everything, so nothing is taken away then: the
    // children of the previous pass stay.
    for (auto it = ChildrenBegin(); it != ChildrenEnd();) {
        if (*it && (*it)->deleted_ && discoveryFailed) {
            (*it)->deleted_ = false;
            ++it;
        } else if (*it && (*it)->deleted_) {
            it = RemoveDevice(*it);
        } else {
            ++it;
        }
    }

    if (!policy.VisitDevice(self, true) || !HasAnyChild(*this)) return;
    const ChildHandleSnapshot children(*this, PassedOver(policy));
    PassChildren(
        children.Handles(), mutex_, policy,
        [&](const Common::shared_ptr<Device>& child, OperationReturnList& out) {
            child->TopDownPass(child, policy, context, out);
        },
        results);
}

void Device::AssociationPass(const Common::shared_ptr<Device>& self, ReenumeratePredicate& policy,
                             OperationReturnList& results) {
    TreeLock lock(*this);
    if (policy.LeavesAsIs(self)) return;
    RunOwnAssociations(self, policy, results, true);
    if (!policy.VisitDevice(self, true) || !HasAnyChild(*this)) return;
    for (const auto& child : ChildHandleSnapshot(*this, PassedOver(policy)))
        child->AssociationPass(child, policy, results);
}

void Device::RunOwnAssociations(const Common::shared_ptr<Device>& self,
                                ReenumeratePredicate& policy, OperationReturnList& results,
                                bool recordRefusals) {
    const bool keeps = policy.KeepsAssociations(self);
    // The few association operations of the class's list, found once for the pass, not among
    // the dozens of its reads and writes on every device.
    const PrototypeRange prototypes = Prototypes();
    const auto steps = PassStepLists::Of(prototypes.first, prototypes.last);
    for (const PassStep& step : steps->association) {
        const Common::shared_ptr<DeviceOperation>& prototype = step.prototype;
        if (!policy.ShouldAssociate(self, step.name)) continue;
        const Common::shared_ptr<DeviceOperation> operation = SparePassObject(prototype);
        FilterReturn answer = ApplyFilter(*operation, self);
        if (answer.IsAvailable()) {
            if (!keeps) results.PushBack(PerformOperation(operation));
        } else if (recordRefusals) {
            AddUnavailableRecord(*operation, std::move(answer));
        }
    }
}

void Device::RelinkPass(ReenumeratePredicate& policy, ClearedLinks& links,
                        OperationReturnList& results) {
    if (links.linkers.empty()) return;
    std::sort(links.cleared.begin(), links.cleared.end());
    const auto byDevice = [](const Common::shared_ptr<Device>& a,
                             const Common::shared_ptr<Device>& b) { return a.Get() < b.Get(); };
    std::sort(links.linkers.begin(), links.linkers.end(), byDevice);
    Device* last = nullptr;
    for (const Common::shared_ptr<Device>& linker : links.linkers) {
        Device* const device = linker.Get();
        if (device == last) continue;
        last = device;
        // A cleared linker ran its operations in the pass already.
        if (std::binary_search(links.cleared.begin(), links.cleared.end(), device)) continue;
        TreeLock lock(*device);
        if (device->deleted_ || policy.LeavesAsIs(linker)) continue;
        device->RunOwnAssociations(linker, policy, results, false);
    }
}

void Device::BottomUpPass(const Common::shared_ptr<Device>& self, ReenumeratePredicate& policy,
                          const Common::shared_ptr<ReenumerateContext>& context,
                          OperationReturnList& results) {
    TreeLock lock(*this);
    if (policy.LeavesAsIs(self)) return;
    if (policy.VisitDevice(self, true) && HasAnyChild(*this))
        PassChildren(
            ChildHandleSnapshot(*this, PassedOver(policy)).Handles(), mutex_, policy,
            [&](const Common::shared_ptr<Device>& child, OperationReturnList& out) {
                child->BottomUpPass(child, policy, context, out);
            },
            results);
    const PrototypeRange prototypes = Prototypes();
    const auto steps = PassStepLists::Of(prototypes.first, prototypes.last);
    for (const PassStep& read : steps->bottomUp) {
        const Common::shared_ptr<DeviceOperation>& prototype = read.prototype;
        // Only a read this pass would run is looked at: the policy is asked first, as it refuses
        // every read of most devices a step's reread reaches (each keeps the default context
        // outside a run; an object and its prototype share class, action and name).
        if (!policy.ShouldReadDevice(self, read.name)) continue;
        // A read the top-down pass refused has no object on the device: it is asked (and run,
        // when its filter lets it now) through a fresh one, or this thread's for a read listed
        // by its prototype.
        const Common::shared_ptr<DeviceOperation> operation =
            read.byPrototype && FindOwnOperation(prototype.Get()) == ownOperations_.size()
                ? SparePassObject(prototype)
                : OperationObject(prototype);
        if (!ApplyFilter(*operation, self).IsAvailable()) continue;
        operation->SetReenumerateContext(context);
        results.PushBack(PerformOperation(operation));
        operation->SetReenumerateContext(DefaultReenumerateContext);
    }
    // The last pass that reads the device: its attributes mostly stay as they are now until the
    // next reenumeration, and mostly equal those of the same device in another tree.
    ShareEqualEntries();
}

void Device::WriteOperationPass(const Common::shared_ptr<Device>& self,
                                ReenumeratePredicate& policy) {
    TreeLock lock(*this);
    if (policy.LeavesAsIs(self)) {
        AwaitWriteEvaluation();
        return;
    }
    writeOperationsPending_ = true;
    if (!policy.DeferWriteOperations()) EvaluateWriteOperations(self, policy);
    if (!policy.VisitDevice(self, true) || !HasAnyChild(*this)) return;
    OperationReturnList none;
    // A child left as it is still has its write operations wait: passed over only when they do.
    const auto awaiting = [&policy](Device& child) {
        return child.writeOperationsPending_ && policy.PassesOver(child);
    };
    PassChildren(
        ChildHandleSnapshot(*this, awaiting).Handles(), mutex_, policy,
        [&](const Common::shared_ptr<Device>& child, OperationReturnList&) {
            child->WriteOperationPass(child, policy);
        },
        none);
}

void Device::AwaitWriteEvaluation() {
    // While they wait, the lists hold none of them: an evaluation clears the mark first.
    if (writeOperationsPending_) return;
    writeOperationsPending_ = true;
    for (auto it = operations_.Begin(); it != operations_.End();) {
        if (*it && (*it)->GetKind() == DeviceOperation::KIND_ON_REQUEST)
            it = operations_.Erase(it);
        else
            ++it;
    }
    if (unavailable_.Empty()) return;
    std::vector<std::string> writes;
    for (const auto& prototype : Prototypes())
        if (prototype && prototype->GetKind() == DeviceOperation::KIND_ON_REQUEST)
            writes.push_back(prototype->GetNameText());
    for (auto it = unavailable_.Begin(); it != unavailable_.End();) {
        const std::string name = (*it)->GetAttributeString(ATTR_NAME_OPERATION_NAME);
        if (std::find(writes.begin(), writes.end(), name) != writes.end())
            it = unavailable_.Erase(it);
        else
            ++it;
    }
}

void Device::EvaluateWriteOperations(const Common::shared_ptr<Device>& self,
                                     ReenumeratePredicate& policy) {
    TreeLock lock(*this);
    if (!writeOperationsPending_) return;
    // Cleared first, so that a filter that looks up this device's operations does not start the
    // evaluation again.
    writeOperationsPending_ = false;
    const std::string id = GetAttributeString(ATTR_NAME_UNIQUE_ID);
    for (const auto& prototype : Prototypes()) {
        if (!prototype || prototype->GetKind() != DeviceOperation::KIND_ON_REQUEST) continue;
        const std::string name = prototype->GetNameText();
        if (!policy.ShouldRegisterWriteOperation(self, name)) {
            DropOwnOperation(prototype.Get());
            continue;
        }
        DebugLog::Printf(CategoryWriteEvaluation, "Applying operation filter %s for device %s",
                         name.c_str(), id.c_str());
        const Common::shared_ptr<DeviceOperation> operation = OperationObject(prototype);
        FilterReturn answer = ApplyFilter(*operation, self);
        if (answer.IsAvailable()) {
            DebugLog::Printf(CategoryWriteEvaluation, "Operation %s allowed for device %s",
                             name.c_str(), id.c_str());
            KeepOwnOperation(prototype, operation);
            operation->ClearAttributes();
            operation->SetReenumerateContext(DefaultReenumerateContext);
            operations_.PushBack(operation);
        } else {
            DebugLog::Printf(CategoryWriteEvaluation, "Operation %s NOT allowed for device %s",
                             name.c_str(), id.c_str());
            DropOwnOperation(prototype.Get());
            AddUnavailableRecord(*operation, std::move(answer));
        }
    }
    NoteTreeChange();
}

}  // namespace Core
