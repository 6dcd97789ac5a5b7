// The controller firmware flash against the simulator: the command sequence of the simple flash
// from a file and from a lent image, its failures, the refused arguments, and the new version
// the controller reports afterwards.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/src/controller/WriteFlashArrayControllerFirmware.h"
#include "FLASHMOD/operations/src/maintenance/ControllerMaintenanceOperations.h"
#include "FLASHMOD/operations/tests/FlashTestSupport.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "sim/src/Faults.h"

namespace {

using flashtest::Arguments;
using flashtest::ControllerImage;
using flashtest::FlashOnMachine;
using Operations::FirmwareImageRegistry;
using Operations::WriteFlashArrayControllerFirmware;

// A scratch folder of the test's own, removed with it.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/kvt-flash-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

class ControllerFlash : public FlashOnMachine {
protected:
    void SetUp() override { Start(); }
    Core::OperationReturn Flash(const Arguments& arguments) {
        return Perform<WriteFlashArrayControllerFirmware>(arguments);
    }
    ScratchFolder scratch_;
};

TEST_F(ControllerFlash, FileFormSendsTheSequenceAndTheNewVersionWaitsForTheReset) {
    ASSERT_EQ("4.00", Attribute(ATTR_NAME_FIRMWARE_VERSION));
    const std::string file = scratch_.Write("fw.bin", ControllerImage(16385, "4.10"));
    const Core::OperationReturn result = Flash({{ATTR_NAME_FIRMWARE_FILE_NAME, file}});
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ("98 D3 D2:00000201/16384 D2:00000202/1 E3 F7 D3 99", Sent());
    Reenumerate();
    EXPECT_EQ("4.00", Attribute(ATTR_NAME_FIRMWARE_VERSION));
    EXPECT_EQ("4.10", Attribute(ATTR_NAME_FIRMWARE_VERSION_PENDING));

    // The toggle boots the old bank again, a second toggle the new one; the reset runs it.
    EXPECT_TRUE(Perform<Operations::WriteToggleActiveRomImage>({}).IsSuccess());
    EXPECT_EQ("FC", Sent());
    Reenumerate();
    EXPECT_EQ("", Attribute(ATTR_NAME_FIRMWARE_VERSION_PENDING)) << "the running version boots";
    Perform<Operations::WriteToggleActiveRomImage>({});
    EXPECT_TRUE(Perform<Operations::WriteSoftResetArrayController>({}).IsSuccess());
    EXPECT_EQ("40", Sent());
    Reenumerate();
    EXPECT_EQ("4.10", Attribute(ATTR_NAME_FIRMWARE_VERSION));
}

TEST_F(ControllerFlash, ValidateAndTheSecurityQueryFollowTheControllerAndTheAction) {
    const std::string file = scratch_.Write("fw.bin", ControllerImage(20000, "4.10"));
    EXPECT_TRUE(Flash({{ATTR_NAME_FIRMWARE_FILE_NAME, file},
                       {ATTR_NAME_ACTION, ATTR_VALUE_ACTION_VALIDATE}})
                    .IsSuccess());
    EXPECT_EQ("98 D3 D2:00000201/16384 D2:00000202/3616 E3 D3 99", Sent());
    Reenumerate();
    EXPECT_EQ("", Attribute(ATTR_NAME_FIRMWARE_VERSION_PENDING));

    // Without the query's support no E3h goes out; TOFU selects the flash parameter.
    Start(flashtest::EditedFlashConfig(
        [](nlohmann::json& c) { c["overrides"]["featurePages"][1]["fields"][1]["value"] = 0; }));
    EXPECT_TRUE(
        Flash({{ATTR_NAME_FIRMWARE_FILE_NAME, file}, {ATTR_NAME_TOFU, ATTR_VALUE_TOFU_ENABLE}})
            .IsSuccess());
    EXPECT_EQ("98 D3 D2:00000201/16384 D2:00000202/3616 F7:00000002 D3 99", Sent());
}

TEST_F(ControllerFlash, ALentImageTravelsInNumberedSegments) {
    const std::vector<std::uint8_t> bytes = ControllerImage(5242880, "4.20");
    FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::Lend(bytes);
    EXPECT_TRUE(Flash({{ATTR_NAME_BUFFER_ADDRESS, lease.Handle()},
                       {ATTR_NAME_BUFFER_SIZE, std::to_string(bytes.size())}})
                    .IsSuccess());
    const std::vector<sim::CommandRecord> collects = machine_->Log().BmicSince(0xD2, mark_);
    ASSERT_EQ(320u, collects.size());
    EXPECT_EQ(0x01004001u, collects[0].bmicParameter);
    EXPECT_EQ(0x01014000u, collects[255].bmicParameter);
    EXPECT_EQ(0x01014040u, collects[319].bmicParameter);
    // The buffer form leaves the collect buffer filled: no free after the flash.
    const std::string sent = Sent();
    EXPECT_EQ(" E3 F7 99", sent.substr(sent.size() - 9));
    Reenumerate();
    EXPECT_EQ("4.20", Attribute(ATTR_NAME_FIRMWARE_VERSION_PENDING));
}

TEST_F(ControllerFlash, TheBufferFormLogsEachSegment) {
    Common::shared_ptr<Common::OutputStreamToBuffer> log(new Common::OutputStreamToBuffer());
    Common::DebugLog::AddSink(Common::DebugLog::CategoryProgress, log);
    const std::vector<std::uint8_t> bytes = ControllerImage(20000, "4.10");
    FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::Lend(bytes);
    machine_->Inject(sim::Fault::CheckCondition(0x05, 0x24, 0x00).OnBmic(0xD2).After(1).Times(1));
    EXPECT_FALSE(Flash({{ATTR_NAME_BUFFER_ADDRESS, lease.Handle()}}).IsSuccess());
    // A transfer cut short frees what it collected: no half image stays in the controller.
    EXPECT_EQ("98 D3 D2:00000201/16384 D2:00000202/3616! D3 99", Sent());
    const std::string text = log->GetString();
    Common::DebugLog::ClearSinks();
    EXPECT_NE(std::string::npos, text.find("Firmware segment (16384 B) 1/2 transferred"));
    EXPECT_NE(std::string::npos, text.find("Firmware segment (3616 B) 2/2 failed to transfer"));
}

TEST_F(ControllerFlash, FailuresStopTheTransferYetResumeTheController) {
    // Segment 3 of 5 refused: no query, no flash, the free and the resume still go out.
    const std::string file = scratch_.Write("fw.bin", ControllerImage(5 * 16384, "4.10"));
    machine_->Inject(sim::Fault::CheckCondition(0x05, 0x24, 0x00).OnBmic(0xD2).After(2).Times(1));
    Core::OperationReturn result = Flash({{ATTR_NAME_FIRMWARE_FILE_NAME, file}});
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ("98 D3 D2:00000501/16384 D2:00000502/16384 D2:00000503/16384! D3 99", Sent());
    Reenumerate();
    EXPECT_EQ("", Attribute(ATTR_NAME_FIRMWARE_VERSION_PENDING));

    // Another model's image: the query answers 2 and no flash follows.
    result = Flash({{ATTR_NAME_FIRMWARE_FILE_NAME,
                     scratch_.Write("other.bin", ControllerImage(100, "9.99", "ZK RA-9900"))}});
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetStatus());
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_FIRMWARE,
              result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    EXPECT_EQ("98 D3 D2:00000101/100 E3 D3 99", Sent());

    // A security update with the write cache on: a warning, and the flash goes on.
    sim::FirmwareImage secure;
    secure.model = "ZK RA-2400";
    secure.version = "4.30";
    secure.securityUpdate = true;
    result = Flash({{ATTR_NAME_FIRMWARE_FILE_NAME,
                     scratch_.Write("secure.bin", sim::BuildFirmwareImage(secure, 64))}});
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_EQ(ATTR_VALUE_WARNING_SECURITY_UPDATE_WRITE_CACHE,
              result.GetAttributeString(ATTR_NAME_WARNING));
    EXPECT_EQ("98 D3 D2:00000101/116 E3 F7 D3 99", Sent());

    // A corrupt image passes the query but the controller refuses to flash it (5/26h): the file
    // is invalid.
    sim::FirmwareImage plain = secure;
    plain.securityUpdate = false;
    result = Flash({{ATTR_NAME_FIRMWARE_FILE_NAME,
                     scratch_.Write("bad.bin", sim::BuildCorruptFirmwareImage(plain, 64))}});
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetStatus());
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_FIRMWARE,
              result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    EXPECT_EQ("98 D3 D2:00000101/116 E3 F7! D3 99", Sent());
}

// The housekeeping around the transfer counts too: a controller that will not pause gets
// nothing, and one left paused or holding its buffers after the flash is a failure that says
// whether the firmware was written (the resume is asked twice).
TEST_F(ControllerFlash, APauseResumeOrFreeThatFailsIsReported) {
    const std::string file = scratch_.Write("fw.bin", ControllerImage(100, "4.10"));
    const struct {
        const char* name;
        sim::FaultRule fault;
        bool success;
        const char* partlyDone;  // empty: none
        const char* sent;
    } cases[] = {
        {"pause refused", sim::Fault::Reject().OnBmic(0x98), false, "", "98!"},
        {"first free refused", sim::Fault::Reject().OnBmic(0xD3).Times(1), false, "",
         "98 D3! D3 99"},
        {"resume refused once", sim::Fault::Reject().OnBmic(0x99).Times(1), true, "",
         "98 D3 D2:00000101/100 E3 F7 D3 99! 99"},
        {"resume refused", sim::Fault::Reject().OnBmic(0x99), false,
         "STR_ERROR_WRITE_PARTLY_DONE|[STR_PARTLY_DONE_FIRMWARE_WRITTEN]|[STR_PARTLY_DONE_"
         "BACKGROUND_NOT_RESUMED]",
         "98 D3 D2:00000101/100 E3 F7 D3 99! 99!"},
        {"last free refused", sim::Fault::Reject().OnBmic(0xD3).After(1), false,
         "STR_ERROR_WRITE_PARTLY_DONE|[STR_PARTLY_DONE_FIRMWARE_WRITTEN]|[STR_PARTLY_DONE_FLASH_"
         "BUFFERS_NOT_FREED]",
         "98 D3 D2:00000101/100 E3 F7 D3! 99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        machine_->Inject(c.fault);
        const Core::OperationReturn result = Flash({{ATTR_NAME_FIRMWARE_FILE_NAME, file}});
        EXPECT_EQ(c.success, result.IsSuccess());
        EXPECT_EQ(c.partlyDone, result.GetAttributeString("ATTR_NAME_OPERATION_PARTLY_DONE"));
        EXPECT_EQ(c.sent, Sent());
    }
}

TEST_F(ControllerFlash, RefusedArgumentsSendNothing) {
    const std::vector<std::uint8_t> bytes = ControllerImage(1000, "4.10");
    FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::Lend(bytes);
    const std::string fifo = scratch_.Path("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const std::string empty = scratch_.Write("empty.bin", {});
    // A sparse file one byte past 65535 segments: refused before it is read.
    const std::string huge = scratch_.Path("huge.bin");
    {
        const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ::ftruncate(fd, static_cast<off_t>(Operations::kMaxFirmwareImageBytes + 1)));
        ::close(fd);
    }
    struct Case {
        const char* name;
        Arguments arguments;
        const char* status;
        const char* argument;  // ATTR_NAME_ARGUMENT_NAME, or the failure reason
        int error;             // ATTR_NAME_OPERATION_FAILURE_REASON_ERRNO, -1: none
    };
    const Case cases[] = {
        {"an address that is no lease",
         {{ATTR_NAME_BUFFER_ADDRESS, "140737488355328"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BUFFER_ADDRESS,
         -1},
        {"a size alone",
         {{ATTR_NAME_BUFFER_SIZE, "1000"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BUFFER_ADDRESS,
         -1},
        {"size 0",
         {{ATTR_NAME_BUFFER_ADDRESS, lease.Handle()}, {ATTR_NAME_BUFFER_SIZE, "0"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BUFFER_SIZE,
         -1},
        {"negative size",
         {{ATTR_NAME_BUFFER_ADDRESS, lease.Handle()}, {ATTR_NAME_BUFFER_SIZE, "-5"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BUFFER_SIZE,
         -1},
        {"size past the image",
         {{ATTR_NAME_BUFFER_ADDRESS, lease.Handle()}, {ATTR_NAME_BUFFER_SIZE, "1001"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BUFFER_SIZE,
         -1},
        {"no file name", {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_FIRMWARE_FILE_NAME, -1},
        {"a missing file",
         {{ATTR_NAME_FIRMWARE_FILE_NAME, scratch_.Path("none.bin")}},
         ATTR_VALUE_STATUS_FAILURE,
         ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_READ_ERROR,
         ENOENT},
        {"an empty file",
         {{ATTR_NAME_FIRMWARE_FILE_NAME, empty}},
         ATTR_VALUE_STATUS_FAILURE,
         ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_READ_ERROR,
         0},
        {"a FIFO",
         {{ATTR_NAME_FIRMWARE_FILE_NAME, fifo}},
         ATTR_VALUE_STATUS_FAILURE,
         ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_READ_ERROR,
         EINVAL},
        {"over 65535 segments",
         {{ATTR_NAME_FIRMWARE_FILE_NAME, huge}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_FIRMWARE_FILE_NAME,
         -1},
        {"an unknown sub-command",
         {{ATTR_NAME_CMD, "ATTR_VALUE_CMD_OFA_VALIDATE "}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_CMD,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Core::OperationReturn result = Flash(c.arguments);
        EXPECT_EQ(c.status, result.GetStatus());
        if (c.error < 0) {
            EXPECT_EQ(c.argument, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
        } else {
            EXPECT_EQ(c.argument, result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
            EXPECT_EQ(std::to_string(c.error),
                      result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON_ERRNO));
        }
        EXPECT_EQ("", Sent());
    }
}

}  // namespace
