// The SCSI pass-through, boot record and statistics commands as a user types them at the console
// page, over HTTP to the real server on a simulated machine. Refusals are checked to send
// nothing; writes are checked in the simulated machine afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

// The CDBs of the SCSI commands (not BMIC) the machine took since mark, as "12 00 00 00 96 00"
// with the data length behind a blank and "/".
std::vector<std::string> ScsiSentSince(sim::Machine& machine, std::uint64_t mark) {
    std::vector<std::string> sent;
    for (const sim::CommandRecord& record : machine.Log().Since(mark)) {
        if (record.bmicOpcode || record.cdb.empty()) continue;
        std::string text;
        char byte[4];
        for (const std::uint8_t b : record.cdb) {
            std::snprintf(byte, sizeof byte, "%02X ", b);
            text += byte;
        }
        sent.push_back(text + "/" + std::to_string(record.length));
    }
    return sent;
}

// A scratch folder of the test's own, removed with its files at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/kvt-maintenance-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~ScratchFolder() {
        for (const std::string& file : files_) ::unlink(file.c_str());
        ::rmdir(path_.c_str());
    }
    std::string File(const std::string& name) {
        files_.push_back(path_ + "/" + name);
        return files_.back();
    }
    std::string Path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

[[maybe_unused]] std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The commands a pass-through line may send (never sent by a target's resolution).
bool IsPassThroughWrite(const sim::CommandRecord& record) {
    return !record.bmicOpcode && !record.cdb.empty() &&
           (record.cdb[0] == 0x28 || record.cdb[0] == 0x2A || record.cdb[0] == 0x88 ||
            record.cdb[0] == 0x8A);
}

std::size_t PassThroughBlockCommandsSince(sim::Machine& machine, std::uint64_t mark) {
    std::size_t n = 0;
    for (const sim::CommandRecord& record : machine.Log().Since(mark))
        n += IsPassThroughWrite(record) ? 1 : 0;
    return n;
}

// An INQUIRY goes out as its canned CDB into a 256-byte buffer and comes back as 16 dump rows; a
// command the drive answers with CHECK CONDITION 5/24/00 gets its sense dumped and decoded.
TEST(MaintenanceCommandsOverHttp, PassThroughInquiryAndSense) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 passthrough type=inquiry"), 0);
        const std::vector<std::string> sent = ScsiSentSince(console.Machine(), mark);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), "12 00 00 00 96 00 /256");

        // A VPD page the drive lacks: CHECK CONDITION 5/24/00.
        mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 passthrough type=read "
                               "cdb=0x12,0x01,0x42,0,8,0 length=8"),
                  1);
        const std::vector<std::string> failing = ScsiSentSince(console.Machine(), mark);
        EXPECT_NE(std::find(failing.begin(), failing.end(), "12 01 42 00 08 00 /8"), failing.end());
        console.ExpectTranscript("maintenance-passthrough");
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), 0), 0u);
    });
}

// Lines refused before anything is sent: each parameter error (all of them when several apply),
// fields that are no byte, a target of the wrong kind, data out without its file; without forced
// the first error stops before any target is shown, with forced each target is shown and still
// not sent to. The help records of the maintenance commands.
TEST(MaintenanceCommandsOverHttp, PassThroughRefusalsSendNothing) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        struct Refusal {
            const char* line;
            int code;
        };
        for (const Refusal& c : {
                 Refusal{"ctrl slot=3 pd 1I:1:4 passthrough type=write "
                         "cdb=0x2a,0,0,0,0,0,0,0,1,0 length=512",
                         1},
                 Refusal{"ctrl slot=3 pd 1I:1:4 passthrough type=readwrite "
                         "cdb=0x28,0,0,0,0,0,0,0,1,0",
                         1},
                 Refusal{"ctrl slot=3 pd 1I:1:4 passthrough type=read cdb=0x28,0,0,0,0,0,0,0,1", 1},
                 Refusal{"ctrl slot=3 pd 1I:1:4 passthrough type=read cdb=0x28,zz,0,0,0,0,0,0,1,0",
                         1},
                 Refusal{"ctrl slot=3 pd 1I:1:4 passthrough type=read cdb=0x28,0,0,0,0,0,0,0,123,0",
                         1},
                 Refusal{"ctrl slot=3 pd 1I:1:4 passthrough type=read cdb=0x28,,0,0,0,0,0,0,1,0",
                         1},
                 Refusal{"ctrl slot=3 pd 1I:1:4 passthrough type=read16 length=0", 0},
                 Refusal{"ctrl slot=3 pd 1I:1:4 passthrough type=read cdb=0x28,0,0,0,0,0,0,0,1,0 "
                         "length=4097",
                         1},
                 Refusal{"ctrl slot=3 pd 1I:1:4 passthrough type=read cdb=0x28,0,0,0,0,0,0,0,1,0 "
                         "length=abc",
                         1},
                 Refusal{"ctrl slot=3 pd 1I:1:4 passthrough type=x cdb=1 length=0", 1},
                 Refusal{"ctrl slot=3 ld 1 passthrough type=read16", 1},
                 Refusal{"ctrl slot=3 pd 1I:1:1,1I:1:2 passthrough type=read "
                         "cdb=0x28,0,0,0,0,0,0,0,1,0 length=0",
                         1},
                 Refusal{"ctrl slot=3 pd 1I:1:1,1I:1:2 passthrough type=read "
                         "cdb=0x28,0,0,0,0,0,0,0,1,0 length=0 forced",
                         1},
                 Refusal{
                     "ctrl slot=3 pd 1I:1:4 passthrough type=write16 file=/nonexistent/x forced",
                     1},
                 Refusal{"help passthrough", 0},
                 Refusal{"help showmbr", 0},
                 Refusal{"help fixmbr", 0},
                 Refusal{"help vstats", 0},
             }) {
            SCOPED_TRACE(c.line);
            EXPECT_EQ(console.Type(c.line), c.code);
        }
        console.ExpectTranscript("maintenance-passthrough-refusals");
        EXPECT_EQ(PassThroughBlockCommandsSince(console.Machine(), mark), 1u)
            << "only read16, whose own length replaces the one typed, is sent";
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
    });
}

// Data out is asked first (a no sends nothing); a 10-byte file fills the first 10 bytes of the
// 512 sent. A read into a file writes the whole buffer to a new 0600 file and dumps it too; a
// symbolic link or a folder is refused as output file and left as it was, the dump still shown.
TEST(MaintenanceCommandsOverHttp, PassThroughDataOutAndFiles) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        ScratchFolder folder;
        const std::string input = folder.File("in.bin");
        std::ofstream(input, std::ios::binary) << "0123456789";
        const std::string write =
            "ctrl slot=3 pd 1I:1:4 passthrough type=write "
            "cdb=0x2a,0,0,0,0,0,0,0,1,0 length=512 file=" +
            input;
        std::uint64_t mark = console.Machine().Log().Mark();
        console.Answer("n");
        EXPECT_EQ(console.Type(write), 0);
        EXPECT_EQ(PassThroughBlockCommandsSince(console.Machine(), mark), 0u);
        console.Answer("y");
        EXPECT_EQ(console.Type(write), 0);
        // The write reaches the drive; the perform frame reads the controller again after it.
        const std::vector<std::string> written = ScsiSentSince(console.Machine(), mark);
        EXPECT_NE(std::find(written.begin(), written.end(), "2A 00 00 00 00 00 00 00 01 00 /512"),
                  written.end());
        // A write the drive refuses: its sense shown and the failure reported; the read below
        // still finds the data written before it.
        console.Machine().Inject(sim::Fault::CheckCondition(0x05, 0x24, 0x00).OnScsi(0x2A));
        console.Answer("y");
        const std::string zeros = folder.File("zeros.bin");
        std::ofstream(zeros, std::ios::binary) << std::string(10, '\0');
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:4 passthrough type=write "
                               "cdb=0x2a,0,0,0,0,0,0,0,1,0 length=512 file=" +
                               zeros),
                  1);
        console.Machine().ClearFaults();

        const std::string output = folder.File("out.bin");
        const std::string read =
            "ctrl slot=3 pd 1I:1:4 passthrough type=read cdb=0x28,0,0,0,0,0,0,0,1,0 length=512 ";
        EXPECT_EQ(console.Type(read + "file=" + output), 0);
        EXPECT_EQ(ReadWhole(output), "0123456789" + std::string(502, '\0'));
        struct stat info {};
        ASSERT_EQ(::stat(output.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        const std::string kept = folder.File("kept.txt");
        std::ofstream(kept) << "kept";
        const std::string link = folder.File("link.bin");
        ASSERT_EQ(::symlink(kept.c_str(), link.c_str()), 0);
        for (const std::string& refused : {link, folder.Path()}) {
            SCOPED_TRACE(refused);
            EXPECT_EQ(console.Type(read + "file=" + refused), 1);
        }
        EXPECT_EQ(ReadWhole(kept), "kept");
        // The refused write's sense; the data read back, shown also when its file is refused (a
        // link, a folder). The scratch folder's name differs each run.
        std::string transcript = console.Transcript();
        for (std::size_t at; (at = transcript.find(folder.Path())) != std::string::npos;)
            transcript.replace(at, folder.Path().size(), "<folder>");
        kvt::test::ExpectGolden("console/maintenance-passthrough-files.txt", transcript);
    });
}

// The 512-byte boot record of logical drive 1 and the 4096-byte first block of logical drive 4
// (scratch) with DE AD as their signature; the block bytes of a logical drive in the simulator.
void MarkBootRecord(sim::Hardware& hw, std::uint16_t number, std::uint8_t first,
                    std::uint8_t second) {
    const std::uint8_t bytes[2] = {first, second};
    hw.controllers[0]->logicalDrives.at(number).data.Write(510, 2, bytes);
}

std::vector<std::uint8_t> SignatureOf(sim::Machine& machine, std::uint16_t number) {
    std::vector<std::uint8_t> bytes(2, 0);
    machine.Inspect([&](const sim::Hardware& hw) {
        hw.controllers[0]->logicalDrives.at(number).data.Read(510, 2, bytes.data());
    });
    return bytes;
}

bool IsExposed(sim::Machine& machine, std::uint16_t number) {
    bool exposed = false;
    machine.Inspect([&](const sim::Hardware& hw) {
        exposed = hw.controllers[0]->logicalDrives.at(number).exposed;
    });
    return exposed;
}

// DE AD is repaired on 512- and 4096-byte blocks: the record ends 55 AA in the simulator, the
// volume was hidden for the write (two configuration writes) and is visible again. A healthy
// record is left alone and prints nothing; the targets must be logical drives.
TEST(MaintenanceCommandsOverHttp, FixMbrRepairsTheSignature) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        console.Machine().Modify([](sim::Hardware& hw) {
            MarkBootRecord(hw, 0, 0xDE, 0xAD);
            MarkBootRecord(hw, 3, 0xDE, 0xAD);
        });
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 fixmbr"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 4 fixmbr"), 0);
        for (const std::uint16_t number : {0, 3}) {
            SCOPED_TRACE(number);
            EXPECT_EQ(SignatureOf(console.Machine(), number),
                      (std::vector<std::uint8_t>{0x55, 0xAA}));
            EXPECT_TRUE(IsExposed(console.Machine(), number));
        }
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0x51, mark), 4u);
        // Block 0 of the 4096-byte logical drive moves as one whole block.
        const std::vector<std::string> sent = ScsiSentSince(console.Machine(), mark);
        for (const char* command :
             {"28 00 00 00 00 00 00 00 01 00 /4096", "2A 00 00 00 00 00 00 00 01 00 /4096"})
            EXPECT_NE(std::find(sent.begin(), sent.end(), command), sent.end()) << command;

        const std::uint64_t repaired = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 fixmbr"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 4 showmbr"), 0);
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), repaired), 0u);
        EXPECT_EQ(console.Type("ctrl slot=3 showmbr"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 fixmbr"), 1);
        console.ExpectTranscript("maintenance-fixmbr");
    });
}

// A write the drive refuses: "Sorry, no joy.", code 0, the signature as it was and the volume
// visible again.
TEST(MaintenanceCommandsOverHttp, FixMbrShowsTheVolumeAgainAfterAFailedWrite) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        console.Machine().Modify([](sim::Hardware& hw) { MarkBootRecord(hw, 0, 0xDE, 0xAD); });
        console.Machine().Inject(sim::Fault::Reject().OnScsi(0x2A));
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 fixmbr"), 0);
        console.ExpectTranscript("maintenance-fixmbr-refused-write");
        EXPECT_EQ(SignatureOf(console.Machine(), 0), (std::vector<std::uint8_t>{0xDE, 0xAD}));
        EXPECT_TRUE(IsExposed(console.Machine(), 0));
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0x51, mark), 2u);
    });
}

// A volume already hidden from the host is repaired without touching its visibility and stays
// hidden.
TEST(MaintenanceCommandsOverHttp, FixMbrLeavesAHiddenVolumeHidden) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("sim/configs/default.json", [](sim::Hardware& hw) {
            sim::LogicalDrive& drive = hw.controllers[0]->logicalDrives.at(1);
            const auto flags =
                StructureCatalogue::FieldOffset("LOGICAL_DRIVE_CONFIG", "bBIOSDisableFlag");
            ASSERT_TRUE(flags && *flags < drive.config.size());
            drive.config[static_cast<std::size_t>(*flags)] |= 0x02;
            drive.exposed = false;
            MarkBootRecord(hw, 1, 0xDE, 0xAD);
        });
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 ld 2 fixmbr"), 0);
        console.ExpectTranscript("maintenance-fixmbr-hidden");
        EXPECT_EQ(SignatureOf(console.Machine(), 1), (std::vector<std::uint8_t>{0x55, 0xAA}));
        EXPECT_FALSE(IsExposed(console.Machine(), 1));
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0x51, mark), 0u);
    });
}

// A controller reporting virtualization statistics, with a log of 65,536 bytes (more than 16 bits
// count).
void AddVirtualizationLog(sim::Hardware& hw, const std::string& text) {
    auto& controller = *hw.controllers[0];
    auto& page = controller.overrides.Page(0x0B, 0x01);
    page.structure = "SENSE_FEATURE_PAGE_B_DURVISH_SUB_PAGE_1";
    page.SetField("bFlags1", 1);
    controller.debugLogs[3].assign(text.begin(), text.end());
}

std::string StatisticsText() {
    std::string text;
    for (int line = 0; text.size() < 65536; ++line) text += "vstat " + std::to_string(line) + "\n";
    return text.substr(0, 65535) + "\n";
}

// The whole log printed; clearstats=yes keeps it, clearstats=true writes it to a new 0600 file and
// clears it, after which nothing is printed and no file is made. A symbolic link is refused.
TEST(MaintenanceCommandsOverHttp, VirtualizationStatistics) {
    kvt::test::InFreshProcess([] {
        const std::string text = StatisticsText();
        kvt_test::ConsoleOverHttp console("sim/configs/default.json", [&text](sim::Hardware& hw) {
            AddVirtualizationLog(hw, text);
        });
        ScratchFolder folder;
        EXPECT_EQ(console.Type("ctrl slot=3 vstats clearstats=yes"), 0);
        EXPECT_NE(console.Transcript().find(text), std::string::npos);

        const std::string kept = folder.File("kept.txt");
        std::ofstream(kept) << "kept";
        const std::string link = folder.File("link.txt");
        ASSERT_EQ(::symlink(kept.c_str(), link.c_str()), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 vstats file=" + link), 1);
        EXPECT_NE(console.Transcript().find("Error: Could not open file " + link),
                  std::string::npos);
        EXPECT_EQ(ReadWhole(kept), "kept");

        const std::string file = folder.File("stats.txt");
        EXPECT_EQ(console.Type("ctrl slot=3 vstats file=" + file + " clearstats=true"), 0);
        EXPECT_EQ(ReadWhole(file), text);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        const std::string none = folder.File("none.txt");
        const std::size_t before = console.Transcript().size();
        EXPECT_EQ(console.Type("ctrl slot=3 vstats file=" + none), 0);
        EXPECT_EQ(console.Transcript().substr(before),
                  "> ctrl slot=3 vstats file=" + none + "\n[Result 0 ReturnCode 0 ParamOut ]\n");
        EXPECT_NE(::access(none.c_str(), F_OK), 0);
    });
}

// Left-over parameters and a controller without virtualization statistics read nothing.
TEST(MaintenanceCommandsOverHttp, VirtualizationStatisticsRefusals) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 vstats length=5"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 vstats"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 vstats"), 1);
        console.ExpectTranscript("maintenance-vstats-refusals");
        EXPECT_TRUE(console.Machine().Log().BmicSince(0x77, mark).empty());
    });
}

}  // namespace
