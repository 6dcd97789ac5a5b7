// Core::Device: the node of the device tree: attributes, received devices and associations,
// operations and visitors, its place (DeviceComposite), the operations runnable now, a shared const
// record per refused operation and its tree mutex. Reenumerate brings the subtree up to date by a
// policy. Thread-safety: a received device adopts its parent's mutex, so one recursive mutex guards
// a whole tree; every public operation takes it for its whole run (Reenumerate and PerformOperation
// too); iterators are valid only while it is held. Attribute access takes no lock: operations run
// under the tree mutex, other callers hold it. Lock order: Common::Synchronization::LockRank. Each
// tree has its own mutex and what trees share guards itself, so one tree never waits for another;
// an operation on a copy may take the model root's mutex inside the copy's, never the other way
// round.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/Synchronization.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/CallRef.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/OperationSource.h"

namespace Core {

class FilterReturn;
class ReenumerateContext;

// Shared records: read them only (a record of one device may be another's too).
using UnavailableOperationList = Common::list<Common::shared_ptr<const AttributeSource>>;

class Device : public AttributePublisher,
               public AttributeSource,
               public DeviceSubscriber,
               public DeviceAssociationSubscriber,
               public OperationSource {
public:
    using TreeMutex = Common::Synchronization::TreeMutex;

    // The policy of one reenumeration: what is visited and which operations run. The base answers
    // rescan the whole subtree (everything true, no deferral).
    class ReenumeratePredicate {
    public:
        virtual ~ReenumeratePredicate() = default;
        // Run this association operation of device (association pass).
        virtual bool ShouldAssociate(Common::shared_ptr<Device> device,
                                     const std::string& operationName);
        // Leave device's associations as they are: neither cleared nor made again (its own
        // association operations are not run, their filters still are for the refusals they
        // record; those of other devices may still add to them).
        virtual bool KeepsAssociations(Common::shared_ptr<Device> device);
        // Run this discovery operation of device (top-down pass).
        virtual bool ShouldReadChildren(Common::shared_ptr<Device> device,
                                        const std::string& operationName);
        // Run this read operation of device (top-down and bottom-up passes).
        virtual bool ShouldReadDevice(Common::shared_ptr<Device> device,
                                      const std::string& operationName);
        // Go on into device's children; fullPass is false only in the association-clearing pass.
        virtual bool VisitDevice(Common::shared_ptr<Device> device, bool fullPass);
        // Leave write operations unevaluated until the first lookup of the operation lists.
        virtual bool DeferWriteOperations();
        // Evaluate this write operation of device.
        virtual bool ShouldRegisterWriteOperation(Common::shared_ptr<Device> device,
                                                  const std::string& operationName);
        // Mark device's children deleted before its discovery, so those not found again are
        // removed.
        virtual bool ShouldMarkChildren(Common::shared_ptr<Device> device);
        // Leave device and its subtree as the reread before left them: no pass runs anything on
        // them (no filter, read or discovery; no association cleared or made; operations,
        // refusal records and children stay). Only device's own write operations wait for their
        // evaluation again, as after any reread, since their filters may look beyond it. For a
        // device that nothing since that reread has changed, and whose reads would find what
        // they found then. Asked first by every pass that reaches device; the base answers false.
        virtual bool LeavesAsIs(const Common::shared_ptr<Device>& device);
        // LeavesAsIs for a child, asked by its parent's pass under the tree mutex: true only
        // where LeavesAsIs would be, so the pass takes no handle or lock of it and does not go
        // into it (a write-operation pass only when its write operations already wait). The
        // base answers false: every child is gone into and asked.
        virtual bool PassesOver(Device& child);
        // Siblings that read beside each other (ReadsBesideSiblings: controllers) may go through
        // the top-down, bottom-up and write-operation passes on helper threads, at most one per
        // processor, while the reenumerating thread waits (the association pass stays on it); the
        // helpers borrow its tree mutex (MutexLoan), so each operation must change only its own
        // subtree and guard any process-wide state with a mutex of its own; results keep the
        // in-turn order. Only a policy whose answers hold on any thread and in any order may allow
        // it: the base (stateless) does; a derived one answers false unless it overrides this.
        virtual bool AllowsSideBySide();
    };

    using AttributeSource::SetAttribute;

    // Empty, detached node with a mutex of its own; adopts its parent's mutex when received.
    Device();
    // Copies the attributes and the share flag only; new mutex, no parent, lists or flags.
    Device(const Device& other);
    Device& operator=(const Device&) = delete;
    // Removes every association first, so that cycles through associated devices are broken.
    ~Device() override;

    // Not marked deleted.
    virtual bool IsValid();
    virtual bool HasParent();
    // The parent's own handle (its GetSelf); empty without parent.
    virtual Common::shared_ptr<Device> GetParent();
    // Visits this device, then each parent as GetParent would give it, while the device visited
    // IsValid and until visit answers false. visit gets the device and its handle as GetParent
    // gives it (null for this device). The walk holds the tree mutex once, so its steps do not
    // lock it again, as a GetParent loop's do (upward searches run for every device and
    // operation of a reread). visit is referred to, not copied into a std::function.
    void WalkUp(CallRef<bool(Device&, const Common::shared_ptr<Device>*)> visit);
    // Children in order; a plain node has none (Core::DeviceComposite overrides).
    virtual DeviceList::iterator ChildrenBegin();
    virtual DeviceList::iterator ChildrenEnd();
    // Visits every child's subtree first (children before parents), then this node.
    virtual void AcceptAll(VisitorDevice& visitor);
    // Some child is the same device as candidate (by candidate's IsSameDevice).
    virtual bool FindChild(Common::shared_ptr<Device> candidate);
    // GetIdText, under the tree mutex.
    virtual std::string GetUniqueId();
    // Identity test of the device class; the base answers true.
    virtual bool IsSameDevice(Device& other);
    // The identity key of the device class, when it has one (the base has none: false). A class
    // that gives a key is the same device (IsSameDevice) as exactly the devices of its class whose
    // keys are equal to its own; the key begins with a tag of the class, so keys of two classes
    // never meet. It must not change while the device is in a tree. A node finds a known child by
    // its key; a device of a class without one is compared with every child in turn.
    virtual bool GetIdentityKey(std::string& key);
    // The first child that device is the same device as (device's IsSameDevice); ChildrenEnd()
    // when none. The caller holds the tree mutex.
    virtual DeviceList::iterator FindSameChild(Device& device);
    // The first entry holding that object; ChildrenEnd() when it is no child. The caller holds the
    // tree mutex.
    virtual DeviceList::iterator FindChildEntry(const Device* child);
    // The handle under which the parent holds this node; empty when not in a tree (root: its own).
    virtual Common::shared_ptr<Device> GetSelf();
    // Records of the operations refused at the last evaluation (pending write evaluation first).
    virtual UnavailableOperationList::iterator UnavailableOperationsBegin();
    virtual UnavailableOperationList::iterator UnavailableOperationsEnd();
    virtual bool HasUnavailableOperation(const std::string& operationName);
    // A copy of the first record of that operation, the caller's own; empty when none.
    virtual Common::shared_ptr<AttributeSource> GetUnavailableOperation(
        const std::string& operationName);
    // Associations in the order added; at most one per ASSOCIATION_* name.
    virtual DeviceAssociationList::iterator AssociationsBegin();
    virtual DeviceAssociationList::iterator AssociationsEnd();
    virtual bool HasAssociation(const std::string& name);
    // Runs operation on this device under the tree mutex: stamps id,
    // name (and time), logs failures, clears the operation's arguments. A deleted device answers
    // ATTR_VALUE_STATUS_DEVICE_DELETED without running it.
    virtual OperationReturn PerformOperation(Common::shared_ptr<DeviceOperation> operation);
    // Rereads this device only: reads, associations, write operations; children untouched.
    virtual OperationReturnList Refresh();
    // Evaluates the write operations afresh (drops the current ones and their records first).
    virtual void CreateOperations();
    // Forgets the subtree: no operation runs, every child leaves, no write operation is offered.
    virtual OperationReturnList Reset();
    // Under the tree mutex; results of every operation run, then its own entry. The passes:
    // association clearing, top-down (discovery and reads, pruning children not found again),
    // associations (also those of the devices left uncleared that had linked with a cleared one),
    // bottom-up reads, write-operation evaluation (optionally deferred to the first lookup). A
    // child not found again leaves with its subtree: every device of it is marked deleted (IsValid
    // false, PerformOperation answers ATTR_VALUE_STATUS_DEVICE_DELETED) and drops its associations,
    // so removed devices never keep one another alive.
    virtual OperationReturnList Reenumerate(ReenumeratePredicate& policy);
    // What a reenumeration of the subtree with write evaluation deferred comes to when nothing
    // has changed the subtree since the reenumeration before and every read would find what that
    // one found (a caller that sent its commands again and compared the answers knows): the change
    // event is published, every device of the subtree has its write operations wait for their
    // evaluation again and the tree counts as changed; children, attributes, associations, read
    // operations and their refusal records stay. Under the tree mutex; its own entry.
    virtual OperationReturnList ReenumerateUnchanged();
    // A number for what the subtree holds now: each device (this one's parents too) by object,
    // attributes (AttributeSource::ContentStamp), deleted mark, children and associations with
    // their members. While it answers the same, nothing in the subtree and none of its parents'
    // attributes changed (the operation lists aside). Under the tree mutex.
    std::uint64_t SubtreeStamp();
    // Called on the existing child when discovery reports the same device again; nothing here.
    virtual void UpdateFrom(Common::shared_ptr<Device> rediscovered);
    // Called on the parent after child took over what a rediscovered device reported (its
    // attributes may have changed); nothing here.
    virtual void ChildUpdated(Device& child);
    // What ReceiveDevice merges into a child seen again: reported's attributes, as SetAttributes
    // would set them.
    void TakeReportedAttributes(const Device& reported);
    // What ReceiveDevice does to a known child reported again, for a discovery that knows the
    // report would change nothing the child holds (attributes and id alike): it stays, unmarked.
    // False, and nothing done, when child is not this node's child.
    bool KeepRefoundChild(Device& child);
    // The same for a discovery that knows what the merge of the report would leave child holding
    // (merged: its attributes as an earlier merge of an equal report left them, id included):
    // child takes merged and its id attribute as ReceiveDevice sets it, and stays, unmarked.
    bool KeepRefoundChild(Device& child, const AttributeSource& merged);
    // The reenumeration itself (called by Reenumerate with the tree mutex held).
    virtual OperationReturnList pReenumerateImpl(ReenumeratePredicate& policy);
    // The device class's id text.
    virtual std::string GetIdText() = 0;
    // A copy of this device (attributes only), see Common::CloneableInherit.
    virtual Common::shared_ptr<Device> Clone() = 0;
    // May be marked for removal before rediscovery; true.
    virtual bool CanBeStale();
    // The passes of a reenumeration read and change only this subtree and what no sibling's
    // passes change (a controller answers through its own transports), so its passes may run
    // beside those of siblings that also answer true; false.
    virtual bool ReadsBesideSiblings();
    // Child list changes (Core::DeviceComposite); a plain node takes no children.
    virtual bool AddChild(Common::shared_ptr<Device> child);
    virtual DeviceList::iterator RemoveChild(Common::shared_ptr<Device> child);

    // The attribute writes of AttributeSource that also note the change (Core::NoteTreeChange).
    void SetAttribute(const Attribute& attribute) override;
    int RemoveAttribute(const std::string& name) override;
    void ClearAttributes();
    // Takes the entries of attributes in place of its own.
    void ReplaceAttributes(const AttributeSource& attributes);

    // Takes a discovered device: merged into the child that is the same device (false), else
    // added as a new child (AddChild's answer) with this node's mutex, parent and unique id.
    bool ReceiveDevice(Common::shared_ptr<Device> device) override;
    // Takes child out of the tree: its descendants are marked deleted, the subtree drops its
    // associations, the child loses its parent. The position after it; the end when not a child.
    DeviceList::iterator RemoveDevice(Common::shared_ptr<Device> child) override;
    // Replaces an association of the same name; stores association unless it lists no device.
    bool AddAssociation(Common::shared_ptr<DeviceAssociation> association) override;
    // Unlinks that association object; the position after it, the end when not held.
    DeviceAssociationList::iterator RemoveAssociation(
        Common::shared_ptr<DeviceAssociation> association) override;

    // Runnable operations (pending write evaluation first, except OperationsEnd). A read that
    // keeps no object on the device (one run only on request, or of a class that holds nothing
    // between runs) is listed by its class's prototype, shared by every device, until
    // GetOperation makes the device's own: name it or ask its capability, run it through
    // GetOperation or NewOperation.
    OperationList::iterator OperationsBegin() override;
    OperationList::iterator OperationsEnd() override;
    bool HasOperation(const std::string& operationName) override;
    // The device's own runnable operation of that name; empty when none.
    Common::shared_ptr<DeviceOperation> GetOperation(const std::string& operationName) override;

    // The association of that name; empty when none.
    Common::shared_ptr<DeviceAssociation> GetAssociation(const std::string& name);
    // Removes the association of that name, when held.
    void RemoveAssociationByName(const std::string& name);
    // Removes every association (the node's association clearing).
    void ClearAssociations();

    // A fresh operation object of the class of the runnable operation of that name, for one
    // caller's run (set its arguments, then PerformOperation); empty when none is runnable. A
    // caller running an operation on request takes one (or holds the tree mutex from setting the
    // arguments to reading the result), since the device's own objects, made from its class's
    // prototypes when first listed or run, are shared by every caller of that device; an operation
    // its filter refuses keeps no object, nor does an association operation (see AssociationPass)
    // or a read listed by its prototype until its first GetOperation (OperationsBegin).
    Common::shared_ptr<DeviceOperation> NewOperation(const std::string& operationName);
    // Deep copy of the subtree: attributes and shape, one new mutex, no associations or operations.
    // With copiesChildren, the children of a device it answers false for are left out.
    Common::shared_ptr<Device> CloneTree(bool (*copiesChildren)(Device&) = nullptr);
    // The tree's mutex: hold it to keep the tree still across several calls.
    Common::shared_ptr<TreeMutex> GetTreeMutex() const { return mutex_; }
    // Write operations are waiting for their evaluation (deferred or undone).
    bool AreWriteOperationsPending();
    // The operation lists as they stand, write operations waiting for their evaluation left
    // waiting (what the tree keeps: a lookup evaluates those afresh); end as OperationsEnd and
    // UnavailableOperationsEnd. Under the tree mutex.
    OperationList::iterator ListedOperationsBegin() { return operations_.Begin(); }
    UnavailableOperationList::iterator ListedUnavailableOperationsBegin() {
        return unavailable_.Begin();
    }
    // The share-parent-mutex flag (true unless a device class clears it).
    bool SharesParentMutex() const { return shareParentMutex_; }
    // Holds the device's tree mutex for its lifetime (DeviceInternal.h, for the core's own
    // files): the device calls made under it on that tree lock nothing again.
    class TreeLock;

protected:
    void SetNamedAttribute(const std::string& name, const AttributeValue& value) override;
    void SetSharesParentMutex(bool share) { shareParentMutex_ = share; }
    // For a composite's destructor: children that outlive this node (held elsewhere) lose their
    // parent pointer and are marked deleted with their subtree.
    void OrphanChildren();

private:
    // (prototype, this device's object of the prototype's class)
    using OwnOperations = std::vector<
        std::pair<Common::shared_ptr<DeviceOperation>, Common::shared_ptr<DeviceOperation>>>;

    // The prototype list of this device's class, in registry order; empty for a class without one.
    struct PrototypeRange {
        OperationList::iterator first;
        OperationList::iterator last;
        OperationList::iterator begin() const { return first; }
        OperationList::iterator end() const { return last; }
    };
    PrototypeRange Prototypes();
    // The object to ask prototype's filter with and run it through on this device: its own, else a
    // fresh one (the prototype itself when it has no creator), which becomes its own only through
    // KeepOwnOperation.
    Common::shared_ptr<DeviceOperation> OperationObject(
        const Common::shared_ptr<DeviceOperation>& prototype);
    // Keeps object as this device's own of prototype's class (listed or run here).
    void KeepOwnOperation(const Common::shared_ptr<DeviceOperation>& prototype,
                          const Common::shared_ptr<DeviceOperation>& object);
    // Lets go of this device's own object of prototype's class (refused or not offered here).
    void DropOwnOperation(const DeviceOperation* prototype);
    // Index of the kept object of prototype; ownOperations_.size() when none.
    std::size_t FindOwnOperation(const DeviceOperation* prototype);
    // The word and bit of prototype in ownBits_.
    static std::pair<std::size_t, std::uint64_t> OwnOperationBit(const DeviceOperation* prototype);
    // The first record of that operation, shared; empty when none.
    Common::shared_ptr<const AttributeSource> FindUnavailableRecord(
        const std::string& operationName) const;
    // Gives device (and its descendants that share their parent's mutex) the mutex handle.
    static void AdoptMutex(Device& device, const Common::shared_ptr<TreeMutex>& mutex);
    // Children handles, copied, so a pass may recurse while operations change the list.
    std::vector<Common::shared_ptr<Device>> ChildHandles();
    void AddUnavailableRecord(const DeviceOperation& operation, FilterReturn answer);
    // Sets ATTR_NAME_UNIQUE_ID to the id text unless it holds that text already.
    void TakeOwnUniqueId();
    void RunPendingWriteEvaluation();

    // What the association clearing takes off devices that their own association operations do
    // not make again: the devices cleared, and the devices outside them that had linked themselves
    // with one (each lists it in an association of the name the cleared one lists them in).
    struct ClearedLinks {
        std::vector<const Device*> cleared;
        std::vector<Common::shared_ptr<Device>> linkers;
    };
    void ClearAssociationsPass(const Common::shared_ptr<Device>& self, ReenumeratePredicate& policy,
                               ClearedLinks& links);
    // Notes in links the devices that list this one in an association of the name this one lists
    // them in.
    void NoteLinkers(ClearedLinks& links);
    void TopDownPass(const Common::shared_ptr<Device>& self, ReenumeratePredicate& policy,
                     const Common::shared_ptr<ReenumerateContext>& context,
                     OperationReturnList& results);
    void AssociationPass(const Common::shared_ptr<Device>& self, ReenumeratePredicate& policy,
                         OperationReturnList& results);
    // This device's association operations that the policy lets run; a refusal is recorded only
    // when recordRefusals.
    void RunOwnAssociations(const Common::shared_ptr<Device>& self, ReenumeratePredicate& policy,
                            OperationReturnList& results, bool recordRefusals);
    // The association operations of the linkers links names that this pass neither cleared nor
    // leaves as they are: the links they had made with a cleared device are made again.
    void RelinkPass(ReenumeratePredicate& policy, ClearedLinks& links,
                    OperationReturnList& results);
    void BottomUpPass(const Common::shared_ptr<Device>& self, ReenumeratePredicate& policy,
                      const Common::shared_ptr<ReenumerateContext>& context,
                      OperationReturnList& results);
    void WriteOperationPass(const Common::shared_ptr<Device>& self, ReenumeratePredicate& policy);
    void EvaluateWriteOperations(const Common::shared_ptr<Device>& self,
                                 ReenumeratePredicate& policy);
    // The write operations wait for their evaluation again: what an evaluation since the last
    // top-down pass listed (operations and refusal records) leaves the lists.
    void AwaitWriteEvaluation();
    // Marks this node and its subtree deleted.
    void MarkDeleted();
    // SubtreeStamp's walk of this node's subtree.
    void MixSubtreeStamp(std::uint64_t& hash);
    // AwaitWriteEvaluation for this node and its subtree.
    void AwaitSubtreeWriteEvaluation();
    // The top of this node's tree (walking parents).
    Device& TreeTop();

    Common::shared_ptr<TreeMutex> mutex_;
    Device* parent_ = nullptr;
    OperationList operations_;
    DeviceAssociationList associations_;
    UnavailableOperationList unavailable_;
    // This device's operation objects, of the operations listed or run on it, made on first need.
    OwnOperations ownOperations_;
    // Where FindOwnOperation starts its next search.
    std::size_t ownCursor_ = 0;
    // One bit per kept prototype (OwnOperationBit), set while it may be kept: a prototype whose
    // bit is clear is kept by no entry, which the passes ask for every refused operation.
    std::array<std::uint64_t, 4> ownBits_{};
    // The flags side by side (a tree holds thousands of devices).
    bool shareParentMutex_ = true;
    bool writeOperationsPending_ = false;
    bool deleted_ = false;
};

// The first element of [first, last) about which device's IsSameDevice answers true, else last.
template <class Iterator>
Iterator FindSameDevice(Iterator first, Iterator last, Device& device) {
    for (; first != last; ++first)
        if (*first && device.IsSameDevice(**first)) return first;
    return last;
}

// Run with each device as it is destroyed, for what keeps records by device object: they go with
// it. At most four, each registered once, from any thread; a forget must not destroy a device.
using DeviceForget = void (*)(const Device&);
void ForgetWithEachDevice(DeviceForget forget);

}  // namespace Core
