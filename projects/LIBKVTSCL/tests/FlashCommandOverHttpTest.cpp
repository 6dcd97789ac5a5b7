// The flash command as a user types it at the console page, over HTTP to the real server on the
// default simulated machine: a controller image validated and flashed twice between the
// background pause and its resume, a refused flash that still resumes, the refusals that send
// nothing, a file too large for its target refused before it is read, a large image flashed
// without a second copy in memory, a drive flash that waits for the drive to be ready before its
// requery, and the image lent only while its line runs.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/WorkingFolder.h"
#include "platform/src/FakeClock.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "sim/src/controller/FirmwareImage.h"
#include "tests/support/FreshProcess.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A controller (ZK RA-2400) that answers the hardware security query.
constexpr char kSecurityQueryMachine[] = "projects/FLASHMOD/operations/tests/configs/flash.json";

// A controller image of the slot 3 controller's model.
Bytes ControllerImage(const std::string& version) {
    sim::FirmwareImage image;
    image.model = "ZK RA-840";
    image.version = version;
    return sim::BuildFirmwareImage(image, 40000);
}

// The state-changing controller commands since mark, one hex opcode each, a run of collect
// segments (D2h) as one: "98 D3 D2 F7 99".
std::string ControllerWritesSince(sim::Machine& machine, std::uint64_t mark) {
    std::string text;
    std::uint8_t last = 0;
    for (const sim::CommandRecord& record : machine.Log().StateChangesSince(mark)) {
        if (!record.bmicOpcode) continue;
        const std::uint8_t opcode = *record.bmicOpcode;
        if (opcode == 0xD2 && last == 0xD2) continue;
        char item[8];
        std::snprintf(item, sizeof item, "%s%02X", text.empty() ? "" : " ", unsigned{opcode});
        text += item;
        last = opcode;
    }
    return text;
}

// The slot 3 controller's firmware image flashes: the background pause, the validation pass (no
// flash command), two flashes (the controller does not flash once), the resume; "Done." and the
// new version waiting for its activation. Read again, the controller shows the image's version
// as validated.
TEST(FlashCommandOverHttp, AControllerImageIsValidatedThenFlashedTwice) {
    kvt::test::InFreshProcess([] {
        kvt_test::WorkingFolder folder;
        kvt_test::WorkingFolder::Write("ra840.bin", ControllerImage("2.20"));
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 flash file=ra840.bin"), 0);
        EXPECT_EQ(ControllerWritesSince(console.Machine(), mark),
                  "98 98 D3 D2 D3 99 98 D3 D2 F7 99 98 D3 D2 F7 99 99");
        // The controller read again names the image's version as the one it validated.
        console.Type("rescan");
        EXPECT_EQ(console.Type("ctrl slot=3 show ofaready"), 0);
        console.ExpectTranscript("flash-controller");
    });
}

// The controller refuses the flash: the outcome error, no "Done.", and the resume still goes.
TEST(FlashCommandOverHttp, ARefusedFlashReportsTheOutcomeAndResumes) {
    kvt::test::InFreshProcess([] {
        kvt_test::WorkingFolder folder;
        kvt_test::WorkingFolder::Write("ra840.bin", ControllerImage("2.20"));
        kvt_test::ConsoleOverHttp console;
        console.Machine().Inject(sim::Fault::Reject().OnBmic(0xF7));
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 flash file=ra840.bin"), 1);
        console.ExpectTranscript("flash-refused");
        const std::string writes = ControllerWritesSince(console.Machine(), mark);
        EXPECT_EQ(writes.substr(writes.size() - 2), "99") << writes;
        EXPECT_EQ(writes.find("F7 99 98"), std::string::npos) << writes;
    });
}

// What the controller's banks hold is said where it matters: a second pass that fails after the
// first switched the bank the controller starts from names both banks; an image the controller
// refuses as none of its own is the invalid file.
TEST(FlashCommandOverHttp, AFailedPassNamesTheBanksAndABadImageIsInvalid) {
    kvt::test::InFreshProcess([] {
        kvt_test::WorkingFolder folder;
        kvt_test::WorkingFolder::Write("ra840.bin", ControllerImage("2.20"));
        kvt_test::WorkingFolder::Write("bad.bin", Bytes(40000, 0x5A));
        kvt_test::ConsoleOverHttp console;
        console.Machine().Inject(sim::Fault::Reject().OnBmic(0xF7).After(1).Times(1));
        EXPECT_EQ(console.Type("ctrl slot=3 flash file=ra840.bin"), 1);
        console.Machine().ClearFaults();
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 flash file=bad.bin"), 1);
        // The first names both banks, the second the invalid file.
        console.ExpectTranscript("flash-banks-and-invalid");
        const std::string writes = ControllerWritesSince(console.Machine(), mark);
        EXPECT_EQ(writes.substr(writes.size() - 2), "99") << writes;
    });
}

// On a controller that answers the hardware security query, the validation pass decides: an
// image for another model is refused, and a security update with the write cache on is asked
// about even under forced; either way nothing is flashed, the resume goes and "Done." is not
// printed.
TEST(FlashCommandOverHttp, TheValidationPassRefusesOrAsks) {
    struct Case {
        const char* name;
        const char* model;
        bool securityUpdate;
        const char* golden;
    };
    const Case cases[] = {
        {"an image for another model", "ZK RA-1680", false, "flash-other-model"},
        {"a security update, the write cache on", "ZK RA-2400", true,
         "flash-security-update-write-cache"},
    };
    kvt::test::InFreshProcess([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            kvt::test::InForkedProcess([&] {
                kvt_test::WorkingFolder folder;
                sim::FirmwareImage image;
                image.model = c.model;
                image.version = "4.10";
                image.securityUpdate = c.securityUpdate;
                kvt_test::WorkingFolder::Write("image.bin", sim::BuildFirmwareImage(image, 40000));
                kvt_test::ConsoleOverHttp console(kSecurityQueryMachine);
                const std::uint64_t mark = console.Machine().Log().Mark();
                console.Answer("n");
                console.Type("ctrl slot=3 flash file=image.bin forced");
                console.ExpectTranscript(c.golden);
                const std::string writes = ControllerWritesSince(console.Machine(), mark);
                EXPECT_EQ(writes.find("F7"), std::string::npos) << writes;
                EXPECT_EQ(writes.substr(writes.size() - 2), "99") << writes;
            });
        }
    });
}

// Bad input: each line its message, code 1, nothing paused or sent.
TEST(FlashCommandOverHttp, BadInputSendsNothing) {
    // The machine a line is refused on: the lines of one machine share a console (one
    // transcript); each sends nothing, so none sees another's effect.
    struct Machine {
        std::function<void(sim::Hardware&)> prepare;
        const char* golden;
        std::vector<const char*> lines;
    };
    const Machine machines[] = {
        {nullptr,
         "flash-refusals",
         {
             "ctrl slot=3 flash",                           // no file
             "ctrl slot=3 flash file=none.bin",             // a missing file
             "ctrl slot=3 flash file=.",                    // a folder
             "ctrl slot=3 flash file=empty.bin",            // an empty file
             "ctrl all flash file=drive.bin",               // two targets
             "ctrl slot=3 ld 1 flash file=drive.bin",       // a logical drive
             "ctrl slot=3 flash file=drive.bin mode=5",     // a mode for a controller
             "ctrl slot=3 pd 1I:1:1 flash file=drive.bin",  // a drive without mode
             "ctrl slot=3 pd 1I:1:1 flash file=drive.bin mode=7 transfersize=0512",
             "ctrl slot=3 pd 1I:1:1 flash file=drive.bin mode=5 transfersize=512",
             "ctrl slot=3 pd 1I:1:1 flash file=drive.bin mode=7 immediate=enable",
             "ctrl slot=3 enclosure 1I:1 flash file=drive.bin",  // no UBM backplane
             "ctrl slot=3 sep 12 flash file=drive.bin immediate=now",
         }},
        // SES images and transfer sizes too large behind dravhba.sys.
        {[](sim::Hardware& hw) {
             for (const auto& c : hw.controllers)
                 if (c->slot == 3) c->driver.name = "dravhba.sys";
         },
         "flash-refusals-dravhba",
         {
             "ctrl slot=3 sep 12 flash file=ses.bin mode=5",
             "ctrl slot=3 sep 12 flash file=drive.bin mode=7 transfersize=258049",
         }},
        {[](sim::Hardware& hw) {
             for (const auto& c : hw.controllers)
                 if (c->slot == 3) {
                     c->activation.enabled = true;
                     c->activation.code = 0xFD;
                 }
         },
         "flash-refusals-activation-pending",
         {"ctrl slot=3 flash file=drive.bin"}},
    };
    kvt::test::InFreshProcess([&] {
        for (const Machine& machine : machines) {
            SCOPED_TRACE(machine.golden);
            kvt::test::InForkedProcess([&] {
                kvt_test::WorkingFolder folder;
                kvt_test::WorkingFolder::Write("empty.bin", Bytes());
                kvt_test::WorkingFolder::Write("drive.bin", Bytes(4096, 0x5A));
                kvt_test::WorkingFolder::Write("ses.bin", Bytes(258049, 0x5A));
                kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, machine.prepare);
                for (const char* line : machine.lines) {
                    SCOPED_TRACE(line);
                    const std::uint64_t mark = console.Machine().Log().Mark();
                    EXPECT_EQ(console.Type(line), 1);
                    EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
                }
                console.ExpectTranscript(machine.golden);
            });
        }
    });
}

// A drive flash: asked first, then, on a controller that requeries drives, the drive is polled
// with TEST UNIT READY every 500 ms of the platform clock until it answers (here the fourth time)
// and requeried; the drive reports the image's revision.
TEST(FlashCommandOverHttp, ADriveFlashWaitsForTheDriveBeforeItsRequery) {
    kvt::test::InFreshProcess([] {
        kvt_test::WorkingFolder folder;
        sim::FirmwareImage image;
        image.model = "ZK SAS10K 600";
        image.version = "ZK02";
        kvt_test::WorkingFolder::Write("drive.bin", sim::BuildFirmwareImage(image, 60000));
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, [](sim::Hardware& hw) {
            for (const auto& c : hw.controllers) {
                if (c->slot != 3) continue;
                sim::FeaturePageOverride& page = c->overrides.Page(0x0E, 0x02);
                page.structure = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT";
                page.SetField("dwDetailBitsSupported", 1);
            }
        });
        console.Machine().Inject(
            sim::Fault::CheckCondition(0x02, 0x04, 0x01).OnScsi(0x00).Times(3));
        console.Clock().ClearSleeps();
        const std::uint64_t mark = console.Machine().Log().Mark();
        console.Answer("y");
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 flash file=drive.bin mode=7"), 0);
        // After the last piece of the image: four tries (three refused), then the requery (9Ah).
        std::string after;
        bool flashed = false;
        for (const sim::CommandRecord& record : console.Machine().Log().Since(mark)) {
            const bool toDrive = record.device == "drive 1I:1:1" && !record.cdb.empty();
            if (toDrive && record.cdb[0] == 0x3B) {
                flashed = true;
                after.clear();
            } else if (flashed && toDrive && record.cdb[0] == 0x00) {
                after += record.fault.empty() ? "TUR " : "TUR! ";
            } else if (flashed && record.bmicOpcode && *record.bmicOpcode == 0x9A) {
                after += "9A ";
            }
        }
        EXPECT_EQ(after, "TUR! TUR! TUR! TUR 9A ") << console.Transcript();
        EXPECT_EQ(console.Clock().Sleeps(), (std::vector<std::uint32_t>{500, 500, 500, 500}));
        // Asked, flashed, and the drive shows the image's revision.
        console.Type("ctrl slot=3 pd 1I:1:1 show detail");
        console.ExpectTranscript("flash-drive");
    });
}

// A drive image the drive refuses (cut short, its header alone, made for another model) and a
// flash whose second piece the drive refuses: each is said to have failed and to have left the
// drive running the firmware it had; the drive is read again after each.
TEST(FlashCommandOverHttp, ADriveFlashSaysWhatTheDriveRunsWhenItFails) {
    kvt::test::InFreshProcess([] {
        kvt_test::WorkingFolder folder;
        sim::FirmwareImage image;
        image.model = "ZK SAS10K 600";
        image.version = "ZK02";
        const Bytes good = sim::BuildFirmwareImage(image, 60000);
        kvt_test::WorkingFolder::Write("short.bin", Bytes(good.begin(), good.begin() + 40000));
        kvt_test::WorkingFolder::Write(
            "header.bin", Bytes(good.begin(), good.begin() + sim::kFirmwareImageHeader));
        image.model = "ZK SAS15K 1.2T";
        kvt_test::WorkingFolder::Write("other.bin", sim::BuildFirmwareImage(image, 60000));
        kvt_test::WorkingFolder::Write("good.bin", good);
        kvt_test::ConsoleOverHttp console;
        for (const char* file : {"short.bin", "header.bin", "other.bin"}) {
            SCOPED_TRACE(file);
            EXPECT_EQ(
                console.Type(std::string("ctrl slot=3 pd 1I:1:1 flash mode=7 forced file=") + file),
                1);
        }
        console.Machine().Inject(sim::Fault::Reject().OnScsi(0x3B).After(1).Times(1));
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 flash mode=7 forced file=good.bin"), 1);
        console.ExpectTranscript("flash-drive-refused");
    });
}

// Waits (up to 30 s) for every lent image to be given back; true when none is lent.
bool NoImageLentSoon() {
    for (int tries = 0; tries < 3000; ++tries) {
        if (Operations::FirmwareImageRegistry::LentCount() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The drive image is lent to the flash while its line runs, and given back however the line
// ends: answered no, declined by the next line, declined as the window's session ends, flashed,
// or refused by the drive. A page opened afterwards finds no image it could point a flash at.
TEST(FlashCommandOverHttp, TheImageIsLentOnlyWhileItsLineRuns) {
    using Operations::FirmwareImageRegistry;
    constexpr char kWindow[] = "a1b2c3d4e5f60718";
    constexpr char kFlash[] = "ctrl slot=3 pd 1I:1:1 flash file=drive.bin mode=7";
    kvt::test::InFreshProcess([&] {
        kvt_test::WorkingFolder folder;
        sim::FirmwareImage image;
        image.model = "ZK SAS10K 600";
        image.version = "ZK02";
        kvt_test::WorkingFolder::Write("drive.bin", sim::BuildFirmwareImage(image, 60000));
        image.model = "ZK SAS15K 1.2T";
        kvt_test::WorkingFolder::Write("other.bin", sim::BuildFirmwareImage(image, 60000));
        kvt_test::ConsoleOverHttp console;
        ASSERT_TRUE(console.ClaimSession(kWindow));
        console.UseWindow(kWindow);
        const auto ask = [&] {
            const kvt_test::ConsoleOverHttp::Reply asked =
                console.Send("BeginCLICommand", kFlash, "flash");
            EXPECT_EQ(asked.result, KVTSCL_PRIVATE::kQuestionYesNo);
            EXPECT_EQ(FirmwareImageRegistry::LentCount(), 1u) << "lent while the question waits";
        };

        ask();
        console.Send("ContinueCLICommand", "n", "n");
        EXPECT_EQ(FirmwareImageRegistry::LentCount(), 0u) << "answered no";

        ask();
        console.Send("BeginCLICommand", "show view", "show view");
        EXPECT_EQ(FirmwareImageRegistry::LentCount(), 0u) << "declined by the next line";

        ask();
        console.RequestNamed("EndSession", {{"WN", kWindow}});
        EXPECT_TRUE(NoImageLentSoon()) << "declined as the session ended";

        ASSERT_TRUE(console.ClaimSession(kWindow));
        EXPECT_EQ(console.Type(std::string(kFlash) + " forced"), 0) << console.Transcript();
        EXPECT_EQ(FirmwareImageRegistry::LentCount(), 0u) << "flashed";
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 flash file=other.bin mode=7 forced"), 1);
        EXPECT_EQ(FirmwareImageRegistry::LentCount(), 0u) << "refused by the drive";
    });
}

// What this process has read through system calls so far (/proc/self/io rchar): files, and the
// sockets of the console's requests.
std::uint64_t BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("rchar: ", 0) == 0) return std::stoull(line.substr(7));
    return 0;
}

// A sparse file of size bytes: `data` at its start, a hole after it, its last bytes `tail`.
void WriteSparse(const std::string& name, std::uint64_t size, const Bytes& data,
                 const Bytes& tail = Bytes()) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(data.data(), 1, data.size(), file);
    ASSERT_EQ(::ftruncate(::fileno(file), static_cast<off_t>(size)), 0);
    ASSERT_EQ(::fseeko(file, static_cast<off_t>(size - tail.size()), SEEK_SET), 0);
    if (!tail.empty()) std::fwrite(tail.data(), 1, tail.size(), file);
    std::fclose(file);
}

// A file of 3 GiB is refused by its target before any of it is read: the largest image that
// target's flash takes is named, and nothing is paused or sent. Eight MiB of data at its start
// would show in what the process read.
TEST(FlashCommandOverHttp, AFileLargerThanItsTargetTakesIsRefusedUnread) {
    kvt::test::InFreshProcess([] {
        kvt_test::WorkingFolder folder;
        WriteSparse("big.bin", 3ull << 30, Bytes(8 << 20, 0x5A));
        kvt_test::ConsoleOverHttp console;
        // Each names the largest image its target takes.
        for (const char* line : {
                 "ctrl slot=3 flash file=big.bin",
                 "ctrl slot=3 pd 1I:1:1 flash file=big.bin mode=7",
                 "ctrl slot=3 pd 1I:1:1 flash file=big.bin mode=e transfersize=5000",
                 "ctrl slot=3 pd 1I:1:1 flash file=big.bin mode=5",
                 "ctrl slot=3 sep 12 flash file=big.bin",
                 "ctrl slot=3 sep 12 flash file=big.bin mode=7",
                 "ctrl slot=3 ld 1 flash file=big.bin",
             }) {
            SCOPED_TRACE(line);
            const std::uint64_t mark = console.Machine().Log().Mark();
            const std::uint64_t read = BytesReadSoFar();
            EXPECT_EQ(console.Type(line), 1);
            EXPECT_LT(BytesReadSoFar() - read, 1u << 20);
            EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
        }
        console.ExpectTranscript("flash-too-large");
    });
}

// The resident memory of this process, and its peak since the last ResetPeakMemory, in bytes.
std::uint64_t MemoryFigure(const char* name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name, 0) == 0) return std::stoull(line.substr(std::strlen(name))) * 1024;
    return 0;
}
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
// How far the peak since ResetPeakMemory rose above before (0 when the work gave memory back).
std::uint64_t PeakGrowthOver(std::uint64_t before) {
    const std::uint64_t peak = MemoryFigure("VmHWM:");
    return peak > before ? peak - before : 0;
}

// Freed blocks are held back by the address sanitizer's quarantine: not in a process that
// measures its memory (set before the fresh process starts).
void WithoutQuarantine() {
    const char* options = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS",
             (std::string(options ? options : "") + ":quarantine_size_mb=0").c_str(), 1);
}

// A good image of 60 MiB that is mostly a hole flashes (validated, then flashed twice) while the
// process grows by less than the image: the console reads only the bytes the file holds, into one
// block, and the controller keeps no copy of what it collects.
TEST(FlashCommandOverHttp, AnImageFlashesWithoutASecondCopy) {
    WithoutQuarantine();
    kvt::test::InFreshProcess([] {
        kvt_test::WorkingFolder folder;
        constexpr std::uint64_t kPayload = 60u << 20;
        // The image's header, then the payload (zeros, a hole), then the CRC of both.
        Bytes header = sim::BuildFirmwareImage({'C', false, "ZK RA-840", "2.30"}, 0);
        header.resize(sim::kFirmwareImageHeader);
        Common::PutLe32(header, 44, static_cast<std::uint32_t>(kPayload));
        uLong crc = crc32(0L, header.data(), static_cast<uInt>(header.size()));
        const Bytes zeros(1 << 20, 0);
        for (std::uint64_t done = 0; done < kPayload; done += zeros.size())
            crc = crc32(crc, zeros.data(), static_cast<uInt>(zeros.size()));
        Bytes tail(4);
        Common::PutLe32(tail, 0, static_cast<std::uint32_t>(crc));
        WriteSparse("sparse.bin", sim::kFirmwareImageHeader + kPayload + 4, header, tail);

        kvt_test::ConsoleOverHttp console;
        const std::uint64_t before = MemoryFigure("VmRSS:");
        ResetPeakMemory();
        EXPECT_EQ(console.Type("ctrl slot=3 flash file=sparse.bin"), 0);
        const std::uint64_t grown = PeakGrowthOver(before);
        EXPECT_LT(grown, kPayload) << "grew by " << grown;
        console.Type("rescan");
        console.Type("ctrl slot=3 show ofaready");
        // Done, and validated as version 2.30.
        console.ExpectTranscript("flash-sparse");
    });
}

// A segmented file whose table names the same megabyte 2,000 times would unpack to 2,000 MiB:
// it is refused by the size it unpacks to (the target's limit named) with no more memory than
// the file, and nothing paused or sent; a table that names bytes twice within the limit, or bytes
// past the file's end, is refused too.
TEST(FlashCommandOverHttp, ASegmentTableIsCheckedBeforeTheImageIsHeld) {
    WithoutQuarantine();
    kvt::test::InFreshProcess([] {
        kvt_test::WorkingFolder folder;
        constexpr std::uint32_t kFileBytes = 1u << 20;
        // The header names the file's size and the table its segments (@4 start, @8 length).
        const auto segmented = [](std::uint32_t count, std::uint32_t start, std::uint32_t length) {
            Bytes bytes(kFileBytes, 0x5A);
            Common::PutLe32(bytes, 56, kFileBytes);
            Common::PutLe32(bytes, 68, count);
            for (std::uint32_t i = 0; i < count; ++i) {
                Common::PutLe32(bytes, 76 + 20 * i + 4, start);
                Common::PutLe32(bytes, 76 + 20 * i + 8, length);
            }
            return bytes;
        };
        kvt_test::WorkingFolder::Write("repeated.bin", segmented(2000, 0, kFileBytes));
        kvt_test::WorkingFolder::Write("twice.bin", segmented(2, 65536, 4096));
        kvt_test::WorkingFolder::Write("past.bin", segmented(1, kFileBytes - 10, 11));
        kvt_test::ConsoleOverHttp console;
        // Each target's flash taken once first: what its first use sets up is no image's.
        for (const char* line : {"ctrl slot=3 flash file=past.bin",
                                 "ctrl slot=3 pd 1I:1:1 flash file=past.bin mode=7 forced"})
            EXPECT_EQ(console.Type(line), 1);
        for (const char* line : {
                 "ctrl slot=3 flash file=repeated.bin",
                 "ctrl slot=3 pd 1I:1:1 flash file=repeated.bin mode=7 forced",
                 "ctrl slot=3 flash file=twice.bin",
                 "ctrl slot=3 flash file=past.bin",
             }) {
            SCOPED_TRACE(line);
            const std::uint64_t mark = console.Machine().Log().Mark();
            const std::uint64_t before = MemoryFigure("VmRSS:");
            ResetPeakMemory();
            EXPECT_EQ(console.Type(line), 1);
            const std::uint64_t grown = PeakGrowthOver(before);
            EXPECT_LT(grown, 2 * kFileBytes) << "grew by " << grown;
            EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
        }
        console.ExpectTranscript("flash-segment-tables");
    });
}

// A SEP takes SEP firmware (no mode) or enclosure services firmware (a mode) by WRITE BUFFER to
// the SEP itself; "?" lists the immediate choices of a SEP and the modes of a drive, and sends
// nothing.
TEST(FlashCommandOverHttp, ASepTakesEitherFirmware) {
    kvt::test::InFreshProcess([] {
        kvt_test::WorkingFolder folder;
        kvt_test::WorkingFolder::Write("sep.bin", Bytes(8192, 0x5A));
        kvt_test::ConsoleOverHttp console;
        for (const char* line : {"ctrl slot=3 sep 12 flash file=sep.bin forced",
                                 "ctrl slot=3 sep 12 flash file=sep.bin mode=7 forced"}) {
            SCOPED_TRACE(line);
            const std::uint64_t mark = console.Machine().Log().Mark();
            EXPECT_EQ(console.Type(line), 0);
            std::size_t toSep = 0;
            for (const sim::CommandRecord& record : console.Machine().Log().StateChangesSince(mark))
                toSep +=
                    record.device == "sep 1I:1" && !record.cdb.empty() && record.cdb[0] == 0x3B;
            EXPECT_EQ(toSep, 2u);
        }
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 sep 12 flash file=sep.bin immediate=?"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 flash file=sep.bin mode=?"), 0);
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
        console.ExpectTranscript("flash-sep");
    });
}

}  // namespace
