// The report engine's interface: controller selections, report runs, outputs and archive, findings,
// logs. ListControllers(word) answers the array controllers' ids and registers each device, as
// SelectController(id) requires; SelectControllers(word) replaces the selection.
// - Start...Report(archive, done): with done the run takes a thread and returns at once (false,
//   done never called, while one is on); without, it waits, then runs on the caller. An empty
//   selection reports every top-level controller.
// - GetReportStatus: 0 building, 1 writing, 2 no run, 3 cancelled; counts while a run builds or
//   writes, 0 after. GetReportOutput, SaveReportArchive (false without a whole archive) wait.
// Thread-safety: any thread; state atomic, progress and selection behind mutexes; done runs on the
// run's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/src/Streams.h"
#include "LIBKVTSDL/src/errors/ErrorAnalysis.h"

namespace KVTSDL {

struct ReportStatus {
    int state = 2;
    std::string currentDevice;
    std::string currentTopLevelDevice;
    std::int64_t controllerDevicesProcessed = 0;
    std::int64_t controllerDevicesTotal = 0;
    std::int64_t devicesProcessed = 0;
    std::int64_t devicesTotal = 0;
    // While the archive is written (state 1): its steps done of all, the devices all read.
    std::int64_t archiveStepsDone = 0;
    std::int64_t archiveStepsTotal = 0;
};

using ReportDone = std::function<void()>;

inline constexpr char kReportClassAllDevices[] = "SDLClassAllDevices";
inline constexpr char kReportClassZORReport[] = "SDLClassZORReport";
inline constexpr char kReportClassSSDReport[] = "SDLClassSSDReport";
inline constexpr char kReportClassHasConsole[] = "SDLClassHasConsole";
bool IsReportClassWord(const std::string& word);

Common::vector<std::string> ListControllers(const std::string& deviceClass);
bool SelectControllers(const std::string& deviceClass);
bool SelectController(const std::string& id);
bool StartDiagnosticReport(int archive, ReportDone done = ReportDone());
bool StartSSDWearReport(int archive, ReportDone done = ReportDone());
ReportStatus GetReportStatus();
void ClearReportAllowed();
bool IsLastReportSSDWear();
std::string GetReportOutput(int format);
bool SaveReportArchive(Common::OutputStream& stream);
void WriteRISEventLogs(Common::OutputStream& stream);
Common::vector<ErrorReportDevice> GetErrorReportDevices();
bool CollectSerialLogs(Common::OutputStream& stream);
// The process ends: the run in progress is cancelled at its next step and every start is refused
// (false, its completion never called) until JoinReports, which waits for the run to end and its
// thread to be joined, then takes starts again.
void CancelReports();
void JoinReports();

}  // namespace KVTSDL

namespace KVTSDL_PRIVATE {

// Called before each top-level device's section (tests hold a run there); empty: none.
void SetControllerStepHook(std::function<void()> hook);
// Called after each step of a run's archive (tests read the progress there); empty: none.
void SetArchiveStepHook(std::function<void()> hook);
// Waits for a finished threaded run's thread (tests; the engine joins it at unload too).
void JoinReportThread();
// The progress values as the run left them, whatever the state (tests).
KVTSDL::ReportStatus LastReportProgress();

}  // namespace KVTSDL_PRIVATE
