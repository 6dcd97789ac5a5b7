#include "LIBKVTSDL/src/ReportRun.h"

#include <chrono>
#include <optional>

#include "COMMON/src/ReuseFields.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"
#include "LIBKVTCOMMON/src/Version.h"
#include "LIBKVTCOMMON/src/services/LibraryCaches.h"
#include "LIBKVTSDL/src/DeviceDisplayNames.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "LIBKVTSDL/src/ReportFormatters.h"
#include "LIBKVTSDL/src/ReportTexts.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/operations/src/diagnostics/DiagnosticKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/TreeGeneration.h"
#include "VELDMOD/core/src/TypeSnapshot.h"
#include "platform/src/Clock.h"
#include "platform/src/FreeMemory.h"
#include "platform/src/Services.h"

namespace KVTSDL_PRIVATE {

namespace {

Common::Synchronization::LeafMutex g_runHookMutex;
std::function<void()>* g_reenumerationHook = new std::function<void()>();
std::atomic<bool> g_reportsEnding{false};

// TopLevelReenumeratePredicateWithCallback, leaving what it has not reached as it is once the
// process's end began.
class EndingTopLevelPredicate final : public KVTCOMMON::TopLevelReenumeratePredicateWithCallback {
public:
    using TopLevelReenumeratePredicateWithCallback::TopLevelReenumeratePredicateWithCallback;
    bool LeavesAsIs(const Common::shared_ptr<Core::Device>& device) override {
        return ReportsEnding() || TopLevelReenumeratePredicateWithCallback::LeavesAsIs(device);
    }
};

std::string TypeOf(const Core::DevicePtr& device) {
    return device ? device->GetAttributeString(ATTR_NAME_TYPE) : std::string();
}

bool IsTopLevel(const Core::DevicePtr& device) {
    const Core::DevicePtr parent = device ? device->GetParent() : Core::DevicePtr();
    return parent && parent->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_MOD_ROOT);
}

// How often at most the progress of a reenumeration goes out while the tree's shape keeps
// changing.
constexpr std::chrono::milliseconds kRecountInterval{20};

// Progress of a reenumeration visit: the whole tree recounted, reached passed as 0. A
// reenumeration that changes the tree's shape all along (one that drops a child of each of a
// thousand drives) would walk the whole tree at every visit: its progress then goes out at most
// every kRecountInterval, each time with the whole tree counted.
void ReportVisit(CReportGenerator& generator, const std::string& selection) {
    if (generator.progress == nullptr) return;
    if (!generator.IsCountKept(generator.rootDevice, selection) &&
        std::chrono::steady_clock::now() - generator.LastCountWalk() < kRecountInterval)
        return;
    generator.total = generator.CountReportDevices(generator.rootDevice, selection);
    generator.ReportState(0);
}

void AddHeaderEntry(const PropertyHandle& root, const std::string& id, const std::string& value) {
    const PropertyHandle entry = MakeReportNode(ElementName(ATTR_NAME_MEMBER));
    entry->SetAttribute("id", id);
    entry->SetAttribute("value", value);
    root->AdoptChild(entry);
}

// A run's count of its devices as the verify mode compares a kept one with one counted again.
const Common::Reuse::Fields<int, 1> kReportCountFields = {{
    Common::Reuse::NumberField<int, Common::Reuse::kWhole>("count"),
}};

}  // namespace

bool ReportsEnding() {
    return g_reportsEnding.load();
}

Core::DeviceList ReportChildren(const Core::DevicePtr& device) {
    Core::DeviceList children;
    if (!device) return children;
    Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*device->GetTreeMutex());
    for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it)
        children.PushBack(*it);
    return children;
}

// ---- selection

Core::DeviceList ReenumerateReportControllers(const Core::DevicePtr& root,
                                              const std::string& classWord,
                                              KVTCOMMON::DeviceCallback onVisit) {
    if (!root) return Core::DeviceList();
    KVTCOMMON::ResetLibraryCaches(root);
    EndingTopLevelPredicate predicate(root, onVisit);
    root->Reenumerate(predicate);
    return ReportControllersOf(root, classWord);
}

Core::DeviceList ReportControllersOf(const Core::DevicePtr& root, const std::string& classWord) {
    Core::DeviceList covered;
    if (!root) return covered;
    const bool adapters = classWord != KVTSDL::kReportClassHasConsole;
    // Read under the tree mutex: another caller may be reenumerating this tree meanwhile.
    Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*root->GetTreeMutex());
    for (auto it = root->ChildrenBegin(); it != root->ChildrenEnd(); ++it) {
        const Core::DevicePtr& child = *it;
        const std::string type = TypeOf(child);
        if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER ||
            type == ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER ||
            (adapters && type == ATTR_VALUE_TYPE_HBA))
            covered.PushBack(child);
    }
    return covered;
}

std::vector<std::string> SplitSelection(const std::string& selection) {
    std::vector<std::string> ids;
    if (selection.empty()) return ids;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = selection.find(',', start);
        ids.push_back(selection.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return ids;
}

bool IsSelected(const std::string& selection, const std::string& id) {
    if (id.empty()) return false;
    for (const std::string& selected : SplitSelection(selection))
        if (selected == id) return true;
    return false;
}

// ---- hooks

void SetReenumerationHook(std::function<void()> hook) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_runHookMutex);
    *g_reenumerationHook = std::move(hook);
}

void RunReenumerationHook() {
    std::function<void()> hook;
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(g_runHookMutex);
        hook = *g_reenumerationHook;
    }
    if (hook) hook();
}

// ---- the run's reenumeration policy

bool ReportTopLevelControllerPredicate::ShouldReadChildren(Common::shared_ptr<Core::Device> device,
                                                           const std::string& operationName) {
    const std::string type = TypeOf(device);
    if ((type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER &&
         operationName == OPERATION_DISCOVER_STORAGE_ENCLOSURES) ||
        type == ATTR_VALUE_TYPE_HBA) {
        if (selection_.empty() ||
            IsSelected(selection_, device->GetAttributeString(ATTR_NAME_UNIQUE_ID)))
            ReportVisit(*generator_, selection_);
    }
    return operationName != OPERATION_DISCOVER_MIRROR_GROUPS &&
           operationName != OPERATION_DISCOVER_PARITY_GROUPS &&
           operationName != OPERATION_DISCOVER_PHYS;
}

bool ReportTopLevelControllerPredicate::VisitDevice(Common::shared_ptr<Core::Device> device,
                                                    bool fullPass) {
    if (!fullPass) return true;
    ReportVisit(*generator_, selection_);
    if (TypeOf(device) == ATTR_VALUE_TYPE_ARRAY_CONTROLLER && IsTopLevel(device)) {
        ++generator_->topLevelStarted;
        RunReenumerationHook();
        if (generator_->progress != nullptr) {
            generator_->total = generator_->CountReportDevices(generator_->rootDevice, selection_);
            generator_->topLevelName = DeviceDisplayName(device);
            generator_->ReportState(0);
        }
    }
    return true;
}

// ---- the generator

CReportGenerator::CReportGenerator()
    : reportTypes({ATTR_VALUE_TYPE_ARRAY_CONTROLLER, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER,
                   ATTR_VALUE_TYPE_HBA, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, ATTR_VALUE_TYPE_ARRAY,
                   ATTR_VALUE_TYPE_LOGICAL_DRIVE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                   ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE, ATTR_VALUE_TYPE_TAPE_DRIVE,
                   ATTR_VALUE_TYPE_SEP, ATTR_VALUE_TYPE_EXPANDER}),
      ssdTypes({ATTR_VALUE_TYPE_ARRAY_CONTROLLER, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER,
                ATTR_VALUE_TYPE_HBA, ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE}),
      ssdContainerTypes({ATTR_VALUE_TYPE_ARRAY_CONTROLLER, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER,
                         ATTR_VALUE_TYPE_HBA, ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                         ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE,
                         ATTR_VALUE_TYPE_STORAGE_ENCLOSURE}) {}

CReportGenerator::~CReportGenerator() = default;

bool CReportGenerator::IsReportType(const std::string& type) const {
    return reportTypes.Contains(type);
}

bool CReportGenerator::ReportState(int reachedValue) {
    if (progress == nullptr) return true;
    return progress->SetState(topLevelStarted, topLevelDone, topLevelTotal, topLevelName,
                              reachedValue, total, stepText);
}

int CReportGenerator::CountReportDevices(const Core::DevicePtr& device,
                                         const std::string& selection) const {
    if (!device) return 0;
    // Counted in the tree alone: nothing excuses a difference.
    std::optional<Common::Reuse::Use> use;
    if (IsCountKept(device, selection))
        use.emplace(Common::Reuse::Kind::ReportDeviceCount, Common::Reuse::Made{},
                    [&] { return selection; });
    if (use && use->Serves()) return countMemo_.count;
    int kept = countMemo_.count;
    if (use) Common::Reuse::Plant(*use, kReportCountFields, kept);
    const std::uint64_t shape = Core::TreeShapeChanges();
    int count = 0;
    {
        // Read under the tree mutex: a request may be reenumerating this tree meanwhile.
        Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(
            *device->GetTreeMutex());
        count = CountDevicesBelow(*device, IsTopLevel(device), selection);
    }
    // The verify mode counts what the memo would answer again.
    if (use) Common::Reuse::Judge(*use, kReportCountFields, kept, count);
    countMemo_ = CountMemo{device.Get(), selection, shape, count};
    lastCountWalk_ = std::chrono::steady_clock::now();
    return count;
}

bool CReportGenerator::IsCountKept(const Core::DevicePtr& device,
                                   const std::string& selection) const {
    return device && countMemo_.device == device.Get() &&
           countMemo_.shape == Core::TreeShapeChanges() && countMemo_.selection == selection;
}

int CReportGenerator::CountDevicesBelow(Core::Device& device, bool topLevel,
                                        const std::string& selection) const {
    // The type read in place: the reenumeration's progress counts the whole tree again after each
    // change of its shape.
    const Core::AttributeValue* held = device.FindAttribute(ATTR_NAME_TYPE);
    const std::string* heldType = held != nullptr ? held->Get<std::string>() : nullptr;
    const std::string copied =
        heldType != nullptr ? std::string() : device.GetAttributeString(ATTR_NAME_TYPE);
    const std::string& type = heldType != nullptr ? *heldType : copied;
    int counted = IsReportType(type) ? 1 : 0;
    bool descend = true;
    // Top-level controllers and HBAs count only when selected (an HBA beside a selected
    // controller is not part of the report).
    if (counted == 1 && !selection.empty() &&
        (type == ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER || topLevel) &&
        !IsSelected(selection, device.GetAttributeString(ATTR_NAME_UNIQUE_ID))) {
        counted = 0;
        descend = false;
    }
    if (descend) {
        // The children of the root are the top-level devices; the tree's mutex is held for all.
        const bool childrenTopLevel = type == ATTR_VALUE_TYPE_MOD_ROOT;
        for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it)
            if (*it) counted += CountDevicesBelow(**it, childrenTopLevel, selection);
    }
    return counted;
}

bool CReportGenerator::Generate(ZORStateReporter* progressSink, const std::string& selection,
                                bool thisOnlyFlag, bool ssdWearFlag, const Core::DevicePtr& root) {
    progress = progressSink;
    rootDevice = root;
    topLevelDone = topLevelTotal = total = reached = 0;
    topLevelName.clear();
    stepText.clear();
    thisOnly = thisOnlyFlag;
    ssdWear = ssdWearFlag;
    versionText = KVTSDL::GetReportText();
    if (progress != nullptr) progress->SetState(0, 0, 0, std::string(), 0, 0, std::string());

    const PropertyHandle report = MakeReportNode(ssdWear ? "SSDWearGaugeReport" : "ZORReport");
    SetReportRoot(report, ssdWear);
    // The previous run's tree is let go (unless a rendering still holds it): its memory, spread
    // over the section workers' arenas, goes back to the system before this run builds its own.
    Platform::ReturnFreeMemory();
    SetSSDWear(ssdWear);
    AddHeaderEntry(report, versionLabel, versionText);
    AddHeaderEntry(report, "Diagnostic Module Version", KVTCOMMON::GetVersionString());
    const std::string generated = CurrentDateTimeText();
    topLevelStarted = 0;
    ReportState(reached);

    if (root) {
        ReportTopLevelControllerPredicate predicate(this, selection);
        if (!selection.empty()) {
            for (const Core::DevicePtr& child : ReportChildren(root)) {
                if (!child ||
                    !IsSelected(selection, child->GetAttributeString(ATTR_NAME_UNIQUE_ID)))
                    continue;
                KVTCOMMON::ResetLibraryCaches(child);
                child->Reenumerate(predicate);
            }
        } else {
            KVTCOMMON::ResetLibraryCaches(root);
            root->Reenumerate(predicate);
            ReportState(reached);
        }
    }
    if (root && root->HasAttribute(ATTR_NAME_DATAREL_VERSION))
        AddHeaderEntry(report, "DATAREL Version",
                       root->GetAttributeString(ATTR_NAME_DATAREL_VERSION));
    AddHeaderEntry(report, "Time Generated", generated);
    total = CountReportDevices(root, selection);
    reached = 0;
    ReportState(reached);

    if (root) {
        // The sections' first look at a device's operations evaluates its write operations, whose
        // filters search the controller by type: the searches share their lists, as in a
        // reenumeration pass.
        Core::TypeSnapshotScope snapshots;
        SectionWorker sections;
        worker = &sections;
        if (!selection.empty()) {
            // A copy: a section's reads may reenumerate below a child, never the root's list.
            for (const Core::DevicePtr& child : ReportChildren(root))
                if (child && IsSelected(selection, child->GetAttributeString(ATTR_NAME_UNIQUE_ID)))
                    ReportDevice(child, report, thisOnly, ssdWear);
        } else {
            ReportDevice(root, report, thisOnly, ssdWear);
        }
        worker = nullptr;
        sections.Finish();
        // The section workers have ended: what their arenas hold free goes back before the
        // archive's writers and deflaters start.
        Platform::ReturnFreeMemory();
    }
    SetCurrentDevice(Core::DevicePtr());
    return ReportState(reached);
}

// ---- drive location order

DriveLocation::DriveLocation(const Core::DevicePtr& device) {
    if (!device) return;
    hasPort = device->HasAttribute(ATTR_NAME_PORT);
    if (hasPort) port = device->GetAttributeString(ATTR_NAME_PORT);
    hasBox = device->HasAttribute(ATTR_NAME_BOX);
    if (hasBox) {
        box = device->GetAttributeString(ATTR_NAME_BOX);
        boxNumber = Common::StringToInt(box);
    }
    hasBay = device->HasAttribute(ATTR_NAME_BAY);
    if (hasBay) bay = Common::StringToInt(device->GetAttributeString(ATTR_NAME_BAY));
}

bool IsDriveLocationBefore(const DriveLocation& a, const DriveLocation& b) {
    if (!a.hasPort || !b.hasPort) return true;
    const std::string& pa = a.port;
    const std::string& pb = b.port;
    if (pa != pb) {
        if (pa.size() == 2 && pb.size() == 2) {
            const bool da = pa[1] >= '0' && pa[1] <= '9';
            const bool db = pb[1] >= '0' && pb[1] <= '9';
            if (da && db) return pa < pb;
            if (da) return false;
            if (db) return true;
            if (pa[1] == pb[1]) return pa[0] < pb[0];
            return pa[1] != 'E';
        }
        if (pa.size() == pb.size()) return pa < pb;
        return pa.size() < pb.size();
    }
    if (a.hasBox && b.hasBox) {
        if (a.box != b.box) return a.boxNumber < b.boxNumber;
        if (a.hasBay && b.hasBay) return a.bay < b.bay;
    }
    return true;
}

bool IsDriveLocationBefore(const Core::DevicePtr& a, const Core::DevicePtr& b) {
    return IsDriveLocationBefore(DriveLocation(a), DriveLocation(b));
}

// ---- the run helper

SDReportHelper::~SDReportHelper() {
    Join();
    std::lock_guard<Common::Synchronization::BesideRouterMutex> lock(archiveMutex_);
    if (archive_.IsOpen()) archive_.CloseArchive(archiveWriter_);
}

bool SDReportHelper::SetState(int stateCode, int controllerDone, int controllerTotal,
                              const std::string& topLevelName, int done, int totalCount,
                              const std::string& currentDevice) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(progressMutex_);
    progress_.state = stateCode;
    progress_.controllerDevicesProcessed = controllerDone;
    progress_.controllerDevicesTotal = controllerTotal;
    progress_.currentTopLevelDevice = topLevelName;
    progress_.devicesProcessed = done;
    progress_.devicesTotal = totalCount;
    progress_.currentDevice = currentDevice;
    return continueRun_.load();
}

ReportProgress SDReportHelper::GetProgress() const {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(progressMutex_);
    return progress_;
}

int SDReportHelper::State() const {
    int state = !running_ ? 2 : (generated_ ? 1 : 0);
    if (!continueRun_) state = 3;
    return state;
}

void SDReportHelper::WaitIdle() {
    std::unique_lock<Common::Synchronization::BesideRouterMutex> lock(runMutex_);
    idle_.wait(lock, [this] { return !running_.load(); });
}

bool SDReportHelper::WhileNoRun(const std::function<void()>& work) {
    std::lock_guard<Common::Synchronization::BesideRouterMutex> lock(runMutex_);
    if (running_) return false;
    work();
    return true;
}

void SDReportHelper::Join() {
    std::thread finished;
    {
        std::lock_guard<Common::Synchronization::BesideRouterMutex> lock(runMutex_);
        finished = std::move(thread_);
    }
    if (finished.joinable()) Common::Synchronization::JoinThread(finished);
}

void SDReportHelper::CancelAndRefuse() {
    {
        std::lock_guard<Common::Synchronization::BesideRouterMutex> lock(runMutex_);
        refusing_ = true;
    }
    g_reportsEnding = true;
    // After the refusal: a start that came first has set the flag already, and is cancelled here.
    continueRun_ = false;
}

void SDReportHelper::Readmit() {
    WaitIdle();
    Join();
    std::lock_guard<Common::Synchronization::BesideRouterMutex> lock(runMutex_);
    refusing_ = false;
    g_reportsEnding = false;
}

bool SDReportHelper::RunReport(const std::string& selection, bool thisOnly, bool ssdWear,
                               bool writeArchive, bool ownThread, std::function<void()> done,
                               const Core::DevicePtr& root) {
    Run run{selection, thisOnly, ssdWear, writeArchive, std::move(done), root};
    std::unique_lock<Common::Synchronization::BesideRouterMutex> lock(runMutex_);
    if (refusing_ || (ownThread && running_)) return false;
    // A run on the caller's thread waits for the one in progress: they share the generator, the
    // tree and the archive.
    idle_.wait(lock, [this] { return !running_.load(); });
    if (refusing_) return false;
    generated_ = false;
    {
        std::lock_guard<Common::Synchronization::LeafMutex> progressLock(progressMutex_);
        progress_ = ReportProgress();
    }
    running_ = true;
    // Only here, never in the run's thread: a cancel sent before that thread starts must hold.
    continueRun_ = true;
    if (!ownThread) {
        lock.unlock();
        RunBody(std::move(run));
        return true;
    }
    std::thread previous = std::move(thread_);
    if (previous.joinable())
        Common::Synchronization::JoinThread(
            previous);  // a finished run's thread (its completion ran)
    try {
        thread_ = std::thread(&SDReportHelper::RunBody, this, std::move(run));
    } catch (const std::system_error&) {
        running_ = false;
        idle_.notify_all();
        return false;
    }
    return true;
}

void SDReportHelper::RunBody(Run run) {
    running_ = true;
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(progressMutex_);
        progress_.state = 0;
        progress_.devicesProcessed = 0;
        progress_.devicesTotal = 0;
    }
    if (run.selection.empty() && run.root) {
        for (const Core::DevicePtr& child :
             ReenumerateReportControllers(run.root, KVTSDL::kReportClassZORReport)) {
            if (!run.selection.empty()) run.selection += ",";
            run.selection += child->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        }
    }
    const std::time_t stamp =
        std::chrono::system_clock::to_time_t(Platform::Services::GetClock().Now());
    const bool goOn = generator.Generate(this, run.selection, run.thisOnly, run.ssdWear, run.root);
    generated_ = true;
    if (goOn && run.writeArchive) WriteArchive(run, stamp);
    // The archive's rendering and deflating buffers, freed on threads that have ended.
    Platform::ReturnFreeMemory();
    {
        std::lock_guard<Common::Synchronization::BesideRouterMutex> lock(runMutex_);
        running_ = false;
    }
    idle_.notify_all();
    if (run.done) run.done();
}

}  // namespace KVTSDL_PRIVATE
