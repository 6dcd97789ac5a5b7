// One report run: the progress sink, the run helper with its four states, the run's reenumeration
// policy, the drive location order, the archive and the controller log reads. RunReport starts a
// run of the selection (ids joined by ",", compared exactly): with a thread of its own it answers
// at once, false while a threaded run is on (that start dropped, its completion never called);
// without, it waits for a run to end and runs on the caller. State: 2 idle, 0 building (progress
// valid), 1 writing the archive, 3 cancelled until the next run. The archive stays open after a
// run; Save closes it once and writes its bytes; Save and the outputs wait until no run is on.
// Thread-safety: progress behind its mutex, run flags atomic; tree, generator and archive belong to
// the run until it ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/ZipInMemoryFile.h"
#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"
#include "LIBKVTSDL/src/DiagnosticReports.h"
#include "LIBKVTSDL/src/ReportTree.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSDL_PRIVATE {

// The root device's data-release version: when the root carries it, the report header shows it
// as "DATAREL Version" between the module version and the time.
inline constexpr char ATTR_NAME_DATAREL_VERSION[] = "ATTR_NAME_DATAREL_VERSION";

// The device's children, copied under its tree mutex: a request may reenumerate the engine's tree
// (a new selection) while a run walks it, so a run never iterates a live child list.
Core::DeviceList ReportChildren(const Core::DevicePtr& device);

class ZORStateReporter {
public:
    virtual ~ZORStateReporter() = default;
    // Stores the progress; answers whether the run may go on.
    virtual bool SetState(int stateCode, int controllerDone, int controllerTotal,
                          const std::string& topLevelName, int done, int total,
                          const std::string& currentDevice) = 0;
};

// The progress values of a run (state holds the last SetState's state code).
using ReportProgress = KVTSDL::ReportStatus;

class SDReportHelper : public ZORStateReporter {
public:
    SDReportHelper() = default;
    ~SDReportHelper() override;  // joins the run's thread
    SDReportHelper(const SDReportHelper&) = delete;
    SDReportHelper& operator=(const SDReportHelper&) = delete;

    bool SetState(int stateCode, int controllerDone, int controllerTotal,
                  const std::string& topLevelName, int done, int total,
                  const std::string& currentDevice) override;
    ReportProgress GetProgress() const;

    bool RunReport(const std::string& selection, bool thisOnly, bool ssdWear, bool writeArchive,
                   bool ownThread, std::function<void()> done, const Core::DevicePtr& root);
    int State() const;
    // True while a run builds its tree or writes its archive (its progress is valid then).
    bool IsRunning() const { return running_; }
    void Cancel() { continueRun_ = false; }
    // Waits until no run is in progress.
    void WaitIdle();
    // Calls work unless a run is in progress, and keeps a run from starting until it returns: a
    // run reads the devices' attributes without the tree mutex, so only the run itself may
    // reenumerate the tree meanwhile. True when work ran.
    bool WhileNoRun(const std::function<void()>& work);
    // Waits for a finished run's thread.
    void Join();
    // The process ends: the run in progress is cancelled at its next device and every start is
    // refused (false, its completion never called) until Readmit. Readmit waits until no run is on
    // and its thread is joined, then takes starts again (a later start-up in the same process).
    void CancelAndRefuse();
    void Readmit();
    // Closes the archive once and writes it; false (nothing written) without a whole archive.
    bool SaveArchive(Common::OutputStream& stream);

    CReportGenerator generator;

private:
    struct Run {
        std::string selection;
        bool thisOnly = false;
        bool ssdWear = false;
        bool writeArchive = false;
        std::function<void()> done;
        Core::DevicePtr root;
    };
    void RunBody(Run run);
    void WriteArchive(const Run& run, std::time_t stamp);
    // The archive's progress: steps of all; one more step done.
    void StartArchiveSteps(std::int64_t steps);
    void ArchiveStepDone();

    mutable Common::Synchronization::LeafMutex progressMutex_;
    ReportProgress progress_;

    std::atomic<bool> running_{false};
    std::atomic<bool> generated_{false};
    std::atomic<bool> continueRun_{true};
    std::mutex runMutex_;  // running_ transitions, refusing_ and the thread handle
    bool refusing_ = false;
    std::condition_variable idle_;
    std::thread thread_;

    std::mutex archiveMutex_;
    Common::Compression::_ZipInMemoryFile archive_;
    Common::Compression::_ZipInMemoryFile::ZipHandle archiveWriter_ = nullptr;
    bool archiveWhole_ = false;
};

// Which top-level devices a report of a class word covers, decided here alone: resets the library
// caches on root, reenumerates it from the top (every visited device goes to onVisit when given)
// and answers root's direct children of the class, in child order: array controllers, failed
// ones and host bus adapters; for KVTSDL::kReportClassHasConsole no adapters.
Core::DeviceList ReenumerateReportControllers(const Core::DevicePtr& root,
                                              const std::string& classWord,
                                              KVTCOMMON::DeviceCallback onVisit = nullptr);
// The same children of root as the tree holds them now, without reenumerating it.
Core::DeviceList ReportControllersOf(const Core::DevicePtr& root, const std::string& classWord);

// ids of the selection text, split on ","; whether id is one of them (exact comparison).
std::vector<std::string> SplitSelection(const std::string& selection);
bool IsSelected(const std::string& selection, const std::string& id);
// The run's reenumeration policy: no mirror group, parity group or PHY discovery; progress on
// every visit; the test hook at each top-level controller; nothing more once the end began.
class ReportTopLevelControllerPredicate : public Core::Device::ReenumeratePredicate {
public:
    ReportTopLevelControllerPredicate(CReportGenerator* generator, std::string selection)
        : generator_(generator), selection_(std::move(selection)) {}
    bool ShouldReadChildren(Common::shared_ptr<Core::Device> device,
                            const std::string& operationName) override;
    bool VisitDevice(Common::shared_ptr<Core::Device> device, bool fullPass) override;
    bool DeferWriteOperations() override { return true; }
    bool LeavesAsIs(const Common::shared_ptr<Core::Device>&) override { return ReportsEnding(); }

private:
    CReportGenerator* generator_;
    std::string selection_;
};

// What the drive order reads of a device: its port, box and bay as far as it has them.
struct DriveLocation {
    explicit DriveLocation(const Core::DevicePtr& device);
    bool hasPort = false, hasBox = false, hasBay = false;
    std::string port, box;
    int boxNumber = 0, bay = 0;
};
// True when drive a sorts before b by port, box and bay.
bool IsDriveLocationBefore(const DriveLocation& a, const DriveLocation& b);
bool IsDriveLocationBefore(const Core::DevicePtr& a, const Core::DevicePtr& b);

// The workload members (label, value) of a drive's extra-information figures; empty when the
// drive reports no power-on hours (or "0").
std::vector<std::pair<std::string, std::string>> WorkloadMembers(const Core::AttributeSource& drive,
                                                                 bool extraInfoSucceeded);

// Archive pieces.
std::string ToHex32(std::uint32_t value);
std::string MakeChecksumLine(const std::string& name, const std::string& data);
// Persistent event log records (188 bytes each) as text lines; a partial record gives none.
std::string FormatPersistentEventLog(const std::string& records);
// "slot_<slot>" or "sn_<serial>" (reduced to a safe file name), or empty.
std::string ControllerFileSuffix(const Core::DevicePtr& controller);
// text with every character outside [A-Za-z0-9._-] replaced by "_" and no ".." left.
std::string SafeFileNamePart(const std::string& text);
// The viewer page with the HTML report in place of its marker and the save phrase pointed at
// the XML file.
std::string BuildViewerPage(const std::string& htmlReport);
// The storage adapter table of the operating system's discovery.
void WriteAdapterTable(Common::OutputStream& stream);

// Passes a report's bytes on as its copy in the archive has them: without the zero bytes a device
// field brought in, with a text before the first byte that remains (the XML declaration), and
// with every occurrence of a phrase replaced, left to right (the viewer page's save note), however
// the writes cut the bytes.
class ArchiveTextStream : public Common::OutputStream {
public:
    ArchiveTextStream(Common::OutputStream& out, std::string prefix, std::string from,
                      std::string to);

    void Write(const char* data, const std::uint64_t& length) override;
    // Writes what a possible phrase held back.
    void Finish();

private:
    void Pass(std::string_view text);
    // Writes text with every phrase replaced, but for a last part that could begin one, which it
    // holds; text is either the held bytes themselves or comes after none.
    void Replace(std::string_view text, bool isHeld);

    Common::OutputStream& out_;
    std::string prefix_, from_, to_;
    std::string held_;  // fewer bytes than the phrase's
    bool started_ = false;
};

// Controller logs.
inline constexpr char kReadDebugLogOperation[] = "OPERATION_READ_DEBUG_LOG";
struct BasecodeLog {
    std::string name;
    std::time_t stamp = 0;
    std::string data;
};
BasecodeLog ReadBasecodeLog(const Core::DevicePtr& controller);
// The event service's folder of the controller with that id below root, with the two names.
bool FindControllerLogFolder(const Core::DevicePtr& root, const std::string& id,
                             std::string& folder, std::string& currentName, std::string& oldName);
// The file whole, or past kLargeLogFile bytes the warning block and its last kLogTailBytes.
bool ReadControllerLogFile(const std::string& folder, const std::string& name,
                           std::string& content);
inline constexpr std::uint64_t kLargeLogFile = 0x20000000;
inline constexpr std::uint64_t kLogTailBytes = 0x20000;
// The event service folders below the program folder.
inline constexpr char kCurrentServiceFolder[] = "/StorageEventService/Logs/";
inline constexpr char kLegacyServiceFolder[] = "/StorageEventService/LegacyLogs/";
// Limits of one controller's serial drain (tests lower them).
void SetDrainLimits(std::uint32_t seconds, std::uint64_t bytes);
// The serial and basecode logs of the selected controllers as a zip; false: nothing written.
bool CollectControllerLogs(const std::vector<Core::DevicePtr>& controllers,
                           Common::OutputStream& stream);

// Test hooks: called at each top-level controller the run reenumerates, and before each
// top-level device's section.
void SetReenumerationHook(std::function<void()> hook);
void RunReenumerationHook();
void RunControllerStepHook();

}  // namespace KVTSDL_PRIVATE
