#include "LIBKVTCOMMON/src/services/ControllerRereads.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/transport/SendJournal.h"
#include "COMMON/src/ProcessEnd.h"
#include "COMMON/src/ReuseFields.h"
#include "COMMON/src/Synchronization.h"
#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"
#include "LIBKVTCOMMON/src/services/ChangeCounters.h"
#include "LIBKVTCOMMON/src/services/ControllerReadState.h"
#include "LIBKVTCOMMON/src/services/LibraryCaches.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DevicePtr.h"
#include "VELDMOD/core/src/SubtreeText.h"

namespace KVTCOMMON {

namespace {

// What the last reread of a controller asked and left.
struct KeptReread {
    Core::DevicePtr controller;
    SendJournal::TapRecord asked;
    // The controller's SubtreeStamp and change counter right after it.
    std::uint64_t stamp = 0;
    KVTCOMMON::ControllerCounter counter;
    std::uint64_t changes = 0;
    // Its outcomes that did not succeed, then its own entry.
    Core::OperationReturnList outcomes;
    // What the verify mode excuses in it.
    Common::Reuse::Made made;
    // What the verify mode excuses in the tree the controller's last full read (this or another)
    // left: the parts a read of it alone keeps. Guarded by g_rereadsMutex.
    Common::Reuse::Made full;
};

Common::Synchronization::LeafMutex g_rereadsMutex;
std::vector<std::shared_ptr<KeptReread>> g_rereads;

// Everything below read and associated, evaluation deferred; at the end, every device not reached
// yet is left as it is, so the read ends at the next device.
class EndableReread final : public DeferredReenumeratePredicate {
public:
    bool LeavesAsIs(const Common::shared_ptr<Core::Device>&) override {
        return Common::ProcessEndBegun();
    }
};

// The record of controller; made empty when there is none. Records of controllers nothing else
// holds go: the tree that held such a controller let it go, and nobody can ask for it again. The
// check takes no lock: the records are of every tree, the page's and the console's, and a tree's
// lock taken under g_rereadsMutex would wait on a thread that waits on this one. Nor is a
// controller let go under it (its destructor takes its mutex): the records that go end after it.
std::shared_ptr<KeptReread> RecordOf(const Core::DevicePtr& controller) {
    std::vector<std::shared_ptr<KeptReread>> gone;
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(g_rereadsMutex);
    std::shared_ptr<KeptReread> found;
    for (auto it = g_rereads.begin(); it != g_rereads.end();) {
        if ((*it)->controller.Get() == controller.Get()) found = *it;
        if ((*it)->controller.UseCount() > 1 || found == *it) {
            ++it;
        } else {
            gone.push_back(std::move(*it));
            it = g_rereads.erase(it);
        }
    }
    if (!found) {
        found = std::make_shared<KeptReread>();
        found->controller = controller;
        g_rereads.push_back(found);
    }
    return found;
}

// The path of the controller's node: the device whose changes by itself are its own.
std::string NodeOf(Core::Device& controller) {
    return ControllerNodePath(controller);
}

// The outcomes that did not succeed, then the reenumeration's own entry (the last).
Core::OperationReturnList NotSucceeded(const Core::OperationReturnList& outcomes) {
    Core::OperationReturnList kept;
    for (auto it = outcomes.Begin(); it != outcomes.End(); ++it)
        if (std::next(it) == outcomes.End() || !it->IsSuccess()) kept.PushBack(*it);
    return kept;
}

// Reads controller in full into kept, handed out the answers in served (a replay's), and keeps
// what it asked for the next reread. Called under the controller's tree mutex. endable: the
// process's end breaks the read off (Common::BeginProcessEnd); a read broken off leaves nothing to
// replay.
Core::OperationReturnList KeepFullReread(const Core::DevicePtr& controller, KeptReread& kept,
                                         SendJournal::Steps served, bool endable = false) {
    SendJournal::TapRecord record;
    Core::OperationReturnList outcomes;
    const Common::Reuse::Making making;
    const ReadInFull full(controller);
    {
        SendJournal::Tap tap(record, std::move(served));
        if (endable) {
            EndableReread everything;
            outcomes = controller->Reenumerate(everything);
        } else {
            DeferredReenumeratePredicate everything;
            outcomes = controller->Reenumerate(everything);
        }
    }
    if (!record.fit || (endable && Common::ProcessEndBegun())) record.steps.clear();
    kept.asked = std::move(record);
    kept.stamp = controller->SubtreeStamp();
    kept.counter = ControllerCounter(*controller);
    kept.changes = kept.counter.Count();
    kept.outcomes = NotSucceeded(outcomes);
    kept.made = making.Done();
    NoteReadOutcomes(outcomes);
    return outcomes;
}

// The last reread's record may stand for a reread now: it asked something, and neither this
// process's commands to the controller (its change counter) nor the subtree changed since.
bool MayReplay(const Core::DevicePtr& controller, const KeptReread& kept) {
    return kept.asked.fit && !kept.asked.steps.empty() && controller->IsValid() &&
           kept.counter.Count() == kept.changes && controller->SubtreeStamp() == kept.stamp;
}

// A discovery's top level: the root's devices found and read, the controllers' and adapters' own
// reads; below them only the controllers' enclosures are found, not read: their probes settle the
// size of the bus parameters every discovery below a controller asks, so the first reread of the
// controller asks what every later one asks.
class TopLevelOfDiscovery final : public DeferredDefaultReenumeratePredicate {
public:
    explicit TopLevelOfDiscovery(const Core::DevicePtr& root)
        : DeferredDefaultReenumeratePredicate(root) {}
    bool ShouldReadChildren(Common::shared_ptr<Core::Device> device,
                            const std::string& operationName) override {
        if (device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            return operationName == OPERATION_DISCOVER_STORAGE_ENCLOSURES;
        return DeferredDefaultReenumeratePredicate::ShouldReadChildren(device, operationName);
    }
    bool VisitDevice(Common::shared_ptr<Core::Device> device, bool) override {
        return !device ||
               (!device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
                !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA));
    }
    bool LeavesAsIs(const Common::shared_ptr<Core::Device>&) override {
        return Common::ProcessEndBegun();
    }
};

// The controllers and adapters of a tree read down to them, those a line reads one by one.
Core::DeviceList TopLevelControllers(const Core::DevicePtr& root) {
    Core::DeviceList found;
    for (const char* type : {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, ATTR_VALUE_TYPE_HBA}) {
        Core::DeviceFinder finder(root);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    }
    return found;
}

// Set by DiscoverAfresh on the thread it ran on, for DiscoveredRoot to tell its caller.
thread_local bool t_discoveredHere = false;

}  // namespace

Core::OperationReturnList RereadController(const Core::DevicePtr& controller) {
    if (!controller) return {};
    const Common::shared_ptr<Core::Device::TreeMutex> mutex = controller->GetTreeMutex();
    const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*mutex);
    const std::shared_ptr<KeptReread> kept = RecordOf(controller);
    SendJournal::Steps asked;
    if (MayReplay(controller, *kept) && SendJournal::Replay(kept->asked, asked)) {
        // Everything as the last reread found it, from the tree it left.
        Common::Reuse::Use use(Common::Reuse::Kind::ControllerReread, kept->made,
                               [&] { return controller->GetAttributeString(ATTR_NAME_UNIQUE_ID); });
        controller->ReenumerateUnchanged();
        if (use.Serves()) {
            SendJournal::Forget(asked);
            kept->stamp = controller->SubtreeStamp();
            kept->changes = kept->counter.Count();
            Core::OperationReturnList outcomes = kept->outcomes;
            return outcomes;
        }
        // The verify mode: the tree the replay left against a full reread of the same answers,
        // whose tree and record stand.
        // The write operations waiting for their evaluation are none of what the replay kept (a
        // lookup evaluates them afresh): those evaluated are compared, evaluated in the full
        // reread's tree as well.
        Core::EvaluatedDevices evaluated;
        Core::SubtreeView tree = ControllerSubtree(controller).AsEvaluated(&evaluated);
        Common::Reuse::Plant(use, Core::kSubtreeFields, tree);
        const Common::Reuse::FieldTexts<5> keptTexts = Core::SubtreeFieldTexts(tree);
        Core::OperationReturnList outcomes = KeepFullReread(controller, *kept, std::move(asked));
        Common::Reuse::Judge(
            use, Core::kSubtreeFields, keptTexts,
            Core::SubtreeFieldTexts(ControllerSubtree(controller).EvaluatedAs(evaluated)));
        return outcomes;
    }
    // A full reread, handed out the answers the replay fetched.
    return KeepFullReread(controller, *kept, std::move(asked));
}

ReadInFull::ReadInFull(const Core::DevicePtr& controller) {
    if (!controller) return;
    making_.emplace([&] { return NodeOf(*controller); });
    if (making_->Recording())
        controller_ = controller;
    else
        making_.reset();
}

ReadInFull::~ReadInFull() {
    if (!making_) return;
    const std::shared_ptr<KeptReread> kept = RecordOf(controller_);
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(g_rereadsMutex);
    kept->full = making_->Done();
}

Common::Reuse::Made KeptBelow(const Core::DevicePtr& controller, Common::Reuse::Made made) {
    // Made only in the verify mode: else there is nothing to excuse.
    if (!controller || made.device == nullptr) return made;
    made.withinRequest = true;
    const std::shared_ptr<KeptReread> kept = RecordOf(controller);
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(g_rereadsMutex);
    if (kept->full.device == made.device) {
        made.byItself = kept->full.byItself;
        made.outside = kept->full.outside;
        made.tainted = made.tainted || kept->full.tainted;
    }
    return made;
}

Core::SubtreeView ControllerSubtree(const Common::shared_ptr<Core::Device>& controller,
                                    Core::SubtreeView::Shows shows) {
    return Core::SubtreeView(controller, shows, "ATTR_NAME_CONTROLLER_SERIAL_NUMBER");
}

void RereadControllerAlone(const Core::DevicePtr& controller,
                           const std::function<void()>& readAlone,
                           const std::function<void()>& readInFull, Common::Reuse::Kind kind) {
    // What the controller did by itself since the read alone began (a task moving on between it
    // and the full read) is its own.
    const Common::Reuse::Making making(
        [&] { return controller ? NodeOf(*controller) : std::string(); });
    readAlone();
    if (!controller) return;
    // The tree below the controller is as its last full read left it: what excuses that read
    // (its controller's changes by itself since it began, a planted fault's answer in it) excuses
    // the parts kept.
    Common::Reuse::Use use(kind, KeptBelow(controller, making.Done()),
                           [&] { return controller->GetAttributeString(ATTR_NAME_UNIQUE_ID); });
    if (use.Serves()) return;
    const Common::shared_ptr<Core::Device::TreeMutex> mutex = controller->GetTreeMutex();
    Common::Reuse::FieldTexts<5> alone;
    Core::EvaluatedDevices evaluated;
    {
        const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*mutex);
        Core::SubtreeView tree = ControllerSubtree(controller).AsEvaluated(&evaluated);
        Common::Reuse::Plant(use, Core::kSubtreeFields, tree);
        alone = Core::SubtreeFieldTexts(tree);
    }
    readInFull();
    const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*mutex);
    Common::Reuse::Judge(
        use, Core::kSubtreeFields, alone,
        Core::SubtreeFieldTexts(ControllerSubtree(controller).EvaluatedAs(evaluated)));
}

bool DiscoverAfresh(const Core::DevicePtr& root) {
    // Read afresh, as every line reads its controllers: what the cache kept before (what start-up
    // read) may have changed since. The controllers and adapters are found and read, nothing below
    // them but a controller's enclosures (TopLevelOfDiscovery); then each is read in full once, as
    // a line's refresh reads it, so the tree is read once and the next line replays the record. The
    // record keeps every send the reread asked, those the cache answered from the reads just before
    // included. The drives keep what they decoded, as every line's refresh has them keep it: the
    // first line after a write rereads the controller in full (its counter moved), and takes the
    // drives' decodings again as the later lines do, where it decoded every drive anew. The cache
    // drops the reread's answers at once, as the next line's refresh would: the record has them.
    ResetLibraryCaches(root);
    {
        TopLevelOfDiscovery topLevel(root);
        root->Reenumerate(topLevel);
    }
    for (const Core::DevicePtr& top : TopLevelControllers(root)) {
        if (Common::ProcessEndBegun()) break;
        const Common::shared_ptr<Core::Device::TreeMutex> mutex = top->GetTreeMutex();
        const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*mutex);
        const Core::DecodedReadsKept decodings;
        KeepFullReread(top, *RecordOf(top), {}, true);
        ResetLibraryCaches(top);
    }
    // Broken off by the end: the root stays undiscovered.
    if (Common::ProcessEndBegun()) return false;
    t_discoveredHere = true;
    return true;
}

Core::DevicePtr DiscoveredRoot(bool* readNow) {
    t_discoveredHere = false;
    Core::DevicePtr root = Core::DeviceFactory().CreateRoot(&DiscoverAfresh);
    if (readNow != nullptr) *readNow = t_discoveredHere;
    t_discoveredHere = false;
    return root;
}

Core::OperationReturnList KeptRereadOutcomes(const Core::DevicePtr& controller) {
    if (!controller) return {};
    const Common::shared_ptr<Core::Device::TreeMutex> mutex = controller->GetTreeMutex();
    const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*mutex);
    Core::OperationReturnList outcomes = RecordOf(controller)->outcomes;
    return outcomes;
}

Core::OperationReturnList RereadControllerAfterWrite(const Core::DevicePtr& controller) {
    if (!controller) return {};
    const Common::shared_ptr<Core::Device::TreeMutex> mutex = controller->GetTreeMutex();
    const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*mutex);
    return KeepFullReread(controller, *RecordOf(controller), {});
}

void ForgetControllerRereads() {
    std::vector<std::shared_ptr<KeptReread>> gone;
    {
        const std::lock_guard<Common::Synchronization::LeafMutex> lock(g_rereadsMutex);
        gone.swap(g_rereads);
    }
    ForgetReadOutcomes();
}

}  // namespace KVTCOMMON
