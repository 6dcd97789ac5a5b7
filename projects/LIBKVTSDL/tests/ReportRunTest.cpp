// Report runs on a simulated machine: their states, cancel and concurrency, the archive's files,
// checksums and dates, the device sections' order and workload figures, and the controllers'
// serial, basecode and event-service logs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTCOMMON/src/Version.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTSDL/src/DiagnosticReports.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "LIBKVTSDL/src/ReportRun.h"
#include "LIBKVTSDL/src/ris/RISDataExport.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/diagnostics/MaintenanceReadKeys.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/LibraryOptions.h"
#include "sim/src/Machine.h"
#include "sim/tests/SimCommandFixture.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

using kvt::test::InFreshProcess;
namespace Engine = KVTSDL_PRIVATE;

// One CISS controller in slot 1 with a logical drive on three drives at 1E, 2I and 1I (in that
// configuration order) and, with hba, a host bus adapter beside it.
std::string RunMachineConfig(const std::string& controllerExtra, bool hba) {
    std::string config = R"({"name": "run", "controllers": [{
        "id": "ctl1", "protocol": "ciss", "slot": 1, "model": "ZK RA-420", "serial": "ZKRUN0001",
        "firmware": "2.10",
        "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000", "subdevice": "0x0100"},
        "ports": [{"name": "1I", "kind": "internal"}, {"name": "2I", "kind": "internal"},
                  {"name": "1E", "kind": "external"}],
        "drives": [
          {"at": "1E:1:1", "kind": "sas-hdd", "gb": 300, "serial": "ZKRUNDRV0003"},
          {"at": "2I:1:1", "kind": "sas-hdd", "gb": 300, "serial": "ZKRUNDRV0002"},
          {"at": "1I:1:1", "kind": "sas-hdd", "gb": 300, "serial": "ZKRUNDRV0001"}],
        "logicalDrives": [{"raid": "5", "drives": ["1I:1:1", "2I:1:1", "1E:1:1"], "gb": 100,
                           "name": "data"}])" +
                         controllerExtra + "}]";
    if (hba)
        config += R"(, "hbas": [{"id": "hba1", "slot": 5, "model": "ZK HB-9208",
            "serial": "ZKH9208R001", "firmware": "16.0.1.0", "bios": "7.39.2.0",
            "pci": {"vendor": "0xC2B0", "device": "0x0087"}, "phys": 8,
            "drives": [{"phy": 0, "kind": "sas-hdd", "gb": 900}]}])";
    return config + "}";
}

class ReportRun : public simtest::SimCommandTest {
protected:
    void Start(const std::string& controllerExtra = std::string(), bool hba = false) {
        LoadConfig(RunMachineConfig(controllerExtra, hba));
        KVTSDL::Initialize(false, nullptr);
    }
    std::string Dir() {
        if (dir_.empty()) {
            char pattern[] = "/tmp/kvt-run-XXXXXX";
            dir_ = ::mkdtemp(pattern);
        }
        return dir_;
    }
    void TearDown() override {
        if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
        SimCommandTest::TearDown();
    }
    std::string dir_;
};

std::string ReadRunFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The archive written to dir/name.zip; its member names in archive order.
std::vector<std::string> SaveRunArchiveAndList(const std::string& zip, const std::string& bytes) {
    std::ofstream(zip, std::ios::binary) << bytes;
    std::vector<std::string> names;
    const std::string list = zip + ".list";
    if (std::system(("unzip -Z1 " + zip + " > " + list).c_str()) != 0) return names;
    std::ifstream file(list);
    for (std::string line; std::getline(file, line);) names.push_back(line);
    return names;
}

std::string RunArchiveMember(const std::string& zip, const std::string& name) {
    const std::string out = zip + "." + name + ".out";
    if (std::system(("unzip -p " + zip + " " + name + " > " + out).c_str()) != 0) return "<none>";
    return ReadRunFile(out);
}

// (DOS time, DOS date) of every local entry header of a zip.
std::vector<std::pair<unsigned, unsigned>> RunArchiveEntryStamps(const std::string& zip) {
    std::vector<std::pair<unsigned, unsigned>> stamps;
    const auto le = [&zip](std::size_t at, int n) {
        unsigned v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(zip[at + i]);
        return v;
    };
    for (std::size_t at = 0; at + 30 <= zip.size() && zip.compare(at, 4, "PK\3\4") == 0;) {
        stamps.emplace_back(le(at + 10, 2), le(at + 12, 2));
        at += 30 + le(at + 18, 4) + le(at + 26, 2) + le(at + 28, 2);
    }
    return stamps;
}

TEST(ReportArchivePieces, ChecksumEventLineAndSafeNames) {
    EXPECT_EQ("empty.txt:00000000:00000001;\r\n", Engine::MakeChecksumLine("empty.txt", ""));
    // Adler-32 of "abc" is 0x024D0127.
    EXPECT_EQ("a.txt:00000003:024D0127;\r\n", Engine::MakeChecksumLine("a.txt", "abc"));

    std::string record(188, '\0');
    const auto put = [&record](std::size_t at, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) record[at + i] = static_cast<char>(value >> (8 * i));
    };
    put(0, 0x1A2B, 4);
    put(4, 5, 2);
    put(6, 0x12, 2);
    put(8, 0x100, 2);
    record.replace(74, 10, "Battery OK");
    put(158, 7, 1);
    put(159, 3, 1);
    put(160, 2024, 2);
    put(162, 3725, 4);
    const std::string line =
        "T=0x00001A2B 2024-03-07 01:02:05 C-S-D=0x05-0x12-0x100\n   Battery OK \n";
    EXPECT_EQ(line, Engine::FormatPersistentEventLog(record));
    // Only whole records count.
    EXPECT_EQ(line, Engine::FormatPersistentEventLog(record + record.substr(0, 100)));

    const std::pair<const char*, const char*> names[] = {{"ABC", "ABC"},
                                                         {"../x", ".__x"},
                                                         {"a/b\\c", "a_b_c"},
                                                         {"s n:1", "s_n_1"},
                                                         {"v1.2-x", "v1.2-x"}};
    for (const auto& [raw, safe] : names) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(safe, Engine::SafeFileNamePart(raw));
        EXPECT_EQ(std::string::npos, Engine::SafeFileNamePart(raw).find(".."));
    }
    EXPECT_FALSE(Engine::IsSelected("POA1,POA10", "POA"));
    EXPECT_TRUE(Engine::IsSelected("POA1,POA10", "POA10"));
}

// The archive's copy of a report replaces its phrase and drops zero bytes however the writes cut
// the bytes: a phrase split at every point between two writes, written a byte at a time, phrases
// back to back, a phrase's start that does not go on, a phrase at either end.
TEST(ReportArchivePieces, ArchiveTextReplacesPhrasesAcrossWrites) {
    const std::string from = "by clicking", to = "in the file";
    const std::string texts[] = {
        "see by clicking below",
        "by clicking",
        "by clickinby clicking!",
        "by by clicking by clickingby clicking",
        std::string("a\0by cl\0icking\0", 15),
        "no phrase at all, only by clic",
        "by clicking" + std::string(40, 'x') + "by clicking",
    };
    for (const std::string& text : texts) {
        std::string plain;
        for (const char c : text)
            if (c != '\0') plain += c;
        const std::string expected = "<?>" + Engine::ReplaceAll(plain, from, to);
        // 0: one write; n: the first write n bytes long; 100 + n: writes of n bytes.
        for (std::size_t cut = 0; cut < 100 + 4; ++cut) {
            if (cut > text.size() && cut < 100) continue;
            SCOPED_TRACE(testing::Message() << "\"" << text << "\" cut " << cut);
            Common::OutputStreamToBuffer out;
            Engine::ArchiveTextStream stream(out, "<?>", from, to);
            if (cut < 100) {
                const std::size_t first = cut == 0 ? text.size() : cut;
                stream.Write(text.data(), first);
                stream.Write(text.data() + first, text.size() - first);
            } else {
                const std::size_t piece = cut - 99;
                for (std::size_t at = 0; at < text.size(); at += piece)
                    stream.Write(text.data() + at, std::min(piece, text.size() - at));
            }
            stream.Finish();
            EXPECT_EQ(expected, out.GetString());
        }
    }
}

TEST(ReportWorkload, FiguresFromTheDrivesCounters) {
    Core::AttributeSource drive;
    drive.SetAttributeFromString(Operations::MaintenanceReadKeys::ATTR_NAME_WLL_POWER_ON_HOURS,
                                 "8760");
    drive.SetAttributeFromString(Operations::MaintenanceReadKeys::ATTR_NAME_WLL_TOTAL_LBA_READ,
                                 "1000000000");
    drive.SetAttributeFromString(Operations::MaintenanceReadKeys::ATTR_NAME_WLL_TOTAL_LBA_WRITTEN,
                                 "1000000000");
    drive.SetAttributeFromString(
        Operations::MaintenanceReadKeys::ATTR_NAME_WLL_MAX_RATED_TB_PER_YEAR, "0");
    drive.SetAttributeFromString(Operations::MaintenanceReadKeys::ATTR_NAME_WLL_SSD_UTILIZATION,
                                 "12.5");
    drive.SetAttributeFromString(ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Power-on Hours", "8760"},
        {"Total LBA Read", "1000000000"},
        {"Total LBA Written", "1000000000"},
        {"Workload Rating (TB/Yr)", "None Available"},
        {"Month(s) of Operation", "12.000000"},
        {"Total Bytes Read (TB)", "0.512000"},
        {"Total Bytes Written (TB)", "0.512000"},
        {"Total Combined Read/Write Bytes (TB)", "1.024000"},
        {"Workload Rate (TB/Month)", "0.085333"},
        {"Projected Rate (TB/Year)", "1.024000"},
        {"SSD Usage Remaining (%)", "87.50"}};
    EXPECT_EQ(expected, Engine::WorkloadMembers(drive, true));
    EXPECT_TRUE(Engine::WorkloadMembers(drive, false).empty());

    // Hours that parse to zero: no rate; "0" itself: no workload at all.
    drive.SetAttributeFromString(Operations::MaintenanceReadKeys::ATTR_NAME_WLL_POWER_ON_HOURS,
                                 "00");
    const auto zero = Engine::WorkloadMembers(drive, true);
    ASSERT_EQ(11u, zero.size());
    EXPECT_EQ("0.000000", zero[4].second);
    EXPECT_EQ("Not Applicable", zero[8].second);
    EXPECT_EQ("Not Applicable", zero[9].second);
    drive.SetAttributeFromString(Operations::MaintenanceReadKeys::ATTR_NAME_WLL_POWER_ON_HOURS,
                                 "0");
    EXPECT_TRUE(Engine::WorkloadMembers(drive, true).empty());
}

TEST_F(ReportRun, OneControllerArchiveHoldsTheFiveFilesWithTheirChecksums) {
    InFreshProcess([this] {
        Start();
        ASSERT_TRUE(KVTSDL::SelectControllers("SDLClassZORReport"));
        ASSERT_TRUE(KVTSDL::StartDiagnosticReport(1));
        EXPECT_EQ(2, KVTSDL::GetReportStatus().state);
        Common::OutputStreamToBuffer saved;
        ASSERT_TRUE(KVTSDL::SaveReportArchive(saved));
        const std::string bytes = saved.GetString();
        const std::string zip = Dir() + "/report.zip";
        const std::vector<std::string> names = SaveRunArchiveAndList(zip, bytes);
        const std::vector<std::string> five = {"ZORReport.htm", "ZORReport.txt", "ZORReport.xml",
                                               "veldapiDump.txt", "report.checksum"};
        EXPECT_EQ(five, names);

        std::string checksums;
        for (std::size_t i = 0; i + 1 < names.size(); ++i)
            checksums += Engine::MakeChecksumLine(names[i], RunArchiveMember(zip, names[i]));
        EXPECT_EQ(checksums, RunArchiveMember(zip, "report.checksum"));

        // The text and XML files are the report's outputs as the engine hands them out.
        EXPECT_EQ(KVTSDL::GetReportOutput(3), RunArchiveMember(zip, "ZORReport.txt"));
        EXPECT_EQ(KVTSDL::GetReportOutput(2), RunArchiveMember(zip, "ZORReport.xml"));

        const std::string html = RunArchiveMember(zip, "ZORReport.htm");
        EXPECT_EQ(std::string::npos, html.find("<!.DiagHtmlOutput>"));
        EXPECT_EQ(std::string::npos, html.find("by clicking on the \"Save Report\" button below"));
        EXPECT_NE(std::string::npos, html.find("<table id=\"ZORReportTop\""));
        ASSERT_GE(html.size(), 8u);
        EXPECT_EQ("</html>\n", html.substr(html.size() - 8));
        EXPECT_EQ(std::string::npos, html.find('\0'));
        EXPECT_NE(std::string::npos, RunArchiveMember(zip, "veldapiDump.txt").find("Prop Table"));

        // Every entry is dated at the run's start, the fake clock's time.
        const std::time_t start = std::chrono::system_clock::to_time_t(clock_.Now());
        std::tm local{};
        localtime_r(&start, &local);
        const unsigned dosTime =
            static_cast<unsigned>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
        const unsigned dosDate = static_cast<unsigned>((local.tm_year - 80) << 9 |
                                                       (local.tm_mon + 1) << 5 | local.tm_mday);
        const auto stamps = RunArchiveEntryStamps(bytes);
        ASSERT_EQ(5u, stamps.size());
        for (const auto& stamp : stamps) EXPECT_EQ(std::make_pair(dosTime, dosDate), stamp);

        // A second save writes the same bytes.
        Common::OutputStreamToBuffer again;
        ASSERT_TRUE(KVTSDL::SaveReportArchive(again));
        EXPECT_EQ(bytes, again.GetString());
    });
}

// A controller that keeps a crash dump and a persistent event log adds both to the archive, after
// the report files, each with its checksum line.
TEST_F(ReportRun, ArchiveCarriesTheControllersCrashDumpAndEventLog) {
    InFreshProcess([this] {
        Start(R"(, "overrides": {"featurePages": [{"page": 12, "subPage": 1,
            "structure": "SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1",
            "fields": [{"field": "bFlags4", "value": 1}]}]})");
        std::string record(188, '\0');
        const auto put = [&record](std::size_t at, std::uint64_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) record[at + i] = static_cast<char>(value >> (8 * i));
        };
        put(0, 0x1A2B, 4);
        put(4, 5, 2);
        put(6, 0x12, 2);
        put(8, 0x100, 2);
        record.replace(74, 10, "Battery OK");
        put(158, 7, 1);
        put(159, 3, 1);
        put(160, 2024, 2);
        put(162, 3725, 4);
        machine_->Modify([&record](sim::Hardware& hw) {
            hw.controllers[0]->debugLogs[1] = {'d', 'u', 'm', 'p'};
            hw.controllers[0]->debugLogs[5].assign(record.begin(), record.end());
        });
        KVTSDL::SelectControllers("SDLClassZORReport");
        ASSERT_TRUE(KVTSDL::StartDiagnosticReport(1));
        Common::OutputStreamToBuffer saved;
        ASSERT_TRUE(KVTSDL::SaveReportArchive(saved));
        const std::string zip = Dir() + "/logs.zip";
        const std::vector<std::string> names = {"ZORReport.htm",
                                                "ZORReport.txt",
                                                "ZORReport.xml",
                                                "LockupDetails_slot_1.bin",
                                                "PersistentEventLog_slot_1.txt",
                                                "veldapiDump.txt",
                                                "report.checksum"};
        EXPECT_EQ(names, SaveRunArchiveAndList(zip, saved.GetString()));
        EXPECT_EQ("dump", RunArchiveMember(zip, "LockupDetails_slot_1.bin"));
        EXPECT_EQ("T=0x00001A2B 2024-03-07 01:02:05 C-S-D=0x05-0x12-0x100\n   Battery OK \n",
                  RunArchiveMember(zip, "PersistentEventLog_slot_1.txt"));
        EXPECT_NE(std::string::npos,
                  RunArchiveMember(zip, "report.checksum")
                      .find(Engine::MakeChecksumLine("LockupDetails_slot_1.bin", "dump")));
        // The report erased neither log.
        machine_->Inspect([](const sim::Hardware& hw) {
            EXPECT_EQ(4u, hw.controllers[0]->debugLogs.at(1).size());
            EXPECT_EQ(188u, hw.controllers[0]->debugLogs.at(5).size());
        });
    });
}

TEST_F(ReportRun, SectionsKeepTheHeaderAndPortOrder) {
    InFreshProcess([this] {
        Start();
        KVTSDL::SelectControllers("SDLClassZORReport");
        ASSERT_TRUE(KVTSDL::StartDiagnosticReport(0));
        const std::string xml = KVTSDL::GetReportOutput(2);
        const std::size_t version = xml.find("<MetaProperty id=\"ZOR Version\"");
        const std::size_t module = xml.find("<MetaProperty id=\"Diagnostic Module Version\"");
        const std::size_t time = xml.find("<MetaProperty id=\"Time Generated\"");
        const std::size_t device = xml.find("<Device ");
        EXPECT_TRUE(version < module && module < time && time < device) << xml.substr(0, 600);

        const std::size_t array = xml.find("deviceType=\"Array\"");
        const std::size_t first = xml.find("ZKRUNDRV0001");
        const std::size_t second = xml.find("ZKRUNDRV0002");
        const std::size_t third = xml.find("ZKRUNDRV0003");
        ASSERT_NE(std::string::npos, array);
        ASSERT_NE(std::string::npos, third);
        EXPECT_LT(array, first);
        EXPECT_LT(first, second);
        EXPECT_LT(second, third);
    });
}

// The root's data-release version joins the header between the module version and the time
// when the root carries it, and the RIS export of the text report reads it from there.
TEST_F(ReportRun, TheRootsDataReleaseVersionJoinsTheHeader) {
    InFreshProcess([this] {
        Start();
        const Common::shared_ptr<Core::Device> root = Core::DeviceFactory().CreateRoot();
        for (const char* version : {"", "7.3.1"}) {
            SCOPED_TRACE(*version ? version : "absent");
            if (*version)
                root->SetAttribute(Engine::ATTR_NAME_DATAREL_VERSION,
                                   Core::AttributeValue(version));
            Engine::CReportGenerator generator;
            ASSERT_TRUE(generator.Generate(nullptr, "", false, false, root));
            const std::string text = Engine::CReportGenerator::GetOutput(3);
            const std::size_t module = text.find("Diagnostic Module Version");
            const std::size_t release = text.find("DATAREL Version");
            const std::size_t time = text.find("Time Generated");
            ASSERT_NE(std::string::npos, time) << text.substr(0, 400);
            Common::OutputStreamToBuffer ris;
            Engine::ExportRISEventLogs(text, ris);
            if (*version) {
                EXPECT_TRUE(module < release && release < time) << text.substr(0, 400);
                EXPECT_EQ(
                    text.find(std::string("DATAREL Version") + std::string(25, ' ') + version),
                    release);
                EXPECT_NE(std::string::npos,
                          ris.GetString().find(std::string("\"DATAREL Version\" , \"Value\" : \"") +
                                               version))
                    << ris.GetString().substr(0, 400);
            } else {
                EXPECT_EQ(std::string::npos, release);
                EXPECT_NE(std::string::npos,
                          ris.GetString().find("\"DATAREL Version\" , \"Value\" : \"\""));
            }
        }
    });
}

// A controller of the family discovery places in slot "0b" is shown as embedded.
TEST_F(ReportRun, SlotZeroBIsEmbedded) {
    InFreshProcess([this] {
        LoadConfig(R"({"name": "embedded", "controllers": [{
            "id": "ctl3", "protocol": "sis", "slot": 6, "model": "ZK RS-3100",
            "serial": "ZKT0EMB03", "firmware": "1.60",
            "pci": {"vendor": "0x1E2B", "device": "0x0700", "subvendor": "0x2002",
                    "subdevice": "0x0100"},
            "management": {"bus": 0, "target": 63, "lun": 0},
            "drives": [{"at": "0:1:1", "kind": "sata-hdd", "gb": 1000}]}]})");
        KVTSDL::Initialize(false, nullptr);
        KVTSDL::SelectControllers("SDLClassZORReport");
        ASSERT_TRUE(KVTSDL::StartDiagnosticReport(0));
        const std::string xml = KVTSDL::GetReportOutput(2);
        const std::size_t controller = xml.find("<Device deviceType=\"ArrayController\"");
        ASSERT_NE(std::string::npos, controller) << xml.substr(0, 800);
        const std::string head = xml.substr(controller, xml.find('>', controller) - controller);
        EXPECT_NE(std::string::npos, head.find("isEmbedded=\"True\"")) << head;
        // Its drive (slot-less) is not.
        EXPECT_EQ(1u, [&xml] {
            std::size_t n = 0;
            for (std::size_t at = xml.find("isEmbedded="); at != std::string::npos;
                 at = xml.find("isEmbedded=", at + 1))
                ++n;
            return n;
        }());
    });
}

// The progress goes on while the archive is written: every device read (the counts of the reads
// stay), and the archive's steps done one by one, the report files among them; 0 once the run
// has ended. A run whose files take longest no longer reads 0 of 0 until it is done.
TEST_F(ReportRun, TheProgressCoversTheArchiveStepByStep) {
    InFreshProcess([this] {
        Start();
        KVTSDL::SelectControllers("SDLClassZORReport");
        std::vector<KVTSDL::ReportStatus> seen;
        KVTSDL_PRIVATE::SetArchiveStepHook([&seen] { seen.push_back(KVTSDL::GetReportStatus()); });
        ASSERT_TRUE(KVTSDL::StartDiagnosticReport(1));
        KVTSDL_PRIVATE::SetArchiveStepHook(nullptr);
        ASSERT_EQ(6u, seen.size());
        for (std::size_t step = 0; step < seen.size(); ++step) {
            SCOPED_TRACE(step);
            const KVTSDL::ReportStatus& status = seen[step];
            EXPECT_EQ(1, status.state);
            EXPECT_GT(status.devicesTotal, 0);
            EXPECT_EQ(status.devicesTotal, status.devicesProcessed);
            EXPECT_EQ(6, status.archiveStepsTotal);
            EXPECT_EQ(static_cast<std::int64_t>(step) + 1, status.archiveStepsDone);
        }
        const KVTSDL::ReportStatus ended = KVTSDL::GetReportStatus();
        EXPECT_EQ(2, ended.state);
        EXPECT_EQ(0, ended.devicesTotal);
        EXPECT_EQ(0, ended.archiveStepsTotal);
    });
}

TEST_F(ReportRun, ThreadedRunsStatesAndCancel) {
    InFreshProcess([this] {
        Start();
        KVTSDL::SelectControllers("SDLClassZORReport");
        std::atomic<bool> hold{true};
        std::atomic<bool> atStep{false};
        std::atomic<int> completions{0};
        KVTSDL_PRIVATE::SetControllerStepHook([&hold, &atStep] {
            atStep = true;
            while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        ASSERT_TRUE(KVTSDL::StartDiagnosticReport(1, [&completions] { ++completions; }));
        const int first = KVTSDL::GetReportStatus().state;
        EXPECT_TRUE(first == 0 || first == 1) << first;
        // A second threaded start is dropped; its completion never runs.
        EXPECT_FALSE(KVTSDL::StartDiagnosticReport(1, [&completions] { completions += 100; }));
        // A selection, a listing or an error report asked meanwhile reads the tree as it is: the
        // run reads attributes without the tree's mutex, so nothing else may reenumerate it. The
        // run's own reenumeration sends commands until it reaches the controller's step.
        for (int i = 0; i < 2000 && !atStep; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(atStep);
        const std::uint64_t mark = machine_->Log().Mark();
        EXPECT_TRUE(KVTSDL::SelectControllers("SDLClassZORReport"));
        const Common::vector<std::string> listed = KVTSDL::ListControllers("SDLClassAllDevices");
        ASSERT_EQ(1u, listed.Size());
        EXPECT_TRUE(KVTSDL::SelectController(listed[0]));
        KVTSDL::GetErrorReportDevices();
        EXPECT_TRUE(machine_->Log().Since(mark).empty()) << "no command reached the machine";
        // A run on the caller's thread waits for the threaded one.
        std::atomic<bool> syncDone{false};
        std::thread sync([&syncDone] {
            KVTSDL::StartDiagnosticReport(1);
            syncDone = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(syncDone);
        hold = false;
        sync.join();
        KVTSDL_PRIVATE::JoinReportThread();
        EXPECT_EQ(1, completions);
        EXPECT_EQ(2, KVTSDL::GetReportStatus().state);

        // A cancel during the reenumeration reads 3 at once and keeps it; no new archive.
        Common::OutputStreamToBuffer before;
        ASSERT_TRUE(KVTSDL::SaveReportArchive(before));
        KVTSDL_PRIVATE::SetControllerStepHook(nullptr);
        std::atomic<bool> inReenumeration{false};
        hold = true;
        KVTSDL_PRIVATE::SetReenumerationHook([&hold, &inReenumeration] {
            inReenumeration = true;
            while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        ASSERT_TRUE(KVTSDL::StartDiagnosticReport(1, [&completions] { ++completions; }));
        for (int i = 0; i < 2000 && !inReenumeration; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(inReenumeration);
        KVTSDL::ClearReportAllowed();
        // While it still builds its tree the cancelled run reads 3 with its progress; once it has
        // ended, 3 with every count 0 and no texts.
        const KVTSDL::ReportStatus building = KVTSDL::GetReportStatus();
        EXPECT_EQ(3, building.state);
        EXPECT_GT(building.devicesTotal, 0);
        hold = false;
        KVTSDL_PRIVATE::JoinReportThread();
        EXPECT_EQ(2, completions);
        const KVTSDL::ReportStatus ended = KVTSDL::GetReportStatus();
        EXPECT_EQ(3, ended.state);
        EXPECT_EQ(0, ended.devicesTotal);
        EXPECT_EQ(0, ended.devicesProcessed);
        EXPECT_EQ(0, ended.controllerDevicesTotal);
        EXPECT_EQ(0, ended.controllerDevicesProcessed);
        EXPECT_EQ("", ended.currentDevice);
        EXPECT_EQ("", ended.currentTopLevelDevice);
        KVTSDL_PRIVATE::SetReenumerationHook(nullptr);
        Common::OutputStreamToBuffer after;
        ASSERT_TRUE(KVTSDL::SaveReportArchive(after));
        EXPECT_EQ(before.GetString(), after.GetString());
    });
}

// The process's end cancels the run in progress and refuses every start (a threaded one, one on a
// caller's thread meanwhile) until it has joined the run's thread, and the writers stop at the
// first device meanwhile; then runs start again (a later start-up in the same process).
TEST_F(ReportRun, TheEndCancelsTheRunAndRefusesStartsUntilJoined) {
    InFreshProcess([this] {
        Start();
        KVTSDL::SelectControllers("SDLClassZORReport");
        std::atomic<bool> hold{true};
        std::atomic<bool> atStep{false};
        std::atomic<int> completions{0};
        KVTSDL_PRIVATE::SetControllerStepHook([&hold, &atStep] {
            atStep = true;
            while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        ASSERT_TRUE(KVTSDL::StartDiagnosticReport(1, [&completions] { ++completions; }));
        for (int i = 0; i < 2000 && !atStep; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(atStep);
        std::atomic<int> waiting{-1};
        std::thread caller([&waiting] { waiting = KVTSDL::StartDiagnosticReport(1) ? 1 : 0; });

        KVTSDL::CancelReports();
        EXPECT_EQ(3, KVTSDL::GetReportStatus().state);
        EXPECT_FALSE(KVTSDL::StartSSDWearReport(1, [&completions] { completions += 100; }));
        std::atomic<bool> joined{false};
        std::thread end([&joined] {
            KVTSDL::JoinReports();
            joined = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(joined) << "the join waits for the run held at its step";
        hold = false;
        end.join();
        caller.join();
        EXPECT_EQ(0, waiting.load()) << "the start waiting on the caller's thread is refused";
        EXPECT_EQ(1, completions.load());
        const int after = KVTSDL::GetReportStatus().state;
        EXPECT_TRUE(after == 2 || after == 3) << after;

        KVTSDL_PRIVATE::SetControllerStepHook(nullptr);
        EXPECT_TRUE(KVTSDL::StartDiagnosticReport(1));
        EXPECT_EQ(2, KVTSDL::GetReportStatus().state);

        // While the end goes on, the writers stop at the first device (a run writing its archive
        // ends at once); afterwards they write the whole report again.
        for (const int format : {0, 2, 3}) {
            SCOPED_TRACE(format);
            const std::string whole = Engine::CReportGenerator::GetOutput(format);
            EXPECT_NE(std::string::npos, whole.find("ZKRUNDRV0001"));
            KVTSDL::CancelReports();
            const std::string cut = Engine::CReportGenerator::GetOutput(format);
            EXPECT_EQ(std::string::npos, cut.find("ZKRUNDRV0001"));
            EXPECT_LT(cut.size(), whole.size());
            KVTSDL::JoinReports();
            EXPECT_NE(std::string::npos,
                      Engine::CReportGenerator::GetOutput(format).find("ZKRUNDRV0001"));
        }
    });
}

// The count of report devices is kept between questions, and follows the tree when a device
// leaves it or joins it.
TEST_F(ReportRun, DeviceCountFollowsTheTree) {
    InFreshProcess([this] {
        Start(std::string(), true);
        ASSERT_TRUE(KVTSDL::SelectControllers("SDLClassZORReport"));
        ASSERT_TRUE(KVTSDL::StartDiagnosticReport(0));
        const Common::shared_ptr<Core::Device> root = Core::DeviceFactory().CreateRoot();
        Engine::CReportGenerator generator;
        const int all = generator.CountReportDevices(root, std::string());
        EXPECT_EQ(Engine::LastReportProgress().devicesTotal, all);
        EXPECT_EQ(all, generator.CountReportDevices(root, std::string()));
        Core::DeviceFinder finder(root);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        const Common::shared_ptr<Core::Device> drive = finder.FindFirst(2);
        ASSERT_TRUE(drive);
        const Common::shared_ptr<Core::Device> owner = drive->GetParent();
        owner->RemoveDevice(drive);
        EXPECT_EQ(all - 1, generator.CountReportDevices(root, std::string()));
        owner->ReceiveDevice(drive);
        EXPECT_EQ(all, generator.CountReportDevices(root, std::string()));
        // The selection counts too: the adapter beside a selected controller is counted, the
        // controller not when another one is selected.
        EXPECT_LT(generator.CountReportDevices(root, "AC:none"), all);
    });
}

TEST_F(ReportRun, OneControllerBesideAnHbaCountsWhatItReports) {
    InFreshProcess([this] {
        Start(std::string(), true);
        const Common::vector<std::string> ids = KVTSDL::ListControllers("SDLClassAllDevices");
        ASSERT_EQ(1u, ids.Size());
        KVTSDL::SelectControllers("SDLClassHasConsole");
        ASSERT_TRUE(KVTSDL::SelectController(ids[0]));
        ASSERT_TRUE(KVTSDL::StartDiagnosticReport(0));
        const Engine::ReportProgress progress = Engine::LastReportProgress();
        EXPECT_GT(progress.devicesTotal, 0);
        EXPECT_EQ(progress.devicesTotal, progress.devicesProcessed);
        EXPECT_EQ(std::string::npos, KVTSDL::GetReportOutput(3).find("ZKH9208R001"));
    });
}

// A report that selects only a controller still finds its event-service logs; a large log is
// cut to its tail.
TEST_F(ReportRun, EventServiceLogsCurrentLegacyAndLarge) {
    InFreshProcess([this] {
        Start();
        const std::string tail(Engine::kLogTailBytes, 'T');
        ASSERT_TRUE(machine_->WriteProgramFile(
            std::string(Engine::kLegacyServiceFolder) + "Slot1.txt", "legacy current\n"));
        ASSERT_TRUE(machine_->WriteProgramFile(
            std::string(Engine::kCurrentServiceFolder) + "Slot1.old", "current old\n"));
        KVTSDL::SelectControllers("SDLClassZORReport");
        ASSERT_TRUE(KVTSDL::StartDiagnosticReport(0));
        Common::OutputStreamToBuffer saved;
        ASSERT_TRUE(KVTSDL::SaveReportArchive(saved));
        const std::string zip = Dir() + "/logs.zip";
        const std::vector<std::string> names = SaveRunArchiveAndList(zip, saved.GetString());
        // Without the current Slot1.txt the legacy folder serves both names.
        ASSERT_GE(names.size(), 4u);
        EXPECT_EQ("Slot1.txt", names[3]);
        EXPECT_EQ("legacy current\n", RunArchiveMember(zip, "Slot1.txt"));
        EXPECT_EQ(std::string::npos, RunArchiveMember(zip, "report.checksum").find("Slot1.old"));

        const std::string folder = machine_->ProgramFolder() + Engine::kCurrentServiceFolder;
        ASSERT_TRUE(
            machine_->WriteProgramFile(std::string(Engine::kCurrentServiceFolder) + "Slot1.txt",
                                       tail, Engine::kLargeLogFile + 1));
        std::string content;
        ASSERT_TRUE(Engine::ReadControllerLogFile(folder, "Slot1.txt", content));
        EXPECT_EQ(0u, content.find("========== WARNING ==========\r\nController log file \""));
        EXPECT_EQ(tail, content.substr(content.size() - tail.size()));
        EXPECT_NE(std::string::npos,
                  content.find("=============================\r\n\r\n\r\n" + tail.substr(0, 8)));
        // The fresh process ends without destroying its machine.
        std::filesystem::remove_all(machine_->ProgramFolder());
    });
}

TEST_F(ReportRun, SerialLogOfASlotWithoutTheDebugLogRead) {
    InFreshProcess([this] {
        LoadConfig(RunMachineConfig(R"(, "events": ["boot line one", "boot line two"])", false));
        KVTCOMMON::StorageLibraryModules modules = KVTCOMMON::GetStorageLibraryModules();
        modules.maintenance = nullptr;  // no diagnostic reads: no debug-log operation
        KVTCOMMON::SetStorageLibraryModules(modules);
        KVTSDL::Initialize(false, nullptr);
        KVTSDL::SelectControllers("SDLClassHasConsole");
        Common::OutputStreamToBuffer out;
        ASSERT_TRUE(KVTSDL::CollectSerialLogs(out));
        const std::string zip = Dir() + "/serial.zip";
        EXPECT_EQ(std::vector<std::string>{"serial_log_slot_1.txt"},
                  SaveRunArchiveAndList(zip, out.GetString()));
        const std::string serial = RunArchiveMember(zip, "serial_log_slot_1.txt");
        EXPECT_NE(std::string::npos, serial.find("boot line one"));
        EXPECT_NE(std::string::npos, serial.find("boot line two"));
    });
}

TEST_F(ReportRun, SlotlessControllerLogsBySerialAndANeverIdleOneStops) {
    InFreshProcess([this] {
        std::string config = RunMachineConfig(R"(, "eventsNeverIdle": true)", false);
        config.replace(config.find("ZKRUN0001"), 9, "ABC");
        LoadConfig(config);
        KVTSDL::Initialize(false, nullptr);
        KVTSDL_PRIVATE::SetDrainLimits(30, 4096);
        KVTSDL::SelectControllers("SDLClassHasConsole");
        // Discovery always finds a slot on the simulator; the controller's is made unknown here.
        Core::DeviceFinder finder(Core::DeviceFactory().CreateRoot());
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
        const auto controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
        ASSERT_TRUE(controller);
        controller->SetAttribute(
            Core::Attribute(ATTR_NAME_SLOT, Core::AttributeValue(ATTR_VALUE_SLOT_UNKNOWN)));
        Common::OutputStreamToBuffer out;
        ASSERT_TRUE(KVTSDL::CollectSerialLogs(out));
        const std::string zip = Dir() + "/sn.zip";
        const std::vector<std::string> names = {"serial_log_sn_ABC.txt", "basecode_log_sn_ABC.bin"};
        EXPECT_EQ(names, SaveRunArchiveAndList(zip, out.GetString()));
        EXPECT_EQ(4096u, RunArchiveMember(zip, "serial_log_sn_ABC.txt").size())
            << RunArchiveMember(zip, "serial_log_sn_ABC.txt");
        EXPECT_NE(std::string::npos,
                  RunArchiveMember(zip, "basecode_log_sn_ABC.bin").find("started"));
        unsigned cancels = 0;
        std::size_t shimLog = 0;
        machine_->Inspect([&cancels, &shimLog](const sim::Hardware& hw) {
            cancels = hw.controllers[0]->eventCancels;
            shimLog = hw.controllers[0]->debugLogs.at(2).size();
        });
        EXPECT_GE(cancels, 1u);  // the drain was cancelled (D1h) at its cap
        EXPECT_GT(shimLog, 0u);  // collecting logs erases none
    });
}

// Every member of the archives of a few small machines' reports, as its length and a digest,
// against the golden list: a change to the reads, the rendering or the writers that alters one
// byte of a report shows here. What varies from run to run or build to build is masked first:
// the tree dump's capture date (the wall clock's), with its checksum line, and the version texts.
// On a difference the masked members are left in a folder the failure names.
std::uint64_t Fnv1a64(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string MaskedMember(const std::string& name, std::string text) {
    for (const std::string& version :
         {Core::GetLibraryVersionWithTag(), KVTCOMMON::GetVersionString(),
          std::string(Core::GetBuildDate())})
        text = Engine::ReplaceAll(text, version, "<version>");
    const auto maskLine = [&text](const std::string& start, std::size_t keep) {
        for (std::size_t at = text.find(start); at != std::string::npos;
             at = text.find(start, at + 1)) {
            if (at != 0 && text[at - 1] != '\n') continue;
            const std::size_t end = text.find_first_of("\r\n", at);
            text.replace(at + keep, (end == std::string::npos ? text.size() : end) - at - keep,
                         "<masked>");
        }
    };
    if (name == "veldapiDump.txt") maskLine("Date captured: ", 15);
    // The dump's length stays; its Adler-32 follows the date.
    if (name == "report.checksum") maskLine("veldapiDump.txt:", 25);
    return text;
}

struct MemberRun {
    const char* machine;  // below sim/tests/configs
    bool ssdWear;
    const char* golden;
};

class ReportMembers : public ReportRun, public ::testing::WithParamInterface<MemberRun> {};

TEST_P(ReportMembers, MatchTheirGoldenDigests) {
    const MemberRun run = GetParam();
    InFreshProcess([this, run] {
        // The report's dates are the fake clock's, read in one time zone.
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        LoadConfig(ReadRunFile(std::string(KVT_ROOT_DIR) + "/sim/tests/configs/" + run.machine));
        KVTSDL::Initialize(false, nullptr);
        ASSERT_TRUE(KVTSDL::SelectControllers(run.ssdWear ? KVTSDL::kReportClassSSDReport
                                                          : KVTSDL::kReportClassZORReport));
        ASSERT_TRUE(run.ssdWear ? KVTSDL::StartSSDWearReport(1) : KVTSDL::StartDiagnosticReport(1));
        Common::OutputStreamToBuffer saved;
        ASSERT_TRUE(KVTSDL::SaveReportArchive(saved));
        const std::string zip = Dir() + "/report.zip";
        std::string digests;
        std::vector<std::pair<std::string, std::string>> members;
        for (const std::string& name : SaveRunArchiveAndList(zip, saved.GetString())) {
            const std::string text = MaskedMember(name, RunArchiveMember(zip, name));
            char line[160];
            std::snprintf(line, sizeof line, "%s %zu %016llx\n", name.c_str(), text.size(),
                          static_cast<unsigned long long>(Fnv1a64(text)));
            digests += line;
            members.emplace_back(name, text);
        }
        const std::string golden = ReadRunFile(kvt::test::TestDir() + "/golden/" + run.golden);
        if (golden != digests && std::getenv("KVT_UPDATE_GOLDEN") == nullptr) {
            char pattern[] = "/tmp/kvt-report-members-XXXXXX";
            const std::string kept = ::mkdtemp(pattern);
            for (const auto& [name, text] : members)
                std::ofstream(kept + "/" + name, std::ios::binary) << text;
            ADD_FAILURE() << "the masked members are in " << kept;
        }
        kvt::test::ExpectGolden(run.golden, digests);
        std::filesystem::remove_all(Dir());  // the fresh process ends without its tear-down
    });
}

INSTANTIATE_TEST_SUITE_P(
    SmallMachines, ReportMembers,
    ::testing::Values(MemberRun{"small.json", false, "report-members-small.txt"},
                      MemberRun{"status.json", false, "report-members-status.txt"},
                      MemberRun{"featurepages.json", false, "report-members-featurepages.txt"},
                      MemberRun{"ris.json", true, "report-members-ris-ssd-wear.txt"}),
    [](const ::testing::TestParamInfo<MemberRun>& tested) {
        std::string name = tested.param.golden;
        name = name.substr(15, name.size() - 19);  // between "report-members-" and ".txt"
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

}  // namespace
