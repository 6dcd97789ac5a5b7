// The diagnostic and SSD wear reports, in their least form: controller selections per report
// kind, one run at a time on a thread of its own with its progress, short outputs in four
// formats, the report archive (a small zip), the RIS event logs as JSON and the error findings
// of one selected controller.
//
// - ListControllers(word): unique ids of the controllers of a device class: "SDLClassAllDevices",
//   "SDLClassZORReport" and "SDLClassSSDReport" every array controller and host bus adapter of
//   the device tree; "SDLClassHasConsole" and any other word none.
// - SelectControllers(word) replaces the report selection with that class; SelectController(id)
//   adds a known controller (false for an unknown id). Both report kinds share the selection.
// - StartDiagnosticReport / StartSSDWearReport(archive, done): with done the run goes on a
//   thread of its own and the call returns at once; the answer tells whether the run was
//   accepted (false while a run is going on: done is then never called). Without done the run
//   happens on the caller's thread. The report-allowed flag is set again by every start.
// - GetReportStatus: state 0 processing devices (texts and counts filled), 1 formatting, 2 no run,
//   3 the report-allowed flag is clear (ClearReportAllowed).
// - GetReportOutput(format 0 HTML, 1 JSON, 2 XML, 3 text), SaveReportArchive (the zip, nothing
//   before the first run), WriteRISEventLogs (the controllers' stored event logs of
//   the current text report as JSON, ris/RISDataExport.h; nothing without a report),
//   CollectSerialLogs (false: no serial logs are read).
// - GetErrorReportDevices: with exactly one controller selected, that controller reenumerated and
//   the findings of it and every device below it (errors/ErrorAnalysis.h); else empty.
// - A run reenumerates each selected controller before reading it, and each "Device" node of the
//   report has its "Errors" node (errors/ErrorsSection.h) as first child, then the structures of
//   the device's diagnostic read (CReportGenerator::RenderDiagnosticNode).
//
// Thread-safety: every function may be called from any thread; the run's state is behind a
// mutex; done is called on the run's thread without that mutex.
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
    std::uint64_t controllerDevicesProcessed = 0;
    std::uint64_t controllerDevicesTotal = 0;
    std::uint64_t devicesProcessed = 0;
    std::uint64_t devicesTotal = 0;
};

using ReportDone = std::function<void()>;

Common::vector<std::string> ListControllers(const std::string& deviceClass);
void SelectControllers(const std::string& deviceClass);
bool SelectController(const std::string& id);
bool StartDiagnosticReport(int archive, ReportDone done = ReportDone());
bool StartSSDWearReport(int archive, ReportDone done = ReportDone());
ReportStatus GetReportStatus();
void ClearReportAllowed();
bool IsLastReportSSDWear();
std::string GetReportOutput(int format);
void SaveReportArchive(Common::OutputStream& stream);
void WriteRISEventLogs(Common::OutputStream& stream);
Common::vector<ErrorReportDevice> GetErrorReportDevices();
bool CollectSerialLogs(Common::OutputStream& stream);

}  // namespace KVTSDL

namespace KVTSDL_PRIVATE {

// Called by the run before each controller it processes (tests hold a run there); null: none.
void SetControllerStepHook(std::function<void()> hook);
// Waits for a run's thread to end (tests; also when the library unloads).
void JoinReportThread();

}  // namespace KVTSDL_PRIVATE
