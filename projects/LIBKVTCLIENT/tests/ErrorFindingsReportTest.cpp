// The findings of the error analysis on simulated machines: a failed enclosure fan and a logical
// drive in interim recovery in the displayed report and the archive's text report over HTTP;; and
// the error report of one selected controller (a predictive drive, a cache never
// configured over logical drives not all bypassing it, a running firmware activation).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LIBKVTCLIENT/src/BrowserCommandDispatcher.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "LIBKVTSDL/src/DiagnosticReports.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

// Checks the error findings by two routes. The first fixture adds faults to the default machine,
// starts a report over HTTP, polls until the generator is idle, and then reads the displayed page
// and the text file inside the archive. The second loads three controllers with different
// conditions and asks the report library directly, selecting one controller at a time. Its results
// are compared as lines of severity and message, and the list is expected to be empty unless
// exactly one controller is selected.
class FindingsOnFaultyMachine : public kvt_test::PageOverHttp {
protected:
    // Both replacements keep the text they search for and only add a key after it, so the fan
    // count and the drive's name stay as they were.
    void SetUp() override {
        LoadEditedDefault({
            {"\"fans\": 2", "\"fans\": 2, \"fanStatus\": \"failed\""},
            {"\"name\": \"data\"", "\"name\": \"data\", \"status\": \"interim-recovery\""},
        });
    }
};

TEST_F(FindingsOnFaultyMachine, ReportShowsThemInHtmlAndText) {
    RunPage(
        [&](kvt_test::PageClient& app) {
            // Replies are compared as whole strings, so the spacing around the colons counts too.
            const std::string idle = "{\"isGeneratorBusy\" : false,\"RequestStatus\" : 0}";
            EXPECT_EQ("{\"RequestStatus\" : 0}",
                      app.Get("/BeginZORReport.json?PN0=a&PV0=SDLClassAllDevices").body);
            // Polls at most 1200 times with 50 ms between requests, which is about 60 seconds of
            // waiting plus the time of the requests themselves.
            for (int i = 0; i < 1200 && app.Get("/CheckDiagReportGeneratorBusy.json").body != idle;
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // The loop also ends when its tries run out, so the state is asked once more and a
            // report that never finished fails here.
            ASSERT_EQ(idle, app.Get("/CheckDiagReportGeneratorBusy.json").body);
            // Waits for the report thread itself to end, so that it does not run on beside the
            // reads below.
            KVTSDL_PRIVATE::JoinReportThread();

            // The markup is matched literally, including the nbsp entity written without its
            // semicolon.
            const std::string html = app.Get("/GetReportContentForDisplay.json").body;
            EXPECT_NE(std::string::npos,
                      html.find("<B>Critical: &nbsp</B>One or more fans have failed."));
            EXPECT_NE(std::string::npos,
                      html.find("<B>Warning: &nbsp</B>Logical drive status: The current array "
                                "controller has a bad or missing drive."));

            const std::string path = app.Base() + "/findings.zip";
            // The temporary stream is closed at the end of this statement, so the archive is
            // complete on disk before unzip opens it.
            std::ofstream(path, std::ios::binary) << app.Get("/ZORReport.zip").body;
            const std::string textPath = app.Base() + "/findings.txt";
            // With -p the member goes to standard output, which the shell redirects into the text
            // file. A result of 0 needs the unzip tool to be present, the archive to be readable
            // and ZORReport.txt to be in it.
            ASSERT_EQ(0,
                      std::system(("unzip -p " + path + " ZORReport.txt > " + textPath).c_str()));
            // Binary mode keeps the line ends as they are stored; the search below includes the
            // carriage return and line feed.
            std::ifstream textFile(textPath, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(textFile)),
                                   std::istreambuf_iterator<char>());
            EXPECT_NE(std::string::npos, text.find("Consolidated Error Report:"));
            EXPECT_NE(std::string::npos, text.find("     Severity: Critical\r\n"
                                                   "      Message: One or more fans have failed."))
                << text.substr(0, 3000);
        },
        kvt_test::StartReportEngine);
}

// ctl1 with the drive and cache conditions above; ctl2 in the middle of a firmware activation
// (which keeps what is below a controller from being read); ctl3 waiting for a cold boot after a
// firmware update (reboot reasons: bit 0 and the cold bit 31, announced by page 0Eh/04h).
constexpr char kFindingsMachine[] = R"({"controllers": [
  {"id": "ctl1", "slot": 3, "model": "ZK RA-840", "serial": "ZKFIND0001", "firmware": "2.10",
   "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000", "subdevice": "0x0100"},
   "cache": {"mib": 4096, "state": "not-configured"},
   "drives": [{"at": "1I:1:1", "gb": 600, "serial": "ZKF1"}, {"at": "1I:1:2", "gb": 600, "serial": "ZKF2"},
              {"at": "1I:1:3", "gb": 600, "serial": "ZKF3", "predictiveFailure": true},
              {"at": "1I:1:4", "kind": "sas-ssd", "gb": 400, "serial": "ZKF4"}],
   "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 100, "moreUnitFlags": 8},
                     {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 100}]},
  {"id": "ctl2", "slot": 4, "model": "ZK RA-840", "serial": "ZKFIND0002", "firmware": "2.10",
   "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000", "subdevice": "0x0100"},
   "activation": {"code": 1, "percent": 40, "enabled": true}},
  {"id": "ctl3", "slot": 5, "model": "ZK RA-840", "serial": "ZKFIND0003", "firmware": "2.10",
   "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000", "subdevice": "0x0100"},
   "overrides": {
     "fields": [{"structure": "IDENTIFY_CONTROLLER", "field": "dwRebootReasons",
                 "value": "0x80000001"}],
     "featurePages": [{"page": 14, "subPage": 4,
                       "structure": "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER",
                       "fields": [{"field": "bFlags1", "value": 2}]}]}}]})";

// Works on the simulated machine without any HTTP, calling the report library itself.
class FindingsOfOneController : public simtest::SimCommandTest {
protected:
    void SetUp() override { LoadConfig(kFindingsMachine); }
};

// "severity message" of each entry, in order, for the selected controller.
std::vector<std::string> ErrorReportOf(const std::string& id) {
    // A list is given for a single selected controller only, so what an earlier call left selected
    // has to go first.
    KVTSDL::SelectControllers("NoSuchClass");  // empties the selection
    // A failed selection is recorded but does not stop the function, which has to return a value;
    // ASSERT works only in functions returning void.
    EXPECT_TRUE(KVTSDL::SelectController(id)) << id;
    std::vector<std::string> lines;
    // An entry of severity 2 with the progress message becomes "2 Online Firmware Activation
    // Progress: 40%", so one string comparison covers both parts.
    for (const KVTSDL::ErrorReportDevice& entry : KVTSDL::GetErrorReportDevices())
        lines.push_back(std::to_string(entry.severity) + " " + entry.message);
    return lines;
}

TEST_F(FindingsOfOneController, ErrorReportListsTheSelectedControllersFindings) {
    servicestest::InFreshProcess([] {
        KVTSDL::Initialize(false, nullptr);
        std::vector<std::string> ids;
        for (const std::string& id : KVTSDL::ListControllers("SDLClassAllDevices"))
            ids.push_back(id);
        // Guards the indexes 0 to 2 below, which take the controllers to be listed in the order of
        // the configuration: ctl1, ctl2, ctl3.
        ASSERT_EQ(3u, ids.size());
        const std::vector<std::string> lines = ErrorReportOf(ids[0]);
        // Compares whole entries, so a right message with another severity does not count.
        const auto has = [&lines](const std::string& line) {
            for (const std::string& l : lines)
                if (l == line) return true;
            return false;
        };
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        // Only the first of ctl1's two logical drives carries moreUnitFlags 8; the other leaves
        // the unconfigured cache something to be reported for. For this controller the two lines
        // are looked for in the list, and further findings would not fail the test.
        EXPECT_TRUE(
            has("1 The cache for this controller is not enabled for any eligible logical "
                "drive."))
            << all;
        EXPECT_TRUE(
            has("1 Physical drive status: Predictive failure. This physical drive is "
                "predicted to fail soon."))
            << all;

        // Here the whole list is compared, so order counts and an extra entry fails. The 40% is
        // the percent value in ctl2's activation.
        EXPECT_EQ((std::vector<std::string>{
                      "2 Online Firmware Activation Progress: 40%",
                      "2 Online Firmware Activation is in progress. Most of the operations are not "
                      "available during this time."}),
                  ErrorReportOf(ids[1]));
        // The value 0x80000001 sets two reason bits, yet one entry is expected: the cold boot.
        EXPECT_EQ((std::vector<std::string>{"1 Cold Boot Required for FW Update"}),
                  ErrorReportOf(ids[2]));

        // Nothing selected, or several controllers: no list.
        EXPECT_FALSE(KVTSDL::SelectControllers("NoSuchClass"));
        // The class matched nothing, so the selection is empty, and the list of ctl3 read just
        // before must not remain.
        EXPECT_EQ(0u, KVTSDL::GetErrorReportDevices().Size());
        // This selection succeeds, unlike the one above, but the list is still empty because it
        // holds more than one controller.
        EXPECT_TRUE(KVTSDL::SelectControllers("SDLClassHasConsole"));
        EXPECT_EQ(0u, KVTSDL::GetErrorReportDevices().Size());
    });
}

}  // namespace
