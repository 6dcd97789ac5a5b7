#include "browser/src/DeviceManager.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/ReuseFields.h"
#include "COMMON/src/Synchronization.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"
#include "LIBKVTCOMMON/src/services/ChangeCounters.h"
#include "LIBKVTCOMMON/src/services/ControllerLock.h"
#include "LIBKVTCOMMON/src/services/ControllerReadState.h"
#include "LIBKVTCOMMON/src/services/ControllerRereads.h"
#include "LIBKVTCOMMON/src/services/LibraryCaches.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "LIBKVTCOMMON/src/services/RereadAfterWrite.h"
#include "LIBKVTCOMMON/src/services/SupportedControllers.h"
#include "LIBKVTCOMMON/src/services/WritesElsewhere.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/AttributeText.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/SubtreeText.h"
#include "VELDMOD/core/src/TreeGeneration.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/PlainPerformer.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"

namespace KVTSAL_PRIVATE {

namespace {

// When the manager last reenumerated from each unique id (seconds); absent means never.
Common::map<std::string, std::int64_t> g_reenumerationTimes;
// The last top-level reenumeration of ReenumerateTopLevelDevices(AtStart).
std::int64_t g_lastTopLevelReenumeration = 0;
// Devices that did not answer the last reenumeration that visited them (unique ids).
Common::set<std::string> g_unreadable;

constexpr std::int64_t kSelectionInterval = 10;
constexpr std::int64_t kRefreshInterval = 2;
constexpr std::int64_t kTopLevelInterval = 3;

using KVTCOMMON::Logger;

std::string UniqueIdOf(const Core::DevicePtr& device) {
    return device ? device->GetAttributeString(ATTR_NAME_UNIQUE_ID) : std::string();
}

const Core::KeyedAttributeName kManagerTypeName(ATTR_NAME_TYPE);

bool IsMasterType(Core::Device& device) {
    const Core::AttributeText type(device, kManagerTypeName);
    return type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER || type == ATTR_VALUE_TYPE_HBA;
}

// What the last top-level reenumeration of the page's tree was made under, for the verify mode's
// check of the top level it left (a selection or rescan of the root within its interval): by node
// path, each top-level controller's or adapter's changes by itself when it began and whether a
// planted fault's answer to one of its own commands went into it.
struct TopLevelMade {
    std::map<std::string, Common::Reuse::Made, std::less<>> byNode;
};
TopLevelMade g_topLevelMade;

// A device's own entries (the top level's check), or its subtree's, as the verify mode compares
// them field by field.
Core::SubtreeView EntriesOf(const Core::DevicePtr& device, bool own) {
    return KVTCOMMON::ControllerSubtree(
        device, own ? Core::SubtreeView::Shows::Own : Core::SubtreeView::Shows::Attributes);
}

// The device whose subtree a copy of the page's tree holds (CopiesBelowCopied), beside the root's
// top level.
thread_local const Core::Device* t_copied = nullptr;

bool CopiesBelowCopied(Core::Device& device) {
    if (!device.HasParent()) return true;
    bool below = false;
    device.WalkUp([&](Core::Device& at, const Common::shared_ptr<Core::Device>*) {
        below = &at == t_copied;
        return !below;
    });
    return below;
}

// What the last copy read afresh of a device held (JudgeAgainstCopy), and the tree generation it
// was read at: while no tree changed since, it stands for a copy read again. Beside it what the
// page's tree held at the last judgement, rendered with no test's stale value in it, and the
// subtree's stamp then: while the stamp is the same, it stands for the page's tree rendered again
// (a listing's requests select each of a controller's devices in turn).
struct CopyRead {
    const Core::Device* device = nullptr;
    bool own = false;
    std::uint64_t generation = 0;
    Common::Reuse::FieldTexts<5> fresh;
    std::optional<std::uint64_t> keptStamp;
    Common::Reuse::FieldTexts<5> kept;
};

// What the page's tree holds as the verify mode renders it, tree planted in first: the rendering
// of the last judgement while the subtree's stamp is the one it was made at and no test planted a
// stale value. Under the tree mutex.
Common::Reuse::FieldTexts<5> KeptTexts(Common::Reuse::Use& use, Core::SubtreeView& tree,
                                       CopyRead& read) {
    Common::Reuse::Plant(use, Core::kSubtreeFields, tree);
    const bool planted = use.Planted() != nullptr;
    const std::uint64_t stamp = tree.device->SubtreeStamp();
    if (!planted && read.keptStamp == stamp) return read.kept;
    Common::Reuse::FieldTexts<5> kept = Core::SubtreeFieldTexts(tree);
    read.keptStamp.reset();
    if (!planted) {
        read.kept = kept;
        read.keptStamp = stamp;
    }
    return kept;
}
std::vector<CopyRead> g_copyReads;

// use judges what device holds (its own entries, or its subtree's) against a copy of it read
// afresh by predicate beside the page's tree, in a copy of the page's root that holds the top
// level and device's subtree: the page's tree, its objects and what was built on it stay as they
// are, whatever the two hold (a difference ends the process, or its record excuses it), and the
// copy's changes are noted nowhere (Core::TreeChangesUnnoted). Requests that find no tree changed
// since the last copy of the device was read take what it held.
void JudgeAgainstCopy(Common::Reuse::Use& use, const Core::DevicePtr& root,
                      const Core::DevicePtr& device, Core::Device::ReenumeratePredicate& predicate,
                      bool own = false) {
    const Core::TreeChangesUnnoted unnoted;
    const std::uint64_t generation = Core::TreeGeneration();
    auto read = std::find_if(g_copyReads.begin(), g_copyReads.end(), [&](const CopyRead& r) {
        return r.device == device.Get() && r.own == own;
    });
    if (read == g_copyReads.end()) {
        if (g_copyReads.size() >= 16) g_copyReads.erase(g_copyReads.begin());
        read = g_copyReads.insert(g_copyReads.end(), CopyRead{device.Get(), own, 0, {}, {}, {}});
    }
    const bool stands = read->generation == generation && generation != 0;
    const std::string id = UniqueIdOf(device);
    // A test's stale value is put back once judged: the page's tree stays as it is.
    Core::SubtreeView tree = EntriesOf(device, own);
    Common::Reuse::FieldTexts<5> kept;
    Core::DevicePtr copied;
    {
        const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(
            *device->GetTreeMutex());
        kept = KeptTexts(use, tree, *read);
        if (!stands) {
            t_copied = device.Get();
            copied = root->CloneTree(&CopiesBelowCopied);
            t_copied = nullptr;
        }
    }
    if (!stands) {
        Core::DevicePtr copy;
        if (copied) {
            Core::DeviceFinder finder(copied);
            finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
            copy = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
        }
        if (copy) copy->Reenumerate(predicate);
        read->fresh = {};
        if (copy) {
            const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(
                *copy->GetTreeMutex());
            read->fresh = Core::SubtreeFieldTexts(EntriesOf(copy, own));
        }
        read->generation = generation;
    }
    const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(
        *device->GetTreeMutex());
    Core::PutBack(tree);
    Common::Reuse::Judge(use, Core::kSubtreeFields, kept, read->fresh);
}

// The children the top-level reenumeration keeps: none of an array controller or HBA.
bool CopiesChildrenAtStart(Core::Device& device) {
    return !IsMasterType(device);
}

void Stamp(const std::string& id) {
    g_reenumerationTimes.Insert(id, NowSeconds());
}

// The stamp of id is younger than interval seconds.
bool StampedWithin(const std::string& id, std::int64_t interval) {
    auto it = g_reenumerationTimes.Find(id);
    return it != g_reenumerationTimes.End() && NowSeconds() - it->second < interval;
}

// Notes which devices answered a reenumeration: one whose read or discovery could not reach it
// did not (its attributes are then what an earlier read left).
void NoteAnswers(const Core::OperationReturnList& results) {
    Common::set<std::string> silent;
    for (const Core::OperationReturn& result : results)
        if (result.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_COMMUNICATION_ERROR))
            silent.Insert(result.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    // A reread's thousands of answers: with nothing silent and nothing unreadable before, there
    // is nothing to note.
    if (silent.Empty() && g_unreadable.Empty()) return;
    for (const Core::OperationReturn& result : results) {
        const std::string id = result.GetAttributeString(ATTR_NAME_UNIQUE_ID);
        if (silent.Find(id) != silent.End())
            g_unreadable.Insert(id);
        else
            g_unreadable.Erase(id);
    }
}

// The start's top-level reenumeration runs: the last one is not within its interval.
bool TopLevelDue() {
    return NowSeconds() - g_lastTopLevelReenumeration >= kTopLevelInterval;
}

bool Unreadable(const std::string& id) {
    return g_unreadable.Find(id) != g_unreadable.End();
}

// The PCI location a slot's hexadecimal texts name against an adapter's decimal ones; an adapter
// that publishes no domain sits in domain 0.
bool AdapterInSlot(Core::Device& adapter, Core::Device& slot) {
    const struct {
        const char* slotName;
        const char* adapterName;
    } parts[] = {{ATTR_NAME_NVME_SEGMENT, ATTR_NAME_PCI_DOMAIN},
                 {ATTR_NAME_NVME_BUS, ATTR_NAME_PCI_BUS},
                 {ATTR_NAME_NVME_DEVICE, ATTR_NAME_PCI_DEVICE},
                 {ATTR_NAME_NVME_FUNCTION, ATTR_NAME_PCI_FUNCTION}};
    for (const auto& part : parts) {
        const std::string hex = slot.GetAttributeString(part.slotName);
        std::string decimal = adapter.GetAttributeString(part.adapterName);
        KVT_GCC12_BOGUS_RESTRICT(if (decimal.empty() && part.adapterName == ATTR_NAME_PCI_DOMAIN)
                                     decimal = "0";)
        if (hex.empty() || decimal.empty()) return false;
        if (std::strtoull(hex.c_str(), nullptr, 16) != std::strtoull(decimal.c_str(), nullptr, 10))
            return false;
    }
    return true;
}

// The unique id and status of device and of every device below it, in tree order: a refresh that
// changes one ended (or started) a task whose state the relatives' reads derive too.
using StatusWalk = std::vector<std::pair<std::string, std::string>>;
void CollectStatuses(Core::Device& device, StatusWalk& walk) {
    walk.emplace_back(device.GetAttributeString(ATTR_NAME_UNIQUE_ID),
                      device.GetAttributeString(ATTR_NAME_STATUS));
    for (auto child = device.ChildrenBegin(); child != device.ChildrenEnd(); ++child)
        if (*child) CollectStatuses(**child, walk);
}

StatusWalk StatusesAtAndBelow(Core::Device& device) {
    StatusWalk walk;
    CollectStatuses(device, walk);
    return walk;
}

// device or a device below it did not answer its last read.
bool UnreadableBelow(Core::Device& device) {
    if (Unreadable(device.GetAttributeString(ATTR_NAME_UNIQUE_ID))) return true;
    for (auto child = device.ChildrenBegin(); child != device.ChildrenEnd(); ++child)
        if (*child && UnreadableBelow(**child)) return true;
    return false;
}

_SALDeviceManager& TheManager() {
    return Globals().deviceManager;
}

// The parent as GetParent finds it, without making its handle (a search of the grandparent's
// children); none for a device marked deleted.
const Core::Device* ParentAddressOf(Core::Device& device) {
    const Core::Device* found = nullptr;
    device.WalkUp([&](Core::Device& at, const Core::DevicePtr*) {
        if (&at == &device) return true;
        found = &at;
        return false;
    });
    return found;
}

// The tables say which device an id names, so the pages' answers depend on them: a change is noted
// as a change of the tree (Core::NoteTreeChange); entering what is already there is none.

// Answers the device the entry held before when another one was there (its address only: the
// entry no longer holds it).
const Core::Device* EnterHandle(_SALDeviceManager::DeviceTable& table, const std::string& id,
                                const Core::DevicePtr& device) {
    auto it = table.find(id);
    const bool held = it != table.end() && it->second.held;
    if (held && it->second.device.Get() == device.Get()) return nullptr;
    const Core::Device* replaced = held ? it->second.device.Get() : nullptr;
    if (it == table.end()) it = table.try_emplace(id).first;
    it->second.device = device;
    it->second.held = true;
    Core::NoteTreeChange();
    return replaced;
}

// The text masterId, shared with the entries entered for it lately: a registering walk enters the
// same few controller ids for thousands of devices.
std::shared_ptr<const std::string> SharedMasterIdText(const std::string& masterId) {
    thread_local std::array<std::shared_ptr<const std::string>, 8> recent;
    thread_local std::size_t next = 0;
    for (const auto& held : recent)
        if (held && *held == masterId) return held;
    auto made = std::make_shared<const std::string>(masterId);
    recent[next] = made;
    next = (next + 1) % recent.size();
    return made;
}

void EnterId(_SALDeviceManager::DeviceTable& table, const std::string& id,
             const std::string& masterId) {
    auto it = table.find(id);
    if (it != table.end() && it->second.masterId && *it->second.masterId == masterId) return;
    if (it == table.end()) it = table.try_emplace(id).first;
    it->second.masterId = SharedMasterIdText(masterId);
    Core::NoteTreeChange();
}

// A device's entry in the manager's table, as the verify mode compares those a visit made with
// those it enters again: whether its id names it (its handle), and its master id. A test's stale
// value takes the handle from the entry and changes the master id, which entering sets again.
struct VisitedEntries {
    _SALDeviceManager::DeviceTable* devices;
    const Core::Device* device;
    std::string id;
};

const Common::Reuse::Fields<VisitedEntries, 2> kVisitedEntriesFields = {{
    {"handle", nullptr,
     [](const VisitedEntries& entries, std::string& text) {
         const auto entry = entries.devices->find(entries.id);
         const bool held = entry != entries.devices->end() && entry->second.held;
         text +=
             entries.id + (!held                                          ? " no handle\n"
                           : entry->second.device.Get() == entries.device ? " this device\n"
                                                                          : " another device\n");
     },
     [](VisitedEntries& entries, const Common::Reuse::Stale&) {
         const auto entry = entries.devices->find(entries.id);
         if (entry == entries.devices->end() || !entry->second.held) return false;
         entry->second.device = {};
         entry->second.held = false;
         return true;
     }},
    {"master", nullptr,
     [](const VisitedEntries& entries, std::string& text) {
         const auto entry = entries.devices->find(entries.id);
         text +=
             entries.id + " master " +
             (entry != entries.devices->end() && entry->second.masterId ? *entry->second.masterId
                                                                        : std::string("none")) +
             "\n";
     },
     [](VisitedEntries& entries, const Common::Reuse::Stale& stale) {
         auto& held = (*entries.devices)[entries.id].masterId;
         std::string master = held ? *held : std::string();
         stale.Change(master);
         held = std::make_shared<const std::string>(std::move(master));
         return true;
     }},
}};

}  // namespace

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               Platform::Services::GetClock().Now().time_since_epoch())
        .count();
}

std::string _SALDeviceManager::GetMasterDeviceId() const {
    return UniqueIdOf(master_);
}

Core::DevicePtr _SALDeviceManager::FindDevice(const std::string& id) const {
    const auto it = devices_.find(id);
    if (it == devices_.end()) return Core::DevicePtr();
    if (it->second.held) return it->second.device;
    if (!it->second.masterId) return Core::DevicePtr();
    const auto master = devices_.find(*it->second.masterId);
    return master != devices_.end() && master->second.held ? master->second.device
                                                           : Core::DevicePtr();
}

void _SALDeviceManager::AddDevice(const std::string& id, Core::DevicePtr device) {
    EnterHandle(devices_, id, device);
    EnterId(devices_, id, UniqueIdOf(GetMasterDeviceOf(device)));
}

void _SALDeviceManager::AddChildDevice(const std::string& id, const Core::DevicePtr& child,
                                       const std::string& masterId) {
    EnterHandle(devices_, id, child);
    EnterId(devices_, id, masterId);
}

bool _SALDeviceManager::SubtreeRegistered(const std::string& id, const Core::Device& device) const {
    return registeredTop_ == &device && registeredTopId_ == id &&
           registeredGeneration_ == Core::TreeGeneration();
}

void _SALDeviceManager::NoteSubtreeRegistered(const std::string& id, const Core::Device& device) {
    registeredTop_ = &device;
    registeredTopId_ = id;
    // Taken after the walk: what its own entries changed is behind this generation.
    registeredGeneration_ = Core::TreeGeneration();
}

Core::DevicePtr _SALDeviceManager::MasterAboveChildrenOf(const Core::DevicePtr& device) {
    // The steps of GetMasterDeviceOf's walk: a device without a handle of its own (the top)
    // ends it.
    for (Core::DevicePtr at = device; at;) {
        if (!at->GetSelf()) break;
        if (IsMasterType(*at)) return at;
        at = at->GetParent();
    }
    return Core::DevicePtr();
}

Core::DevicePtr _SALDeviceManager::MasterOfChild(const Core::DevicePtr& child,
                                                 const Core::DevicePtr& parentMaster) {
    if (child && IsMasterType(*child)) return child;
    return parentMaster;
}

Core::DevicePtr _SALDeviceManager::GetMasterDeviceOf(Core::DevicePtr device) {
    if (!device || IsMasterType(*device)) return device;
    for (Core::DevicePtr at = device; at->HasParent();) {
        at = at->GetParent();
        if (!at) break;
        if (IsMasterType(*at)) return at;
    }
    return device;
}

std::string _SALDeviceManager::GetRegisteredMasterId(const std::string& id) const {
    const auto it = devices_.find(id);
    return it != devices_.end() && it->second.masterId ? *it->second.masterId : std::string();
}

void _SALDeviceManager::AddMasterId(const std::string& id, const std::string& masterId) {
    EnterId(devices_, id, masterId);
}

bool _SALDeviceManager::SelectDevice(const std::string& id) {
    Core::DevicePtr device = FindDevice(id);
    std::string masterId = GetRegisteredMasterId(id);
    if (masterId.empty()) return false;
    // A dropped entry, or a device an earlier reenumeration lost (a passing fault can hide a
    // device that is still there): its master is read again before the device counts as gone.
    if (!device || (!device->IsValid() && masterId != id)) {
        Logger::Print("SAL: Reenumerate Device: %s", masterId.c_str());
        if (masterId == KVTSAL::kRootId) {
            KVTCOMMON::ResetLibraryCaches(root_);
            ReenumerateTopLevel();
            Stamp(KVTSAL::kRootId);
        } else if (Core::DevicePtr master = FindDevice(masterId); master && master->IsValid()) {
            KVTCOMMON::ResetLibraryCaches(master);
            ReenumerateWithCallback(master);
            Stamp(masterId);
        }
        device = FindDevice(id);
        if (!device) return false;
    }
    if (!device->IsValid()) {
        Forget(id);
        return false;
    }
    const Core::DevicePtr master = GetMasterDeviceOf(device);
    const bool changed = master.Get() != master_.Get();

    Common::vector<std::string>& selected = Globals().SelectedDeviceIds;
    const bool reselection = selected.Size() == 1 && selected[0] == id;
    if (!reselection) {
        selected.Clear();
        selected.PushBack(id);
    }
    LogSALEvent({device}, reselection ? 1 : 0);

    if (changed) {
        const Core::DevicePtr previous = master_;
        if (previous && previous->HasOperation(OPERATION_WRITE_SET_ENCRYPTION_LOGOUT)) {
            // Selecting it again reads it afresh: the login has ended.
            g_reenumerationTimes.Insert(UniqueIdOf(previous), 0);
            PerformIfOffered(previous, OPERATION_WRITE_SET_ENCRYPTION_LOGOUT);
        }
        KVTCOMMON::ReleaseControllerLock(previous);
        master_ = master;
        Core::NoteTreeChange();
        erasePending_ = false;
        if (id == KVTSAL::kRootId) DropAllButRoot();
        LogSALEvent({master, previous}, 3);
    }

    masterId = GetMasterDeviceId();
    if (StampedWithin(masterId, kSelectionInterval)) {
        // The tree as the last read left it (the verify mode compares a copy read afresh).
        KeepTreeWithinInterval();
        return true;
    }
    Logger::Print("SAL: Reenumerate Device: %s", masterId.c_str());
    ResetMasterDeviceCaches();
    if (masterId != KVTSAL::kRootId)
        ReenumerateWithCallback(master_);
    else
        ReenumerateTopLevel();
    Stamp(masterId);
    if (masterId == subtreeOwed_) subtreeOwed_.clear();
    // The reenumeration may have found the device gone since the page listed it.
    const Core::DevicePtr now = FindDevice(id);
    if (now && now->IsValid()) return true;
    Forget(id);
    selected.Clear();
    return false;
}

bool _SALDeviceManager::SelectDevices(const Common::vector<std::string>& ids) {
    Common::vector<std::string> distinct;
    for (const std::string& id : ids)
        if (std::find(distinct.begin(), distinct.end(), id) == distinct.end())
            distinct.PushBack(id);
    if (distinct.Size() == 1) return SelectDevice(distinct[0]);
    if (distinct.Empty()) return false;

    Common::list<Core::DevicePtr> devices;
    for (const std::string& id : distinct) {
        auto it = devices_.find(id);
        if (it == devices_.end() || !it->second.device) return false;
        if (!master_ || GetMasterDeviceOf(it->second.device).Get() != master_.Get()) return false;
        devices.PushBack(it->second.device);
    }
    Common::vector<std::string>& selected = Globals().SelectedDeviceIds;
    bool same = selected.Size() == distinct.Size();
    for (const std::string& id : distinct)
        same = same && std::find(selected.begin(), selected.end(), id) != selected.end();
    if (same) {
        LogSALEvent(devices, 1);
    } else {
        selected = distinct;
        LogSALEvent(devices, 0);
    }
    return true;
}

void _SALDeviceManager::ClearDeviceSelection() {
    Globals().SelectedDeviceIds.Clear();
    LogSALEvent({}, 2);
}

void _SALDeviceManager::ClearMasterDeviceSelection() {
    ClearDeviceSelection();
    const Core::DevicePtr previous = master_;
    if (previous) PerformIfOffered(previous, OPERATION_WRITE_SET_ENCRYPTION_LOGOUT);
    const bool leavingController = previous.Get() != root_.Get() || !previous;
    // The arrays go while the lock still keeps other processes off the controller.
    if (leavingController && previous &&
        previous->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        DeleteEmptyArrays(previous);
    KVTCOMMON::ReleaseControllerLock(previous);
    if (leavingController) DropAllButRoot();
    if (master_.Get() != root_.Get()) Core::NoteTreeChange();
    master_ = root_;
    erasePending_ = false;
    LogSALEvent({root_, previous}, 3);
}

void _SALDeviceManager::DeleteEmptyArrays(Core::DevicePtr controller) {
    // Another process working on the controller gets no delete from here.
    const bool locked =
        KVTCOMMON::IsControllerLockHeld(controller) || KVTCOMMON::AcquireControllerLock(controller);
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
    Core::DeviceList arrays;
    finder.FindAll(arrays, 2);
    for (const Core::DevicePtr& array : arrays) {
        if (!array || array->ChildrenBegin() != array->ChildrenEnd()) continue;
        auto discovered = logicalDriveDiscovery_.Find(UniqueIdOf(array));
        if (discovered == logicalDriveDiscovery_.End() || !discovered->second) continue;
        if (locked) PerformIfOffered(array, OPERATION_WRITE_DELETE_ARRAY);
        KVTCOMMON::ForgetArrayMadeInTreeAlone(array);
    }
}

bool _SALDeviceManager::AcquireDeviceLock(Core::DevicePtr device, bool take) {
    if (!device) device = master_;
    if (!device) return false;
    if (KVTCOMMON::IsControllerLockHeld(device)) return true;
    if (KVTCOMMON::IsControllerLockedElsewhere(device)) return false;
    if (!take) return true;
    return KVTCOMMON::AcquireControllerLock(device);
}

bool _SALDeviceManager::RefreshDevice(Core::DevicePtr device) {
    if (!device) return false;
    const std::string id = UniqueIdOf(device);
    Logger::Print("SAL: Refresh Device: %s", id.c_str());
    if (master_ && id == GetMasterDeviceId()) {
        auto it = g_reenumerationTimes.Find(id);
        if (it != g_reenumerationTimes.End() && NowSeconds() - it->second <= kRefreshInterval) {
            KeepTreeWithinInterval();
            return device->IsValid() && !Unreadable(id);
        }
    }
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_NVME_SLOT))
        return RefreshSlot(device);
    const bool wasUnreadable = Unreadable(id);
    // Answering again after a fault, what the failed reads left around the device (its
    // associations, its relatives' states) is read afresh with its whole controller; so is it
    // when a status changed (a task ended or began): the array's and the controller's reads
    // derive their own state from it (an array transforming), and the operations the relatives
    // offer, the device's own among them, are decided by those.
    const Core::DevicePtr master = GetMasterDeviceOf(device);
    const bool hasRelatives = master && master.Get() != device.Get() && master.Get() != root_.Get();
    const StatusWalk before = hasRelatives ? StatusesAtAndBelow(*device) : StatusWalk();
    ResetMasterDeviceCaches();
    // Devices the refresh finds anew are registered, so the ids the page holds stay good.
    KVTCOMMON::ReenumeratePredicateWithCallback everything(&OnDeviceReenumerated);
    NoteResults(ReenumerateRegistering(device, everything));
    if (!device->IsValid() || Unreadable(id)) return false;
    if (hasRelatives && (wasUnreadable || StatusesAtAndBelow(*device) != before)) {
        ReenumerateWithCallback(master);
        Stamp(UniqueIdOf(master));
    }
    return device->IsValid();
}

// The page shows an NVMe device as its slot, and the slot itself holds only what the platform's
// slot table says: its refresh reads the adapter in the slot and answers as that adapter and its
// drive did.
bool _SALDeviceManager::RefreshSlot(Core::DevicePtr slot) {
    const std::string id = UniqueIdOf(slot);
    KVTCOMMON::ReenumeratePredicateWithCallback everything(&OnDeviceReenumerated);
    NoteResults(ReenumerateRegistering(slot, everything));
    if (!slot->IsValid()) return false;
    bool answered = true;
    if (root_) {
        Core::DeviceFinder finder(root_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_HBA));
        Core::DeviceList adapters;
        finder.FindAll(adapters, Core::DeviceFinder::DIRECTION_DOWN);
        for (const Core::DevicePtr& adapter : adapters)
            if (AdapterInSlot(*adapter, *slot) &&
                (!RefreshDevice(adapter) || UnreadableBelow(*adapter)))
                answered = false;
    }
    if (answered)
        g_unreadable.Erase(id);
    else
        g_unreadable.Insert(id);
    return answered && slot->IsValid();
}

void _SALDeviceManager::ReenumerateMaster(const char* logFormat) {
    const std::string masterId = GetMasterDeviceId();
    if (masterId == subtreeOwed_) subtreeOwed_.clear();
    ReadMasterInFull(logFormat);
    Stamp(masterId);
}

void _SALDeviceManager::ReadMasterInFull(const char* logFormat) {
    const std::string masterId = GetMasterDeviceId();
    DropDevicesOf(masterId);
    Logger::Print(logFormat, masterId.c_str());
    ResetMasterDeviceCaches();
    // A write is mostly followed by another on the same controller: its drives keep what they
    // decoded, and the next reread takes it where their answers are unchanged.
    const Core::DecodedReadsKept kept;
    ReenumerateWithCallback(master_);
}

void _SALDeviceManager::RereadMasterSettings(const std::string& masterId,
                                             Common::Reuse::Kind kind) {
    Logger::Print("SAL: Reread the settings of %s", masterId.c_str());
    // The stamp of the last full read stays as it is: the arrays and drives are that read's, and a
    // selection past its interval reads them again. The verify mode's full read stamps nothing
    // either, so that the mode rereads when the page does.
    KVTCOMMON::RereadControllerAlone(
        master_,
        [&] {
            KVTCOMMON::ControllerAlonePredicate alone;
            NoteResults(ReenumerateRegistering(master_, alone));
        },
        [&] { ReadMasterInFull("SAL: Read in full in the verify mode: %s"); }, kind);
}

void _SALDeviceManager::ReenumerateBeforeOperation(Core::DevicePtr) {
    if (!erasePending_ || !master_) return;
    erasePending_ = false;
    ReenumerateMaster("SAL: Reenumerate Device Before operation: %s");
}

void _SALDeviceManager::ReenumerateAfterOperation(Core::DevicePtr device,
                                                  const std::string& operationName,
                                                  KVTCOMMON::Reread reread) {
    erasePending_ = operationName == OPERATION_WRITE_ERASE_DRIVE && device &&
                    device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    if (!master_ || reread == KVTCOMMON::Reread::Nothing) return;
    if (reread == KVTCOMMON::Reread::ControllerAlone) {
        // Nothing but the controller's own settings changed: its arrays and drives answer as
        // before the write.
        RereadMasterSettings(GetMasterDeviceId());
        return;
    }
    // A run that planned an array in this tree alone (nothing sent) is read in full as well: the
    // reread registers the array and shows its drives taken.
    ReenumerateMaster("SAL: Reenumerate Device After operation: %s");
}

void _SALDeviceManager::FollowWritesElsewhere(const std::string& settingsOf) {
    // What this request may show of the console's writes is what settled before it took their
    // notes: one still under way then excuses what the verify mode finds of it in this request.
    Common::Reuse::LearnsOfWrites();
    const Common::vector<KVTCOMMON::WrittenElsewhere> written =
        KVTCOMMON::TakeControllersWrittenElsewhere();
    const std::string masterId = master_ ? GetMasterDeviceId() : std::string();
    // An owed subtree that is no longer the master's is read when its controller is next selected.
    if (!subtreeOwed_.empty() && subtreeOwed_ != masterId) {
        g_reenumerationTimes.Erase(subtreeOwed_);
        subtreeOwed_.clear();
    }
    const bool settingsPage = master_ && !masterId.empty() && settingsOf == masterId;
    bool reread = !subtreeOwed_.empty() && !settingsPage;
    bool settingsRead = false;
    for (const KVTCOMMON::WrittenElsewhere& note : written) {
        if (!master_ || note.controllerId != masterId)
            g_reenumerationTimes.Erase(note.controllerId);
        else if (note.settingsOnly && settingsPage)
            settingsRead = true;
        else
            reread = true;
    }
    if (reread) {
        g_reenumerationTimes.Erase(masterId);
        ReenumerateMaster("SAL: Reenumerate Device After operation: %s");
    } else if (!settingsRead && settingsPage && subtreeOwed_ == masterId) {
        // The settings page of an operation whose every run wrote the controller's own settings
        // alone (the per-operation note, OperationWritesControllerOwnSettings) needs no more of
        // the owed subtree than the read alone gave.
        KeepOwedSubtree(masterId);
    } else if (settingsRead) {
        // The settings page shows and writes the controller's own settings: its arrays and drives
        // answer as before the writes, and the page's own write, or the next request that reads
        // them, rereads them.
        ResetMasterDeviceCaches();
        RereadMasterSettings(masterId, Common::Reuse::Kind::ConsoleWriteNote);
        subtreeOwed_ = masterId;
    }
    if (!written.Empty() || reread) Core::NoteTreeChange();
}

void _SALDeviceManager::EnumerateDevices(const std::string& typeName) {
    const Common::vector<std::string>& selected = Globals().SelectedDeviceIds;
    if (selected.Size() != 1) return;
    auto it = devices_.find(selected[0]);
    if (it == devices_.end() || !it->second.device) return;
    const Core::DevicePtr named = it->second.device;
    if (!named->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_MOD_ROOT)) return;
    if (typeName == KVTSAL::kTypeQuorvexController || typeName == KVTSAL::kTypeHostBusAdapter)
        return;
    ReenumerateWithCallback(named);
}

void _SALDeviceManager::ReenumerateTopLevelDevices() {
    ClearMasterDeviceSelection();
    if (NowSeconds() - g_lastTopLevelReenumeration < kTopLevelInterval) {
        KeepTreeWithinInterval();
        return;
    }
    ResetMasterDeviceCaches();
    Logger::Print("SAL: Reenumerate top level devices");
    if (!busRescanFlag_) SetBusRescanType(false);
    ReenumerateTopLevel();
    SetBusRescanType(true);
    g_lastTopLevelReenumeration = NowSeconds();
}

void _SALDeviceManager::ReenumerateTopLevelDevicesAtStart() {
    ReenumerateTopLevelAtStart(TopLevelDue());
}

void _SALDeviceManager::ReenumerateTopLevelAtStart(bool due) {
    Logger::Print("SAL: Reenumerate top level devices");
    if (!due) return;
    if (!busRescanFlag_) SetBusRescanType(false);
    ReenumerateTopLevel();
    SetBusRescanType(true);
    g_lastTopLevelReenumeration = NowSeconds();
}

void _SALDeviceManager::EnableOfflineOperations(bool busRescanFlag) {
    busRescanFlag_ = busRescanFlag;
    // The top-level reenumeration at the end discovers the controllers and adapters in the copy
    // and nothing below them, so it drops all their children: when it will run, the model root
    // need not have been discovered (that is left to the first caller that needs the whole tree),
    // and what lies below controllers and adapters is not copied at all.
    const bool topLevelDue = TopLevelDue();
    const Core::DevicePtr modelRoot =
        topLevelDue ? Core::DeviceFactory().CreateRefreshedRoot() : KVTCOMMON::DiscoveredRoot();
    root_ = modelRoot ? modelRoot->CloneTree(topLevelDue ? &CopiesChildrenAtStart : nullptr)
                      : Core::DevicePtr();
    Core::NoteTreeChange();
    if (!root_) return;
    root_->Refresh();
    AddDevice(UniqueIdOf(root_), root_);
    if (Globals().offline) {
        Logger::Print("SAL: Enable offline operations");
        if (Common::shared_ptr<Core::DeviceOperation> mask =
                root_->NewOperation(OPERATION_WRITE_SET_CAPABILITY_MASK)) {
            mask->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                               ATTR_NAME_CAPABILITY_MASK_OFFLINE,
                               Core::AttributeValue(ATTR_VALUE_CAPABILITY_MASK_OFFLINE_ENABLE));
            root_->PerformOperation(mask);
        }
    }
    Logger::PrintLevel(0, "SAL: Register supported controllers");
    KVTCOMMON::RegisterSupportedControllers(root_);
    KVTCOMMON::EnableLibraryCaches(root_);
    ReenumerateTopLevelAtStart(topLevelDue);
}

void _SALDeviceManager::ResetMasterDeviceCaches() {
    KVTCOMMON::ResetLibraryCaches(master_ ? master_ : root_);
}

void _SALDeviceManager::SetBusRescanType(bool after) {
    if (!root_) return;
    Common::shared_ptr<Core::DeviceOperation> operation =
        root_->NewOperation(OPERATION_WRITE_BUS_RESCAN_TYPE);
    if (!operation) return;
    const char* value = !after           ? ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED
                        : busRescanFlag_ ? ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED
                                         : ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED;
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_BUS_RESCAN_TYPE,
                            Core::AttributeValue(value));
    root_->PerformOperation(operation);
}

void _SALDeviceManager::OnDeviceReenumerated(Core::DevicePtr device) {
    if (!device) return;
    TheManager().RegisterVisited(device);
}

void _SALDeviceManager::RegisterVisited(const Core::DevicePtr& device) {
    // Each pass of a reenumeration visits every device again: one with the attributes, parent and
    // master its entries were made from in an earlier pass, while its master's controller has the
    // change counter they were made under, has them already.
    const std::uint64_t stamp = device->ContentStamp();
    VisitedDevice* const seen = visited_.Find(device.Get());
    using Source = VisitedDevice::Source;
    const auto entered = [&] {
        if (seen == nullptr || sharedIds_ || seen->stamp != stamp ||
            seen->parent != ParentAddressOf(*device))
            return false;
        if (seen->master >= 0 && visitedMasters_[seen->master].counter.Count() != seen->changes)
            return false;
        if (seen->source == Source::Own) return true;
        if (seen->source != Source::Parent) return false;
        const VisitedDevice* const parentSeen = visited_.Find(seen->parent);
        return parentSeen != nullptr && parentSeen->master == seen->master;
    };
    VisitedEntries entries{&devices_, device.Get(), {}};
    Common::Reuse::FieldTexts<2> kept;
    // Made from the tree alone: nothing excuses a difference.
    std::optional<Common::Reuse::Use> use;
    if (entered()) {
        use.emplace(Common::Reuse::Kind::VisitedDevice, Common::Reuse::Made{},
                    [&] { return UniqueIdOf(device); });
        if (use->Serves()) return;
        // Entered afresh below, then compared.
        entries.id = use->Which();
        Common::Reuse::Plant(*use, kVisitedEntriesFields, entries);
        kept = Common::Reuse::Texts(kVisitedEntriesFields, entries);
    }
    const Core::DevicePtr parent = device->GetParent();
    const VisitedDevice* const parentSeen = parent ? visited_.Find(parent.Get()) : nullptr;
    const std::string id = UniqueIdOf(device);
    if (const Core::Device* replaced = EnterHandle(devices_, id, device);
        replaced != nullptr && visited_.Find(replaced) != nullptr)
        sharedIds_ = true;
    int master = -1;
    Source source = Source::Own;
    if (IsMasterType(*device)) {
        // A master entered again under its id keeps its index: the entries of the devices below
        // it, made from that index, stand.
        if (seen == nullptr || seen->master < 0 ||
            visitedMasters_[seen->master].device.Get() != device.Get() ||
            visitedMasters_[seen->master].id != id) {
            visitedMasters_.push_back(
                VisitedMaster{device, id, KVTCOMMON::ControllerCounter(*device)});
            master = static_cast<int>(visitedMasters_.size()) - 1;
        } else {
            master = seen->master;
        }
    } else if (parent) {
        // GetMasterDeviceOf(device): the master above the parent's children, else the device.
        if (parentSeen != nullptr) {
            master = parentSeen->master;
            source = Source::Parent;
        } else {
            source = Source::Other;
            if (const Core::DevicePtr above = MasterAboveChildrenOf(parent)) {
                visitedMasters_.push_back(
                    VisitedMaster{above, UniqueIdOf(above), KVTCOMMON::ControllerCounter(*above)});
                master = static_cast<int>(visitedMasters_.size()) - 1;
            }
        }
    }
    EnterId(devices_, id, master >= 0 ? visitedMasters_[master].id : id);
    const std::uint64_t changes = master >= 0 ? visitedMasters_[master].counter.Count() : 0;
    VisitedDevice entry{device, master, stamp, changes, parent.Get(), source};
    if (seen != nullptr)
        *seen = std::move(entry);
    else
        visited_.Enter(device.Get()) = std::move(entry);
    if (use) {
        entries.id = id;
        Common::Reuse::Judge(*use, kVisitedEntriesFields, kept,
                             Common::Reuse::Texts(kVisitedEntriesFields, entries));
    }
}

_SALDeviceManager::VisitedDevice* _SALDeviceManager::VisitedTable::Find(
    const Core::Device* device) {
    if (slots_.empty() || device == nullptr) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Home(device);; at = (at + 1) & mask) {
        if (slots_[at].device == device) return &entries_[slots_[at].entry];
        if (slots_[at].device == nullptr) return nullptr;
    }
}

_SALDeviceManager::VisitedDevice& _SALDeviceManager::VisitedTable::Enter(
    const Core::Device* device) {
    if (VisitedDevice* found = Find(device)) return *found;
    // At most half the slots used: a probe ends after a slot or two.
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = Home(device);
    while (slots_[at].device != nullptr) at = (at + 1) & mask;
    slots_[at] = Slot{device, static_cast<std::uint32_t>(entries_.size())};
    entries_.emplace_back();
    return entries_.back();
}

void _SALDeviceManager::VisitedTable::Clear() {
    entries_.clear();
    std::fill(slots_.begin(), slots_.end(), Slot{});
}

std::size_t _SALDeviceManager::VisitedTable::Home(const Core::Device* device) const {
    const std::uint64_t mixed =
        (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(device)) >> 4) *
        0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(mixed >> 32) & (slots_.size() - 1);
}

void _SALDeviceManager::VisitedTable::Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.device == nullptr) continue;
        std::size_t at = Home(slot.device);
        while (slots_[at].device != nullptr) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

Core::OperationReturnList _SALDeviceManager::ReenumerateRegistering(
    const Core::DevicePtr& device, Core::Device::ReenumeratePredicate& predicate) {
    // What an earlier reenumeration kept could have moved since.
    visited_.Clear();
    visitedMasters_.clear();
    sharedIds_ = false;
    Core::OperationReturnList results = device->Reenumerate(predicate);
    // Until the next reenumeration, which regrows it in a few steps, the table's storage goes too.
    visited_ = VisitedTable();
    visitedMasters_.clear();
    sharedIds_ = false;
    return results;
}

void _SALDeviceManager::ReenumerateWithCallback(Core::DevicePtr device) {
    if (!device) return;
    const KVTCOMMON::ReadInFull full(device);
    KVTCOMMON::ReenumeratePredicateWithCallback predicate(&OnDeviceReenumerated);
    NoteResults(ReenumerateRegistering(device, predicate));
}

void _SALDeviceManager::ReenumerateTopLevel() {
    if (!root_) return;
    std::vector<std::pair<std::string, Common::Reuse::Making>> makings;
    for (auto it = root_->ChildrenBegin(); it != root_->ChildrenEnd(); ++it) {
        if (!*it || !IsMasterType(**it)) continue;
        std::string node;
        const Common::Reuse::Making making(
            [&] { return node = KVTCOMMON::ControllerNodePath(**it); });
        // Made only in the verify mode.
        if (!making.Recording()) break;
        makings.emplace_back(std::move(node), making);
    }
    KVTCOMMON::TopLevelReenumeratePredicateWithCallback predicate(root_, &OnDeviceReenumerated);
    NoteResults(ReenumerateRegistering(root_, predicate));
    TopLevelMade made;
    for (const auto& [node, making] : makings) made.byNode[node] = making.DoneOwn();
    g_topLevelMade = std::move(made);
    // The read dropped what lay below each controller and adapter: a selection of one reads it
    // again, however recently it was read.
    for (auto it = root_->ChildrenBegin(); it != root_->ChildrenEnd(); ++it)
        if (*it && IsMasterType(**it)) g_reenumerationTimes.Erase(UniqueIdOf(*it));
}

void _SALDeviceManager::KeepOwedSubtree(const std::string& masterId) {
    const Core::DevicePtr master = master_;
    const Common::Reuse::Making making([&] { return KVTCOMMON::ControllerNodePath(*master); });
    Common::Reuse::Use use(Common::Reuse::Kind::OperationReach,
                           KVTCOMMON::KeptBelow(master, making.Done()), [&] { return masterId; });
    if (use.Serves()) return;
    // Read in full beside the page's tree, which stays owed its reread (so that the mode rereads
    // when the page does).
    KVTCOMMON::DeferredReenumeratePredicate everything;
    JudgeAgainstCopy(use, root_, master, everything);
}

void _SALDeviceManager::KeepTreeWithinInterval() {
    if (!master_) return;
    if (master_.Get() == root_.Get()) return KeepTopLevelWithinInterval();
    const Core::DevicePtr master = master_;
    // The tree below the master is its last full read's: what excuses that read excuses it.
    const Common::Reuse::Making making([&] { return KVTCOMMON::ControllerNodePath(*master); });
    Common::Reuse::Use use(Common::Reuse::Kind::PageTreeInterval,
                           KVTCOMMON::KeptBelow(master, making.Done()),
                           [&] { return UniqueIdOf(master); });
    if (use.Serves()) return;
    // Read as a selection past its interval reads it, beside the page's tree, with no stamp
    // renewed.
    KVTCOMMON::DeferredReenumeratePredicate everything;
    JudgeAgainstCopy(use, root_, master, everything);
}

void _SALDeviceManager::KeepTopLevelWithinInterval() {
    // Each top-level controller and adapter as the last top-level read left it, judged on its own
    // against a copy read alone, as the top-level read reads it: excused by its own changes by
    // itself since that read began, or a planted fault's answer to its own commands in that read.
    for (auto it = root_->ChildrenBegin(); it != root_->ChildrenEnd(); ++it) {
        if (!*it || !IsMasterType(**it)) continue;
        // Made only in the verify mode: else there is none.
        Common::Reuse::Made made;
        if (!g_topLevelMade.byNode.empty()) {
            const auto known = g_topLevelMade.byNode.find(KVTCOMMON::ControllerNodePath(**it));
            if (known != g_topLevelMade.byNode.end()) made = known->second;
            made.withinRequest = true;
        }
        const Core::DevicePtr device = *it;
        Common::Reuse::Use use(Common::Reuse::Kind::PageTreeInterval, made,
                               [&] { return UniqueIdOf(device); });
        if (use.Serves()) continue;
        KVTCOMMON::ControllerAlonePredicate alone;
        JudgeAgainstCopy(use, root_, device, alone, true);
    }
}

void _SALDeviceManager::NoteResults(const Core::OperationReturnList& results) {
    NoteAnswers(results);
    KVTCOMMON::NoteReadOutcomes(results);
    for (const Core::OperationReturn& result : results) {
        if (!result.AttributeEquals(ATTR_NAME_OPERATION_NAME, OPERATION_DISCOVER_LOGICAL_DRIVES))
            continue;
        logicalDriveDiscovery_.Insert(result.GetAttributeString(ATTR_NAME_UNIQUE_ID),
                                      result.IsSuccess());
    }
}

void _SALDeviceManager::Forget(const std::string& id) {
    if (devices_.erase(id) != 0) Core::NoteTreeChange();
}

void _SALDeviceManager::Drop(Core::DevicePtr& entry) {
    if (!entry) return;
    entry.Reset();
    Core::NoteTreeChange();
}

void _SALDeviceManager::DropAllButRoot() {
    for (auto& entry : devices_)
        if (entry.first != KVTSAL::kRootId) Drop(entry.second.device);
}

void _SALDeviceManager::DropDevicesOf(const std::string& masterId) {
    for (auto& entry : devices_)
        if (entry.second.masterId && *entry.second.masterId == masterId) Drop(entry.second.device);
}

bool _SALDeviceManager::PerformIfOffered(Core::DevicePtr device, const char* operationName) {
    if (!device || !device->HasOperation(operationName)) return false;
    KVTCOMMON::PerformRequest request;
    request.device = device;
    request.operationName = operationName;
    return PlainPerformer().Perform(request).ran;
}

}  // namespace KVTSAL_PRIVATE
