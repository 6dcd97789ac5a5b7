// The report commands "diag", "genzorrep", "genadurep" and "genssdrep": "file=<name>
// [ssdrpt=on|off] [logs=on|off] [ris=on|off] [xml=on|off] [zip=on|off]" makes a diagnostic
// report (by default), an SSD wear report (ssdrpt=on) or a collection of the controllers' serial
// logs (logs=on) of the targets' controllers, or of every controller of the report's kind when no
// target or "all" is given, and hands it to the console page as the file <name>.zip. ris, xml
// and zip are checked and count as report types against logs, and change nothing else.
//
// The file goes out through the file question (kind 5): the page answers it and receives what
// follows as the file, the whole archive and nothing else.

#include <string>

#include "LIBKVTCOMMON/src/Version.h"
#include "LIBKVTSCL/src/config/MaintenanceKeys.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSDL/src/DiagnosticReports.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "VELDMOD/core/src/Device.h"

namespace {

// Abort codes of the file question.
constexpr std::int32_t kFileOpenFailed = 3;
constexpr std::int32_t kFileNameNeeded = 4;

struct ReportOption {
    const char* name;
    std::string value;
    bool given = false;
};

}  // namespace

void StorageCLI::HandleDiag() {
    using KVTSCL_PRIVATE::LookupText;
    StorageUTILS& context = *context_;
    KVTSCL_PRIVATE::ParameterList& parameters = context.parameters;
    const auto take = [&parameters](const char* name) {
        ReportOption option{name, std::string(), false};
        for (const KVTSCL_PRIVATE::ParameterEntry& entry : parameters)
            option.given = option.given || entry.first == name;
        option.value = KVTSCL_PRIVATE::TakeParameter(parameters, name, std::string());
        return option;
    };
    std::string fileName = take("file").value;
    const ReportOption ris = take("ris");
    const ReportOption ssdrpt = take("ssdrpt");
    const ReportOption xml = take("xml");
    const ReportOption zip = take("zip");
    const ReportOption logs = take("logs");
    if (!parameters.Empty()) {
        printer_.PrintError(LookupText(KVTSCL_PRIVATE::STR_CLI_INVALID_PARAMETERS_ONLY),
                            std::string(), 1);
        return;
    }
    const bool serialLogs = logs.value == "on";
    if (serialLogs && (ssdrpt.given || ris.given || zip.given || xml.given)) {
        printer_.PrintError(LookupText(KVTSCL_PRIVATE::STR_CLI_DIAG_ONE_REPORT_TYPE), std::string(),
                            1);
        return;
    }
    // The first option with a value other than on or off is refused with the two values.
    const auto refused = [this](const ReportOption& option) {
        if (!option.given || option.value == "on" || option.value == "off") return false;
        printer_.PrintError(KVTSCL_PRIVATE::FormatString(
                                KVTSCL_PRIVATE::STR_CLI_DIAG_INVALID_OPTION, {option.name}),
                            LookupText(KVTSCL_PRIVATE::STR_CLI_DIAG_ON_OFF_OPTIONS), 1);
        return true;
    };
    if (!serialLogs)
        for (const ReportOption* option : {&ssdrpt, &ris, &xml, &zip})
            if (refused(*option)) return;
    if (refused(logs)) return;
    if (fileName.empty()) {
        printer_.PrintError(
            KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_DIAG_INVALID_OPTION, {"file"}),
            std::string(), 1);
        return;
    }
    if (fileName.size() <= 4 || fileName.compare(fileName.size() - 4, 4, ".zip") != 0)
        fileName += ".zip";

    std::string answer = fileName;
    std::int32_t code = 0;
    if (!KVTSCL_PRIVATE::PromptUser(KVTSCL_PRIVATE::kQuestionFile, answer, code)) {
        if (code == kFileOpenFailed) {
            printer_.PrintError(KVTSCL_PRIVATE::FormatString(
                                    KVTSCL_PRIVATE::STR_CLI_DIAG_COULD_NOT_OPEN, {fileName}),
                                std::string(), 1);
            printer_.PrintLine(std::string());
        } else if (code == kFileNameNeeded) {
            printer_.PrintError(LookupText(KVTSCL_PRIVATE::STR_CLI_DIAG_FILE_NAME_NEEDED),
                                std::string(), 1);
        }
        return;
    }

    const bool wearReport = !serialLogs && ssdrpt.value == "on";
    const char* reportClass = serialLogs   ? KVTSDL::kReportClassHasConsole
                              : wearReport ? KVTSDL::kReportClassSSDReport
                                           : KVTSDL::kReportClassZORReport;
    bool everyController = false;
    for (const std::string& word : targetWords_) everyController = everyController || word == "all";
    Common::vector<std::string> wanted;
    if (!everyController)
        for (const KVTSCL_PRIVATE::TargetEntry& entry : context.targets)
            if (entry.first)
                wanted.PushBack(entry.first->GetAttributeString("ATTR_NAME_UNIQUE_ID"));

    KVTSDL::Initialize(false, KVTCOMMON::GetVersionString().c_str());
    if (wanted.Empty()) {
        KVTSDL::SelectControllers(reportClass);
    } else {
        // The engine keeps its selection between reports: it starts empty for this one.
        KVTSDL::SelectControllers(std::string());
        for (const std::string& id : KVTSDL::ListControllers(reportClass))
            for (const std::string& target : wanted)
                if (id == target) KVTSDL::SelectController(id);
    }

    Common::OutputStream* stream = printer_.Stream();
    if (stream == nullptr) return;
    if (serialLogs) {
        KVTSDL::CollectSerialLogs(*stream);
        return;
    }
    if (wearReport)
        KVTSDL::StartSSDWearReport(1);
    else
        KVTSDL::StartDiagnosticReport(1);
    KVTSDL::SaveReportArchive(*stream);
}
