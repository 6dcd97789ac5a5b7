// What the report archive of the default simulated machine holds, over HTTP, one row per concern:
// the structures the collectors add, the order of a controller's section, and secrets set through
// the machine's reply overrides that no member, debug log or command trace may show.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"
#include "LIBKVTCLIENT/src/BrowserCommandDispatcher.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTSDL/src/DiagnosticReports.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "LIBKVTSDL/src/ReportTexts.h"
#include "STORAGEMOD/operations/src/diagnostics/DiagnosticKeys.h"

namespace {

using kvt_test::ApplicationFixture;

struct ContentsCase {
    const char* name;
    // Reply overrides given to the first controller ("" for none).
    const char* overrides;
    // Catalogue structures whose section the XML report shows.
    std::vector<const char*> structures;
    // Report display names of structures the XML report shows.
    std::vector<const char*> displayed;
    // Texts no member of the archive, nor the debug log with its packet dumps, may hold.
    std::vector<const char*> secrets;
    // Each controller's first structure is IDENTIFY_CONTROLLER.
    bool identifyFirst = false;
};

void PrintTo(const ContentsCase& row, std::ostream* out) {
    *out << row.name;
}

const ContentsCase kContentsCases[] = {
    {"ConfigurationData",
     "",
     {"CONFIGURATION_DATA", "BACKPLANE_DISCOVERY_PROTOCOL_CURRENT"},
     {},
     {},
     false},
    {"DriveStatusAndBus", "", {"PHYSICAL_DRIVE_STATUS", "SENSE_BUS_PARAMETERS"}, {}, {}, false},
    {"CacheAndPower", "", {"CACHE_CONFIG_STATUS", "GET_POWER_MODE"}, {}, {}, false},
    {"IdentifyFirstNoNvramSecrets",
     R"("fields": [{"structure": "CONTROLLER_PARAMETERS", "field": "sVESKPassword", "text": "Vk3$"},
                   {"structure": "GANTREL_LOCAL_NVRAM", "field": "sAccessID", "text": "NvAcc9x"}])",
     {},
     {},
     {"Vk3$", "NvAcc9x"},
     true},
    // The erase progress is read only from a controller that supports both drive and logical
    // drive erase (feature page 4/1 bFlags1 bits 7 and 4).
    {"VeskPasswordNowhere",
     R"("featurePages": [{"page": 4, "subPage": 1,
         "structure": "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1",
         "fields": [{"field": "bFlags1", "value": 144}]}],
       "fields": [{"structure": "CONTROLLER_PARAMETERS", "field": "sVESKPassword", "text": "Qz7!"}])",
     {},
     {"Controller Parameters", "Sense Erase Progress", "VPD Page 80 - Serial Number"},
     {"Qz7!"},
     false},
};

class ReportContentsOverHttp : public kvt_test::PageOverHttp,
                               public ::testing::WithParamInterface<ContentsCase> {
protected:
    void SetUp() override {
        const std::string overrides = GetParam().overrides;
        if (overrides.empty())
            LoadEditedDefault({});
        else
            LoadEditedDefault(
                {{"\"id\": \"ctl1\"", "\"id\": \"ctl1\", \"overrides\": {" + overrides + "}"}});
    }
};

std::string ReadUnpackedFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Starts a report of every device, waits for it, downloads the archive, unpacks it into dir and
// checks that its XML is well formed; xml is the XML report's text.
void RunReportAndUnpack(ApplicationFixture& app, const std::string& dir, std::string& xml) {
    ASSERT_EQ("{\"RequestStatus\" : 0}",
              app.Get("/BeginZORReport.json?PN0=a&PV0=SDLClassAllDevices").body);
    std::string status;
    for (int i = 0; i < 2400; ++i) {
        status = app.Get("/GetReportGenerationStatus.json").body;
        if (status.find("\"isZORReportDone\" : true") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(0u, status.find("{\"isZORReportDone\" : true,\"isZORReportCancelled\" : false"));
    KVTSDL_PRIVATE::JoinReportThread();
    const std::string zip = app.Base() + "/report.zip";
    std::ofstream(zip, std::ios::binary) << app.Get("/ZORReport.zip").body;
    ASSERT_EQ(0, std::system(("unzip -q " + zip + " -d " + dir).c_str()));
    ASSERT_EQ(0, std::system(("xmllint --noout " + dir + "/ZORReport.xml").c_str()));
    xml = ReadUnpackedFile(dir + "/ZORReport.xml");
}

std::string ReportStructureId(const char* catalogueName) {
    return KVTSDL_PRIVATE::ValueText(ATTR_NAME_NAME, catalogueName, ATTR_NAME_STRUCTURE);
}

TEST_P(ReportContentsOverHttp, ArchiveShowsAndHides) {
    const ContentsCase row = GetParam();
    Common::OutputStreamToBuffer* debugLog = nullptr;
    const auto start = [&debugLog] {
        debugLog = new Common::OutputStreamToBuffer;
        // Every category, packet dumps included.
        Common::DebugLog::AddSink(-1, Common::shared_ptr<Common::OutputStream>(debugLog));
        KVTSDL::Initialize(false, nullptr);
    };
    RunPage(
        [&](kvt_test::PageClient& app) {
            const std::string dir = app.Base() + "/unpacked";
            std::string xml;
            ASSERT_NO_FATAL_FAILURE(RunReportAndUnpack(app, dir, xml));

            for (const char* structure : row.structures)
                EXPECT_NE(std::string::npos,
                          xml.find("<MetaStructure id=\"" + ReportStructureId(structure) + "\""))
                    << structure << " shown as " << ReportStructureId(structure);
            for (const char* shown : row.displayed)
                EXPECT_NE(std::string::npos,
                          xml.find("<MetaStructure id=\"" + std::string(shown) + "\""))
                    << shown;
            if (row.identifyFirst) {
                int controllers = 0;
                const std::string identify =
                    "<MetaStructure id=\"" + ReportStructureId("IDENTIFY_CONTROLLER");
                for (std::size_t at = xml.find("<Device deviceType=\"ArrayController\"");
                     at != std::string::npos;
                     at = xml.find("<Device deviceType=\"ArrayController\"", at + 1)) {
                    ++controllers;
                    const std::size_t first = xml.find("<MetaStructure ", at);
                    EXPECT_EQ(first, xml.find(identify, at)) << xml.substr(first, 120);
                }
                EXPECT_EQ(2, controllers);
            }
            const std::string debugText = debugLog->GetString();
            for (const char* secret : row.secrets) {
                EXPECT_NE(
                    0, std::system(("grep -rqF -- '" + std::string(secret) + "' " + dir).c_str()))
                    << secret << " in a member";
                EXPECT_EQ(std::string::npos, debugText.find(secret))
                    << secret << " in the debug log";
            }
            Common::DebugLog::ClearSinks();
        },
        start);
}

// A machine of one RAID 5 and one RAID 1 logical drive: each gets its configuration section, and
// only the mirror its pair table.
class LogicalDriveSectionsOverHttp : public kvt_test::PageOverHttp {
protected:
    void SetUp() override {
        LoadEditedDefault(
            {{"{\"raid\": \"5\", \"drives\": [\"1I:1:1\", \"1I:1:2\", \"1I:1:3\"], \"gb\": 200, "
              "\"stripeKib\": 256, \"name\": \"logs\"},\n        ",
              ""},
             {"\"name\": \"boot\"},\n        {\"raid\": \"0\", \"drives\": [\"2I:1:1\", "
              "\"2I:1:2\"], "
              "\"stripeKib\": 128, \"name\": \"scratch\"},\n        {\"raid\": \"6\", \"drives\": "
              "[\"3E:1:1\", \"3E:1:2\", \"3E:1:3\", \"3E:1:4\"], \"gb\": 6000, \"name\": "
              "\"archive\"}",
              "\"name\": \"boot\"}"},
             {"{\"raid\": \"6\", \"drives\": [\"CN0:1:1\", \"CN0:1:2\", \"CN0:1:3\", \"CN0:1:4\"], "
              "\"gb\": 2000, \"name\": \"vm-store\"},\n        {\"raid\": \"10\", \"drives\": "
              "[\"CN0:1:5\", \"CN0:1:6\", \"CN0:1:7\", \"CN0:1:8\"], \"gb\": 3000, \"stripeKib\": "
              "64, "
              "\"name\": \"db\"}",
              ""}});
    }
};

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(LogicalDriveSectionsOverHttp, EachLogicalDriveHasItsConfigurationAndTheMirrorItsPairs) {
    RunPage(
        [&](kvt_test::PageClient& app) {
            const std::string dir = app.Base() + "/unpacked";
            std::string xml;
            ASSERT_NO_FATAL_FAILURE(RunReportAndUnpack(app, dir, xml));
            EXPECT_EQ(2u, Occurrences(xml, "id=\"Logical Drive Configuration\""));
            EXPECT_EQ(1u, Occurrences(xml, "id=\"Mirror/Parity Group Information\""));
        },
        kvt_test::StartReportEngine);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReportContentsOverHttp, ::testing::ValuesIn(kContentsCases),
                         [](const ::testing::TestParamInfo<ContentsCase>& tested) {
                             return std::string(tested.param.name);
                         });

}  // namespace
