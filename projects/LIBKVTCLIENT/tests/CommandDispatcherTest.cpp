// The browser command dispatcher over the request handler: the session, the dispatch rules, the
// report and console commands, and golden replies of the device commands on the default
// simulated machine.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "COMMON/src/Streams.h"
#include "LIBKVTCLIENT/src/BrowserCommandDispatcher.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSDL/src/DiagnosticReports.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/VisitorDebugXML.h"
#include "browser/src/SALGlobals.h"
#include "browser/tests/BrowserTestSupport.h"
#include "platform/src/FakeClock.h"
#include "platform/src/MemoryRemovableMedia.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Random.h"
#include "platform/src/Services.h"
#include "sim/src/Machine.h"
#include "sim/tests/SimCommandFixture.h"
#include "tests/support/Golden.h"

namespace {

using kvt_test::ApplicationFixture;
using servicestest::InFreshProcess;

// The application fixture with the real dispatcher and a fresh session.
class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        KVTCLIENT_PRIVATE::SetAppDataDispatcher(nullptr);
        KVTCLIENT_PRIVATE::ResetBrowserSession();
    }
    void TearDown() override {
        KVTCLIENT::SetIgnoreSessionState(false);
        KVTCLIENT_PRIVATE::ResetBrowserSession();
    }
    std::string Body(const std::string& uri) { return app_.Get(uri).body; }
    std::string Session(const std::string& command, const std::string& window = "") {
        return Body("/" + command + ".json" + (window.empty() ? "" : "?PN0=WN&PV0=" + window));
    }

    ApplicationFixture app_;
};

constexpr char kTrue[] = "{\"ValidSession\" : true,\"RequestStatus\" : 0}";
constexpr char kFalse[] = "{\"ValidSession\" : false,\"RequestStatus\" : 0}";

// Window numbers as the page makes them.
constexpr char kW1[] = "0123456789abcdef";
constexpr char kW2[] = "fedcba9876543210";
constexpr char kW3[] = "00ff00ff00ff00ff";

TEST_F(Dispatcher, OneWindowOwnsTheSession) {
    EXPECT_EQ(kFalse, Session("ValidateSession"));
    EXPECT_EQ(kFalse, Session("StartApplication")) << "no window id: nothing changes";
    // An empty or malformed window number takes no session: the session stays free for the page.
    for (const char* malformed : {"", "w1", "0123456789abcde", "0123456789abcdef0",
                                  "0123456789abcdeg", "0123456789%20bcdef"}) {
        SCOPED_TRACE(malformed);
        EXPECT_EQ(kFalse, Body(std::string("/StartApplication.json?PN0=WN&PV0=") + malformed));
        EXPECT_EQ(kFalse, Body(std::string("/KeepSession.json?PN0=WN&PV0=") + malformed));
    }
    EXPECT_EQ(kTrue, Session("StartApplication", kW1));
    EXPECT_EQ(kFalse, Session("StartApplication", kW2)) << "w1's acceptance is pending";
    EXPECT_EQ(kTrue, Session("ValidateSession"));
    EXPECT_EQ(kFalse, Session("ValidateSession")) << "the validation consumed it";
    EXPECT_EQ(kFalse, Session("StartApplication", kW2));
    EXPECT_EQ(kTrue, Session("StartApplication", kW1));
    EXPECT_EQ(kTrue, Session("ValidateSession"));

    EXPECT_EQ("{\"RequestStatus\" : 0}", Body("/ExitApplication.json"));
    EXPECT_EQ(kTrue, Session("StartApplication", kW3));
    EXPECT_EQ(kTrue, Session("ValidateSession"));

    KVTCLIENT::SetIgnoreSessionState(true);
    EXPECT_EQ(kTrue, Session("ValidateSession"));
    EXPECT_EQ(kTrue, Session("ValidateSession"));
}

// Windows A and B opening, validating, living, leaving and reloading in every order that matters:
// the session goes to the first window only, and to another once the owner let go, exited or has
// been silent for the session's interval (30 s).
TEST_F(Dispatcher, TwoWindowInterleavings) {
    struct EntryRow {
        const char* name;
        std::vector<const char*> steps;  // "<window> <command> <answer>", "tick <seconds>", "exit"
    };
    const std::vector<EntryRow> rows = {
        {"B starts before A validates",
         {"A start T", "B start F", "B validate F", "A validate T", "A keep T", "B keep F"}},
        {"B validates first", {"A start T", "B start F", "A validate T", "B validate F"}},
        {"A owns and lives",
         {"A start T", "A validate T", "B start F", "tick 20", "A keep T", "tick 20", "B start F",
          "A start T", "A validate T"}},
        {"A's page goes away",
         {"A start T", "A validate T", "A end -", "B start T", "B validate T", "A keep F",
          "A start F"}},
        {"A reloads",
         {"A start T", "A validate T", "A end -", "A start T", "A validate T", "B start F"}},
        {"A silent",
         {"A start T", "A validate T", "tick 29", "B start F", "tick 1", "B start T",
          "B validate T", "A keep F"}},
        {"A dies before validating",
         {"A start T", "tick 31", "B start T", "A validate F", "B validate T"}},
        {"only the owner lets go",
         {"A start T", "A validate T", "B end -", "B start F", "A keep T"}},
        {"exit frees it", {"A start T", "A validate T", "exit", "B start T", "B validate T"}},
        {"a late release of the reloaded page",
         {"A start T", "A validate T", "A end -", "A keep T", "B start F"}},
    };
    Platform::FakeClock clock;
    Platform::ScopedServices scope(Platform::ServiceSet{.clock = &clock});
    for (const EntryRow& row : rows) {
        SCOPED_TRACE(row.name);
        KVTCLIENT_PRIVATE::ResetBrowserSession();
        for (const std::string step : row.steps) {
            SCOPED_TRACE(step);
            if (step == "exit") {
                Body("/ExitApplication.json");
                continue;
            }
            const std::size_t space = step.find(' ');
            const std::string first = step.substr(0, space);
            const std::string rest = step.substr(space + 1);
            if (first == "tick") {
                clock.Advance(std::chrono::seconds(std::stoi(rest)));
                continue;
            }
            const std::string command = rest.substr(0, rest.find(' '));
            const char answer = rest.back();
            const std::string name = command == "start"      ? "StartApplication"
                                     : command == "validate" ? "ValidateSession"
                                     : command == "keep"     ? "KeepSession"
                                                             : "EndSession";
            const std::string reply = Session(name, std::string(16, first == "A" ? 'a' : 'b'));
            if (answer == '-')
                EXPECT_EQ("{\"RequestStatus\" : 0}", reply);
            else
                EXPECT_EQ(answer == 'T' ? kTrue : kFalse, reply);
        }
    }
}

TEST_F(Dispatcher, NamesAndParameterChecks) {
    const std::string notFound =
        "{\"RequestStatus\" : 1,\"RequestError\" : \"STR_ERROR_COMMAND_NOT_FOUND\"}";
    EXPECT_EQ(notFound, Body("/validateSession.json"));
    EXPECT_EQ(notFound, Body("/XBeginZORReport.json"));
    EXPECT_EQ(
        "{\"SelectStatus\" : \"False\",\"RequestStatus\" : 1,"
        "\"RequestError\" : \"STR_ERROR_INVALID_PARAMS\"}",
        Body("/SelectDevice.json"));
    EXPECT_EQ("{\"RequestStatus\" : 1,\"RequestError\" : \"STR_ERROR_INVALID_PARAMS\"}",
              Body("/GetDeviceDetails.json?PN0=a&PV0=MR:0"));
    EXPECT_EQ("{\"RequestResult\" : [],\"RequestStatus\" : 0}",
              Body("/EnumerateAllowedDeviceTasks.json?PN0=a&PV0=x&PN1=b&PV1=y"));

    const std::string variables = Body("/GetVariables.json");
    const std::string ending =
        ",\"ServerOSFamily\" : \"WINDOWS\",\"AltExitPrompt\" : false,"
        "\"RedirectFileName\" : \"kvtinit.htm\",\"RequestStatus\" : 0}";
    ASSERT_GE(variables.size(), ending.size());
    EXPECT_EQ(ending, variables.substr(variables.size() - ending.size())) << variables;

    // Without a master device the dashboard has no sections.
    EXPECT_EQ("{\"Dash\" : {\"Sections\" : []},\"RequestStatus\" : 0}",
              Body("/GetEncryptionDashboard.json?PROP=Dash"));
}

TEST_F(Dispatcher, ReportArchiveOnARemovableDrive) {
    const std::string drive = app_.Base() + "/E";
    std::filesystem::create_directories(drive);
    Platform::MemoryRemovableMedia media;
    media.AddDrive('E', drive, Platform::DriveType::Removable, "STICK");
    media.AddDrive('C', app_.Base(), Platform::DriveType::Fixed, "SYSTEM");
    Platform::ScopedServices scope(Platform::ServiceSet{.removableMedia = &media});

    EXPECT_EQ(
        "{\"RequestResult\" : [{\"RemovableDeviceID\" : \"E\",\"RemovableDeviceDescription\" : "
        "\"STICK (E:\\\\)\"}],\"RequestStatus\" : 0}",
        Body("/EnumerateRemovableDevices.json"));
    // Without an archive nothing is saved and the save says so.
    EXPECT_EQ(
        "{\"RequestResult\" : {\"SaveSucceeded\" : false,\"SaveStatusMessage\" : "
        "\"STR_SAVE_MESSAGE_UNKNOWN_ERROR\"},\"RequestStatus\" : 0}",
        Body("/WriteReportToRemovableDevice.json?PN0=a&PV0=E"));
    EXPECT_FALSE(std::filesystem::exists(drive + "/ZORReport.zip"));
    // A report of no controller still makes a whole archive.
    ASSERT_TRUE(KVTSDL::StartDiagnosticReport(1));
    Common::OutputStreamToBuffer archive;
    ASSERT_TRUE(KVTSDL::SaveReportArchive(archive));
    const auto saved = [&archive](const char* message, bool replaced) {
        return std::string(
                   "{\"RequestResult\" : {\"SaveSucceeded\" : true,\"SaveStatusMessage\" : \"") +
               message + "\",\"SavedReportSize\" : " + std::to_string(archive.GetSize()) +
               ",\"SaveReplacedFile\" : " + (replaced ? "true" : "false") +
               "},\"RequestStatus\" : 0}";
    };
    // A name the user gave that is no plain file name saves nothing (not even under the default
    // name, over an earlier report).
    for (const char* name : {"a/b.zip", "..", ".", ".zip", "%20%20", "a%20b.zip", "q%22.zip",
                             "q'.zip", "tab%09.zip", "c:x.zip", "back%5Cslash.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            "{\"RequestResult\" : {\"SaveSucceeded\" : false,\"SaveStatusMessage\" : "
            "\"STR_SAVE_MESSAGE_NAME_REFUSED\"},\"RequestStatus\" : 0}",
            Body(std::string("/WriteReportToRemovableDevice.json?PN0=a&PV0=E&PN1=b&PV1=") + name));
        EXPECT_TRUE(std::filesystem::is_empty(drive));
    }
    // No name: the default one; the same name again says it replaced the earlier file.
    EXPECT_EQ(saved("STR_SAVE_MESSAGE_SAVE_SUCCEEDED", false),
              Body("/WriteReportToRemovableDevice.json?PN0=a&PV0=E"));
    EXPECT_TRUE(std::filesystem::exists(drive + "/ZORReport.zip"));
    EXPECT_EQ(saved("STR_SAVE_MESSAGE_SAVE_SUCCEEDED", false),
              Body("/WriteReportToRemovableDevice.json?PN0=a&PV0=E&PN1=b&PV1=mine.zip"));
    EXPECT_TRUE(std::filesystem::exists(drive + "/mine.zip"));
    EXPECT_EQ(saved("STR_SAVE_MESSAGE_SAVE_REPLACED", true),
              Body("/WriteReportToRemovableDevice.json?PN0=a&PV0=E&PN1=b&PV1=mine.zip"));
    // A failed save is reported inside the reply; the command succeeds.
    EXPECT_EQ(
        "{\"RequestResult\" : {\"SaveSucceeded\" : false,\"SaveStatusMessage\" : "
        "\"STR_SAVE_MESSAGE_UNKNOWN_ERROR\"},\"RequestStatus\" : 0}",
        Body("/WriteReportToRemovableDevice.json?PN0=a&PV0=C"));
}

TEST(ViewNumber, SignedDecimalPrefix) {
    using KVTCLIENT_PRIVATE::ParseSignedDecimal;
    EXPECT_EQ(0, ParseSignedDecimal("abc"));
    EXPECT_EQ(13, ParseSignedDecimal("  +13x"));
    EXPECT_EQ(-1, ParseSignedDecimal("\t-1"));
    EXPECT_EQ(0, ParseSignedDecimal("- 1"));
    EXPECT_EQ(2147483647, ParseSignedDecimal("99999999999999999999"));
    EXPECT_EQ(-2147483647 - 1, ParseSignedDecimal("-99999999999999999999"));
}

// The default simulated machine installed in a test's fresh process.
class OnDefaultMachine : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadDefault(); }
    // The browser layer over the machine's two RAID controllers: the tests' discovery of the
    // device tree (two drives and one array with a logical drive each) and the library's real
    // controller read.
    void StartBrowserLayer() {
        browsertest::Tree().controllers = {
            {"ctl1", AdapterAddress("ctl1"), 2, {browsertest::FixtureArray{}}},
            {"ctl2", AdapterAddress("ctl2"), 2, {browsertest::FixtureArray{}}}};
        KVTCOMMON::StorageLibraryModules modules;
        modules.storage = &browsertest::FixtureStorageModule;
        modules.configuration = &browsertest::FixtureConfigurationModule;
        KVTCOMMON::SetStorageLibraryModules(modules);
        KVTSAL::RegisterOperations("kvt", false, false, true);
    }

    // The browser layer over the storage library as the launcher starts it: the real discovery
    // and reads against the simulator, the supported-controller list applied.
    static void StartStorageLibrary() {
        KVTCOMMON::StorageLibraryModules modules;
        modules.storage = &STORAGEMOD::RegisterOperations;
        KVTCOMMON::SetStorageLibraryModules(modules);
        KVTSAL::RegisterOperations("kvt", false, false, true);
    }
    void Tick(int seconds) { clock_.Advance(std::chrono::seconds(seconds)); }
};

std::string Members(const std::string& json) {
    std::string names;
    static const std::regex member("\"([A-Za-z]+)\" : ");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), member);
         it != std::sregex_iterator(); ++it)
        names += (*it)[1].str() + " ";
    return names;
}

// A policy of its own, answering as the base does: its passes read one controller at a time.
class ControllersInTurn : public Core::Device::ReenumeratePredicate {};

// The default machine's tree as the start-up pass reads it (the storage library started): its
// debug dump and the commands sent, by adapter, without their sequence numbers.
std::string StartUpTreeAndCommands(sim::Machine& machine, bool inTurn) {
    const Common::shared_ptr<Core::Device> root = Schema::ModRoot::Create();
    ControllersInTurn turns;
    Core::Device::ReenumeratePredicate sideBySide;
    root->Reenumerate(inTurn ? static_cast<Core::Device::ReenumeratePredicate&>(turns)
                             : sideBySide);
    Common::shared_ptr<Common::OutputStreamToBuffer> dump(new Common::OutputStreamToBuffer());
    VisitorDebugXML(dump).visit(*root);
    std::map<std::string, std::string> byAdapter;
    for (sim::CommandRecord record : machine.Log().Records()) {
        // An NVMe command block carries the addresses of this process's buffers.
        if (record.nvmeOpcode) record.cdb.clear();
        const std::string line = record.Describe();
        byAdapter[record.adapter] += line.substr(line.find(' ') + 1) + "\n";
    }
    std::string all = dump->GetString();
    for (const auto& [adapter, lines] : byAdapter) all += "== " + adapter + "\n" + lines;
    return all;
}

TEST_F(OnDefaultMachine, TheStartUpPassReadsTheControllersSideBySideToTheSameTreeAndCommands) {
    // The fresh processes run this body again up to their part: they take the folder from the
    // environment the first one set.
    constexpr char kFolder[] = "KVT_TEST_SIDE_BY_SIDE_FOLDER";
    if (!std::getenv(kFolder)) {
        const std::string made = std::filesystem::temp_directory_path() /
                                 ("kvt-side-by-side-" + std::to_string(::getpid()));
        ::setenv(kFolder, made.c_str(), 1);
    }
    const std::string folder = std::getenv(kFolder);
    std::filesystem::create_directories(folder);
    kvt::test::InFreshProcess([&] {
        for (const bool inTurn : {true, false}) {
            kvt::test::InForkedProcess([&] {
                StartStorageLibrary();
                std::ofstream(folder + (inTurn ? "/turns" : "/side"))
                    << StartUpTreeAndCommands(*machine_, inTurn);
            });
        }
    });
    const auto read = [&](const char* name) {
        std::ifstream file(folder + name);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string turns = read("/turns"), side = read("/side");
    std::filesystem::remove_all(folder);
    ::unsetenv(kFolder);
    ASSERT_NE(std::string::npos, turns.find("== ctl2")) << "both controllers were read";
    EXPECT_TRUE(turns == side) << "the trees or the commands sent differ";
}

TEST_F(OnDefaultMachine, ReportRunProgressAndArchive) {
    RunPage(
        [&](kvt_test::PageClient& app) {
            std::atomic<bool> hold{true};
            std::atomic<int> held{0};  // controller steps that reached the hold
            KVTSDL_PRIVATE::SetControllerStepHook([&hold, &held] {
                ++held;
                while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            });
            const std::string busy = "{\"isGeneratorBusy\" : true,\"RequestStatus\" : 0}";
            const std::string idle = "{\"isGeneratorBusy\" : false,\"RequestStatus\" : 0}";

            EXPECT_EQ(
                "{\"RequestStatus\" : 1,\"RequestError\" : \"STR_ERROR_INVALID_PARAMS\"}",
                app.Get("/BeginZORReport.json?PN0=a&PV0=SDLClassAllDevices&PN1=b&PV1=x").body);
            EXPECT_EQ(idle, app.Get("/CheckDiagReportGeneratorBusy.json").body);

            EXPECT_EQ("{\"RequestStatus\" : 0}",
                      app.Get("/BeginZORReportNow.json?PN0=a&PV0=SDLClassAllDevices").body);
            EXPECT_EQ(busy, app.Get("/CheckDiagReportGeneratorBusy.json").body);
            const std::string status = app.Get("/GetReportGenerationStatus.json").body;
            EXPECT_EQ(
                "isZORReportDone isZORReportCancelled numControllerDevicesTotal "
                "numControllerDevicesProcessed currentDevice currentTopLevelDevice numDevicesTotal "
                "numDevicesProcessed numArchiveStepsTotal numArchiveStepsDone RequestStatus ",
                Members(status));
            EXPECT_EQ(0u, status.find("{\"isZORReportDone\" : false,")) << status;

            hold = false;
            for (int i = 0; i < 3600 && app.Get("/CheckDiagReportGeneratorBusy.json").body != idle;
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(idle, app.Get("/CheckDiagReportGeneratorBusy.json").body);
            EXPECT_EQ(0u, app.Get("/GetReportGenerationStatus.json")
                              .body.find(
                                  "{\"isZORReportDone\" : true,\"isZORReportCancelled\" : false,"));
            const std::string archive = app.Get("/ZORReport.zip").body;
            ASSERT_EQ(0u, archive.find("PK"));
            const std::string path = app.Base() + "/report.zip";
            std::ofstream(path, std::ios::binary) << archive;
            EXPECT_EQ(0, std::system(("unzip -tq " + path + " > /dev/null").c_str()));
            // The archive's XML report is well formed and starts with the version header.
            const std::string xml = app.Base() + "/ZORReport.xml";
            EXPECT_EQ(0, std::system(("unzip -p " + path + " ZORReport.xml > " + xml +
                                      " && xmllint --noout " + xml)
                                         .c_str()));
            std::ifstream xmlFile(xml, std::ios::binary);
            const std::string xmlText((std::istreambuf_iterator<char>(xmlFile)),
                                      std::istreambuf_iterator<char>());
            EXPECT_EQ(0u, xmlText.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZORReport>\r\n"
                                       "   <MetaProperty id=\"ZOR Version\""))
                << xmlText.substr(0, 200);
            EXPECT_NE(std::string::npos, xmlText.find("<Device deviceType=\"ArrayController\""));
            EXPECT_EQ(0, std::system(("unzip -l " + path + " ZORReport.txt > /dev/null").c_str()));
            EXPECT_EQ(0u, app.Get("/GetReportContentForDisplay.json")
                              .body.find("<table id=\"ZORReportTop\""));

            // A cancelled run ends the waits although the generator is still busy.
            hold = true;
            const int heldBefore = held;
            EXPECT_EQ("{\"RequestStatus\" : 0}",
                      app.Get("/BeginZORReport.json?PN0=a&PV0=SDLClassZORReport").body);
            // Cancelled only once the run is inside a controller step, so it is surely still busy.
            for (int i = 0; i < 3600 && held == heldBefore; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ("{\"RequestStatus\" : 0}", app.Get("/CancelReportGeneration.json").body);
            EXPECT_EQ(busy, app.Get("/CheckDiagReportGeneratorBusy.json").body);
            hold = false;
            // The download waits for the cancelled run to end and keeps the previous archive.
            EXPECT_EQ(archive, app.Get("/ZORReport.zip").body);
            KVTSDL_PRIVATE::JoinReportThread();
            EXPECT_EQ(idle, app.Get("/CheckDiagReportGeneratorBusy.json").body);

            // A start the engine refuses (a run of its own is going on) leaves the generator idle.
            hold = true;
            std::atomic<bool> ownRunDone{false};
            ASSERT_TRUE(KVTSDL::StartDiagnosticReport(1, [&ownRunDone] { ownRunDone = true; }));
            EXPECT_EQ("{\"RequestStatus\" : 0}",
                      app.Get("/BeginSSDReport.json?PN0=a&PV0=SDLClassAllDevices").body);
            EXPECT_EQ(idle, app.Get("/CheckDiagReportGeneratorBusy.json").body);
            EXPECT_EQ("{\"RequestStatus\" : 0}", app.Get("/CancelReportGeneration.json").body);
            EXPECT_EQ(
                0u, app.Get("/GetReportGenerationStatus.json")
                        .body.find("{\"isZORReportDone\" : true,\"isZORReportCancelled\" : true,"));
            hold = false;
            KVTSDL_PRIVATE::JoinReportThread();
            EXPECT_TRUE(ownRunDone);

            // The SSD wear gauge report is handed over as the script the viewer loads.
            KVTSDL_PRIVATE::SetControllerStepHook(nullptr);
            EXPECT_EQ("{\"RequestStatus\" : 0}",
                      app.Get("/BeginSSDReport.json?PN0=a&PV0=SDLClassAllDevices").body);
            for (int i = 0; i < 3600 && app.Get("/CheckDiagReportGeneratorBusy.json").body != idle;
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            KVTSDL_PRIVATE::JoinReportThread();
            EXPECT_EQ(0u, app.Get("/GetReportContentForDisplay.json?PN0=a&PV0=SSD")
                              .body.find("var SSDWearGaugeReportJSON = { "));
        },
        kvt_test::StartReportEngine);
}

// The default machine with device texts that would break the markup: a drive model that is an
// HTML tag, a serial with a quote, a volume name with markup characters.
class OnHostileMachine : public kvt_test::PageOverHttp {
protected:
    void SetUp() override {
        LoadEditedDefault({
            {"\"model\": \"ZK SAS10K 600\"", "\"model\": \"<img src=x onerror=alert(1)>\""},
            // (The simulator refuses control characters in a serial; the writers' tests cover
            // those.)
            {"\"serial\": \"ZKH0A1000001\"", "\"serial\": \"ZK'X\""},
            {"\"name\": \"data\"", "\"name\": \"A<B>&C\""},
        });
    }
};

TEST_F(OnHostileMachine, ReportKeepsDeviceTextsInert) {
    RunPage(
        [&](kvt_test::PageClient& app) {
            const std::string idle = "{\"isGeneratorBusy\" : false,\"RequestStatus\" : 0}";
            EXPECT_EQ("{\"RequestStatus\" : 0}",
                      app.Get("/BeginZORReportNow.json?PN0=a&PV0=SDLClassAllDevices").body);
            for (int i = 0; i < 3600 && app.Get("/CheckDiagReportGeneratorBusy.json").body != idle;
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            KVTSDL_PRIVATE::JoinReportThread();

            const std::string html = app.Get("/GetReportContentForDisplay.json").body;
            EXPECT_EQ(0u, html.find("<table id=\"ZORReportTop\""));
            EXPECT_EQ(std::string::npos, html.find("<img"));
            const std::string path = app.Base() + "/hostile.zip";
            std::ofstream(path, std::ios::binary) << app.Get("/ZORReport.zip").body;
            EXPECT_EQ(0,
                      std::system(("unzip -p " + path + " ZORReport.xml > " + app.Base() +
                                   "/hostile.xml && xmllint --noout " + app.Base() + "/hostile.xml")
                                      .c_str()));
        },
        kvt_test::StartReportEngine);
}

TEST_F(Dispatcher, ConsoleCommands) {
    InFreshProcess([this] {
        const std::string unavailable =
            "{\"RequestStatus\" : 1,\"RequestError\" : \"STR_ERROR_CLI_NOT_AVAILABLE\"}";
        for (const char* command : {"BeginCLICommand", "ContinueCLICommand", "AbortCLICommand"})
            EXPECT_EQ(unavailable, Body(std::string("/") + command + ".json?PN0=a&PV0=x"));

        using KVTSCL::JobKind;
        std::vector<std::pair<JobKind, int>> jobs;
        KVTSCL::SetJobRunner([&jobs](JobKind kind, const std::string& text, int code,
                                     Common::OutputStream& stream, int& questionKind,
                                     std::string& question) {
            jobs.emplace_back(kind, code);
            if (kind == JobKind::Line) {
                stream.WriteText("ok\n");
                questionKind = 3;
                question = text == "delete" ? "Sure?" : "";
            }
            return kind == JobKind::Abort ? 4 : 0;
        });
        // The question's number: 64 bits of the platform's randomness.
        Platform::ScriptedRandom random;
        for (const std::uint32_t byte : {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef})
            random.Queue(byte);
        Platform::ScopedServices scope(Platform::ServiceSet{.random = &random});
        ASSERT_TRUE(KVTSCL::StartCommandExecutor("kvt", false));
        // A line's echo alone, as the transcript shows it while the line runs: its secret masked
        // by the engine, nothing run.
        const nlohmann::json echoed = nlohmann::json::parse(
            Body("/EchoCLICommand.json?PN0=a&PV0=ctrl%20slot%3D1%20login%20Password%3DSecret9%20"
                 "user%3Dcrypto"));
        EXPECT_EQ(echoed.value("Echo", ""), "ctrl slot=1 login Password=******** user=crypto");
        EXPECT_TRUE(jobs.empty());
        // A line comes back with its echo, as the transcript shows it.
        EXPECT_EQ(
            "{\"Echo\" : \"\\u0064\\u0065\\u006c\\u0065\\u0074\\u0065\",\"ReturnCode\" : 0,"
            "\"Result\" : 3,\"OutputBuffer\" : \"\\u006f\\u006b\\u000a\","
            "\"ParamOut\" : \"\\u0053\\u0075\\u0072\\u0065\\u003f\","
            "\"QuestionId\" : \"0123456789abcdef\",\"RequestStatus\" : 0}",
            Body("/BeginCLICommand.json?PN0=a&PV0=delete"));
        // An answer without the question's number, or with another's, runs nothing.
        const std::string otherQuestion =
            "{\"ReturnCode\" : 1,\"Result\" : 3,\"OutputBuffer\" : \"\",\"ParamOut\" : \"\","
            "\"QuestionId\" : \"\",\"RequestStatus\" : 1,\"RequestError\" : "
            "\"STR_ERROR_CLI_OTHER_QUESTION\"}";
        EXPECT_EQ(otherQuestion, Body("/AbortCLICommand.json"));
        EXPECT_EQ(otherQuestion, Body("/ContinueCLICommand.json?PN0=a&PV0=y&PN1=QID&PV1=2"));
        // The abort's reply says, as every reply does, whether the command asks again.
        EXPECT_EQ(
            "{\"ReturnCode\" : 4,\"Result\" : 0,\"OutputBuffer\" : \"\","
            "\"ParamOut\" : \"\",\"QuestionId\" : \"\",\"RequestStatus\" : 0}",
            Body("/AbortCLICommand.json?PN0=QID&PV0=0123456789abcdef"));
        // With no question open neither an abort nor a continue runs anything.
        const std::string noQuestion =
            "{\"ReturnCode\" : 1,\"Result\" : 3,\"OutputBuffer\" : \"\",\"ParamOut\" : \"\","
            "\"QuestionId\" : \"\",\"RequestStatus\" : 1,\"RequestError\" : "
            "\"STR_ERROR_CLI_NO_QUESTION\"}";
        EXPECT_EQ(noQuestion, Body("/AbortCLICommand.json?PN0=a&PV0=ARFileNameNeeded&PN1=QID&PV1="
                                   "0123456789abcdef"));
        EXPECT_EQ(noQuestion,
                  Body("/ContinueCLICommand.json?PN0=a&PV0=y&PN1=QID&PV1=0123456789abcdef"));
        EXPECT_EQ((std::vector<std::pair<JobKind, int>>{{JobKind::Line, 0}, {JobKind::Abort, 6}}),
                  jobs);
        KVTSCL::StopCommandExecutor();
        KVTSCL::SetJobRunner(nullptr);
    });
}

// The end begun, the console request waiting for a running line is answered at once that kvt has
// ended (the line's pause cut short, its thread then joined), and so is every later command.
TEST_F(Dispatcher, TheEndAnswersTheLineItCutAndEveryLaterCommand) {
    InFreshProcess([this] {
        std::atomic<int> paused{-1};
        KVTSCL::SetJobRunner([&paused](KVTSCL::JobKind, const std::string&, int,
                                       Common::OutputStream&, int&, std::string&) {
            paused = KVTSCL_PRIVATE::PauseLine(600000) ? 1 : 0;
            return 0;
        });
        ASSERT_TRUE(KVTSCL::StartCommandExecutor("kvt", false));
        std::string reply;
        std::thread line([&] { reply = Body("/BeginCLICommand.json?PN0=a&PV0=slow"); });
        for (int i = 0; i < 6000 && !KVTSCL::IsCommandLineRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(KVTSCL::IsCommandLineRunning());
        KVTCLIENT::BeginEnd();
        line.join();
        const std::string ended = "\"RequestError\" : \"STR_KVT_ENDED\"";
        EXPECT_NE(std::string::npos, reply.find(ended)) << reply;
        KVTSCL::StopCommandExecutor();
        EXPECT_EQ(0, paused.load()) << "the line's pause was cut short";
        EXPECT_FALSE(KVTSCL::IsCommandLineRunning());
        for (const char* later : {"/EnumerateDevices.json?PN0=a&PV0=TypeQuorvexController",
                                  "/GetReportGenerationStatus.json", "/BeginCLICommand.json?PV0=x"})
            EXPECT_NE(std::string::npos, Body(later).find(ended)) << later;
        KVTSCL::SetJobRunner(nullptr);
    });
}

// While a window holds the session the console is its own: another window's request, and one
// that names no window, is refused and runs nothing; after the session is let go anyone may type.
TEST_F(Dispatcher, TheConsoleIsTheSessionWindows) {
    InFreshProcess([this] {
        int jobs = 0;
        KVTSCL::SetJobRunner([&jobs](KVTSCL::JobKind, const std::string&, int,
                                     Common::OutputStream& stream, int&, std::string&) {
            ++jobs;
            stream.WriteText("ran\n");
            return 0;
        });
        ASSERT_TRUE(KVTSCL::StartCommandExecutor("kvt", false));
        const std::string owned = "\"RequestError\" : \"STR_ERROR_CLI_OTHER_WINDOW\"";
        EXPECT_EQ(std::string::npos, Body("/BeginCLICommand.json?PV0=x").find(owned));
        EXPECT_EQ(kTrue, Session("StartApplication", kW1));
        EXPECT_EQ(kTrue, Session("ValidateSession", kW1));
        // Refused whole: the other window's reason, and no output of the job.
        const std::string w2 = kW2;
        std::string refusals;
        for (const std::string& refused :
             {std::string("/BeginCLICommand.json?PV0=x"),
              "/BeginCLICommand.json?PV0=x&PN1=WN&PV1=" + w2,
              "/ContinueCLICommand.json?PV0=y&PN1=WN&PV1=" + w2 + "&PN2=QID&PV2=1",
              "/AbortCLICommand.json?PN0=WN&PV0=" + w2})
            refusals += ">> " + refused + "\n" + Body(refused) + "\n";
        kvt::test::ExpectGolden("console_other_windows_refused.txt", refusals);
        EXPECT_EQ(1, jobs);
        EXPECT_EQ(
            std::string::npos,
            Body(std::string("/BeginCLICommand.json?PN0=WN&PV0=") + kW1 + "&PV1=x").find(owned));
        EXPECT_EQ(2, jobs);
        Session("EndSession", kW1);
        EXPECT_EQ(std::string::npos, Body("/BeginCLICommand.json?PV0=x").find(owned));
        EXPECT_EQ(3, jobs);
        KVTSCL::StopCommandExecutor();
        KVTSCL::SetJobRunner(nullptr);
    });
}

// The first quoted id in a reply's result array.
std::string FirstId(const std::string& reply) {
    std::smatch match;
    static const std::regex first("\\[\"([^\"]+)\"");
    return std::regex_search(reply, match, first) ? match[1].str() : std::string();
}

TEST_F(OnDefaultMachine, GoldenDeviceReplies) {
    RunPage(
        [&](kvt_test::PageClient& app) {
            std::string all;
            const auto get = [&](const std::string& uri) {
                const std::string body = app.Get(uri).body;
                all += uri + "\n" + body + "\n\n";
                return body;
            };
            get("/EnumerateAvailableDeviceTypes.json?PROP=Types");
            const std::string controllers =
                get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController");
            const std::string controller = FirstId(controllers);
            ASSERT_FALSE(controller.empty()) << controllers;
            const std::string select = "&PN1=b&PV1=" + controller;
            get("/GetDeviceDetails.json?PROP=Details&PN0=a&PV0=" + controller + "&PN1=b&PV1=3");
            get("/EnumerateOperations.json?PROP=Operations&PN0=a&PV0=TypeQuorvexController" +
                select);
            get("/GetDeviceSortLists.json?PROP=Lists&PN0=a&PV0=TypeQuorvexController" + select);
            get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeEncryptionManager" + select);
            get("/GetEncryptionDashboard.json?PROP=Dashboard");
            get("/GetControllerActivities.json?PROP=Tasks");
            get("/EnumerateAllowedDeviceTasks.json?PROP=Tasks&PN0=a&PV0=" + controller);
            kvt::test::ExpectGolden("device_commands.txt", all);
        },
        [this] { StartBrowserLayer(); });
}

// A details reply as the page reads it: per section "[name]" and its rows "key = value".
std::string UserViewSections(const std::string& reply) {
    const auto parsed = nlohmann::ordered_json::parse(reply, nullptr, false);
    if (parsed.is_discarded() || !parsed.contains("Details")) return reply + "\n";
    std::string text;
    const auto plain = [](const nlohmann::ordered_json& value) {
        return value.is_string() ? value.get<std::string>() : value.dump();
    };
    for (const auto& section : parsed["Details"]) {
        text += "[" + section.value("SectionName", std::string()) + "]\n";
        if (section.contains("SectionLabels") && section["SectionLabels"].is_array()) {
            const auto& labels = section["SectionLabels"];
            const auto values = section.value("SectionValues", nlohmann::ordered_json::array());
            for (std::size_t k = 0; k < labels.size(); ++k)
                text += "  " + plain(labels[k]) + " = " +
                        (k < values.size() ? plain(values[k]) : std::string()) + "\n";
            continue;
        }
        for (const auto& [key, value] : section.items())
            if (key != "SectionName") text += "  " + key + " = " + plain(value) + "\n";
    }
    return text;
}

// What a user reads on the default machine, over HTTP as the page asks: the tree (the top-level
// entries, each controller's children by type, each entry's row of the tree) and every listed
// device's page.
TEST_F(OnDefaultMachine, GoldenUserView) {
    RunPage(
        [&](kvt_test::PageClient& app) {
            const auto ids = [&](const std::string& query) {
                std::vector<std::string> found;
                const auto parsed = nlohmann::json::parse(
                    app.Get("/EnumerateDevices.json?PROP=Devices&" + query).body, nullptr, false);
                if (!parsed.is_discarded() && parsed.contains("Devices"))
                    for (const auto& id : parsed["Devices"]) found.push_back(id.get<std::string>());
                return found;
            };
            const auto details = [&](const std::string& id, int level) {
                return UserViewSections(app.Get("/GetDeviceDetails.json?PROP=Details&PN0=a&PV0=" +
                                                id + "&PN1=b&PV1=" + std::to_string(level))
                                            .body);
            };
            std::string tree = "== tree\n";
            std::vector<std::string> listed;
            const auto entry = [&](const std::string& type, const std::string& id, int depth) {
                tree += std::string(2 * depth, ' ') + type + " " + id + "\n";
                const std::string rows = details(id, 0);
                for (std::size_t at = 0; at < rows.size();) {
                    const std::size_t end = rows.find('\n', at);
                    const std::string line = rows.substr(at, end - at);
                    if (line.find("  LABEL = ") == 0 || line.find("  SIZE = ") == 0 ||
                        line.find("  ICON_OVERLAY_STATUS = ") == 0)
                        tree += std::string(2 * depth, ' ') + line + "\n";
                    at = end + 1;
                }
                listed.push_back(id);
            };
            // As the page loads it: the top-level lists first (nothing selected), then each top
            // entry's children.
            std::vector<std::pair<const char*, std::string>> tops;
            for (const char* top : {"TypeQuorvexController", "TypeHostBusAdapter"})
                for (const std::string& id : ids(std::string("PN0=a&PV0=") + top))
                    tops.emplace_back(top, id);
            for (const auto& [top, id] : tops) {
                entry(top, id, 0);
                for (const char* type :
                     {"TypeLogicalArray", "TypeLogicalDrive", "TypeUnassignedDrive",
                      "TypeAssignedDrive", "TypeSolidStateDevice", "TypeCacheManager",
                      "TypeEncryptionManager", "TypeNvmeSlotDevice"})
                    for (const std::string& child :
                         ids(std::string("PN0=a&PV0=") + type + "&PN1=b&PV1=" + id))
                        entry(type, child, 1);
            }
            ASSERT_FALSE(listed.empty());
            std::string pages;
            std::set<std::string> shown;  // a drive listed under two types has one page
            for (const std::string& id : listed)
                if (shown.insert(id).second) pages += "== " + id + "\n" + details(id, 3);
            // What the golden must never show again: the 4,000 GB drives cut at 2 TiB, the memory
            // read as 0, a drive of an array flagged unsupported.
            const auto count = [](const std::string& text, const std::string& what) {
                std::size_t n = 0;
                for (std::size_t at = text.find(what); at != std::string::npos;
                     at = text.find(what, at + 1))
                    ++n;
                return n;
            };
            EXPECT_EQ(4u, count(tree, "  SIZE = 4 TB\n"));
            EXPECT_EQ(4u, count(pages, "ATTR_NAME_VOLUME_SIZE_KB = 3.64 TiB (4.00 TB)"));
            EXPECT_EQ(1u, count(pages, "ATTR_NAME_CONTROLLER_MEMORY_SIZE_KB = STR_MIB|4096"));
            EXPECT_EQ(0u, count(tree + pages, "UNSUPPORTED_FOR_RAID"));
            kvt::test::ExpectGolden("default_machine_user_view.txt", tree + pages);
        },
        &StartStorageLibrary);
}

}  // namespace

namespace {

// Every quoted id in a reply's result array.
std::vector<std::string> ResultIds(const std::string& reply) {
    std::vector<std::string> ids;
    const std::size_t open = reply.find('[');
    const std::size_t close = reply.find(']', open);
    if (open == std::string::npos || close == std::string::npos) return ids;
    const std::string list = reply.substr(open, close - open);
    static const std::regex quoted("\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted);
         it != std::sregex_iterator(); ++it)
        ids.push_back((*it)[1].str());
    return ids;
}

// The value of the entry row key in a details reply; empty when absent.
std::string EntryRow(const std::string& reply, const std::string& key) {
    std::smatch match;
    const std::regex row("\"" + key + "\" : \"([^\"]*)\"");
    return std::regex_search(reply, match, row) ? match[1].str() : std::string();
}

std::string DetailsUri(const std::string& command, const std::string& id) {
    return "/" + command + ".json?PN0=a&PV0=" + id + "&PN1=b&PV1=3";
}

// The web application as the pages see it: requests as they send them, and the ids they list.
class BrowsingPages {
public:
    explicit BrowsingPages(kvt_test::PageClient& page) : page_(page) {}
    std::string Get(const std::string& uri) { return page_.Get(uri).body; }
    // The ids of a browser device type, listed with parent selected (none: nothing selected).
    std::vector<std::string> List(const std::string& type, const std::string& parent = "") {
        return ResultIds(Get("/EnumerateDevices.json?PN0=a&PV0=" + type +
                             (parent.empty() ? std::string() : "&PN1=b&PV1=" + parent)));
    }
    std::string First(const std::string& type, const std::string& parent = "") {
        const std::vector<std::string> ids = List(type, parent);
        return ids.empty() ? std::string() : ids[0];
    }

private:
    kvt_test::PageClient& page_;
};

constexpr char kDetailsGone[] =
    "{\"RequestStatus\" : 1,\"RequestError\" : \"STR_ERROR_DEVICE_NO_LONGER_VALID\"}";

// Details of a logical drive removed since the listing and of ids that never were: a failure the
// page words, never the sections of the device selected before.
TEST_F(OnDefaultMachine, DetailsOfDevicesThatAreGone) {
    RunPage(
        [&](kvt_test::PageClient& client) {
            BrowsingPages pages(client);
            const auto get = [&pages](const std::string& uri) { return pages.Get(uri); };
            const std::string controller = pages.First("TypeQuorvexController");
            ASSERT_FALSE(controller.empty());
            const std::vector<std::string> drives = pages.List("TypeLogicalDrive", controller);
            ASSERT_EQ(5u, drives.size());
            struct Case {
                const char* name;
                std::string command;
                std::string id;
                int removed;  // the index of the drive that goes away just before the request, or
                              // -1
            };
            const std::vector<Case> cases = {
                {"an id never known below a known controller", "GetDeviceDetails",
                 controller + ",LD:99", -1},
                {"an id of nothing", "GetDeviceDetails", "XX:1", -1},
                {"a refresh of nothing", "RefreshDeviceDetails", controller + ",LD:99", -1},
                {"a removed drive clicked", "GetDeviceDetails", drives[4], 4},
                {"a removed drive refreshed", "RefreshDeviceDetails", drives[3], 3},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                // The controller is selected and shown first: its sections must not come back.
                const std::string shown = get(DetailsUri("GetDeviceDetails", controller));
                ASSERT_NE(std::string::npos, shown.find("\"RequestStatus\" : 0")) << shown;
                if (c.removed >= 0) {
                    const std::string& id = drives[static_cast<std::size_t>(c.removed)];
                    const auto number =
                        static_cast<std::uint16_t>(std::stoi(id.substr(id.rfind(':') + 1)));
                    machine_->Modify([number](sim::Hardware& hw) {
                        hw.controllers[0]->logicalDrives.erase(number);
                    });
                }
                // The user takes a while before the click.
                Tick(11);
                EXPECT_EQ(kDetailsGone, get(DetailsUri(c.command, c.id)));
            }
            // The tree listed afresh no longer holds the drive; the others still answer.
            const std::vector<std::string> after = pages.List("TypeLogicalDrive", controller);
            EXPECT_EQ(std::vector<std::string>(drives.begin(), drives.end() - 2), after);
            EXPECT_NE(std::string::npos,
                      get(DetailsUri("GetDeviceDetails", drives[0])).find("\"RequestStatus\" : 0"));
        },
        &StartStorageLibrary);
}

// The value of a reply's "RequestResult" member as sent.
std::string ResultText(const std::string& reply) {
    const std::string open = "\"RequestResult\" : ";
    const std::size_t from = reply.find(open);
    const std::size_t identities = reply.rfind(",\"Identities\"");
    const std::size_t to =
        identities != std::string::npos ? identities : reply.rfind(",\"RequestStatus\"");
    if (from == std::string::npos || to == std::string::npos || to < from) return reply;
    return reply.substr(from + open.size(), to - from - open.size());
}

// "GetDeviceEntries" answers, for each id in order, what "GetDeviceDetails" at level 0 answers
// for it alone, and an empty page for an id of nothing, with each device's identity; without an
// id it is refused.
TEST_F(OnDefaultMachine, DeviceEntriesAreTheLevelZeroPagesInOneReply) {
    RunPage(
        [&](kvt_test::PageClient& client) {
            BrowsingPages pages(client);
            // Top-level listings first: a listing without a parent lists below the selected device.
            const std::string controller = pages.First("TypeQuorvexController");
            const std::string adapter = pages.First("TypeHostBusAdapter");
            ASSERT_FALSE(controller.empty());
            ASSERT_FALSE(adapter.empty());
            std::vector<std::string> ids = pages.List("TypeLogicalDrive", controller);
            ASSERT_FALSE(ids.empty());
            ids.insert(ids.begin() + 1, "XX:1");
            ids.push_back(controller);
            ids.push_back(adapter);
            std::string uri = "/GetDeviceEntries.json?";
            std::string expected = "[";
            for (std::size_t k = 0; k < ids.size(); ++k) {
                uri += (k ? "&PV" : "PV") + std::to_string(k) + "=" + ids[k];
                const std::string alone =
                    pages.Get("/GetDeviceDetails.json?PN0=a&PV0=" + ids[k] + "&PN1=b&PV1=0");
                expected +=
                    (k ? "," : "") + (ids[k] == "XX:1" ? std::string("[]") : ResultText(alone));
            }
            expected += "]";
            const std::string all = pages.Get(uri);
            EXPECT_NE(std::string::npos, all.find("\"RequestStatus\" : 0")) << all;
            EXPECT_EQ(expected, ResultText(all));
            // Each id's identity beside its page: a number, none for an id of nothing.
            const std::size_t at = all.find("\"Identities\" : [");
            ASSERT_NE(std::string::npos, at) << all;
            const std::string list = all.substr(at, all.find(']', at) - at);
            std::size_t numbers = 0, empty = 0;
            for (std::size_t q = list.find('"', 15); q != std::string::npos;
                 q = list.find('"', list.find('"', q + 1) + 1)) {
                const std::string value = list.substr(q + 1, list.find('"', q + 1) - q - 1);
                if (value.empty())
                    ++empty;
                else if (value.find_first_not_of("0123456789") == std::string::npos)
                    ++numbers;
            }
            EXPECT_EQ(ids.size() - 1, numbers) << list;
            EXPECT_EQ(1u, empty) << list;
            EXPECT_NE(std::string::npos,
                      pages.Get("/GetDeviceEntries.json").find("\"RequestStatus\" : 1"));
        },
        &StartStorageLibrary);
}

// With every I/O control failing a refresh reads nothing: it fails and the status overlay is
// unknown, for each kind of device (RAID controller and its devices, host bus adapter and its
// drives), and the adapter keeps its drives; once the fault is cleared the next refresh
// is true again (and a drive keeps its place in its array).
TEST_F(OnDefaultMachine, RefreshThatReadsNothing) {
    RunPage(
        [&](kvt_test::PageClient& client) {
            BrowsingPages pages(client);
            const auto get = [&pages](const std::string& uri) { return pages.Get(uri); };
            const std::string controller = pages.First("TypeQuorvexController");
            const auto first = [&pages](const char* type, const std::string& parent) {
                return pages.First(type, parent);
            };
            const std::string adapter = pages.First("TypeHostBusAdapter");
            const std::vector<std::pair<const char*, std::string>> devices = {
                {"controller", controller},
                {"array", first("TypeLogicalArray", controller)},
                {"logical drive", first("TypeLogicalDrive", controller)},
                {"data drive", first("TypeAssignedDrive", controller)},
                {"host bus adapter", adapter},
                {"solid-state drive of the adapter", first("TypeSolidStateDevice", adapter)},
                {"NVMe device (its slot)", pages.First("TypeNvmeSlotDevice")},
            };
            const std::size_t adapterDrives = pages.List("TypeSolidStateDevice", adapter).size();
            ASSERT_LT(0u, adapterDrives);
            for (const auto& [kind, id] : devices) {
                SCOPED_TRACE(kind);
                ASSERT_FALSE(id.empty());
                Tick(3);
                const std::string healthy = get(DetailsUri("RefreshDeviceDetails", id));
                ASSERT_NE(std::string::npos, healthy.find("\"RequestStatus\" : 0}")) << healthy;
                const std::string overlay = EntryRow(healthy, "ICON_OVERLAY_STATUS");

                machine_->Inject(sim::Fault::IoError(Platform::kErrorIoDevice).Always());
                Tick(3);
                const std::string failed = get(DetailsUri("RefreshDeviceDetails", id));
                EXPECT_NE(std::string::npos, failed.find("\"RequestStatus\" : 1,\"RequestError\" : "
                                                         "\"STR_ERROR_DEVICE_UNREADABLE\"}"))
                    << failed;
                EXPECT_EQ("ICON_OVERLAY_STATUS_UNKNOWN", EntryRow(failed, "ICON_OVERLAY_STATUS"));
                // A refresh that could not look keeps what was found before.
                EXPECT_EQ(adapterDrives, pages.List("TypeSolidStateDevice", adapter).size());

                machine_->ClearFaults();
                Tick(3);
                const std::string again = get(DetailsUri("RefreshDeviceDetails", id));
                EXPECT_NE(std::string::npos, again.find("\"RequestStatus\" : 0}")) << again;
                EXPECT_EQ(overlay, EntryRow(again, "ICON_OVERLAY_STATUS")) << again;
            }
        },
        &StartStorageLibrary);
}

}  // namespace

namespace {

bool ReplyHolds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every operation the page offers performs or says why not: the identify pages offer the LED
// manager's durations and switch-off and light what they name; identify where nothing can blink,
// and an id that names no operation, are refused in words and run nothing.
TEST_F(OnDefaultMachine, IdentifyPagesAndRefusedOperations) {
    RunPage(
        [&](kvt_test::PageClient& client) {
            BrowsingPages pages(client);
            const auto get = [&pages](const std::string& uri) { return pages.Get(uri); };
            const std::string adapter = pages.First("TypeHostBusAdapter");
            const std::string controller = pages.First("TypeQuorvexController");
            const std::string drive = pages.First("TypeAssignedDrive", controller);
            const std::string logical = pages.First("TypeLogicalDrive", controller);
            const auto open = [&get](const std::string& operation, const std::string& device) {
                return get("/GetOperationDetails.json?PN0=a&PV0=" + operation +
                           "&PN1=b&PV1=" + device);
            };
            const auto execute = [&get](const std::string& pairs) {
                return get("/ExecuteOperation.json?PN0=Button&PV0=Execute" + pairs);
            };
            const std::string durations =
                "\"Values\" : [\"ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_DURATION_DEFAULT\","
                "\"ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_DURATION_TERMINATE\","
                "\"ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_DURATION_TIME1\","
                "\"ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_DURATION_TIME4\","
                "\"ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_DURATION_TIME24\"]";
            const std::string ledOff = "\"STR_NOTE_DEVICE_IDENTIFICATION_LEDS_OFF\"";
            const auto& leds = KVTSAL_PRIVATE::Globals().ledManager;
            using LED = KVTSAL_PRIVATE::_SALLEDManager;

            // The controller's LED manager page: durations and the drives; one drive for an hour.
            for (const char* operation :
                 {"OPERATION_WRITE_MANAGE_IDENTIFICATION_LEDS", "OPERATION_WRITE_DEVICE_BLINK"}) {
                SCOPED_TRACE(operation);
                const std::string page = open(operation, controller);
                EXPECT_TRUE(ReplyHolds(page, durations)) << page;
                EXPECT_TRUE(
                    ReplyHolds(page, "\"ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_SELECT_DRIVES\""));
                EXPECT_TRUE(ReplyHolds(page, "\"Action\" : \"Execute\"")) << page;
            }
            const std::uint64_t mark = machine_->Log().Mark();
            const std::string lit = execute(
                "&PN1=ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_DURATION"
                "&PV1=ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_DURATION_TIME1"
                "&PN2=ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_SELECT_DRIVES&PV2=" +
                drive);
            // The result says which drive blinks for how long.
            EXPECT_TRUE(ReplyHolds(lit, "\"Status\" : \"ExecutedWithMessage\"")) << lit;
            EXPECT_TRUE(ReplyHolds(lit, "STR_NOTE_IDENTIFY_DRIVE_BLINKS|[STR_PDRIVE_LABEL")) << lit;
            EXPECT_TRUE(ReplyHolds(lit, "|[STR_IDENTIFY_DURATION_TIME1]")) << lit;
            EXPECT_EQ(LED::LEDDurationTime1, leds.GetRecordedOption(controller));
            EXPECT_FALSE(machine_->Log().BmicSince(0x16, mark).empty())
                << "the blink reached the drive";

            // A drive alone, then its LED switched off again from the page.
            ASSERT_TRUE(ReplyHolds(open("OPERATION_WRITE_DEVICE_BLINK", drive), durations));
            EXPECT_TRUE(
                ReplyHolds(execute("&PN1=ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_DURATION"
                                   "&PV1=ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_DURATION_TIME4"),
                           "\"Status\" : \"ExecutedWithMessage\""));
            EXPECT_EQ(LED::LEDDurationTime4, leds.GetRecordedOption(controller));
            const std::string onOff =
                open("OPERATION_WRITE_MANAGE_IDENTIFICATION_LEDS", controller);
            if (ReplyHolds(onOff, "\"ATTR_NAME_CONTROL_IDENTIFICATION_LEDS\"")) {
                EXPECT_TRUE(ReplyHolds(onOff, "\"ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_OFF\""))
                    << onOff;
                EXPECT_TRUE(ReplyHolds(execute("&PN1=ATTR_NAME_CONTROL_IDENTIFICATION_LEDS"
                                               "&PV1=ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_OFF"),
                                       ledOff));
            } else {
                ADD_FAILURE() << "drives are blinking: the page offers to switch them off\n"
                              << onOff;
            }
            EXPECT_EQ(LED::LEDDurationOff, leds.GetRecordedOption(controller));

            // A logical drive identifies itself, not its whole controller.
            // (The page sends its duration, as every control's value.)
            const std::string duration =
                "&PN1=ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_DURATION"
                "&PV1=ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_DURATION_TIME4";
            ASSERT_TRUE(ReplyHolds(open("OPERATION_WRITE_DEVICE_BLINK", logical), durations));
            const std::string identified = execute(duration);
            EXPECT_TRUE(
                ReplyHolds(identified, "STR_NOTE_IDENTIFY_DRIVES_OF_BLINK|[STR_LDRIVE_NAME|"))
                << identified;

            // A blink the controller refuses is a failure in words, not "Executed".
            machine_->Inject(sim::Fault::Reject().OnBmic(0x16));
            ASSERT_TRUE(ReplyHolds(open("OPERATION_WRITE_DEVICE_BLINK", drive), durations));
            const std::string refused = execute(duration);
            EXPECT_TRUE(ReplyHolds(refused, "\"Status\" : \"ExecutedWithError\"")) << refused;
            EXPECT_TRUE(ReplyHolds(refused, "\"NoteContent\" : [\"STR_ERROR_IDENTIFY_FAILED\"]"))
                << refused;
            machine_->ClearFaults();

            struct Refusal {
                const char* name;
                std::string operation;
                std::string device;
                const char* reason;
            };
            const std::vector<Refusal> refusals = {
                {"identify where nothing can blink", "OPERATION_WRITE_DEVICE_BLINK", adapter,
                 "STR_ERROR_IDENTIFY_NOT_SUPPORTED"},
                {"an id that names no operation", "OPERATION_WRITE_NO_SUCH_THING", controller,
                 "STR_ERROR_OPERATION_NOT_OFFERED"},
                {"an operation of another kind of device", "OPERATION_WRITE_CREATE_LOGICAL_DRIVE",
                 drive, "STR_ERROR_OPERATION_NOT_OFFERED"},
            };
            for (const Refusal& r : refusals) {
                SCOPED_TRACE(r.name);
                const std::string page = open(r.operation, r.device);
                EXPECT_TRUE(ReplyHolds(page, std::string("\"Notes\" : [{\"NoteType\" : \"ERROR\","
                                                         "\"NoteContent\" : [\"") +
                                                 r.reason + "\"]}]"))
                    << page;
                EXPECT_TRUE(
                    ReplyHolds(page, "\"Controls\" : [],\"Buttons\" : [{\"Action\" : \"Dismiss\""))
                    << page;
                const std::uint64_t before = machine_->Log().Mark();
                const std::string again = execute("");
                EXPECT_EQ(page, again) << "executing a refusal answers it again";
                EXPECT_TRUE(machine_->Log().StateChangesSince(before).empty());
            }
        },
        &StartStorageLibrary);
}

}  // namespace

namespace {

constexpr char kPagedOperation[] = "OPERATION_WRITE_SET_BOOT_CONTROLLER";

// A recording operation whose page offers one choice.
class PagedRecording : public browsertest::Recording<kPagedOperation> {
public:
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device>) override {
        Common::shared_ptr<Core::Capability> root(new Core::Capability);
        Common::shared_ptr<Core::Capability> choice(new Core::CapabilityClass(
            Core::AttributeValue("ATTR_NAME_BOOT_CONTROLLER"),
            Core::AttributeValue("ATTR_VALUE_INSTANCE_TYPE_STRING"),
            Core::AttributeValue("ATTR_VALUE_CARDINALITY_SINGLE"), Core::AttributeValue("8"),
            Core::AttributeValue("ATTR_VALUE_INSTANCE_RANGE_CLOSED")));
        for (const char* value : {"ATTR_VALUE_BOOT_CONTROLLER_PRIMARY", "ATTR_VALUE_NONE"})
            choice->ReceiveCapability(Common::shared_ptr<Core::Capability>(
                new Core::CapabilityInstance(Core::AttributeValue(value), false, false)));
        root->ReceiveCapability(choice);
        return root;
    }
};

// A page opened over HTTP and submitted: the operation runs once, with the page's own values.
TEST_F(OnDefaultMachine, AnExecutedPageRunsItsOperationOnceWithThePageValues) {
    RunPage(
        [&](kvt_test::PageClient& client) {
            BrowsingPages pages(client);
            const std::string controller = pages.First("TypeQuorvexController");
            ASSERT_FALSE(controller.empty());
            browsertest::Runs().clear();
            const std::string page =
                pages.Get("/GetOperationDetails.json?PN0=a&PV0=" + std::string(kPagedOperation) +
                          "&PN1=b&PV1=" + controller);
            EXPECT_TRUE(ReplyHolds(page, "\"Name\" : \"ATTR_NAME_BOOT_CONTROLLER\"")) << page;
            EXPECT_TRUE(ReplyHolds(page, "\"Label\" : \"STR_OK_BUTTON\"")) << page;
            const std::string done = pages.Get(
                "/ExecuteOperation.json?PN0=Button&PV0=Execute&PN1=ATTR_NAME_BOOT_CONTROLLER"
                "&PV1=ATTR_VALUE_BOOT_CONTROLLER_PRIMARY&PN2=ATTR_NAME_FORCED&PV2=yes");
            EXPECT_TRUE(ReplyHolds(done, "\"Status\" : \"ExecutedWithMessage\"")) << done;
            EXPECT_TRUE(ReplyHolds(done, "\"STR_EXECUTE_SUCCESS\"")) << done;
            const std::vector<browsertest::OperationRun> runs =
                browsertest::RunsOf(kPagedOperation);
            ASSERT_EQ(1u, runs.size());
            EXPECT_EQ(controller, runs[0].device);
            EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                          {"ATTR_NAME_BOOT_CONTROLLER", "ATTR_VALUE_BOOT_CONTROLLER_PRIMARY"}}),
                      runs[0].arguments);
        },
        [this] {
            Core::DeviceOperationRegistration::Declare<Schema::ArrayController, PagedRecording>(
                ATTR_VALUE_TYPE_ARRAY_CONTROLLER, true);
            StartBrowserLayer();
        });
}

}  // namespace
