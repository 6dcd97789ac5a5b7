// The report engine's interface: controller selections, report runs with their state and
// progress, the report outputs and archive, the error findings of one controller and the
// controllers' logs.
//
// - The class words (kReportClass*) choose the controllers of a report; IsReportClassWord tells
//   them from a unique id.
// - ListControllers(word): the unique ids of the array controllers below the root (the same for
//   every class word; empty for another word). It registers every device it reenumerates, which
//   SelectController requires.
// - SelectControllers(word) replaces the selection: array controllers, failed ones and HBAs
//   directly below the root ("SDLClassHasConsole": no HBAs); false for an unknown word (the
//   selection is then empty). SelectController(id) adds a registered device (false otherwise).
// - StartDiagnosticReport / StartSSDWearReport(archive, done): with done the run goes on a thread
//   of its own and the call returns at once; false when a threaded run is in progress (done is
//   then never called). Without done the run waits for any run in progress, then runs on the
//   caller's thread. An empty selection reports every top-level controller.
// - GetReportStatus: state 0 building the report (progress filled), 1 writing the archive, 2 no
//   run, 3 cancelled (ClearReportAllowed) until the next run starts. The progress is filled only
//   while the run builds its tree (state 0, or 3 before a cancelled run has built it); otherwise
//   the counts are 0 and the texts empty.
// - GetReportOutput(format 0 HTML, 1 JSON, 2 XML, 3 text) and SaveReportArchive wait until no run
//   is in progress. SaveReportArchive answers false (nothing written) without a whole archive.
// - WriteRISEventLogs: the controllers' stored event logs of the current text report as JSON
//   (ris/RISDataExport.h); nothing without a report.
// - GetErrorReportDevices: with exactly one controller selected, its findings and those below it.
// - CollectSerialLogs: a zip of the selected controllers' serial and basecode logs; false when
//   nothing was written.
//
// Thread-safety: any thread; the run's state is atomic and its progress behind a mutex; the
// selection is behind the engine's mutex. done runs on the run's thread.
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

}  // namespace KVTSDL

namespace KVTSDL_PRIVATE {

// Called before each top-level device's section (tests hold a run there); empty: none.
void SetControllerStepHook(std::function<void()> hook);
// Waits for a finished threaded run's thread (tests; the engine joins it at unload too).
void JoinReportThread();
// The progress values as the run left them, whatever the state (tests).
KVTSDL::ReportStatus LastReportProgress();

}  // namespace KVTSDL_PRIVATE
