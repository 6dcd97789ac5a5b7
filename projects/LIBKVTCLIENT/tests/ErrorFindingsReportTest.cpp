// The findings of the error analysis in a diagnostic report over HTTP: a machine with a failed
// enclosure fan and a logical drive in interim recovery shows both in the displayed report and in
// the archive's text report.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "ApplicationTestSupport.h"
#include "LIBKVTCLIENT/src/BrowserCommandDispatcher.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "LIBKVTSDL/src/DiagnosticReports.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Services.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

class FindingsOnFaultyMachine : public simtest::SimCommandTest {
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
        replaceFirst("\"fans\": 2", "\"fans\": 2, \"fanStatus\": \"failed\"");
        replaceFirst("\"name\": \"data\"", "\"name\": \"data\", \"status\": \"interim-recovery\"");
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

TEST_F(FindingsOnFaultyMachine, ReportShowsThemInHtmlAndText) {
    servicestest::InFreshProcess([] {
        KVTSDL::Initialize(false, nullptr);
        kvt_test::ApplicationFixture app;
        KVTCLIENT_PRIVATE::SetAppDataDispatcher(nullptr);
        const std::string idle = "{\"isGeneratorBusy\" : false,\"RequestStatus\" : 0}";
        EXPECT_EQ("{\"RequestStatus\" : 0}",
                  app.Get("/BeginZORReport.json?PN0=a&PV0=SDLClassAllDevices").body);
        for (int i = 0; i < 1200 && app.Get("/CheckDiagReportGeneratorBusy.json").body != idle; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(idle, app.Get("/CheckDiagReportGeneratorBusy.json").body);
        KVTSDL_PRIVATE::JoinReportThread();

        const std::string html = app.Get("/GetReportContentForDisplay.json").body;
        EXPECT_NE(std::string::npos,
                  html.find("<B>Critical: &nbsp</B>One or more fans have failed."));
        EXPECT_NE(std::string::npos,
                  html.find("<B>Warning: &nbsp</B>Logical drive status: The current array "
                            "controller has a bad or missing drive."));

        const std::string path = app.Base() + "/findings.zip";
        std::ofstream(path, std::ios::binary) << app.Get("/ZORReport.zip").body;
        const std::string textPath = app.Base() + "/findings.txt";
        ASSERT_EQ(0, std::system(("unzip -p " + path + " ZORReport.txt > " + textPath).c_str()));
        std::ifstream textFile(textPath, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(textFile)),
                               std::istreambuf_iterator<char>());
        EXPECT_NE(std::string::npos, text.find("Consolidated Error Report:"));
        EXPECT_NE(std::string::npos, text.find("     Severity: Critical\r\n"
                                               "      Message: One or more fans have failed."))
            << text.substr(0, 3000);
    });
}

}  // namespace
