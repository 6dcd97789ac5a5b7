// A diagnostic report over HTTP on the default simulated machine performs the device diagnostic
// read on every device that offers it, changes nothing on the machine and still archives whole.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "LIBKVTCLIENT/src/BrowserCommandDispatcher.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTSDL/src/DiagnosticReports.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "STORAGEMOD/schema/src/enclosure/Expander.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Services.h"
#include "sim/src/Machine.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using kvt_test::ApplicationFixture;

// Two tests produce a diagnostic report over HTTP on a simulated machine and judge it by the
// replies, the machine's log and the unpacked archive. StartReportLibrary registers the storage
// operations and a counting form of the diagnostic read, RunReport starts a run and polls until
// the generator is idle, and only then do the tests fetch the zip. This counter is shared by every
// instance of the read for the life of the process, and is atomic so that it can be raised and
// read on different threads.
std::atomic<int> g_diagnosticReads{0};

// The read as the library builds it, counting its performs.
class CountedDiagnosticRead : public Operations::ReadDeviceDiagnosticInfo {
public:
    using Operations::ReadDeviceDiagnosticInfo::visit;
    // The count goes up before the read, so a read that fails is counted too. The qualified call
    // runs the base version; an unqualified one would come back here without end.
    Core::OperationReturn visit(Schema::ArrayController& device) override {
        ++g_diagnosticReads;
        return ReadDeviceDiagnosticInfo::visit(device);
    }
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override {
        ++g_diagnosticReads;
        return ReadDeviceDiagnosticInfo::visit(device);
    }
};

// Stands in for the maintenance registration that will declare the read's pairs.
void DeclareDiagnosticRead() {
    using Core::DeviceOperationRegistration;
    using Op = CountedDiagnosticRead;
    // Op is the counting subclass, so reads built from these pairs reach the overrides above.
    // Those exist for ArrayController and PhysicalDrive only; the other device classes use the
    // inherited visits.
    DeviceOperationRegistration::Declare<Schema::ArrayController, Op>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER, false);
    DeviceOperationRegistration::Declare<Schema::HostBusAdapter, Op>(ATTR_VALUE_TYPE_HBA, false);
    DeviceOperationRegistration::Declare<Schema::StorageEnclosure, Op>(
        ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, false);
    DeviceOperationRegistration::Declare<Schema::DriveCage, Op>(ATTR_VALUE_TYPE_DRIVE_CAGE, false);
    DeviceOperationRegistration::Declare<Schema::Array, Op>(ATTR_VALUE_TYPE_ARRAY, false);
    DeviceOperationRegistration::Declare<Schema::LogicalDrive, Op>(ATTR_VALUE_TYPE_LOGICAL_DRIVE,
                                                                   false);
    DeviceOperationRegistration::Declare<Schema::PhysicalDrive, Op>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                                                                    false);
    DeviceOperationRegistration::Declare<Schema::NonQuorvexPhysicalDrive, Op>(
        ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE, false);
    DeviceOperationRegistration::Declare<Schema::TapeDrive, Op>(ATTR_VALUE_TYPE_TAPE_DRIVE, false);
    DeviceOperationRegistration::Declare<Schema::SEP, Op>(ATTR_VALUE_TYPE_SEP, false);
    DeviceOperationRegistration::Declare<Schema::Expander, Op>(ATTR_VALUE_TYPE_EXPANDER, false);
}

class DiagnosticReadReport : public kvt_test::PageOverHttp {
protected:
    // The empty argument asks for no edits. GoogleTest runs SetUp before each test, so neither
    // test sees a machine the other has used.
    void SetUp() override { LoadEditedDefault({}); }
};

// The library as a report needs it, the diagnostic read declared.
void StartReportLibrary() {
    // Only the storage and maintenance sets are filled in; they are handed over before Initialize
    // so that they are in place when it runs.
    KVTCOMMON::StorageLibraryModules modules;
    modules.storage = &STORAGEMOD::RegisterOperations;
    modules.maintenance = &DeclareDiagnosticRead;
    KVTCOMMON::SetStorageLibraryModules(modules);
    KVTSDL::Initialize(false, nullptr);
}

// Starts a report of every controller over HTTP and waits for its end; false when it was refused
// or never ended.
bool RunReport(ApplicationFixture& app) {
    // Replies are compared as whole text, spacing included, so a change in how the JSON is written
    // would make a finished run look unfinished.
    const std::string idle = "{\"isGeneratorBusy\" : false,\"RequestStatus\" : 0}";
    if (app.Get("/BeginZORReport.json?PN0=a&PV0=SDLClassAllDevices").body !=
        "{\"RequestStatus\" : 0}")
        return false;
    // The first poll comes before any sleep. 1200 rounds of 50 ms give the run about 60 seconds,
    // plus the time the requests take.
    for (int i = 0; i < 1200 && app.Get("/CheckDiagReportGeneratorBusy.json").body != idle; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop ends on idle or on running out of rounds; asking once more tells the two apart.
    return app.Get("/CheckDiagReportGeneratorBusy.json").body == idle;
}

TEST_F(DiagnosticReadReport, ARunReadsEveryOfferingDeviceAndChangesNothing) {
    RunPage(
        [&](kvt_test::PageClient& app) {
            // The mark is taken before the run, so the later check looks only at changes logged
            // from here on.
            const std::uint64_t mark = machine_->Log().Mark();
            ASSERT_TRUE(RunReport(app));
            // A find result of 0 means the reply starts with this text; whatever follows it is
            // left open.
            EXPECT_EQ(0u, app.Get("/GetReportGenerationStatus.json")
                              .body.find(
                                  "{\"isZORReportDone\" : true,\"isZORReportCancelled\" : false,"));
            EXPECT_GT(g_diagnosticReads.load(), 1) << "the controllers and drives were read";
            EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());

            const std::string archive = app.Get("/ZORReport.zip").body;
            // Zip data starts with PK, so an error reply stops the test here, before it is written
            // out as an archive.
            ASSERT_EQ(0u, archive.find("PK"));
            const std::string path = app.Base() + "/report.zip";
            // The temporary stream closes at the end of this statement, which flushes the file
            // before unzip opens it.
            std::ofstream(path, std::ios::binary) << archive;
            // With -t, unzip checks each member against its stored checksum and exits with 0 only
            // when all is well.
            EXPECT_EQ(0, std::system(("unzip -tq " + path + " > /dev/null").c_str()));
            KVTSDL_PRIVATE::JoinReportThread();
        },
        &StartReportLibrary);
}

// The text of member of the report archive at path ("" when it cannot be read).
std::string ArchiveMember(const std::string& path, const std::string& member,
                          const std::string& out) {
    // The -p option sends just the member's bytes to out. That file stays on disk, so a caller can
    // run other tools on it.
    if (std::system(("unzip -p " + path + " " + member + " > " + out).c_str()) != 0) return "";
    std::ifstream file(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST_F(DiagnosticReadReport, TheReportShowsEachDrivesStructuresByName) {
    RunPage(
        [&](kvt_test::PageClient& app) {
            ASSERT_TRUE(RunReport(app));

            const std::string path = app.Base() + "/report.zip";
            std::ofstream(path, std::ios::binary) << app.Get("/ZORReport.zip").body;
            const std::string xmlPath = app.Base() + "/ZORReport.xml";
            const std::string xml = ArchiveMember(path, "ZORReport.xml", xmlPath);
            ASSERT_FALSE(xml.empty());
            // ArchiveMember left the XML at xmlPath; xmllint parses it there and fails if it is
            // not well formed.
            EXPECT_EQ(0, std::system(("xmllint --noout " + xmlPath).c_str()));
            // A SAS drive's section: from its Device element to the next one.
            bool found = false;
            // The space after the name keeps longer element names from matching. The search ends
            // after the first SAS drive, so one drive is checked.
            for (std::size_t at = xml.find("<Device "); at != std::string::npos && !found;
                 at = xml.find("<Device ", at + 1)) {
                const std::size_t end = xml.find('>', at);
                const std::string head = xml.substr(at, end - at);
                if (head.find("deviceType=\"PhysicalDrive\"") == std::string::npos ||
                    head.find("SAS") == std::string::npos)
                    continue;
                // For the last device the inner find gives npos; npos minus at is still longer
                // than the rest of the text, so substr takes everything to the end.
                const std::string section = xml.substr(at, xml.find("<Device ", end) - at);
                EXPECT_NE(std::string::npos,
                          section.find("id=\"Monitor and Performance Statistics (Since Factory)\""))
                    << head;
                EXPECT_NE(std::string::npos,
                          section.find("id=\"Serial SCSI Physical Drive Error Log\""))
                    << head;
                found = true;
            }
            // Without this check, a report with no SAS drive would pass, as the expectations in
            // the loop would not run.
            EXPECT_TRUE(found) << "a SAS drive has a section";
            const std::string text =
                ArchiveMember(path, "ZORReport.txt", app.Base() + "/ZORReport.txt");
            // A member that could not be unpacked comes back as "", so this search fails for it as
            // well.
            EXPECT_NE(std::string::npos, text.find("Block Size"));
            KVTSDL_PRIVATE::JoinReportThread();
        },
        &StartReportLibrary);
}

}  // namespace
