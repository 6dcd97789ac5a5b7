// The browser command dispatcher over the request handler: the session, the dispatch rules, the
// report and console commands, and golden replies of the device commands on the default
// simulated machine.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ApplicationTestSupport.h"
#include "LIBKVTCLIENT/src/BrowserCommandDispatcher.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "LIBKVTSCL/src/executor/CommandExecutor.h"
#include "LIBKVTSDL/src/DiagnosticReports.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "browser/src/SALGlobals.h"
#include "browser/tests/BrowserTestSupport.h"
#include "platform/src/MemoryRemovableMedia.h"
#include "platform/src/NamedLock.h"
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

TEST_F(Dispatcher, OneWindowOwnsTheSession) {
    EXPECT_EQ(kFalse, Session("ValidateSession"));
    EXPECT_EQ(kFalse, Session("StartApplication")) << "no window id: nothing changes";
    EXPECT_EQ(kTrue, Session("StartApplication", "w1"));
    EXPECT_EQ(kTrue, Session("StartApplication", "w2")) << "an acceptance is pending";
    EXPECT_EQ(kTrue, Session("ValidateSession"));
    EXPECT_EQ(kFalse, Session("ValidateSession")) << "the validation consumed it";
    EXPECT_EQ(kFalse, Session("StartApplication", "w2"));
    EXPECT_EQ(kTrue, Session("StartApplication", "w1"));
    EXPECT_EQ(kTrue, Session("ValidateSession"));

    EXPECT_EQ("{\"RequestStatus\" : 0}", Body("/ExitApplication.json"));
    EXPECT_EQ(kTrue, Session("StartApplication", "w3"));
    EXPECT_EQ(kTrue, Session("ValidateSession"));

    KVTCLIENT::SetIgnoreSessionState(true);
    EXPECT_EQ(kTrue, Session("ValidateSession"));
    EXPECT_EQ(kTrue, Session("ValidateSession"));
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
    const std::string saved =
        "{\"RequestResult\" : {\"SaveSucceeded\" : true,\"SaveStatusMessage\" : "
        "\"STR_SAVE_MESSAGE_SAVE_SUCCEEDED\",\"SavedReportSize\" : 0},\"RequestStatus\" : 0}";
    // Unusable names keep the default one.
    for (const char* name : {"a/b.zip", ".zip", "%20%20"}) {
        EXPECT_EQ(saved, Body(std::string("/WriteReportToRemovableDevice.json?PN0=a&PV0=E&PN1=b"
                                          "&PV1=") +
                              name));
        EXPECT_TRUE(std::filesystem::exists(drive + "/ZORReport.zip"));
        std::filesystem::remove(drive + "/ZORReport.zip");
    }
    EXPECT_EQ(saved, Body("/WriteReportToRemovableDevice.json?PN0=a&PV0=E&PN1=b&PV1=mine.zip"));
    EXPECT_TRUE(std::filesystem::exists(drive + "/mine.zip"));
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
class OnDefaultMachine : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        LoadDefaultMachine();
        locks_ = std::make_unique<Platform::ScopedServices>(
            Platform::ServiceSet{.namedLock = &namedLock_});
    }
    void TearDown() override {
        locks_.reset();
        SimCommandTest::TearDown();
    }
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

    Platform::MemoryNamedLock namedLock_;
    std::unique_ptr<Platform::ScopedServices> locks_;
};

std::string Members(const std::string& json) {
    std::string names;
    static const std::regex member("\"([A-Za-z]+)\" : ");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), member);
         it != std::sregex_iterator(); ++it)
        names += (*it)[1].str() + " ";
    return names;
}

TEST_F(OnDefaultMachine, ReportRunProgressAndArchive) {
    InFreshProcess([] {
        KVTSDL::Initialize(false, nullptr);
        ApplicationFixture app;
        KVTCLIENT_PRIVATE::SetAppDataDispatcher(nullptr);
        std::atomic<bool> hold{true};
        std::atomic<int> held{0};  // controller steps that reached the hold
        KVTSDL_PRIVATE::SetControllerStepHook([&hold, &held] {
            ++held;
            while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        const std::string busy = "{\"isGeneratorBusy\" : true,\"RequestStatus\" : 0}";
        const std::string idle = "{\"isGeneratorBusy\" : false,\"RequestStatus\" : 0}";

        EXPECT_EQ("{\"RequestStatus\" : 1,\"RequestError\" : \"STR_ERROR_INVALID_PARAMS\"}",
                  app.Get("/BeginZORReport.json?PN0=a&PV0=SDLClassAllDevices&PN1=b&PV1=x").body);
        EXPECT_EQ(idle, app.Get("/CheckDiagReportGeneratorBusy.json").body);

        EXPECT_EQ("{\"RequestStatus\" : 0}",
                  app.Get("/BeginZORReportNow.json?PN0=a&PV0=SDLClassAllDevices").body);
        EXPECT_EQ(busy, app.Get("/CheckDiagReportGeneratorBusy.json").body);
        const std::string status = app.Get("/GetReportGenerationStatus.json").body;
        EXPECT_EQ(
            "isZORReportDone isZORReportCancelled numControllerDevicesTotal "
            "numControllerDevicesProcessed currentDevice currentTopLevelDevice numDevicesTotal "
            "numDevicesProcessed RequestStatus ",
            Members(status));
        EXPECT_EQ(0u, status.find("{\"isZORReportDone\" : false,")) << status;

        hold = false;
        for (int i = 0; i < 600 && app.Get("/CheckDiagReportGeneratorBusy.json").body != idle; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(idle, app.Get("/CheckDiagReportGeneratorBusy.json").body);
        EXPECT_EQ(0u,
                  app.Get("/GetReportGenerationStatus.json")
                      .body.find("{\"isZORReportDone\" : true,\"isZORReportCancelled\" : false,"));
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
        EXPECT_EQ(
            0u,
            app.Get("/GetReportContentForDisplay.json").body.find("<table id=\"ZORReportTop\""));

        // A cancelled run ends the waits although the generator is still busy.
        hold = true;
        const int heldBefore = held;
        EXPECT_EQ("{\"RequestStatus\" : 0}",
                  app.Get("/BeginZORReport.json?PN0=a&PV0=SDLClassZORReport").body);
        // Cancelled only once the run is inside a controller step, so it is surely still busy.
        for (int i = 0; i < 600 && held == heldBefore; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ("{\"RequestStatus\" : 0}", app.Get("/CancelReportGeneration.json").body);
        EXPECT_EQ(0u, app.Get("/ZORReport.zip").body.find("PK"));
        EXPECT_EQ(busy, app.Get("/CheckDiagReportGeneratorBusy.json").body);
        hold = false;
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
        EXPECT_EQ(0u,
                  app.Get("/GetReportGenerationStatus.json")
                      .body.find("{\"isZORReportDone\" : true,\"isZORReportCancelled\" : true,"));
        hold = false;
        KVTSDL_PRIVATE::JoinReportThread();
        EXPECT_TRUE(ownRunDone);

        // The SSD wear gauge report is handed over as the script the viewer loads.
        KVTSDL_PRIVATE::SetControllerStepHook(nullptr);
        EXPECT_EQ("{\"RequestStatus\" : 0}",
                  app.Get("/BeginSSDReport.json?PN0=a&PV0=SDLClassAllDevices").body);
        for (int i = 0; i < 600 && app.Get("/CheckDiagReportGeneratorBusy.json").body != idle; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        KVTSDL_PRIVATE::JoinReportThread();
        EXPECT_EQ(0u, app.Get("/GetReportContentForDisplay.json?PN0=a&PV0=SSD")
                          .body.find("var SSDWearGaugeReportJSON = { "));
    });
}

// The default machine with device texts that would break the markup: a drive model that is an
// HTML tag, a serial with a quote, a volume name with markup characters.
class OnHostileMachine : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        std::ifstream file(std::string(KVT_ROOT_DIR) + "/sim/configs/default.json");
        std::string config((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
        const auto replaceFirst = [&config](const std::string& from, const std::string& to) {
            const std::size_t at = config.find(from);
            ASSERT_NE(std::string::npos, at) << from;
            config.replace(at, from.size(), to);
        };
        replaceFirst("\"model\": \"ZK SAS10K 600\"", "\"model\": \"<img src=x onerror=alert(1)>\"");
        // (The simulator refuses control characters in a serial; the writers' tests cover those.)
        replaceFirst("\"serial\": \"ZKH0A1000001\"", "\"serial\": \"ZK'X\"");
        replaceFirst("\"name\": \"data\"", "\"name\": \"A<B>&C\"");
        LoadConfig(config);
        locks_ = std::make_unique<Platform::ScopedServices>(
            Platform::ServiceSet{.namedLock = &namedLock_});
    }
    void TearDown() override {
        locks_.reset();
        SimCommandTest::TearDown();
    }

    Platform::MemoryNamedLock namedLock_;
    std::unique_ptr<Platform::ScopedServices> locks_;
};

TEST_F(OnHostileMachine, ReportKeepsDeviceTextsInert) {
    InFreshProcess([] {
        KVTSDL::Initialize(false, nullptr);
        ApplicationFixture app;
        KVTCLIENT_PRIVATE::SetAppDataDispatcher(nullptr);
        const std::string idle = "{\"isGeneratorBusy\" : false,\"RequestStatus\" : 0}";
        EXPECT_EQ("{\"RequestStatus\" : 0}",
                  app.Get("/BeginZORReportNow.json?PN0=a&PV0=SDLClassAllDevices").body);
        for (int i = 0; i < 600 && app.Get("/CheckDiagReportGeneratorBusy.json").body != idle; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        KVTSDL_PRIVATE::JoinReportThread();

        const std::string html = app.Get("/GetReportContentForDisplay.json").body;
        EXPECT_EQ(0u, html.find("<table id=\"ZORReportTop\""));
        EXPECT_EQ(std::string::npos, html.find("<img"));
        const std::string path = app.Base() + "/hostile.zip";
        std::ofstream(path, std::ios::binary) << app.Get("/ZORReport.zip").body;
        EXPECT_EQ(0, std::system(("unzip -p " + path + " ZORReport.xml > " + app.Base() +
                                  "/hostile.xml && xmllint --noout " + app.Base() + "/hostile.xml")
                                     .c_str()));
    });
}

TEST_F(Dispatcher, ConsoleCommands) {
    InFreshProcess([this] {
        const std::string unavailable =
            "{\"RequestStatus\" : 1,\"RequestError\" : \"STR_ERROR_CLI_NOT_AVAILABLE\"}";
        for (const char* command : {"BeginCLICommand", "ContinueCLICommand", "AbortCLICommand"})
            EXPECT_EQ(unavailable, Body(std::string("/") + command + ".json?PN0=a&PV0=x"));

        std::vector<std::pair<int, int>> jobs;
        KVTSCL_PRIVATE::SetJobRunner([&jobs](int kind, const std::string& text, int code,
                                             Common::OutputStream& stream, int& questionKind,
                                             std::string& question) {
            jobs.emplace_back(kind, code);
            if (kind == 0) {
                stream.WriteText("ok\n");
                questionKind = 3;
                question = text == "delete" ? "Sure?" : "";
            }
            return kind == 2 ? 4 : 0;
        });
        ASSERT_TRUE(KVTSCL_PRIVATE::StartCommandExecutor("kvt", false));
        EXPECT_EQ(
            "{\"ReturnCode\" : 0,\"Result\" : 3,\"OutputBuffer\" : \"\\u006f\\u006b\\u000a\","
            "\"ParamOut\" : \"\\u0053\\u0075\\u0072\\u0065\\u003f\",\"RequestStatus\" : 0}",
            Body("/BeginCLICommand.json?PN0=a&PV0=delete"));
        EXPECT_EQ("{\"OutputBuffer\" : \"\",\"ReturnCode\" : 4,\"RequestStatus\" : 0}",
                  Body("/AbortCLICommand.json"));
        Body("/AbortCLICommand.json?PN0=a&PV0=ARFileNameNeeded");
        EXPECT_EQ(
            "{\"ReturnCode\" : 0,\"Result\" : 0,\"OutputBuffer\" : \"\","
            "\"ParamOut\" : \"\",\"RequestStatus\" : 0}",
            Body("/ContinueCLICommand.json?PN0=a&PV0=y"));
        EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {2, 6}, {2, 4}, {1, 0}}), jobs);
        KVTSCL_PRIVATE::StopCommandExecutor();
        KVTSCL_PRIVATE::SetJobRunner(nullptr);
    });
}

// The first quoted id in a reply's result array.
std::string FirstId(const std::string& reply) {
    std::smatch match;
    static const std::regex first("\\[\"([^\"]+)\"");
    return std::regex_search(reply, match, first) ? match[1].str() : std::string();
}

TEST_F(OnDefaultMachine, GoldenDeviceReplies) {
    InFreshProcess([this] {
        StartBrowserLayer();
        ApplicationFixture app;
        KVTCLIENT_PRIVATE::SetAppDataDispatcher(nullptr);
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
        get("/EnumerateOperations.json?PROP=Operations&PN0=a&PV0=TypeQuorvexController" + select);
        get("/GetDeviceSortLists.json?PROP=Lists&PN0=a&PV0=TypeQuorvexController" + select);
        get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeEncryptionManager" + select);
        get("/GetEncryptionDashboard.json?PROP=Dashboard");
        get("/GetControllerActivities.json?PROP=Tasks");
        get("/EnumerateAllowedDeviceTasks.json?PROP=Tasks&PN0=a&PV0=" + controller);
        kvt::test::ExpectGolden("device_commands.txt", all);
    });
}

}  // namespace
