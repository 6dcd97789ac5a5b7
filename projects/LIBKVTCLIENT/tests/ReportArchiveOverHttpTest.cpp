// The diagnostic report end to end over HTTP on the default simulated machine: a run started by
// the page's command, followed to its end, its archive downloaded and unpacked; a cancel mid-run
// leaves the previous archive.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "LIBKVTCLIENT/src/BrowserCommandDispatcher.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "LIBKVTSDL/src/DiagnosticReports.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "LIBKVTSDL/src/ReportRun.h"
#include "sim/src/Machine.h"

namespace {

using kvt_test::ApplicationFixture;
using servicestest::InFreshProcess;

class ReportArchiveOverHttp : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadEditedDefault({}); }
};

std::string ReadArchiveFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Polls the run's status until it reads done; the last status text.
std::string WaitForReportDone(ApplicationFixture& app) {
    std::string status;
    for (int i = 0; i < 2400; ++i) {
        status = app.Get("/GetReportGenerationStatus.json").body;
        if (status.find("\"isZORReportDone\" : true") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
}

std::vector<std::string> ArchiveMemberNames(const std::string& zip) {
    std::vector<std::string> names;
    if (std::system(("unzip -Z1 " + zip + " > " + zip + ".list").c_str()) != 0) return names;
    std::ifstream list(zip + ".list");
    for (std::string line; std::getline(list, line);) names.push_back(line);
    return names;
}

TEST_F(ReportArchiveOverHttp, RunFollowDownloadAndCancel) {
    RunPage(
        [&](kvt_test::PageClient& app) {
            // The event service's current log of the controller in slot 3.
            ASSERT_TRUE(machine_->WriteProgramFile(
                std::string(KVTSDL_PRIVATE::kCurrentServiceFolder) + "Slot3.txt",
                "slot 3 events\n"));

            ASSERT_EQ("{\"RequestStatus\" : 0}",
                      app.Get("/BeginZORReport.json?PN0=a&PV0=SDLClassAllDevices").body);
            const std::string status = WaitForReportDone(app);
            EXPECT_EQ(0u,
                      status.find("{\"isZORReportDone\" : true,\"isZORReportCancelled\" : false,"))
                << status;
            KVTSDL_PRIVATE::JoinReportThread();

            const std::string archive = app.Get("/ZORReport.zip").body;
            const std::string zip = app.Base() + "/report.zip";
            std::ofstream(zip, std::ios::binary) << archive;
            EXPECT_EQ(0, std::system(("unzip -tq " + zip + " > /dev/null").c_str()));
            const std::vector<std::string> expected = {"ZORReport.htm",   "ZORReport.txt",
                                                       "ZORReport.xml",   "Slot3.txt",
                                                       "veldapiDump.txt", "report.checksum"};
            EXPECT_EQ(expected, ArchiveMemberNames(zip));
            EXPECT_EQ(
                0, std::system(("unzip -p " + zip + " Slot3.txt > " + app.Base() + "/s3").c_str()));
            EXPECT_EQ("slot 3 events\n", ReadArchiveFile(app.Base() + "/s3"));

            // A cancel while the run is inside a controller's section: cancelled, no new archive.
            std::atomic<bool> hold{true};
            std::atomic<bool> held{false};
            KVTSDL_PRIVATE::SetControllerStepHook([&hold, &held] {
                held = true;
                while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            });
            ASSERT_EQ("{\"RequestStatus\" : 0}",
                      app.Get("/BeginZORReport.json?PN0=a&PV0=SDLClassAllDevices").body);
            for (int i = 0; i < 2400 && !held; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(held);
            EXPECT_EQ("{\"RequestStatus\" : 0}", app.Get("/CancelReportGeneration.json").body);
            EXPECT_EQ(
                0u, app.Get("/GetReportGenerationStatus.json")
                        .body.find("{\"isZORReportDone\" : true,\"isZORReportCancelled\" : true,"));
            hold = false;
            KVTSDL_PRIVATE::JoinReportThread();
            KVTSDL_PRIVATE::SetControllerStepHook(nullptr);
            EXPECT_EQ(archive, app.Get("/ZORReport.zip").body);
            // The fresh process ends without destroying its machine.
            std::filesystem::remove_all(machine_->ProgramFolder());
        },
        kvt_test::StartReportEngine);
}

// The console front ends write their file through the private-file open.
TEST_F(ReportArchiveOverHttp, ConsoleFrontEndsWriteTheirFiles) {
    InFreshProcess([this] {
        KVTSDL::Initialize(false, nullptr);
        char pattern[] = "/tmp/kvt-console-XXXXXX";
        const std::string dir = ::mkdtemp(pattern);
        const std::string logs = dir + "/logs.zip";
        EXPECT_EQ(0, KVTCLIENT::CollectControllerLogs(logs.c_str()));
        const std::vector<std::string> names = ArchiveMemberNames(logs);
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "serial_log_slot_3.txt"));
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "serial_log_slot_4.txt"));
        // The HBA has no console: two controllers, each with its serial log and at most a
        // basecode log.
        EXPECT_GE(names.size(), 2u);
        EXPECT_LE(names.size(), 4u);

        // A symbolic link is never followed: the front end reports the file it cannot make.
        const std::string target = dir + "/target";
        std::ofstream(target) << "keep";
        ASSERT_EQ(0, ::symlink(target.c_str(), (dir + "/link.zip").c_str()));
        EXPECT_EQ(1, KVTCLIENT::CollectControllerLogs((dir + "/link.zip").c_str()));
        EXPECT_EQ("keep", ReadArchiveFile(target));

        const std::string report = dir + "/report.zip";
        EXPECT_EQ(0, KVTCLIENT::RunDiagnosticReport(0, false, report.c_str(), true));
        const std::vector<std::string> members = ArchiveMemberNames(report);
        ASSERT_FALSE(members.empty());
        EXPECT_EQ("ZORReport.htm", members.front());
        EXPECT_EQ("report.checksum", members.back());
        const std::string text = dir + "/report.txt";
        EXPECT_EQ(0, KVTCLIENT::RunDiagnosticReport(0, true, text.c_str(), true));
        EXPECT_EQ(KVTSDL::GetReportOutput(3), ReadArchiveFile(text));
        EXPECT_NE(std::string::npos, ReadArchiveFile(text).find("ZOR Version"));
        // Another kind starts nothing and ends at once.
        EXPECT_EQ(0, KVTCLIENT::RunDiagnosticReport(2, false, nullptr, true));
        std::system(("rm -rf " + dir).c_str());
    });
}

}  // namespace
