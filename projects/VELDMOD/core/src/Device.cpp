#include "VELDMOD/core/src/Device.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "COMMON/src/CrossCast.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceInternal.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/LibraryOptions.h"
#include "VELDMOD/core/src/ReenumerateContext.h"
#include "VELDMOD/core/src/Reenumeration.h"
#include "VELDMOD/core/src/RefusalRecords.h"
#include "VELDMOD/core/src/TreeGeneration.h"
#include "VELDMOD/core/src/TypeSnapshot.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Core {

namespace {

using Common::DebugLog;

DeviceList& EmptyChildren() {
    static DeviceList empty;
    return empty;
}

bool HasName(const DeviceOperation& operation, const std::string& name) {
    const char* own = operation.GetName();
    return own ? name == own : name.empty();
}

// Set for the one GetOperation call of a lookup that only asks (HasOperation, NewOperation,
// CreateOperations): a read listed by its class's prototype is answered as listed, with no object
// of the device's own made for it. The call takes the flag at once, so the lookups of the filters
// it runs make their objects as ever.
thread_local bool t_deviceLookupOnlyAsks = false;

// The device's GetOperation through lookup, asking only (t_deviceLookupOnlyAsks).
template <class Lookup>
auto AskWithoutOwnObject(Lookup lookup) {
    t_deviceLookupOnlyAsks = true;
    auto answer = lookup();
    t_deviceLookupOnlyAsks = false;
    return answer;
}

}  // namespace

namespace Internal {

OperationReturn UnreachableEntry(Device& device, bool deleted) {
    OperationReturn entry(deleted ? ATTR_VALUE_STATUS_DEVICE_DELETED
                                  : ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
    AttributeSubscriber::SetAttributeUnlessEmpty(
        entry, Attribute(ATTR_NAME_UNIQUE_ID, AttributeValue(device.GetUniqueId())));
    AttributeSubscriber::SetAttributeUnlessEmpty(
        entry, Attribute(ATTR_NAME_OPERATION_NAME, AttributeValue(OPERATION_DEVICE_INTERFACE)));
    return entry;
}

}  // namespace Internal

// ---- construction ----

namespace {

AttributeSource CopyAttributesLocked(const Device& other) {
    Common::shared_ptr<Device::TreeMutex> mutex = other.GetTreeMutex();
    Common::Synchronization::ScopedMutexLock<Device::TreeMutex> lock(*mutex);
    return AttributeSource(other);
}

}  // namespace

Device::Device() : mutex_(new TreeMutex()) {}

Device::Device(const Device& other)
    : AttributePublisher(),
      AttributeSource(CopyAttributesLocked(other)),
      DeviceSubscriber(),
      DeviceAssociationSubscriber(),
      OperationSource(),
      mutex_(new TreeMutex()),
      shareParentMutex_(other.shareParentMutex_) {}

namespace {

std::array<std::atomic<DeviceForget>, 4> forgets{};
std::atomic<std::size_t> forgetCount{0};

}  // namespace

void ForgetWithEachDevice(DeviceForget forget) {
    const std::size_t at = forgetCount.fetch_add(1);
    if (at >= forgets.size()) std::abort();
    forgets[at].store(forget);
}

Device::~Device() {
    const std::size_t count = std::min(forgetCount.load(), forgets.size());
    for (std::size_t i = 0; i < count; ++i)
        if (const DeviceForget forget = forgets[i].load()) forget(*this);
    // Let go once the tree lock is (ClearAssociations).
    DeviceAssociationList dropped;
    TreeLock lock(*this);
    if (!associations_.Empty()) {
        dropped.Std().swap(associations_.Std());
        NoteTreeChange();
    }
    unavailable_.Clear();
    operations_.Clear();
    ownOperations_.clear();
    ownBits_ = {};
}

// ---- node state ----

void Device::SetAttribute(const Attribute& attribute) {
    AttributeSource::SetAttribute(attribute);
    NoteTreeChange();
}

void Device::SetNamedAttribute(const std::string& name, const AttributeValue& value) {
    AttributeSource::SetNamedAttribute(name, value);
    NoteTreeChange();
}

int Device::RemoveAttribute(const std::string& name) {
    const int removed = AttributeSource::RemoveAttribute(name);
    if (removed != 0) NoteTreeChange();
    return removed;
}

void Device::ClearAttributes() {
    AttributeSource::ClearAttributes();
    NoteTreeChange();
}

void Device::ReplaceAttributes(const AttributeSource& attributes) {
    AttributeSource::operator=(attributes);
    NoteTreeChange();
}

bool Device::IsValid() {
    TreeLock lock(*this);
    return !deleted_;
}

bool Device::HasParent() {
    TreeLock lock(*this);
    return parent_ != nullptr;
}

Common::shared_ptr<Device> Device::GetParent() {
    TreeLock lock(*this);
    return parent_ ? parent_->GetSelf() : Common::shared_ptr<Device>();
}

void Device::WalkUp(CallRef<bool(Device&, const Common::shared_ptr<Device>*)> visit) {
    TreeLock lock(*this);
    if (deleted_ || !visit(*this, nullptr)) return;
    // The ancestors under this device's mutex (in a tree, all of them) stay in place while it is
    // held: each is passed with the handle its parent's list holds, found once, and no handle
    // made or lock taken for it. A step goes where GetParent would: to a parent its own parent
    // lists, or to the top device when its GetSelf gives a handle.
    Device* at = this;
    while (Device* parent = at->parent_) {
        if (parent->mutex_.Get() != mutex_.Get()) break;
        if (Device* above = parent->parent_) {
            const auto entry = above->FindChildEntry(parent);
            if (entry == above->ChildrenEnd() || parent->deleted_ || !visit(*parent, &*entry))
                return;
        } else {
            const Common::shared_ptr<Device> top = parent->GetSelf();
            if (!top || parent->deleted_ || !visit(*parent, &top)) return;
        }
        at = parent;
    }
    if (!at->parent_) return;
    // Above a device of another mutex, each step holds the next device's handle and lock.
    Common::shared_ptr<Device> next = at->parent_->GetSelf();
    while (next) {
        const Common::shared_ptr<Device> step = std::move(next);
        TreeLock stepLock(*step);
        if (step->deleted_ || !visit(*step, &step)) return;
        if (step->parent_) next = step->parent_->GetSelf();
    }
}

DeviceList::iterator Device::ChildrenBegin() {
    return EmptyChildren().Begin();
}
DeviceList::iterator Device::ChildrenEnd() {
    return EmptyChildren().End();
}

std::vector<Common::shared_ptr<Device>> Device::ChildHandles() {
    return std::vector<Common::shared_ptr<Device>>(ChildrenBegin(), ChildrenEnd());
}

void Device::AcceptAll(VisitorDevice& visitor) {
    TreeLock lock(*this);
    for (const auto& child : ChildHandles()) child->AcceptAll(visitor);
    visitor.visit(*this);
}

bool Device::FindChild(Common::shared_ptr<Device> candidate) {
    TreeLock lock(*this);
    return candidate && FindSameChild(*candidate) != ChildrenEnd();
}

std::string Device::GetUniqueId() {
    TreeLock lock(*this);
    return GetIdText();
}

bool Device::IsSameDevice(Device&) {
    return true;
}

bool Device::GetIdentityKey(std::string&) {
    return false;
}

DeviceList::iterator Device::FindSameChild(Device& device) {
    return FindSameDevice(ChildrenBegin(), ChildrenEnd(), device);
}

DeviceList::iterator Device::FindChildEntry(const Device* child) {
    auto it = ChildrenBegin();
    while (it != ChildrenEnd() && it->Get() != child) ++it;
    return it;
}

Common::shared_ptr<Device> Device::GetSelf() {
    TreeLock lock(*this);
    if (!parent_) return Common::shared_ptr<Device>();
    const auto entry = parent_->FindChildEntry(this);
    return entry != parent_->ChildrenEnd() ? *entry : Common::shared_ptr<Device>();
}

bool Device::CanBeStale() {
    return true;
}

bool Device::ReadsBesideSiblings() {
    return false;
}

bool Device::AddChild(Common::shared_ptr<Device>) {
    return false;
}

DeviceList::iterator Device::RemoveChild(Common::shared_ptr<Device>) {
    return ChildrenEnd();
}

void Device::UpdateFrom(Common::shared_ptr<Device>) {}

void Device::ChildUpdated(Device&) {}

bool Device::AreWriteOperationsPending() {
    TreeLock lock(*this);
    return writeOperationsPending_;
}

Device& Device::TreeTop() {
    Device* top = this;
    while (top->parent_) top = top->parent_;
    return *top;
}

// ---- children ----

void Device::AdoptMutex(Device& device, const Common::shared_ptr<TreeMutex>& mutex) {
    device.mutex_ = mutex;
    for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it)
        if (*it && (*it)->shareParentMutex_) AdoptMutex(**it, mutex);
}

// A child that kept nothing (UpdateFrom cleared it, as a drive does) takes the reported entries
// as one copy; else each reported entry is set unless the child holds an equal value already, so
// a device seen again with the same attributes costs lookups, not value copies.
void Device::TakeReportedAttributes(const Device& reported) {
    const AttributeSource& entries = reported;
    if (AttributeCount() == 0) {
        ReplaceAttributes(entries);
        return;
    }
    for (auto it = entries.AttributesBegin(); it != entries.AttributesEnd(); ++it) {
        const AttributeValue* held = FindAttribute(it->first);
        if (held == nullptr || !held->Equals(it->second)) SetAttribute(it->first, it->second);
    }
}

bool Device::ReceiveDevice(Common::shared_ptr<Device> device) {
    TreeLock lock(*this);
    if (!device) return false;
    const auto known = FindSameChild(*device);
    if (known != ChildrenEnd()) {
        // Seen again: the existing child keeps its identity, children, associations and
        // operations; it takes over the attributes the discovery reported.
        Device& child = **known;
        TreeLock childLock(child);
        child.deleted_ = false;
        child.UpdateFrom(device);
        child.TakeReportedAttributes(*device);
        child.TakeOwnUniqueId();
        ChildUpdated(child);
        NoteTreeChange();
        return false;
    }
    if (device->shareParentMutex_) AdoptMutex(*device, mutex_);
    TypeSnapshot::CountInsertion(device);
    device->deleted_ = false;
    const bool added = AddChild(device);
    device->parent_ = this;
    device->SetAttribute(ATTR_NAME_UNIQUE_ID, AttributeValue(device->GetUniqueId()));
    NoteTreeChange();
    return added;
}

void Device::TakeOwnUniqueId() {
    // Every device a discovery reports again passes here: the name is interned once.
    static const std::string& name = InternAttributeName(ATTR_NAME_UNIQUE_ID);
    static const std::uint64_t key = AttributeNameKey(ATTR_NAME_UNIQUE_ID);
    std::string id = GetUniqueId();
    const AttributeValue* held = FindAttribute(name, key);
    const std::string* heldId = held ? held->Get<std::string>() : nullptr;
    if (heldId == nullptr || *heldId != id) SetAttribute(name, AttributeValue(std::move(id)));
}

bool Device::KeepRefoundChild(Device& child) {
    TreeLock lock(*this);
    if (FindChildEntry(&child) == ChildrenEnd()) return false;
    TreeLock childLock(child);
    child.deleted_ = false;
    ChildUpdated(child);
    NoteTreeChange();
    return true;
}

bool Device::KeepRefoundChild(Device& child, const AttributeSource& merged) {
    TreeLock lock(*this);
    if (FindChildEntry(&child) == ChildrenEnd()) return false;
    TreeLock childLock(child);
    child.deleted_ = false;
    // In place of the merge's emptying and copying in: the entries' storage is kept.
    child.ReplaceAttributes(merged);
    child.TakeOwnUniqueId();
    ChildUpdated(child);
    NoteTreeChange();
    return true;
}

DeviceList::iterator Device::RemoveDevice(Common::shared_ptr<Device> child) {
    TreeLock lock(*this);
    // Another node's device is left alone.
    if (!child || FindChildEntry(child.Get()) == ChildrenEnd()) return ChildrenEnd();
    TreeLock childLock(*child);
    for (const auto& grandchild : child->ChildHandles()) {
        {
            TreeLock grandchildLock(*grandchild);
            grandchild->deleted_ = true;
        }
        child->RemoveDevice(grandchild);
    }
    child->parent_ = nullptr;
    // A removed device keeps no partner alive: two removed devices associated with each other
    // would otherwise hold each other forever.
    child->ClearAssociations();
    const auto next = RemoveChild(child);
    NoteTreeChange();
    return next;
}

void Device::MarkDeleted() {
    TreeLock lock(*this);
    deleted_ = true;
    for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it)
        if (*it) (*it)->MarkDeleted();
    NoteTreeChange();
}

void Device::OrphanChildren() {
    TreeLock lock(*this);
    for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
        if (!*it || it->UseCount() < 2) continue;
        Device& child = **it;
        TreeLock childLock(child);
        if (child.parent_ == this) child.parent_ = nullptr;
        child.MarkDeleted();  // notes the change
    }
}

Common::shared_ptr<Device> Device::CloneTree(bool (*copiesChildren)(Device&)) {
    TreeLock lock(*this);
    Common::shared_ptr<Device> copy = Clone();
    if (!copy) return copy;
    copy->parent_ = nullptr;
    copy->ClearAssociations();
    while (copy->ChildrenBegin() != copy->ChildrenEnd()) copy->RemoveChild(*copy->ChildrenBegin());
    if (copiesChildren && !copiesChildren(*this)) return copy;
    for (const auto& child : ChildHandles()) {
        Common::shared_ptr<Device> childCopy = child->CloneTree(copiesChildren);
        if (!childCopy) continue;
        childCopy->parent_ = copy.Get();
        if (childCopy->shareParentMutex_) AdoptMutex(*childCopy, copy->mutex_);
        copy->AddChild(childCopy);
    }
    return copy;
}

// ---- associations ----

DeviceAssociationList::iterator Device::AssociationsBegin() {
    TreeLock lock(*this);
    return associations_.Begin();
}

DeviceAssociationList::iterator Device::AssociationsEnd() {
    TreeLock lock(*this);
    return associations_.End();
}

bool Device::HasAssociation(const std::string& name) {
    return static_cast<bool>(GetAssociation(name));
}

Common::shared_ptr<DeviceAssociation> Device::GetAssociation(const std::string& name) {
    TreeLock lock(*this);
    for (const auto& association : associations_)
        if (association->GetName() == name) return association;
    return Common::shared_ptr<DeviceAssociation>();
}

void Device::RemoveAssociationByName(const std::string& name) {
    TreeLock lock(*this);
    if (HasAssociation(name)) RemoveAssociation(GetAssociation(name));
}

bool Device::AddAssociation(Common::shared_ptr<DeviceAssociation> association) {
    TreeLock lock(*this);
    if (!association) return false;
    if (HasAssociation(association->GetName()))
        RemoveAssociation(GetAssociation(association->GetName()));
    if (association->DeviceCount() == 0) return false;
    associations_.PushBack(association);
    NoteTreeChange();
    return true;
}

DeviceAssociationList::iterator Device::RemoveAssociation(
    Common::shared_ptr<DeviceAssociation> association) {
    TreeLock lock(*this);
    for (auto it = associations_.Begin(); it != associations_.End(); ++it)
        if (it->Get() == association.Get()) {
            const auto next = associations_.Erase(it);
            NoteTreeChange();
            return next;
        }
    return associations_.End();
}

void Device::ClearAssociations() {
    // Released once the list is empty and the tree lock let go: letting them go may release
    // devices of another tree (or of none), whose destructors take their tree's lock.
    DeviceAssociationList dropped;
    TreeLock lock(*this);
    if (associations_.Empty()) return;
    dropped.Std().swap(associations_.Std());
    NoteTreeChange();
}

// ---- operation lists ----

void Device::RunPendingWriteEvaluation() {
    if (!writeOperationsPending_) return;
    Common::shared_ptr<Device> self = GetSelf();
    // Out of the tree there is no handle to ask the filters with; the lists stay as they are.
    if (!self) return;
    ReenumeratePredicate everything;
    // The filters of one device's operations search the tree for the same types again and again
    // (drives, logical drives, ports): one walk serves them all while the tree lock is held.
    TreeLock lock(*this);
    const TypeSnapshotScope snapshots;
    EvaluateWriteOperations(self, everything);
}

OperationList::iterator Device::OperationsBegin() {
    TreeLock lock(*this);
    RunPendingWriteEvaluation();
    return operations_.Begin();
}

OperationList::iterator Device::OperationsEnd() {
    TreeLock lock(*this);
    return operations_.End();
}

bool Device::HasOperation(const std::string& operationName) {
    return static_cast<bool>(AskWithoutOwnObject([&] { return GetOperation(operationName); }));
}

Common::shared_ptr<DeviceOperation> Device::GetOperation(const std::string& operationName) {
    TreeLock lock(*this);
    const bool ownObject = !std::exchange(t_deviceLookupOnlyAsks, false);
    // A read listed by its class's prototype (Internal::ListedByPrototype) has its own object
    // made at its first lookup, which takes the prototype's place in the list (a listing of a
    // thousand drives makes none).
    const auto answer = [&](Common::shared_ptr<DeviceOperation>& listed) {
        if (!ownObject || !Internal::ListedByPrototype(*listed)) return listed;
        for (const auto& prototype : Prototypes()) {
            if (prototype.Get() != listed.Get()) continue;
            const Common::shared_ptr<DeviceOperation> object = OperationObject(prototype);
            KeepOwnOperation(prototype, object);
            if (object.Get() != prototype.Get())
                object->SetReenumerateContext(DefaultReenumerateContext);
            listed = object;
            break;
        }
        return listed;
    };
    // While the write operations wait for their evaluation, a lookup asks only what it needs: the
    // filter of the one write operation of that name, or none for another name (the evaluation
    // only appends write operations). A report asking for a few operations of every device
    // would otherwise run every write filter of the tree. A lookup from inside such a filter
    // takes the whole evaluation, as before.
    thread_local int singleFilterDepth = 0;
    const Common::shared_ptr<Device> self = writeOperationsPending_ && singleFilterDepth == 0
                                                ? GetSelf()
                                                : Common::shared_ptr<Device>();
    if (self) {
        Common::shared_ptr<DeviceOperation> write;
        for (const auto& prototype : Prototypes())
            if (prototype && HasName(*prototype, operationName)) {
                if (prototype->GetKind() == DeviceOperation::KIND_ON_REQUEST) write = prototype;
                break;
            }
        if (!write) {
            for (auto& operation : operations_)
                if (operation && HasName(*operation, operationName)) return answer(operation);
            return Common::shared_ptr<DeviceOperation>();
        }
        const Common::shared_ptr<DeviceOperation> operation = OperationObject(write);
        const Common::shared_ptr<Filter> filter = operation->pFilterImpl();
        bool available = true;
        if (filter) {
            struct DepthGuard {
                int& depth;
                explicit DepthGuard(int& d) : depth(++d) {}
                ~DepthGuard() { --depth; }
            } guard(singleFilterDepth);
            available = filter->Apply(self).IsAvailable();
        }
        if (!available) return Common::shared_ptr<DeviceOperation>();
        KeepOwnOperation(write, operation);
        operation->ClearAttributes();
        operation->SetReenumerateContext(DefaultReenumerateContext);
        return operation;
    }
    RunPendingWriteEvaluation();
    for (auto& operation : operations_)
        if (operation && HasName(*operation, operationName)) return answer(operation);
    return Common::shared_ptr<DeviceOperation>();
}

UnavailableOperationList::iterator Device::UnavailableOperationsBegin() {
    TreeLock lock(*this);
    RunPendingWriteEvaluation();
    return unavailable_.Begin();
}

UnavailableOperationList::iterator Device::UnavailableOperationsEnd() {
    TreeLock lock(*this);
    return unavailable_.End();
}

bool Device::HasUnavailableOperation(const std::string& operationName) {
    return static_cast<bool>(GetUnavailableOperation(operationName));
}

Common::shared_ptr<AttributeSource> Device::GetUnavailableOperation(
    const std::string& operationName) {
    TreeLock lock(*this);
    RunPendingWriteEvaluation();
    const Common::shared_ptr<const AttributeSource> record = FindUnavailableRecord(operationName);
    // The record may be other devices' too: what the caller does with its answer stays its own.
    return record ? Common::shared_ptr<AttributeSource>(new AttributeSource(*record))
                  : Common::shared_ptr<AttributeSource>();
}

Common::shared_ptr<const AttributeSource> Device::FindUnavailableRecord(
    const std::string& operationName) const {
    for (const auto& record : unavailable_)
        if (record->GetAttributeString(ATTR_NAME_OPERATION_NAME) == operationName) return record;
    return Common::shared_ptr<const AttributeSource>();
}

Common::shared_ptr<DeviceOperation> Device::NewOperation(const std::string& operationName) {
    TreeLock lock(*this);
    // A fresh object is made from what is listed: a read's prototype serves as well as the
    // device's own object, which is not made for it.
    Common::shared_ptr<DeviceOperation> listed =
        AskWithoutOwnObject([&] { return GetOperation(operationName); });
    if (!listed) return listed;
    Common::shared_ptr<DeviceOperation> fresh = DeviceOperationRegistration::CreateLike(listed);
    if (!fresh) return listed;
    fresh->SetReenumerateContext(DefaultReenumerateContext);
    return fresh;
}

namespace {

// The shared value of an operation name (SharedValueText), null for a name that has none. Every
// operation run asks it: the answer for the text last asked at the same address is taken again
// after a comparison of the texts, not looked up.
const AttributeValue* SharedOperationName(std::string_view name) {
    struct Recent {
        const char* text = nullptr;
        const AttributeValue* shared = nullptr;
    };
    thread_local std::array<Recent, 32> recent;
    Recent& slot = recent[(reinterpret_cast<std::uintptr_t>(name.data()) >> 3) % recent.size()];
    if (slot.text == name.data() && slot.shared != nullptr)
        if (const std::string* held = slot.shared->Get<std::string>(); held && *held == name)
            return slot.shared;
    const AttributeValue* shared = SharedValueText(name);
    slot = Recent{name.data(), shared};
    return shared;
}

// Sets an operation's name on a result or refusal record, unless empty: the name's shared value
// and interned name, not copies made for each record.
void SetOperationNameOf(AttributeSource& target, std::string_view name) {
    if (name.empty()) return;
    static const std::string& key = InternAttributeName(ATTR_NAME_OPERATION_NAME);
    const AttributeValue* shared = SharedOperationName(name);
    target.SetAttribute(key, shared ? *shared : AttributeValue(std::string(name)));
}

}  // namespace

Device::PrototypeRange Device::Prototypes() {
    // Every pass asks it of every device it reaches.
    OperationRegistry* registry = Common::CachedCrossCast<OperationRegistry>(*this);
    return registry ? PrototypeRange{registry->begin(), registry->end()} : PrototypeRange{};
}

std::pair<std::size_t, std::uint64_t> Device::OwnOperationBit(const DeviceOperation* prototype) {
    const std::uint64_t mixed =
        (reinterpret_cast<std::uintptr_t>(prototype) >> 4) * 0x9E3779B97F4A7C15ULL;
    const unsigned bit = static_cast<unsigned>(mixed >> 56);
    return {bit >> 6, std::uint64_t{1} << (bit & 63)};
}

std::size_t Device::FindOwnOperation(const DeviceOperation* prototype) {
    // The passes ask in registry order, the order the objects were kept in: the search starts
    // at the last one found, which a pass asks for again at once (OperationObject, then
    // KeepOwnOperation), and finds the next in one step. A prototype with its bit clear is kept
    // nowhere: no search.
    const std::size_t count = ownOperations_.size();
    const auto [word, mask] = OwnOperationBit(prototype);
    if ((ownBits_[word] & mask) == 0) return count;
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t index = (ownCursor_ + step) % count;
        if (ownOperations_[index].first.Get() == prototype) {
            ownCursor_ = index;
            return index;
        }
    }
    return count;
}

Common::shared_ptr<DeviceOperation> Device::OperationObject(
    const Common::shared_ptr<DeviceOperation>& prototype) {
    const std::size_t index = FindOwnOperation(prototype.Get());
    if (index != ownOperations_.size()) return ownOperations_[index].second;
    Common::shared_ptr<DeviceOperation> fresh = DeviceOperationRegistration::CreateLike(prototype);
    // An operation put on the list without a creator can only be shared.
    return fresh ? fresh : prototype;
}

void Device::KeepOwnOperation(const Common::shared_ptr<DeviceOperation>& prototype,
                              const Common::shared_ptr<DeviceOperation>& object) {
    const std::size_t index = FindOwnOperation(prototype.Get());
    if (index != ownOperations_.size()) {
        ownOperations_[index].second = object;
        return;
    }
    ownOperations_.emplace_back(prototype, object);
    const auto [word, mask] = OwnOperationBit(prototype.Get());
    ownBits_[word] |= mask;
}

void Device::DropOwnOperation(const DeviceOperation* prototype) {
    const std::size_t index = FindOwnOperation(prototype);
    if (index == ownOperations_.size()) return;
    ownOperations_.erase(ownOperations_.begin() + static_cast<std::ptrdiff_t>(index));
    ownCursor_ = index;
    // Another kept prototype may share the bit.
    ownBits_ = {};
    for (const auto& kept : ownOperations_) {
        const auto [word, mask] = OwnOperationBit(kept.first.Get());
        ownBits_[word] |= mask;
    }
}

namespace {

// record holds what answer holds with the operation's name set on it (SetOperationNameOf): the
// name's entry, and the other entries equal and in answer's order.
bool IsNamedAnswer(const AttributeSource& record, const AttributeSource& answer,
                   std::string_view name) {
    if (record.AttributeCount() != answer.AttributeCount() + 1) return false;
    bool named = false;
    auto y = answer.AttributesBegin();
    for (auto x = record.AttributesBegin(); x != record.AttributesEnd(); ++x) {
        if (!named && x->first == ATTR_NAME_OPERATION_NAME) {
            const std::string* held = x->second.Get<std::string>();
            if (held == nullptr || *held != name) return false;
            named = true;
            continue;
        }
        if (y == answer.AttributesEnd() || x->first != y->first || !x->second.Equals(y->second))
            return false;
        ++y;
    }
    return named;
}

}  // namespace

void Device::AddUnavailableRecord(const DeviceOperation& operation, FilterReturn answer) {
    // Every refused operation of every device of a reread passes here, mostly refused on device
    // after device for the same reason: the record this thread made last for the operation's
    // name is taken again when it holds the answer and that name, with no copy of the answer
    // named and looked up. It is only observed, so it is freed as any other.
    const char* const given = operation.GetName();
    const std::string_view name = given ? given : "";
    struct Recent {
        const char* name = nullptr;
        Common::weak_ptr<const AttributeSource> record;
    };
    thread_local std::array<Recent, 16> recent;
    Recent& slot = recent[(reinterpret_cast<std::uintptr_t>(given) >> 3) % recent.size()];
    const bool memo = !name.empty();
    if (memo && slot.name == given)
        if (RefusalRecord held = slot.record.Lock(); held && IsNamedAnswer(*held, answer, name)) {
            unavailable_.PushBack(std::move(held));
            return;
        }
    SetOperationNameOf(answer, name);
    RefusalRecord shared = ShareRefusalRecord(answer);
    if (memo) {
        slot.name = given;
        slot.record = Common::weak_ptr<const AttributeSource>(shared);
    }
    unavailable_.PushBack(std::move(shared));
}

// ---- performing ----

OperationReturn Device::PerformOperation(Common::shared_ptr<DeviceOperation> operation) {
    // Only this tree's mutex: an operation that waits on its device holds up no other tree.
    TreeLock lock(*this);
    if (!operation) return Internal::UnreachableEntry(*this, deleted_);
    int start = 0;
    Common::StartTimer(start);
    const char* const given = operation->GetName();
    const std::string_view name = given ? given : "";
    // The answer is made where it comes from: no status answer made first and then replaced.
    OperationReturn result = [&] {
        if (deleted_) return OperationReturn{std::string(ATTR_VALUE_STATUS_DEVICE_DELETED)};
        if (DebugLog::IsActive())
            DebugLog::Printf(DebugLog::CategoryGeneral, "%s %s",
                             "Performing Operation: ", given ? given : "");
        return operation->visit(*this);
    }();
    operation->ClearAttributes();
    // Every run of a reread passes here (thousands a line): the names are interned, not copied,
    // the id text is the device's own value when it holds that text (the value shared, not made
    // again), else handed over, and the operation's name is its shared value.
    static const std::string& uniqueIdKey = InternAttributeName(ATTR_NAME_UNIQUE_ID);
    static const std::uint64_t uniqueIdSearch = AttributeNameKey(ATTR_NAME_UNIQUE_ID);
    if (std::string id = GetUniqueId(); !id.empty()) {
        const AttributeValue* own = FindAttribute(uniqueIdKey, uniqueIdSearch);
        const std::string* ownText = own ? own->Get<std::string>() : nullptr;
        if (ownText && *ownText == id)
            result.SetAttribute(uniqueIdKey, *own);
        else
            result.SetAttribute(uniqueIdKey, AttributeValue(std::move(id)));
    }
    SetOperationNameOf(result, name);
    const bool timed = IsResultLoggingEnabled();
    if (timed)
        AttributeSubscriber::SetAttributeUnlessEmpty(
            result,
            Attribute(ATTR_NAME_PERFORM_TIME,
                      AttributeValue(Common::FloatToString(Common::ElapsedSeconds(start)))));
    if (DebugLog::IsActive() && (timed || !result.IsSuccess())) {
        for (auto it = result.AttributesBegin(); it != result.AttributesEnd(); ++it)
            DebugLog::Printf(DebugLog::CategoryGeneral, "%s = %s", it->first.c_str(),
                             it->second.ToString().c_str());
        DebugLog::Printf(DebugLog::CategoryGeneral, "%s", "");
    }
    // A read's answer comes from the hardware, not from the tree: an answer built around an
    // operation run (a page that shows live statistics) is never taken for a later one.
    NoteTreeChange();
    return result;
}

void Device::CreateOperations() {
    TreeLock lock(*this);
    if (!writeOperationsPending_) {
        // Keep the read and discovery operations and their records; the write operations, their
        // records and the association records drop out.
        OperationList operations;
        UnavailableOperationList records;
        for (const auto& prototype : Prototypes()) {
            if (!prototype) continue;
            const int kind = prototype->GetKind();
            if (kind != DeviceOperation::KIND_READ && kind != DeviceOperation::KIND_DISCOVERY)
                continue;
            const std::string name = prototype->GetNameText();
            if (Common::shared_ptr<DeviceOperation> listed =
                    AskWithoutOwnObject([&] { return GetOperation(name); }))
                operations.PushBack(listed);
            else if (Common::shared_ptr<const AttributeSource> record = FindUnavailableRecord(name))
                records.PushBack(record);
        }
        operations_ = operations;
        unavailable_ = records;
        writeOperationsPending_ = true;
        NoteTreeChange();
    }
    RunPendingWriteEvaluation();
}

}  // namespace Core
