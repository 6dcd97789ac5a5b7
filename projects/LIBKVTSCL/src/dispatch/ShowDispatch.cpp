// The show command's dispatch and the views it builds itself (StorageCLI.h).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "COMMON/src/ReuseFields.h"
#include "COMMON/src/Streams.h"
#include "LIBKVTCOMMON/src/services/ChangeCounters.h"
#include "LIBKVTCOMMON/src/services/ControllerRereads.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/config/InformationShows.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/SortKeys.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"
#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/StatusOp.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/SubtreeText.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace {

using KVTSCL_PRIVATE::LookupText;

// The show words other commands answer, by their first parameter: "ssdinfo" and "pdctrlinfo"
// leave the parameters before their handler runs, the others are left for the handler to take.
struct ShowWord {
    const char* word;
    bool takeKeyword;
    void (*handler)(StorageCLI& parser);
};
const ShowWord kShowWords[] = {
    {"ssdinfo", true, [](StorageCLI& parser) { parser.HandleShowSSDInfo(); }},
    {"pdctrlinfo", true, [](StorageCLI& parser) { parser.HandleShowPdCtrlInfo(); }},
    {"outofband", false, [](StorageCLI& parser) { parser.HandleShowOutOfBand(); }},
    {"debugtoken", false, [](StorageCLI& parser) { parser.HandleShowDebugToken(); }},
    {"manufacturingdata", false, [](StorageCLI& parser) { parser.HandleShowManufacturingData(); }},
    {"masterkeyidentifier", false,
     [](StorageCLI& parser) { parser.HandleShowMasterKeyIdentifier(); }},
    {"foreignmasterkeyidentifier", false,
     [](StorageCLI& parser) {
         parser.ShowForeignMasterKeyIdentifier("foreignmasterkeyidentifier");
     }},
    {"resetforeignmasterkeyidentifier", false,
     [](StorageCLI& parser) {
         parser.ShowForeignMasterKeyIdentifier("resetforeignmasterkeyidentifier");
     }},
};

const char* const kErasePatterns[] = {"overwrite",          "block",       "crypto",
                                      "random_random_zero", "random_zero", "zero"};

// The error "Invalid parameters. <word> " (code 1).
void ReportInvalidWord(const CLIPrinter& printer, const std::string& word) {
    printer.PrintError(
        KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_INVALID_PARAMETERS_WORD, {word + " "}),
        std::string(), 1);
}

// Reenumerates a target not yet reenumerated in this command and marks it. Everything is read
// again, afresh (the library caches reset first: the machine may have changed since the last
// line); the write operations are evaluated when the show (or a later command) looks them up. A
// controller the line's target resolution read a moment ago is not read a second time: the show
// writes nothing, so a reread would find what that one found.
void RefreshOnce(const StorageUTILS& context, KVTSCL_PRIVATE::TargetEntry& entry) {
    if (entry.second || !entry.first) return;
    if (!context.ReadInLine(entry.first.Get())) KVTSCL_PRIVATE::RefreshTargetDevice(entry.first);
    entry.second = true;
}

// A controller shown alone as the verify mode compares its printout with one after a refresh: a
// test's stale value changes the controller's serial number in place, which its reads set again.
const Common::Reuse::Fields<Core::SubtreeView, 1> kShownAloneFields = {{
    {"printout", nullptr, nullptr, Core::ChangeInPlace},
}};

// Prints what print shows of targets once the controllers among them that this line has not read
// are read alone (ReadControllerAlone): the views of their own state, which a full refresh would
// print alike. Each is a reuse of its own: in the verify mode each such controller's printout is
// made, the controller refreshed in full and its printout made again and compared (a difference
// excused only by its own record: its changes by itself since its read alone began, a planted
// fault's answer in that read); the printout of all of them after it is printed.
void PrintOnControllersAlone(
    const StorageUTILS& context, const KVTSCL_PRIVATE::TargetList& targets,
    const CLIPrinter& printer,
    const std::function<void(const CLIPrinter&, const KVTSCL_PRIVATE::TargetList&)>& print) {
    struct Alone {
        const KVTSCL_PRIVATE::TargetEntry* entry;
        Common::Reuse::Made made;
    };
    std::vector<Alone> alone;
    for (const KVTSCL_PRIVATE::TargetEntry& entry : targets) {
        if (entry.second || !entry.first || context.ReadInLine(entry.first.Get()) ||
            !entry.first->AttributeEquals("ATTR_NAME_TYPE", ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            continue;
        const Common::Reuse::Making making(
            [&] { return KVTCOMMON::ControllerNodePath(*entry.first); });
        KVTSCL_PRIVATE::ReadControllerAlone(entry.first);
        Common::Reuse::Made made = making.Done();
        made.withinRequest = true;
        alone.push_back(Alone{&entry, made});
    }
    for (const Alone& one : alone) {
        const Core::DevicePtr& controller = one.entry->first;
        Common::Reuse::Use use(Common::Reuse::Kind::ControllerShownAlone, one.made, [&] {
            return controller->GetAttributeString("ATTR_NAME_UNIQUE_ID");
        });
        if (use.Serves()) continue;
        KVTSCL_PRIVATE::TargetList own;
        own.PushBack(*one.entry);
        Core::SubtreeView shown =
            KVTCOMMON::ControllerSubtree(controller, Core::SubtreeView::Shows::Own);
        Common::Reuse::Plant(use, kShownAloneFields, shown);
        Common::OutputStreamToBuffer kept;
        print(CLIPrinter(&kept, true), own);
        KVTSCL_PRIVATE::RefreshTargetDevice(controller);
        Common::OutputStreamToBuffer full;
        print(CLIPrinter(&full, true), own);
        Common::Reuse::Judge(use, kShownAloneFields, Common::Reuse::FieldTexts<1>{kept.GetString()},
                             Common::Reuse::FieldTexts<1>{full.GetString()});
    }
    print(printer, targets);
}

// Shows each device with one copy of the template, so the list keeps its own headings.
void ShowEach(const CShowOp& templateOp, const KVTSCL_PRIVATE::DeviceVector& devices) {
    CShowOp show(templateOp);
    for (const Core::DevicePtr& device : devices) show.Run(device);
}

}  // namespace

void StorageCLI::HandleShow() {
    StorageUTILS& context = *context_;
    KVTSCL_PRIVATE::ParameterList& parameters = context.parameters;
    // Only a filter changes the targets before the general show sorts them again, and it keeps
    // their order: a settled order needs no second sort.
    const bool settled = context.SortTargetList(context.targets, viewPhysical);
    bool backplane = false;
    for (const std::string& word : targetWords_) backplane = backplane || word == "backplane";
    const std::string first = parameters.Empty() ? std::string() : parameters.begin()->first;

    if (first == "status") {
        const std::string value =
            KVTSCL_PRIVATE::TakeParameter(parameters, "status", std::string());
        std::string driveType =
            KVTSCL_PRIVATE::TakeParameter(parameters, "drivetype", std::string());
        if (!value.empty()) {
            ReportInvalidWord(printer_, "status");
            return;
        }
        if (!driveType.empty() && !context.FilterTargetsByDriveType(driveType)) return;
        if (context.ReportUnknownParameter()) return;
        printer_.PrintLine(std::string());
        // A status shows what a controller reads of itself.
        PrintOnControllersAlone(context, context.targets, printer_,
                                [](const CLIPrinter& to, const KVTSCL_PRIVATE::TargetList& list) {
                                    CStatusOp status(to);
                                    for (const KVTSCL_PRIVATE::TargetEntry& entry : list)
                                        status.RunForTarget(entry);
                                });
        printer_.PrintLine(std::string());
        return;
    }
    if (first == "config") {
        KVTSCL_PRIVATE::TakeFlag(parameters, "config");
        const bool detail = !parameters.Empty() && parameters.begin()->first == "detail" &&
                            KVTSCL_PRIVATE::TakeFlag(parameters, "detail");
        if (!context.ReportUnknownParameter()) ShowConfig(detail);
        return;
    }
    for (const ShowWord& word : kShowWords) {
        if (first != word.word) continue;
        if (word.takeKeyword) KVTSCL_PRIVATE::TakeFlag(parameters, first);
        if (word.handler != nullptr) word.handler(*this);
        return;
    }
    if (first == "erasepattern") {
        ShowErasePattern(false);
        return;
    }
    if (first == "cacheerrorhandling") {
        ShowCacheErrorHandling();
        return;
    }
    if (first == "ofaready") {
        if (!KVTSCL_PRIVATE::TakeParameter(parameters, "ofaready", std::string()).empty())
            ReportInvalidWord(printer_, "ofaready");
        else if (!context.ReportUnknownParameter())
            HandleShowOFAReady();
        return;
    }
    if (first == "expanderminimumscanduration") {
        const std::string value = KVTSCL_PRIVATE::TakeParameter(parameters, first, std::string());
        if (context.targets.Empty() ||
            !KVTSCL_PRIVATE::IsDeviceType(context.targets[0].first,
                                          ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            printer_.PrintError(LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER),
                                std::string(), 1);
        else if (!value.empty())
            printer_.PrintError(
                LookupText(KVTSCL_PRIVATE::STR_CLI_NO_VALUE_FOR_EXPANDER_SCAN_DURATION),
                std::string(), 1);
        else {
            CShowOp show(printer_, {.detail = true});
            printer_.PrintLine(std::string());
            show.ShowExpanderScanDuration(context.targets[0].first);
        }
        return;
    }

    // The general show.
    const bool detail = KVTSCL_PRIVATE::TakeFlag(parameters, "detail");
    std::string driveType = KVTSCL_PRIVATE::TakeParameter(parameters, "drivetype", std::string());
    if (!driveType.empty() && !context.FilterTargetsByDriveType(driveType)) return;
    if (!parameters.Empty()) {
        const std::string next = parameters.begin()->first;
        if (next == "config") {
            KVTSCL_PRIVATE::TakeFlag(parameters, "config");
            if (!context.ReportUnknownParameter()) ShowConfig(detail);
        } else if (next == "erasepattern") {
            ShowErasePattern(detail);
        } else if (KVTSCL_PRIVATE::IsFlagWord(next)) {
            context.ReportUnknownParameter();
        }
        // Any other parameter ends the command without output.
        return;
    }
    const bool full = !KVTSCL_PRIVATE::TargetNamesGroup(context.commandLine) || detail;
    printer_.PrintLine(std::string());
    KVTSCL_PRIVATE::ClearSparePlacements();
    if (!settled) context.SortTargetList(context.targets, viewPhysical);
    const auto showTargets = [&](const CLIPrinter& to, const KVTSCL_PRIVATE::TargetList& list) {
        CShowOp show(to, {.detail = full, .physicalView = viewPhysical});
        show.targetArrayLabel = resolvedText_;
        show.backplaneView = backplane;
        show.RunOnTargets(list);
    };
    if (!full) {
        // A group of controllers shows each one's own entry.
        PrintOnControllersAlone(context, context.targets, printer_, showTargets);
    } else {
        // IsDeviceType's test, without a text made for each of a thousand drives.
        for (KVTSCL_PRIVATE::TargetEntry& entry : context.targets)
            if (entry.first &&
                entry.first->AttributeEquals("ATTR_NAME_TYPE", ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
                RefreshOnce(context, entry);
        showTargets(printer_, context.targets);
    }
    // A drive cage's detail ends with the failed drives of all the cages (once per command).
    for (const KVTSCL_PRIVATE::TargetEntry& entry : context.targets) {
        if (!detail ||
            !KVTSCL_PRIVATE::IsDeviceType(entry.first, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"))
            continue;
        KVTSCL_PRIVATE::ShowFailedDrivesAcrossCages(printer_, entry.first);
        break;
    }
    printer_.PrintLine(std::string());
}

void StorageCLI::ShowConfig(bool detail) {
    StorageUTILS& context = *context_;
    if (context.ReportUnknownParameter() || context.targets.Empty()) return;
    const Core::DevicePtr& first = context.targets[0].first;
    if (first->HasAttribute("ATTR_NAME_TYPE") &&
        !KVTSCL_PRIVATE::IsDeviceType(first, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
        !KVTSCL_PRIVATE::IsDeviceType(first, "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER")) {
        printer_.PrintError(LookupText(KVTSCL_PRIVATE::STR_CLI_CONFIG_NEEDS_CONTROLLER),
                            std::string(), 1);
        return;
    }
    for (KVTSCL_PRIVATE::TargetEntry& entry : context.targets) {
        if (KVTSCL_PRIVATE::g_cliErrorCode != 0) return;
        RefreshOnce(context, entry);
        const Core::DevicePtr controller = entry.first;
        CShowOp show(printer_, {.detail = detail,
                                .configView = true,
                                .physicalView = viewPhysical,
                                .configListing = true});
        printer_.PrintLine(std::string());
        show.Run(controller);
        printer_.PrintLine(std::string());

        KVTSCL_PRIVATE::DeviceVector ports;
        KVTSCL_PRIVATE::DeviceVector enclosures;
        {
            // The two lists come from one walk of the controller; the ports' entries only print.
            const Core::TypeSnapshotScope snapshots;
            KVTSCL_PRIVATE::CollectDevicesOfType(controller, "ATTR_VALUE_TYPE_PORT", ports);
            KVTSCL_PRIVATE::CollectDevicesOfType(controller, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE",
                                                 enclosures);
        }
        context.SortDevices(ports, viewPhysical);
        KVTSCL_PRIVATE::ClearSparePlacements();
        ShowEach(show, ports);
        printer_.PrintLine(std::string());

        ShowEach(show, enclosures);
        printer_.PrintLine(std::string());

        KVTSCL_PRIVATE::DeviceVector rest;
        {
            // The seven lists come from one walk of the controller (and one more after an
            // on-demand discovery that added devices).
            const Core::TypeSnapshotScope snapshots;
            KVTSCL_PRIVATE::CollectDevicesOfTypes(
                controller,
                {"ATTR_VALUE_TYPE_ARRAY", "ATTR_VALUE_TYPE_LOGICAL_DRIVE",
                 "ATTR_VALUE_TYPE_REMOTE_VOLUME", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
                 "ATTR_VALUE_TYPE_EXPANDER", "ATTR_VALUE_TYPE_SEP", "ATTR_VALUE_TYPE_TAPE_DRIVE"},
                rest);
        }
        context.SortDevices(rest, viewPhysical);
        KVTSCL_PRIVATE::ClearSparePlacements();
        printer_.PrintLine(std::string());
        ShowEach(show, rest);
        printer_.PrintLine(std::string());
    }
}

void StorageCLI::ShowCacheErrorHandling() {
    StorageUTILS& context = *context_;
    KVTSCL_PRIVATE::TakeParameter(context.parameters, "cacheerrorhandling", std::string());
    if (context.ReportUnknownParameter()) return;
    // Each cache's line: its current value when supported and read, else "not supported".
    const auto printCache = [this](const Core::DevicePtr& controller, const char* supported,
                                   const char* value, const char* valueKey,
                                   const char* unsupportedKey) {
        if (controller->IsAttributeTrue(supported) && controller->HasAttribute(value))
            printer_.PrintLine(KVTSCL_PRIVATE::FormatString(
                valueKey, {KVTSCL_PRIVATE::FormatAttributeForDisplay(controller, value)}));
        else
            printer_.PrintLine(LookupText(unsupportedKey));
    };
    bool any = false;
    for (const KVTSCL_PRIVATE::TargetEntry& entry : context.targets) {
        if (entry.second ||
            !KVTSCL_PRIVATE::IsDeviceType(entry.first, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            continue;
        any = true;
        CShowOp(printer_).Run(entry.first);
        printCache(entry.first, "ATTR_NAME_DCACHE_ERROR_HANDLING_SUPPORTED",
                   "ATTR_NAME_DCACHE_ERROR_HANDLING_VALUE",
                   KVTSCL_PRIVATE::STR_CLI_DCACHE_ERROR_HANDLING_VALUE,
                   KVTSCL_PRIVATE::STR_CLI_DCACHE_ERROR_HANDLING_UNSUPPORTED);
        printCache(entry.first, "ATTR_NAME_ICACHE_ERROR_HANDLING_SUPPORTED",
                   "ATTR_NAME_ICACHE_ERROR_HANDLING_VALUE",
                   KVTSCL_PRIVATE::STR_CLI_ICACHE_ERROR_HANDLING_VALUE,
                   KVTSCL_PRIVATE::STR_CLI_ICACHE_ERROR_HANDLING_UNSUPPORTED);
    }
    if (!any)
        printer_.PrintError(LookupText(KVTSCL_PRIVATE::STR_CLI_NO_CONTROLLER_SELECTED),
                            std::string(), 1);
}

void StorageCLI::ShowErasePattern(bool detail) {
    StorageUTILS& context = *context_;
    const std::string pattern =
        KVTSCL_PRIVATE::TakeParameter(context.parameters, "erasepattern", std::string());
    const std::string unrestricted =
        KVTSCL_PRIVATE::TakeParameter(context.parameters, "unrestricted", std::string());
    const std::string patterns = LookupText(KVTSCL_PRIVATE::STR_CLI_ERASE_PATTERN_OPTIONS);
    if (pattern == "?") {
        printer_.PrintLine(patterns);
        return;
    }
    bool known = false;
    for (const char* candidate : kErasePatterns) known = known || pattern == candidate;
    if (!known) {
        ReportInvalidWord(printer_, "erasepattern");
        printer_.PrintLine(patterns);
        return;
    }
    const std::string switches = LookupText(KVTSCL_PRIVATE::STR_CLI_UNRESTRICTED_OPTIONS);
    if (unrestricted == "?") {
        printer_.PrintLine(switches);
        return;
    }
    if (!unrestricted.empty() && unrestricted != "on" && unrestricted != "off") {
        ReportInvalidWord(printer_, "unrestricted");
        printer_.PrintLine(switches);
        return;
    }
    if (context.ReportUnknownParameter()) return;
    context.FilterTargetsByOperationValue("ATTR_NAME_ERASE_PATTERN", "OPERATION_WRITE_ERASE_DRIVE",
                                          pattern);
    if (context.targets.Empty()) {
        printer_.PrintError(LookupText(KVTSCL_PRIVATE::STR_CLI_NO_SUPPORTED_PHYSICAL_DRIVES),
                            std::string(), 1);
        return;
    }
    if (unrestricted == "on")
        context.FilterTargetsByAttribute("ATTR_NAME_SANITIZE_UNRESTRICTED_SUPPORTED",
                                         "ATTR_VALUE_SANITIZE_UNRESTRICTED_SUPPORTED_TRUE");
    CShowOp(printer_, {.detail = detail}).RunOnTargets(context.targets);
}
