// The device sections of a report run: one "Device" node per reported device with its findings,
// diagnostic and configuration structures and workload figures, children in port order.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "COMMON/src/Thread.h"
#include "LIBKVTSDL/src/DeviceDisplayNames.h"
#include "LIBKVTSDL/src/DiagnosticReports.h"
#include "LIBKVTSDL/src/ReportRun.h"
#include "LIBKVTSDL/src/ReportTexts.h"
#include "LIBKVTSDL/src/errors/ErrorsSection.h"
#include "STORAGEMOD/operations/src/diagnostics/DiagnosticKeys.h"
#include "STORAGEMOD/operations/src/diagnostics/MaintenanceReadKeys.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadConfigurationData.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeComposite.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace KVTSDL_PRIVATE {

namespace WorkloadKeys = Operations::MaintenanceReadKeys;

namespace {

Common::Synchronization::LeafMutex g_sectionHookMutex;
std::function<void()>* g_controllerStepHook = new std::function<void()>();

bool IsSolidStateInterface(const std::string& interfaceText) {
    return interfaceText == ATTR_VALUE_INTERFACE_SAS_SSD ||
           interfaceText == ATTR_VALUE_INTERFACE_SATA_SSD ||
           interfaceText == ATTR_VALUE_INTERFACE_NVME_SSD ||
           interfaceText == ATTR_VALUE_INTERFACE_NVME_SSD_4K;
}

// The first attribute of an operation's result that holds a diagnostic data composite.
Common::shared_ptr<Core::AttributeComposite> FirstComposite(const Core::OperationReturn& result) {
    for (auto it = result.AttributesBegin(); it != result.AttributesEnd(); ++it)
        if (const auto* tree = it->second.Get<Common::shared_ptr<Core::AttributeComposite>>())
            return *tree;
    return Common::shared_ptr<Core::AttributeComposite>();
}

PropertyHandle MakeWorkloadMember(const std::string& label, const std::string& value) {
    const PropertyHandle member = MakeReportNode(ElementName(ATTR_NAME_MEMBER));
    AttributeBuilder attributes;
    attributes.Set("id", label);
    attributes.Set("size", std::to_string(value.size()));
    attributes.Set("type", "char []");
    attributes.Set("value", value);
    member->SetAttributes(attributes);
    return member;
}

void SetDeviceHeader(const PropertyHandle& node, const Core::DevicePtr& device) {
    if (device->HasAttribute(ATTR_NAME_UNIQUE_ID))
        node->SetAttribute("id",
                           ValueText(std::string(), device->GetAttributeString(ATTR_NAME_UNIQUE_ID),
                                     std::string()));
    node->SetAttribute("marketingName", DeviceDisplayName(device));
}

}  // namespace

// ---- the sections' tree work

namespace {
// Jobs that may wait or run before the run's thread waits for the workers: a few drives' trees.
constexpr std::size_t kWaitingJobs = 16;
// Threads that render: the rendering of a large machine's sections, with the decoding of its
// drives, costs a few times the processor time of its reads; five threads keep it level with the
// run's thread on a thousand drives (each one more also keeps an allocator arena of its own). One
// per processor the run may use, so that every processor renders while the run's thread waits
// for them.
constexpr unsigned kMostRenderThreads = 5;

unsigned RenderThreadCount() {
    return std::min(kMostRenderThreads, Common::Synchronization::UsableProcessors());
}
}  // namespace

struct SectionWorker::State {
    struct Job {
        std::function<void()> render, link;
        std::uint64_t number = 0;
    };
    Common::Synchronization::LeafMutex mutex;
    Common::Synchronization::Condition wake, space, idle;
    std::deque<Job> jobs;
    // Rendered jobs whose link part waits for an earlier job's, by number.
    std::map<std::uint64_t, Job> rendered;
    // Jobs that have run, with what they hold, for the run's thread to let go (TakeFinished).
    std::vector<Job> finished;
    // Jobs taken by a thread and not yet rendered.
    std::size_t running = 0;
    std::uint64_t submitted = 0;
    // The number of the next job whose link part may run, and whether a thread runs link parts.
    std::uint64_t nextLink = 0;
    bool linking = false;
    bool done = false;
    std::exception_ptr failure;
    std::vector<std::thread> threads;

    void Record() {
        std::lock_guard<Common::Synchronization::LeafMutex> failed(mutex);
        if (!failure) failure = std::current_exception();
    }
    // Runs one part of a job; what it throws is kept for Finish.
    void RunPart(const std::function<void()>& part) {
        try {
            if (part) part();
        } catch (...) {
            Record();
        }
    }
    bool Idle() const { return jobs.empty() && running == 0 && rendered.empty() && !linking; }
    // The link parts change nodes that earlier jobs filled: they run in job order, one thread at a
    // time, taken by whichever thread finds the next one rendered; a thread never waits for an
    // earlier job's rendering, so one large section does not hold the others up.
    void LinkInOrder(std::unique_lock<Common::Synchronization::LeafMutex>& lock) {
        if (linking) return;
        linking = true;
        for (auto next = rendered.find(nextLink); next != rendered.end();
             next = rendered.find(nextLink)) {
            Job job = std::move(next->second);
            rendered.erase(next);
            lock.unlock();
            RunPart(job.link);
            lock.lock();
            ++nextLink;
            // What the job still holds (the trees of reads decoded on the run's thread) was
            // allocated there and goes back there to be let go: a block freed here would take
            // the allocator's lock of that thread for each block, against the thread's own
            // allocations all the while.
            finished.push_back(std::move(job));
        }
        linking = false;
    }
    void Work() {
        std::unique_lock<Common::Synchronization::LeafMutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return done || !jobs.empty(); });
            if (jobs.empty()) return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            ++running;
            lock.unlock();
            RunPart(job.render);
            lock.lock();
            --running;
            space.notify_one();
            const std::uint64_t number = job.number;
            rendered.emplace(number, std::move(job));
            LinkInOrder(lock);
            if (Idle()) idle.notify_all();
        }
    }
};

SectionWorker::SectionWorker() : state_(std::make_unique<State>()) {
    State& state = *state_;
    const unsigned count = RenderThreadCount();
    for (unsigned i = 0; i < count; ++i) {
        try {
            state.threads.emplace_back([&state] { state.Work(); });
        } catch (const std::system_error&) {
            // Fewer threads; without any the jobs run where they are given.
            break;
        }
    }
}

SectionWorker::~SectionWorker() {
    std::vector<State::Job> finished;
    {
        std::unique_lock<Common::Synchronization::LeafMutex> lock(state_->mutex);
        state_->idle.wait(lock, [this] { return state_->Idle(); });
        state_->done = true;
        finished.swap(state_->finished);
    }
    state_->wake.notify_all();
    for (std::thread& thread : state_->threads)
        if (thread.joinable()) Common::Synchronization::JoinThread(thread);
}

void SectionWorker::TakeFinished(std::unique_lock<Common::Synchronization::LeafMutex>& lock) {
    std::vector<State::Job> finished;
    finished.swap(state_->finished);
    lock.unlock();
    // The jobs and what they held are let go here, on the calling thread.
}

void SectionWorker::Run(std::function<void()> job) {
    Run(std::function<void()>(), std::move(job));
}

void SectionWorker::Run(std::function<void()> render, std::function<void()> link) {
    if (state_->threads.empty()) {
        if (render) render();
        if (link) link();
        return;
    }
    {
        std::unique_lock<Common::Synchronization::LeafMutex> lock(state_->mutex);
        state_->space.wait(lock,
                           [this] { return state_->jobs.size() + state_->running < kWaitingJobs; });
        State::Job job;
        job.render = std::move(render);
        job.link = std::move(link);
        job.number = state_->submitted++;
        state_->jobs.push_back(std::move(job));
        TakeFinished(lock);
    }
    state_->wake.notify_one();
}

void SectionWorker::Finish() {
    std::exception_ptr failure;
    {
        std::unique_lock<Common::Synchronization::LeafMutex> lock(state_->mutex);
        state_->idle.wait(lock, [this] { return state_->Idle(); });
        std::swap(failure, state_->failure);
        TakeFinished(lock);
    }
    if (failure) std::rethrow_exception(failure);
}

void CReportGenerator::Later(std::function<void()> job) {
    Later(std::function<void()>(), std::move(job));
}

void CReportGenerator::Later(std::function<void()> render, std::function<void()> link) {
    if (worker != nullptr) {
        worker->Run(std::move(render), std::move(link));
    } else {
        if (render) render();
        if (link) link();
    }
}

void CReportGenerator::RenderChildren(const DiagnosticNode& composite, const PropertyHandle& node,
                                      const MetaValueDevice& device) {
    SetCurrentDevice(device);
    RenderEachChild(composite, node);
    SetCurrentDevice(MetaValueDevice());
}

void SetControllerStepHook(std::function<void()> hook) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_sectionHookMutex);
    *g_controllerStepHook = std::move(hook);
}

void RunControllerStepHook() {
    std::function<void()> hook;
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(g_sectionHookMutex);
        hook = *g_controllerStepHook;
    }
    if (hook) hook();
}

std::vector<std::pair<std::string, std::string>> WorkloadMembers(const Core::AttributeSource& drive,
                                                                 bool extraInfoSucceeded) {
    std::vector<std::pair<std::string, std::string>> members;
    if (!extraInfoSucceeded || !drive.HasAttribute(WorkloadKeys::ATTR_NAME_WLL_POWER_ON_HOURS) ||
        drive.GetAttributeString(WorkloadKeys::ATTR_NAME_WLL_POWER_ON_HOURS) == "0")
        return members;
    if (drive.HasAttribute(WorkloadKeys::ATTR_NAME_INDUSTRY_STANDARD_SSD_UTILIZATION)) {
        members.emplace_back(
            "Industry Standard SSD Utilization",
            drive.GetAttributeString(WorkloadKeys::ATTR_NAME_INDUSTRY_STANDARD_SSD_UTILIZATION));
        members.emplace_back(
            "Industry Standard Power On Hours",
            drive.GetAttributeString(WorkloadKeys::ATTR_NAME_INDUSTRY_STANDARD_POWER_ON_HOURS));
    }
    const std::string hoursText =
        drive.GetAttributeString(WorkloadKeys::ATTR_NAME_WLL_POWER_ON_HOURS);
    const std::string readText =
        drive.GetAttributeString(WorkloadKeys::ATTR_NAME_WLL_TOTAL_LBA_READ);
    const std::string writtenText =
        drive.GetAttributeString(WorkloadKeys::ATTR_NAME_WLL_TOTAL_LBA_WRITTEN);
    members.emplace_back("Power-on Hours", hoursText);
    members.emplace_back("Total LBA Read", readText);
    members.emplace_back("Total LBA Written", writtenText);
    if (drive.HasAttribute(WorkloadKeys::ATTR_NAME_WLL_MAX_RATED_TB_PER_YEAR)) {
        const std::string rated =
            drive.GetAttributeString(WorkloadKeys::ATTR_NAME_WLL_MAX_RATED_TB_PER_YEAR);
        members.emplace_back("Workload Rating (TB/Yr)",
                             Common::ParseUInt64Value(rated) != 0 ? rated : "None Available");
    }
    const std::uint64_t hours = Common::ParseUInt64Value(hoursText);
    const double months = static_cast<double>(hours) / 8760.0 * 12.0;
    const std::uint64_t readBytes = Common::ParseUInt64Value(readText) * 512u;
    const std::uint64_t writtenBytes = Common::ParseUInt64Value(writtenText) * 512u;
    const double tbRead = static_cast<double>(readBytes) / 1e12;
    const double tbWritten = static_cast<double>(writtenBytes) / 1e12;
    const double tbTotal = static_cast<double>(readBytes + writtenBytes) / 1e12;
    members.emplace_back("Month(s) of Operation", Common::DoubleToFixedString(months));
    members.emplace_back("Total Bytes Read (TB)", Common::DoubleToFixedString(tbRead));
    members.emplace_back("Total Bytes Written (TB)", Common::DoubleToFixedString(tbWritten));
    members.emplace_back("Total Combined Read/Write Bytes (TB)",
                         Common::DoubleToFixedString(tbTotal));
    // Hours that parse to zero ("00") leave no time to spread the bytes over.
    if (months > 0) {
        const double perMonth = tbTotal / months;
        members.emplace_back("Workload Rate (TB/Month)", Common::DoubleToFixedString(perMonth));
        members.emplace_back("Projected Rate (TB/Year)",
                             Common::DoubleToFixedString(perMonth * 12.0));
    } else {
        members.emplace_back("Workload Rate (TB/Month)", "Not Applicable");
        members.emplace_back("Projected Rate (TB/Year)", "Not Applicable");
    }
    std::string remaining = "Not Applicable";
    if (drive.HasAttribute(WorkloadKeys::ATTR_NAME_WLL_SSD_UTILIZATION) &&
        drive.AttributeEquals(ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD)) {
        const float used = static_cast<float>(std::atof(
            drive.GetAttributeString(WorkloadKeys::ATTR_NAME_WLL_SSD_UTILIZATION).c_str()));
        char text[64];
        std::snprintf(text, sizeof text, "%01.2f", static_cast<double>(100.0f - used));
        remaining = text;
    }
    members.emplace_back("SSD Usage Remaining (%)", remaining);
    return members;
}

namespace {

// An HBA is relevant to the wear report when one of its other drives is a solid-state one.
bool HbaHasSolidStateDrive(const Core::DevicePtr& device) {
    Core::DeviceFinder finder(device);
    finder.AddAttribute(ATTR_NAME_TYPE,
                        Core::AttributeValue(ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE));
    Core::DeviceList drives;
    finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);
    for (const Core::DevicePtr& drive : drives)
        if (IsSolidStateInterface(drive->GetAttributeString(ATTR_NAME_INTERFACE))) return true;
    return false;
}

// A controller's children in report order: its arrays first, then the others by location.
void OrderControllerChildren(std::vector<Core::DevicePtr>& children) {
    std::vector<Core::DevicePtr> ordered;
    std::vector<Core::DevicePtr> rest;
    for (const Core::DevicePtr& child : children)
        (child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY) ? ordered : rest)
            .push_back(child);
    // An exchange sort that swaps whatever the port order does not put first, equal neighbours
    // included, as the report always has; each child's location read once.
    std::vector<std::pair<DriveLocation, Core::DevicePtr>> located;
    located.reserve(rest.size());
    for (const Core::DevicePtr& child : rest) located.emplace_back(DriveLocation(child), child);
    const std::size_t n = located.size();
    for (std::size_t pass = 1; pass < n; ++pass)
        for (std::size_t k = 0; k + pass < n; ++k)
            if (!IsDriveLocationBefore(located[k].first, located[k + 1].first))
                std::swap(located[k], located[k + 1]);
    for (auto& [location, child] : located) ordered.push_back(std::move(child));
    children.swap(ordered);
}

}  // namespace

// What one device's section holds while the report walks the tree: whether the run goes on, the
// section's node (shown) and where the nodes below it go, and the jobs that render and hang it.
struct CReportGenerator::DeviceVisit {
    bool goOn = true;
    bool shown = false;
    PropertyHandle node;
    PropertyHandle target;
    std::vector<std::function<void()>> renders, links;
};

void CReportGenerator::ReportDevice(const Core::DevicePtr& device, const PropertyHandle& parent,
                                    bool thisOnlyFlag, bool ssdWearFlag) {
    if (!device) return;
    DeviceVisit visit;
    visit.target = parent;
    bool topLevel = false;
    const bool isRoot = device.Get() == rootDevice.Get();
    const std::string type = device->GetAttributeString(ATTR_NAME_TYPE);

    if (!isRoot) {
        const bool inReport = reportTypes.Contains(type);
        const bool inSSD = ssdTypes.Contains(type);
        bool relevant = inSSD;
        bool container = ssdContainerTypes.Contains(type);
        bool withPort = false;
        if (ssdWearFlag && inSSD) {
            if (type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE ||
                type == ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE) {
                relevant = withPort =
                    IsSolidStateInterface(device->GetAttributeString(ATTR_NAME_INTERFACE));
                container = false;
            } else if (type == ATTR_VALUE_TYPE_HBA) {
                if (!HbaHasSolidStateDrive(device)) relevant = container = false;
            }
        }

        const Core::DevicePtr up = device->GetParent();
        topLevel = up && up.Get() == rootDevice.Get();
        if (topLevel) RunControllerStepHook();
        if (progress != nullptr) {
            if (topLevel) {
                topLevelName = DeviceDisplayName(device);
                topLevelDone = 0;
                topLevelTotal = CountReportDevices(device, std::string());
            }
            visit.goOn = ReportState(reached);
            if (inReport) ++reached;
        }

        const bool hasRead = device->HasOperation(OPERATION_READ_DEVICE_DIAGNOSTIC_INFO);
        const bool rendered =
            visit.goOn && inReport && (type == ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER || hasRead);
        if (rendered) {
            SetCurrentDevice(device);
            stepText = DeviceDisplayName(device);
            if (progress != nullptr) visit.goOn = ReportState(reached);
            ++topLevelDone;
            bool wayB = false;
            if (hasRead && ssdWearFlag && !relevant) {
                if (container) {
                    visit.node = MakeReportNode(ElementName(ATTR_NAME_DIAGNOSTIC_DATA));
                    if (device->HasAttribute(ATTR_NAME_TYPE))
                        visit.node->SetAttribute("deviceType",
                                                 ValueText(ATTR_NAME_TYPE, type, std::string()));
                    SetDeviceHeader(visit.node, device);
                    visit.shown = true;
                    visit.target = visit.node;
                }
            } else if (hasRead) {
                wayB = true;
                ReadDeviceSection(device, withPort, visit);
            } else {
                visit.node = MakeReportNode(ElementName(ATTR_NAME_DIAGNOSTIC_DATA));
                visit.node->SetAttribute(
                    "deviceType",
                    ValueText(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, std::string()));
                SetDeviceHeader(visit.node, device);
                const PropertyHandle errors = MakeReportNode("Errors");
                AddErrorMessages(device, errors);
                visit.renders.push_back([node = visit.node, errors] { node->AdoptChild(errors); });
                currentErrors = errors;
                visit.shown = true;
                visit.target = visit.node;
            }

            if (wayB && visit.goOn &&
                device->HasOperation(WorkloadKeys::OPERATION_READ_PHYSICAL_DRIVE_EXTRA_INFO))
                AddWorkloadSection(device, visit);
            if (visit.goOn && visit.shown)
                visit.links.push_back([parent, node = visit.node] { parent->AdoptChild(node); });
            // One job per device: its own node filled on any render thread, then hung in place
            // in device order.
            if (!visit.renders.empty() || !visit.links.empty())
                Later(
                    [renders = std::move(visit.renders)] {
                        for (const auto& render : renders) render();
                    },
                    [links = std::move(visit.links)] {
                        for (const auto& link : links) link();
                    });
        }
    }

    if (!thisOnlyFlag && visit.goOn) {
        const PropertyHandle below = visit.shown ? visit.node : parent;
        std::vector<Core::DevicePtr> children;
        for (const Core::DevicePtr& child : ReportChildren(device))
            if (child) children.push_back(child);
        if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER || type == ATTR_VALUE_TYPE_HBA)
            OrderControllerChildren(children);
        for (const Core::DevicePtr& child : children)
            ReportDevice(child, below, false, ssdWearFlag);
    }

    if (!isRoot && topLevel && progress != nullptr) ReportState(reached);
}

// The device's diagnostic read, and its configuration data when it has some: read now, rendered
// behind the run.
void CReportGenerator::ReadDeviceSection(const Core::DevicePtr& device, bool withPort,
                                         DeviceVisit& visit) {
    // The drives' structures are decoded by the job that renders them.
    Operations::DecodingAside::Jobs decoding;
    const Core::OperationReturn read = [&] {
        Operations::DecodingAside aside;
        Core::OperationReturn made =
            device->PerformOperation(device->GetOperation(OPERATION_READ_DEVICE_DIAGNOSTIC_INFO));
        decoding = aside.Take();
        return made;
    }();
    const auto composite =
        visit.goOn ? FirstComposite(read) : Common::shared_ptr<Core::AttributeComposite>();
    if (!composite) return;
    const PropertyHandle node = MakePropertyNode(composite, true);
    visit.node = node;
    visit.target = node;
    if (device->HasAttribute(ATTR_NAME_UNIQUE_ID))
        node->SetAttribute("id",
                           ValueText(std::string(), device->GetAttributeString(ATTR_NAME_UNIQUE_ID),
                                     std::string()));
    const std::string slot = device->GetAttributeString(ATTR_NAME_SLOT);
    if (device->HasAttribute(ATTR_NAME_SLOT) && (slot == "0" || slot == "0b"))
        node->SetAttribute("isEmbedded", "True");
    // Named once after the read: the configuration step below shows the same.
    const std::string displayName = DeviceDisplayName(device);
    node->SetAttribute("marketingName", displayName);
    if (withPort && device->HasAttribute(ATTR_NAME_PORT))
        node->SetAttribute(
            "port",
            ValueText(ATTR_NAME_PORT, device->GetAttributeString(ATTR_NAME_PORT), std::string()));
    const PropertyHandle errors = MakeReportNode("Errors");
    AddErrorMessages(device, errors);
    currentErrors = errors;
    // The structures are rendered in order behind the run (their trees go with the job), while
    // the run goes on with the next read.
    // What the meta values take from the device is read now, as the section would have read it
    // here.
    const MetaValueDevice facts = MetaValueDeviceOf(device);
    visit.renders.push_back(
        [node, errors, tree = composite, facts, decoding = std::move(decoding)]() mutable {
            const bool decodedHere = !decoding.empty();
            for (const auto& decode : decoding) decode();
            decoding.clear();
            node->AdoptChild(errors);
            RenderChildren(tree, node, facts);
            // A tree filled mostly here is let go here too (see State::LinkInOrder).
            if (decodedHere) tree = {};
        });
    visit.shown = true;

    if (!visit.goOn || !device->HasOperation(Operations::OPERATION_READ_CONFIGURATION_DATA)) return;
    stepText = displayName + " (Getting Configuration Metadata)";
    if (progress != nullptr) visit.goOn = ReportState(reached);
    const Core::OperationReturn configuration = device->PerformOperation(
        device->GetOperation(Operations::OPERATION_READ_CONFIGURATION_DATA));
    std::vector<Common::shared_ptr<Core::AttributeComposite>> trees;
    for (auto it = configuration.AttributesBegin(); it != configuration.AttributesEnd(); ++it) {
        if (it->first != ATTR_NAME_DIAGNOSTIC_DATA) continue;
        const auto* tree = it->second.Get<Common::shared_ptr<Core::AttributeComposite>>();
        if (tree != nullptr && *tree) trees.push_back(*tree);
    }
    visit.renders.push_back([node, trees = std::move(trees), facts = MetaValueDeviceOf(device)] {
        for (const auto& tree : trees) RenderChildren(tree, node, facts);
    });
}

// A drive's workload information, hung below its section.
void CReportGenerator::AddWorkloadSection(const Core::DevicePtr& device, DeviceVisit& visit) {
    const Core::OperationReturn extra = device->PerformOperation(
        device->GetOperation(WorkloadKeys::OPERATION_READ_PHYSICAL_DRIVE_EXTRA_INFO));
    const auto members = WorkloadMembers(*device, extra.IsSuccess());
    if (members.empty()) return;
    const PropertyHandle workload = MakeReportNode(ElementName(ATTR_NAME_STRUCTURE));
    workload->SetAttribute("id", "Workload Information");
    for (const auto& [label, value] : members)
        workload->AdoptChild(MakeWorkloadMember(label, value));
    visit.links.push_back([target = visit.target, workload] { target->AdoptChild(workload); });
}

}  // namespace KVTSDL_PRIVATE
