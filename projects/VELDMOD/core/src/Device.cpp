#include "VELDMOD/core/src/Device.h"

#include <cstring>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/LibraryOptions.h"
#include "VELDMOD/core/src/ReenumerateContext.h"
#include "VELDMOD/core/src/Reenumeration.h"
#include "VELDMOD/core/src/VisitorDebugXML.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Core {

namespace {

using Common::DebugLog;

// Write-operation evaluation lines: reenumeration and operating-system call categories together.
constexpr int CategoryWriteEvaluation = DebugLog::CategoryReenumeration | DebugLog::CategoryOsCalls;

DeviceList& EmptyChildren() {
    static DeviceList empty;
    return empty;
}

FilterReturn ApplyFilter(const DeviceOperation& operation,
                         const Common::shared_ptr<Device>& device) {
    Common::shared_ptr<Filter> filter = operation.pFilterImpl();
    return filter ? filter->Apply(device) : FilterReturn();
}

bool HasName(const DeviceOperation& operation, const std::string& name) {
    const char* own = operation.GetName();
    return own ? name == own : name.empty();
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

// The answer of a reenumeration that cannot reach its device (no longer in a tree).
OperationReturn UnreachableEntry(Device& device, bool deleted) {
    OperationReturn entry(deleted ? ATTR_VALUE_STATUS_DEVICE_DELETED
                                  : ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
    AttributeSubscriber::SetAttributeUnlessEmpty(
        entry, Attribute(ATTR_NAME_UNIQUE_ID, AttributeValue(device.GetUniqueId())));
    AttributeSubscriber::SetAttributeUnlessEmpty(
        entry, Attribute(ATTR_NAME_OPERATION_NAME, AttributeValue(OPERATION_DEVICE_INTERFACE)));
    return entry;
}

}  // namespace

// Holds a share of the mutex for as long as it is locked, so a handle replaced meanwhile cannot
// free it under the lock.
class Device::TreeLock {
public:
    explicit TreeLock(const Device& device) : mutex_(device.mutex_), lock_(*mutex_) {}

private:
    Common::shared_ptr<TreeMutex> mutex_;
    Common::Synchronization::ScopedMutexLock<TreeMutex> lock_;
};

// ---- policy ----

bool Device::ReenumeratePredicate::ShouldAssociate(Common::shared_ptr<Device>, const std::string&) {
    return true;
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

Device::~Device() {
    TreeLock lock(*this);
    ClearAssociations();
    unavailable_.Clear();
    operations_.Clear();
    ownOperations_.clear();
}

// ---- node state ----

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
    if (!candidate) return false;
    for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it)
        if (*it && candidate->IsSameDevice(**it)) return true;
    return false;
}

std::string Device::GetUniqueId() {
    TreeLock lock(*this);
    return GetIdText();
}

bool Device::IsSameDevice(Device&) {
    return true;
}

Common::shared_ptr<Device> Device::GetSelf() {
    TreeLock lock(*this);
    if (!parent_) return Common::shared_ptr<Device>();
    for (auto it = parent_->ChildrenBegin(); it != parent_->ChildrenEnd(); ++it)
        if (it->Get() == this) return *it;
    return Common::shared_ptr<Device>();
}

bool Device::CanBeStale() {
    return true;
}

bool Device::AddChild(Common::shared_ptr<Device>) {
    return false;
}

DeviceList::iterator Device::RemoveChild(Common::shared_ptr<Device>) {
    return ChildrenEnd();
}

void Device::UpdateFrom(Common::shared_ptr<Device>) {}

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

bool Device::ReceiveDevice(Common::shared_ptr<Device> device) {
    TreeLock lock(*this);
    if (!device) return false;
    for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
        if (!*it || !device->IsSameDevice(**it)) continue;
        // Seen again: the existing child keeps its identity, children, associations and
        // operations; it takes over the attributes the discovery reported.
        Device& child = **it;
        TreeLock childLock(child);
        child.deleted_ = false;
        child.UpdateFrom(device);
        child.SetAttributes(device->GetAttributes());
        child.SetAttribute(ATTR_NAME_UNIQUE_ID, AttributeValue(child.GetUniqueId()));
        return false;
    }
    if (device->shareParentMutex_) AdoptMutex(*device, mutex_);
    device->deleted_ = false;
    const bool added = AddChild(device);
    device->parent_ = this;
    device->SetAttribute(ATTR_NAME_UNIQUE_ID, AttributeValue(device->GetUniqueId()));
    return added;
}

DeviceList::iterator Device::RemoveDevice(Common::shared_ptr<Device> child) {
    TreeLock lock(*this);
    bool listed = false;
    for (auto it = ChildrenBegin(); it != ChildrenEnd() && !listed; ++it)
        listed = it->Get() == child.Get();
    // Another node's device is left alone.
    if (!child || !listed) return ChildrenEnd();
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
    return RemoveChild(child);
}

void Device::MarkDeleted() {
    TreeLock lock(*this);
    deleted_ = true;
    for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it)
        if (*it) (*it)->MarkDeleted();
}

void Device::OrphanChildren() {
    TreeLock lock(*this);
    for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
        if (!*it || it->UseCount() < 2) continue;
        Device& child = **it;
        TreeLock childLock(child);
        if (child.parent_ == this) child.parent_ = nullptr;
        child.MarkDeleted();
    }
}

Common::shared_ptr<Device> Device::CloneTree() {
    TreeLock lock(*this);
    Common::shared_ptr<Device> copy = Clone();
    if (!copy) return copy;
    copy->parent_ = nullptr;
    copy->ClearAssociations();
    while (copy->ChildrenBegin() != copy->ChildrenEnd()) copy->RemoveChild(*copy->ChildrenBegin());
    for (const auto& child : ChildHandles()) {
        Common::shared_ptr<Device> childCopy = child->CloneTree();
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
    return true;
}

DeviceAssociationList::iterator Device::RemoveAssociation(
    Common::shared_ptr<DeviceAssociation> association) {
    TreeLock lock(*this);
    for (auto it = associations_.Begin(); it != associations_.End(); ++it)
        if (it->Get() == association.Get()) return associations_.Erase(it);
    return associations_.End();
}

void Device::ClearAssociations() {
    TreeLock lock(*this);
    while (!associations_.Empty()) RemoveAssociation(associations_.Front());
}

// ---- operation lists ----

void Device::RunPendingWriteEvaluation() {
    if (!writeOperationsPending_) return;
    Common::shared_ptr<Device> self = GetSelf();
    // Out of the tree there is no handle to ask the filters with; the lists stay as they are.
    if (!self) return;
    ReenumeratePredicate everything;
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
    return static_cast<bool>(GetOperation(operationName));
}

Common::shared_ptr<DeviceOperation> Device::GetOperation(const std::string& operationName) {
    TreeLock lock(*this);
    RunPendingWriteEvaluation();
    for (const auto& operation : operations_)
        if (operation && HasName(*operation, operationName)) return operation;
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
    for (const auto& record : unavailable_)
        if (record->GetAttributeString(ATTR_NAME_OPERATION_NAME) == operationName) return record;
    return Common::shared_ptr<AttributeSource>();
}

Common::shared_ptr<DeviceOperation> Device::NewOperation(const std::string& operationName) {
    TreeLock lock(*this);
    Common::shared_ptr<DeviceOperation> listed = GetOperation(operationName);
    if (!listed) return listed;
    Common::shared_ptr<DeviceOperation> fresh = DeviceOperationRegistration::CreateLike(listed);
    if (!fresh) return listed;
    fresh->SetReenumerateContext(DefaultReenumerateContext);
    return fresh;
}

std::vector<Common::shared_ptr<DeviceOperation>> Device::RegistryOperations() {
    std::vector<Common::shared_ptr<DeviceOperation>> operations;
    auto* registry = dynamic_cast<OperationRegistry*>(this);
    if (!registry) return operations;
    std::size_t index = 0;
    for (auto it = registry->begin(); it != registry->end(); ++it, ++index) {
        const Common::shared_ptr<DeviceOperation>& prototype = *it;
        if (!prototype) continue;
        if (index >= ownOperations_.size() ||
            ownOperations_[index].first.Get() != prototype.Get()) {
            ownOperations_.resize(index);
            Common::shared_ptr<DeviceOperation> own =
                DeviceOperationRegistration::CreateLike(prototype);
            // An operation put on the list without a creator can only be shared.
            ownOperations_.emplace_back(prototype, own ? own : prototype);
        }
        operations.push_back(ownOperations_[index].second);
    }
    return operations;
}

void Device::AddUnavailableRecord(const DeviceOperation& operation, FilterReturn answer) {
    const std::string name = operation.GetNameText();
    if (!name.empty()) answer.SetAttribute(ATTR_NAME_OPERATION_NAME, AttributeValue(name));
    unavailable_.PushBack(Common::shared_ptr<AttributeSource>(new AttributeSource(answer)));
}

// ---- performing ----

OperationReturn Device::PerformOperation(Common::shared_ptr<DeviceOperation> operation) {
    // The reenumeration mutex first: an operation may reenumerate (a write that refreshes its
    // device), and must then not hold the tree mutex alone.
    Common::Synchronization::ScopedMutexLock<Common::Synchronization::ProcessMutex>
        reenumerationLock(*ReenumerationMutex);
    TreeLock lock(*this);
    if (!operation) return UnreachableEntry(*this, deleted_);
    int start = 0;
    Common::StartTimer(start);
    OperationReturn result{std::string(ATTR_VALUE_STATUS_DEVICE_DELETED)};
    const std::string name = operation->GetNameText();
    if (!deleted_) {
        DebugLog::Printf(DebugLog::CategoryGeneral, "%s %s",
                         "Performing Operation: ", name.c_str());
        result = operation->visit(*this);
    }
    operation->ClearAttributes();
    AttributeSubscriber::SetAttributeUnlessEmpty(
        result, Attribute(ATTR_NAME_UNIQUE_ID, AttributeValue(GetUniqueId())));
    AttributeSubscriber::SetAttributeUnlessEmpty(
        result, Attribute(ATTR_NAME_OPERATION_NAME, AttributeValue(name)));
    const bool timed = IsResultLoggingEnabled();
    if (timed)
        AttributeSubscriber::SetAttributeUnlessEmpty(
            result,
            Attribute(ATTR_NAME_PERFORM_TIME,
                      AttributeValue(Common::FloatToString(Common::ElapsedSeconds(start)))));
    if ((!result.IsSuccess() || timed) && DebugLog::IsActive()) {
        for (auto it = result.AttributesBegin(); it != result.AttributesEnd(); ++it)
            DebugLog::Printf(DebugLog::CategoryGeneral, "%s = %s", it->first.c_str(),
                             it->second.ToString().c_str());
        DebugLog::Printf(DebugLog::CategoryGeneral, "%s", "");
    }
    return result;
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
    Common::Synchronization::ScopedMutexLock<Common::Synchronization::ProcessMutex>
        reenumerationLock(*ReenumerationMutex);
    TreeLock lock(*this);
    Common::shared_ptr<Device> self = GetSelf();
    if (!self) return OperationReturnList{UnreachableEntry(*this, deleted_)};
    GlobalDeviceEventPublisher->Publish(self);
    return pReenumerateImpl(policy);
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
    OperationReturnList results;
    Common::shared_ptr<ReenumerateContext> context(new ReenumerateContext(1));
    context->SetSetting(ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID,
                        GetAttributeString(ATTR_NAME_UNIQUE_ID));

    ClearAssociationsPass(self, policy);
    DebugLog::Printf(DebugLog::CategoryReenumeration, "Top-Down Reenumerate");
    TopDownPass(self, policy, context, results);
    DebugLog::Printf(DebugLog::CategoryReenumeration, "CreateAssociations");
    AssociationPass(self, policy, results);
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
    results.PushBack(own);
    DebugLog::Printf(DebugLog::CategoryReenumeration, "Reenumerate Complete");
    return results;
}

void Device::ClearAssociationsPass(const Common::shared_ptr<Device>& self,
                                   ReenumeratePredicate& policy) {
    TreeLock lock(*this);
    ClearAssociations();
    if (!policy.VisitDevice(self, false)) return;
    for (const auto& child : ChildHandles()) child->ClearAssociationsPass(child, policy);
}

void Device::TopDownPass(const Common::shared_ptr<Device>& self, ReenumeratePredicate& policy,
                         const Common::shared_ptr<ReenumerateContext>& context,
                         OperationReturnList& results) {
    TreeLock lock(*this);
    if (DebugLog::IsActive())
        DebugLog::Printf(DebugLog::CategoryReenumeration, "Processing device: %s",
                         GetUniqueId().c_str());
    operations_.Clear();
    unavailable_.Clear();
    if (policy.ShouldMarkChildren(self))
        for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it)
            if (*it && (*it)->CanBeStale()) (*it)->deleted_ = true;

    for (const auto& operation : RegistryOperations()) {
        const int kind = operation->GetKind();
        if (kind != DeviceOperation::KIND_READ && kind != DeviceOperation::KIND_DISCOVERY) continue;
        FilterReturn answer = ApplyFilter(*operation, self);
        if (!answer.IsAvailable()) {
            AddUnavailableRecord(*operation, answer);
            continue;
        }
        if (operation->GetAction() & DeviceOperation::PASS_TOP_DOWN) {
            const std::string name = operation->GetNameText();
            const bool run = kind == DeviceOperation::KIND_READ
                                 ? policy.ShouldReadDevice(self, name)
                                 : policy.ShouldReadChildren(self, name);
            if (run) {
                operation->SetReenumerateContext(context);
                results.PushBack(PerformOperation(operation));
            }
        }
        operation->SetReenumerateContext(DefaultReenumerateContext);
        operations_.PushBack(operation);
    }

    // What the discovery did not report again is still marked: it leaves with its subtree.
    for (auto it = ChildrenBegin(); it != ChildrenEnd();) {
        if (*it && (*it)->deleted_)
            it = RemoveDevice(*it);
        else
            ++it;
    }

    if (!policy.VisitDevice(self, true)) return;
    for (const auto& child : ChildHandles()) child->TopDownPass(child, policy, context, results);
}

void Device::AssociationPass(const Common::shared_ptr<Device>& self, ReenumeratePredicate& policy,
                             OperationReturnList& results) {
    TreeLock lock(*this);
    for (const auto& operation : RegistryOperations()) {
        if (operation->GetKind() != DeviceOperation::KIND_ASSOCIATION) continue;
        if (!(operation->GetAction() & DeviceOperation::PASS_ASSOCIATION)) continue;
        if (!policy.ShouldAssociate(self, operation->GetNameText())) continue;
        FilterReturn answer = ApplyFilter(*operation, self);
        if (answer.IsAvailable())
            results.PushBack(PerformOperation(operation));
        else
            AddUnavailableRecord(*operation, answer);
    }
    if (!policy.VisitDevice(self, true)) return;
    for (const auto& child : ChildHandles()) child->AssociationPass(child, policy, results);
}

void Device::BottomUpPass(const Common::shared_ptr<Device>& self, ReenumeratePredicate& policy,
                          const Common::shared_ptr<ReenumerateContext>& context,
                          OperationReturnList& results) {
    TreeLock lock(*this);
    if (policy.VisitDevice(self, true))
        for (const auto& child : ChildHandles())
            child->BottomUpPass(child, policy, context, results);
    for (const auto& operation : RegistryOperations()) {
        if (operation->GetKind() != DeviceOperation::KIND_READ) continue;
        if (!ApplyFilter(*operation, self).IsAvailable()) continue;
        if ((operation->GetAction() & DeviceOperation::PASS_BOTTOM_UP) &&
            policy.ShouldReadDevice(self, operation->GetNameText())) {
            operation->SetReenumerateContext(context);
            results.PushBack(PerformOperation(operation));
        }
        operation->SetReenumerateContext(DefaultReenumerateContext);
    }
}

void Device::WriteOperationPass(const Common::shared_ptr<Device>& self,
                                ReenumeratePredicate& policy) {
    TreeLock lock(*this);
    writeOperationsPending_ = true;
    if (!policy.DeferWriteOperations()) EvaluateWriteOperations(self, policy);
    if (!policy.VisitDevice(self, true)) return;
    for (const auto& child : ChildHandles()) child->WriteOperationPass(child, policy);
}

void Device::EvaluateWriteOperations(const Common::shared_ptr<Device>& self,
                                     ReenumeratePredicate& policy) {
    TreeLock lock(*this);
    if (!writeOperationsPending_) return;
    // Cleared first, so that a filter that looks up this device's operations does not start the
    // evaluation again.
    writeOperationsPending_ = false;
    const std::string id = GetAttributeString(ATTR_NAME_UNIQUE_ID);
    for (const auto& operation : RegistryOperations()) {
        if (operation->GetKind() != DeviceOperation::KIND_ON_REQUEST) continue;
        const std::string name = operation->GetNameText();
        if (!policy.ShouldRegisterWriteOperation(self, name)) continue;
        DebugLog::Printf(CategoryWriteEvaluation, "Applying operation filter %s for device %s",
                         name.c_str(), id.c_str());
        FilterReturn answer = ApplyFilter(*operation, self);
        if (answer.IsAvailable()) {
            DebugLog::Printf(CategoryWriteEvaluation, "Operation %s allowed for device %s",
                             name.c_str(), id.c_str());
            operation->ClearAttributes();
            operation->SetReenumerateContext(DefaultReenumerateContext);
            operations_.PushBack(operation);
        } else {
            DebugLog::Printf(CategoryWriteEvaluation, "Operation %s NOT allowed for device %s",
                             name.c_str(), id.c_str());
            AddUnavailableRecord(*operation, answer);
        }
    }
}

void Device::CreateOperations() {
    TreeLock lock(*this);
    if (!writeOperationsPending_) {
        // Keep the read and discovery operations and their records; the write operations, their
        // records and the association records drop out.
        OperationList operations;
        UnavailableOperationList records;
        for (const auto& operation : RegistryOperations()) {
            const int kind = operation->GetKind();
            if (kind != DeviceOperation::KIND_READ && kind != DeviceOperation::KIND_DISCOVERY)
                continue;
            const std::string name = operation->GetNameText();
            if (Common::shared_ptr<DeviceOperation> listed = GetOperation(name))
                operations.PushBack(listed);
            else if (Common::shared_ptr<AttributeSource> record = GetUnavailableOperation(name))
                records.PushBack(record);
        }
        operations_ = operations;
        unavailable_ = records;
        writeOperationsPending_ = true;
    }
    RunPendingWriteEvaluation();
}

}  // namespace Core
