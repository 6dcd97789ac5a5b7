// The console, the page and a report show the machine as it is, whatever kvt read of it before: on
// the default simulated machine changed after kvt started and before any line read it (a logical
// drive's status, a logical drive deleted, a drive failed, the spare pulled), the first line,
// whichever it is, the page's first view and the first report, and each after an earlier line,
// show what they show when kvt starts on the changed machine. Each run is a fresh process; what
// it showed comes back through a file.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <minizip/unzip.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

using kvt_test::ConsoleOverHttp;
using Change = std::function<void(sim::Hardware&)>;

constexpr char kFirstLineSlotThree[] = "AC:3134319683";

sim::Controller& ChangedController(sim::Hardware& hw) {
    for (auto& controller : hw.controllers)
        if (controller->slot == 3) return *controller;
    return *hw.controllers.front();
}

sim::Drive* ChangedDrive(sim::Controller& controller, const std::string& location) {
    for (auto& drive : controller.drives)
        if (drive->location == location) return drive.get();
    return nullptr;
}

struct MachineChange {
    const char* name;
    Change apply;
    // The operating system notices it too (a disk goes with its logical drive).
    bool disks = false;
};

const MachineChange kChanges[] = {
    {"a logical drive in interim recovery",
     [](sim::Hardware& hw) { ChangedController(hw).logicalDrives.begin()->second.unitStatus = 3; }},
    {"the last logical drive deleted",
     [](sim::Hardware& hw) {
         auto& drives = ChangedController(hw).logicalDrives;
         drives.erase(std::prev(drives.end()));
     },
     true},
    {"a data drive failed",
     [](sim::Hardware& hw) {
         if (sim::Drive* drive = ChangedDrive(ChangedController(hw), "1I:1:2"))
             drive->failed = true;
     }},
    {"the spare pulled",
     [](sim::Hardware& hw) {
         auto& drives = ChangedController(hw).drives;
         for (auto it = drives.begin(); it != drives.end(); ++it)
             if ((*it)->location == "1I:1:4") {
                 drives.erase(it);
                 return;
             }
     }},
};

const char* const kLines[] = {
    "ctrl slot=3 ld all show status",
    "ctrl slot=3 show",
    "ctrl slot=3 show status",
    "ctrl slot=3 show config",
    "ctrl slot=3 show config detail",
    "ctrl first show",
    "ctrl all show",
};

// Empty when the texts are equal, else the first line where shown differs from expected.
std::string FirstDifference(const std::string& expected, const std::string& shown) {
    std::size_t at = 0;
    while (at < expected.size() && at < shown.size() && expected[at] == shown[at]) ++at;
    if (at == expected.size() && at == shown.size()) return std::string();
    const auto lineOf = [at](const std::string& text) {
        const std::size_t from = text.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t begin = from == std::string::npos ? 0 : from + 1;
        return text.substr(begin, text.find('\n', begin) - begin);
    };
    return "expected \"" + lineOf(expected) + "\", shown \"" + lineOf(shown) + "\"";
}

// What a line shows: a console line's transcript; for kPageView the page's replies as it shows the
// controller in slot 3 and its logical drives; for a report line the archive it saves.
constexpr char kPageView[] = "(the page shows slot 3)";
constexpr char kReport[] = "ctrl slot=3 diag file=first.zip";

// The entries of a report archive as text, each after its name, but for what changes from one
// moment to the next: the tree dump's capture time and the checksums that cover it.
std::string ArchiveText(const std::string& archive) {
    // The process's own name: runs side by side share the folder.
    const std::string path =
        testing::TempDir() + "kvt-first-line-report-" + std::to_string(::getpid()) + ".zip";
    std::ofstream(path, std::ios::binary) << archive;
    std::string text;
    unzFile zip = unzOpen64(path.c_str());
    if (zip == nullptr) return "(no archive)";
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[256] = {};
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        if (std::string(name) == "report.checksum") continue;
        std::string content(info.uncompressed_size, '\0');
        unzOpenCurrentFile(zip);
        unzReadCurrentFile(zip, content.data(), static_cast<unsigned>(content.size()));
        unzCloseCurrentFile(zip);
        text += std::string("== ") + name + "\n";
        std::istringstream lines(content);
        for (std::string each; std::getline(lines, each);)
            if (each.rfind("Date captured:", 0) != 0) text += each + "\n";
    }
    unzClose(zip);
    std::filesystem::remove(path);
    return text;
}

std::string PageView(ConsoleOverHttp& console) {
    static const std::regex id("\"(AC:[^\"]+)\"");
    std::string shown = console.RequestNamed("SelectDevice", {{"", kFirstLineSlotThree}});
    const std::string drives = console.RequestNamed(
        "EnumerateDevices", {{"", "TypeLogicalDrive"}, {"", kFirstLineSlotThree}});
    shown += drives;
    for (auto it = std::sregex_iterator(drives.begin(), drives.end(), id);
         it != std::sregex_iterator(); ++it)
        shown += console.RequestNamed("GetDeviceDetails", {{"", (*it)[1].str()}, {"", "3"}});
    return shown + console.RequestNamed("GetDeviceDetails", {{"", kFirstLineSlotThree}, {"", "3"}});
}

std::string Shown(ConsoleOverHttp& console, const std::string& line) {
    if (line == kPageView) return PageView(console);
    if (line == kReport) {
        console.Send("BeginCLICommand", line, line);
        return ArchiveText(console.Send("ContinueCLICommand", "first.zip", "first.zip").output);
    }
    const std::size_t from = console.Transcript().size();
    console.Type(line);
    return console.Transcript().substr(from);
}

// What each line printed, typed in order in a fresh process: on the default machine with change
// made before kvt started (beforeStart), else right after it started; first is typed before the
// change when given (and its output left out).
std::vector<std::string> PrintedAfterChange(const MachineChange& change, bool beforeStart,
                                            const std::vector<std::string>& lines,
                                            const std::string& first = std::string()) {
    // The fresh process is this binary started again, running the test up to this call: the
    // calls are counted alike in both, from each test's start (the fresh process runs this test
    // alone). The test's name keeps apart the files of the tests that run at once in other
    // processes.
    static std::string counting;
    static int calls = 0;
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    if (test != counting) {
        counting = test;
        calls = 0;
    }
    // The run's own number, which the fresh processes inherit, keeps apart the files of runs side
    // by side that share the folder.
    static const std::string run = [] {
        if (const char* inherited = std::getenv("KVT_FIRST_LINE_RUN"))
            return std::string(inherited);
        const std::string own = std::to_string(::getpid());
        ::setenv("KVT_FIRST_LINE_RUN", own.c_str(), 1);
        return own;
    }();
    const std::string file = testing::TempDir() + "kvt-first-line-" + run + "-" + test + "-" +
                             std::to_string(++calls) + ".json";
    std::filesystem::remove(file);
    kvt::test::InFreshProcess([&] {
        ConsoleOverHttp console(kvt_test::kDefaultMachine, beforeStart ? change.apply : Change());
        if (!first.empty()) console.Type(first);
        if (!beforeStart) {
            console.Machine().Modify(change.apply);
            if (change.disks) console.Machine().Rescan();
        }
        nlohmann::json printed = nlohmann::json::array();
        for (const std::string& line : lines) printed.push_back(Shown(console, line));
        std::ofstream(file) << printed.dump();
    });
    std::vector<std::string> outputs;
    std::ifstream in(file);
    if (!in) return outputs;
    for (const auto& text : nlohmann::json::parse(in)) outputs.push_back(text.get<std::string>());
    std::filesystem::remove(file);
    return outputs;
}

// Each of lines, first after the start or after an earlier line, shows what it shows when kvt
// starts on the changed machine. The fresh processes run the test again up to their call: nothing
// is checked before the last.
void ExpectEachShowsTheMachineAsItIs(const std::vector<std::string>& lines) {
    struct Printouts {
        std::vector<std::string> fresh, later;
        std::vector<std::vector<std::string>> first;
    };
    std::vector<Printouts> printed;
    for (const MachineChange& change : kChanges) {
        Printouts& out = printed.emplace_back();
        out.fresh = PrintedAfterChange(change, true, lines);
        for (const std::string& line : lines)
            out.first.push_back(PrintedAfterChange(change, false, {line}));
        out.later = PrintedAfterChange(change, false, lines, "ctrl slot=3 show");
    }
    for (std::size_t c = 0; c < std::size(kChanges); ++c) {
        SCOPED_TRACE(kChanges[c].name);
        const Printouts& out = printed[c];
        ASSERT_EQ(lines.size(), out.fresh.size());
        ASSERT_EQ(lines.size(), out.later.size());
        for (std::size_t k = 0; k < lines.size(); ++k) {
            SCOPED_TRACE(lines[k]);
            ASSERT_EQ(1u, out.first[k].size());
            EXPECT_EQ("", FirstDifference(out.fresh[k], out.first[k][0]))
                << "the first line after the start";
            EXPECT_EQ("", FirstDifference(out.fresh[k], out.later[k])) << "after an earlier line";
        }
    }
}

TEST(FirstLine, EveryLineShowsTheMachineAsItIsNotAsKvtFirstReadIt) {
    ExpectEachShowsTheMachineAsItIs(std::vector<std::string>(std::begin(kLines), std::end(kLines)));
}

// The page's first view and the first report after the start read afresh too.
TEST(FirstLine, ThePageAndAReportShowTheMachineAsItIs) {
    ExpectEachShowsTheMachineAsItIs({kPageView, kReport});
}

}  // namespace
