// The modify command's controller parameters as a user types them at the console page, over HTTP
// to the real server on a simulated machine: each write reaches the simulated controller and a
// reenumeration shows the new value; each refusal sends nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "COMMON/src/ReuseCheck.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "platform/src/FakeClock.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

constexpr char kParametersMachine[] = "projects/LIBKVTSCL/tests/configs/settings.json";

// The settings controller (slot 3) with rapid rebuild (page 4/1 bFlags1 bit 5), the flexible
// latency scheduler (page 8/1 bFlags bit 0) and both sanitize locks (page 4/2).
void TuneSlotThree(sim::Hardware& hw, bool rapidRebuild) {
    sim::ReplyOverrides& overrides = hw.controllers[0]->overrides;
    overrides.Page(0x04, 0x01).SetField("bFlags1", rapidRebuild ? 0xA1 : 0x81);
    sim::FeaturePageOverride& io = overrides.Page(0x08, 0x01);
    io.structure = "SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1";
    io.SetField("bFlags", 0x01);
    sim::FeaturePageOverride& erase = overrides.Page(0x04, 0x02);
    erase.structure = "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE";
    erase.SetField("bSanitizeLockSupport", 0x03);
}

std::string SlotThree(const char* attribute) {
    return kvt_test::ControllerInSlot("3")->GetAttributeString(attribute);
}

// The identity an opened page's answer gives its submissions; empty for none.
std::string PageIdIn(const std::string& opened) {
    std::smatch found;
    return std::regex_search(opened, found, std::regex("\"PageId\" : \"([^\"]+)\""))
               ? found[1].str()
               : std::string();
}

// The value an opened page's answer shows for control; "none" when it shows none.
std::string CurrentValueIn(const std::string& opened, const std::string& control) {
    const nlohmann::json page = nlohmann::json::parse(opened)["RequestResult"];
    for (const nlohmann::json& shown : page["Controls"])
        if (shown["Name"] == control)
            return shown["OperationAttributes"]["CURRENT_VALUE"].get<std::string>();
    return "none";
}

// Each line prints nothing, returns 0 and leaves the controller showing the value.
TEST(ModifyControllerParametersOverHttp, WritesShowAfterReenumeration) {
    struct Row {
        bool rapid;
        const char* line;
        const char* answer;  // to the line's question; null: none asked
        const char* attribute;
        const char* value;
    };
    const std::vector<Row> rows = {
        {false, "ctrl slot=3 modify rebuildpriority=low", nullptr, "ATTR_NAME_REBUILD_PRIORITY",
         "ATTR_VALUE_REBUILD_PRIORITY_LOW"},
        {true, "ctrl slot=3 modify rebuildpriority=low", nullptr, "ATTR_NAME_REBUILD_PRIORITY",
         "ATTR_VALUE_REBUILD_PRIORITY_RAPID_LOW"},
        {false, "ctrl slot=3 modify rebuildpriority=mediumhigh", nullptr,
         "ATTR_NAME_REBUILD_PRIORITY", "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM"},
        {true, "ctrl slot=3 modify rebuildpriority=mediumhigh", nullptr,
         "ATTR_NAME_REBUILD_PRIORITY", "ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM_HIGH"},
        // The rapid rewrite keeps the rebuild priority alone on the line.
        {true, "ctrl slot=3 modify rebuildpriority=high elevatorsort=disable", nullptr,
         "ATTR_NAME_ELEVATOR_SORT", "ATTR_VALUE_ELEVATOR_SORT_ENABLED"},
        {false, "ctrl slot=3 modify latency=high", nullptr,
         "ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING",
         "ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_50"},
        {false, "ctrl slot=3 modify inconsistencyrepairpolicy=enable", nullptr,
         "ATTR_NAME_INCONSISTENCY_REPAIR_POLICY", "ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_ENABLED"},
        {false, "ctrl slot=3 modify surfaceanalysiseventnotify=enable", nullptr,
         "ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION",
         "ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_TRUE"},
        {false, "ctrl slot=3 modify sanitizelock=freeze", "y", "ATTR_NAME_PENDING_SANITIZE_LOCK",
         "ATTR_VALUE_PENDING_SANITIZE_LOCK_FREEZE"},
        {false, "ctrl slot=3 modify forced sanitizelock=anti-freeze", nullptr,
         "ATTR_NAME_PENDING_SANITIZE_LOCK", "ATTR_VALUE_PENDING_SANITIZE_LOCK_ANTIFREEZE"},
    };
    // One machine with rapid rebuild and one without, each taking its rows in order.
    kvt::test::InFreshProcess([&] {
        for (const bool rapid : {false, true}) {
            kvt::test::InForkedProcess([&rows, rapid] {
                kvt_test::ConsoleOverHttp console(
                    kParametersMachine, [rapid](sim::Hardware& hw) { TuneSlotThree(hw, rapid); });
                for (const Row& row : rows) {
                    if (row.rapid != rapid) continue;
                    SCOPED_TRACE(row.line);
                    if (row.answer != nullptr) console.Answer(row.answer);
                    const std::uint64_t mark = console.Machine().Log().Mark();
                    EXPECT_EQ(console.Type(row.line), 0) << console.Transcript();
                    EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 1u);
                    EXPECT_EQ(SlotThree(row.attribute), row.value);
                }
            });
        }
    });
}

// A setting typed again once the controller has it sends nothing and prints why, with code 0.
TEST(ModifyControllerParametersOverHttp, ASettingTheControllerHasSendsNothingAndSaysSo) {
    const char* const lines[] = {
        "ctrl slot=3 modify elevatorsort=disable",
        "ctrl slot=3 modify inconsistencyrepairpolicy=enable",
        "ctrl slot=3 modify latency=high",
        "ctrl slot=3 modify rebuildpriority=low",
    };
    kvt::test::InFreshProcess([&lines] {
        kvt_test::ConsoleOverHttp console(kParametersMachine,
                                          [](sim::Hardware& hw) { TuneSlotThree(hw, false); });
        for (const char* line : lines) {
            SCOPED_TRACE(line);
            std::uint64_t mark = console.Machine().Log().Mark();
            EXPECT_EQ(console.Type(line), 0) << console.Transcript();
            EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 1u);
            mark = console.Machine().Log().Mark();
            const std::size_t before = console.Transcript().size();
            EXPECT_EQ(console.Type(line), 0);
            EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
            EXPECT_NE(
                console.Transcript().find(
                    "Nothing was changed: the controller has these settings already.", before),
                std::string::npos)
                << console.Transcript();
        }
    });
}

// A write of the controller's own settings reads the controller again alone, not its drives (the
// default machine's slot 3: its own reads are a few dozen commands, its drives' hundreds), and
// what that leaves of the tree is what a full reading shows; the next line still sees a drive
// that failed in between.
TEST(ModifyControllerParametersOverHttp,
     ASettingRereadsTheControllerAloneAndTheNextLineSeesDrives) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        ASSERT_EQ(console.Type("ctrl slot=3 show"), 0);
        std::uint64_t mark = console.Machine().Log().Mark();
        ASSERT_EQ(console.Type("ctrl slot=3 modify rebuildpriority=low"), 0);
        const std::vector<sim::CommandRecord> sent = console.Machine().Log().Since(mark);
        const auto write = std::find_if(
            sent.begin(), sent.end(), [](const sim::CommandRecord& r) { return r.ChangesState(); });
        ASSERT_NE(write, sent.end());
        std::size_t driveReads = 0;
        for (auto it = std::next(write); it != sent.end(); ++it)
            driveReads += it->device.rfind("drive", 0) == 0 ? 1 : 0;
        EXPECT_EQ(0u, driveReads) << "the drives were read again after the write";
        EXPECT_LT(static_cast<std::size_t>(sent.end() - write), 120u);
        EXPECT_EQ(SlotThree("ATTR_NAME_REBUILD_PRIORITY"), "ATTR_VALUE_REBUILD_PRIORITY_LOW");

        console.Machine().Modify([](sim::Hardware& hw) {
            for (auto& controller : hw.controllers)
                for (auto& drive : controller->drives)
                    if (controller->slot == 3 && drive->location == "1I:1:2") drive->failed = true;
        });
        ASSERT_EQ(console.Type("ctrl slot=3 pd 1I:1:2 show status"), 0);
        EXPECT_NE(console.Transcript().rfind("1I:1:2 (port 1I:box 1:bay 2, 600 GB): Failed"),
                  std::string::npos)
            << console.Transcript();
    });
}

// The commands sent from the first state change since mark on, and how many of them read a drive.
std::pair<std::size_t, std::size_t> SentFromTheWrite(kvt_test::ConsoleOverHttp& console,
                                                     std::uint64_t mark) {
    const std::vector<sim::CommandRecord> sent = console.Machine().Log().Since(mark);
    const auto write = std::find_if(sent.begin(), sent.end(),
                                    [](const sim::CommandRecord& r) { return r.ChangesState(); });
    std::size_t driveReads = 0;
    std::size_t count = 0;
    for (auto it = write; it != sent.end(); ++it) {
        // The verify mode's own reads aside.
        if (it->verifying) continue;
        ++count;
        driveReads += it->device.rfind("drive", 0) == 0 ? 1 : 0;
    }
    return {count, driveReads};
}

// The surface analysis delay, written on either road (the console's scan mode and delay in
// seconds, the page's in tenths of a second), is a setting the controller alone shows: the reread
// reads the controller alone, none of its drives, and each road shows the new delay at once. The
// verify mode reads the whole controller beside each reread and finds it as the reread left it.
TEST(ModifyControllerParametersOverHttp, ASurfaceScanSettingRereadsTheControllerAlone) {
    kvt::test::InFreshProcess([] {
        Common::Reuse::SetVerifying(true);
        Common::Reuse::SetFatal(false);
        constexpr char kSettings[] = "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS";
        constexpr char kScanController[] = "AC:3134319683";
        constexpr char kDelay[] = "ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED";
        kvt_test::ConsoleOverHttp console;
        ASSERT_EQ(console.Type("ctrl slot=3 show"), 0);
        console.Request("EnumerateDevices", {"TypeQuorvexController"});
        ASSERT_NE(console.Request("SelectDevice", {kScanController}).find("True"),
                  std::string::npos);
        const std::uint64_t differences = Common::Reuse::Differences();
        const struct {
            const char* line;  // null: the page writes tenths
            const char* tenths;
            const char* seconds;
        } writes[] = {{"ctrl slot=3 modify surfacescanmode=disable", "0", "0"},
                      {nullptr, "50", "5"},
                      {"ctrl slot=3 modify surfacescandelay=3", "30", "3"},
                      {nullptr, "0", "0"}};
        for (const auto& write : writes) {
            SCOPED_TRACE(write.line ? write.line : write.tenths);
            const std::uint64_t mark = console.Machine().Log().Mark();
            if (write.line) {
                ASSERT_EQ(console.Type(write.line), 0) << console.Transcript();
            } else {
                const std::string pageId =
                    PageIdIn(console.Request("GetOperationDetails", {kSettings, kScanController}));
                const std::string done = console.RequestNamed(
                    "ExecuteOperation",
                    {{"PageId", pageId}, {"Button", "Execute"}, {kDelay, write.tenths}});
                ASSERT_NE(done.find("STR_CONTROLLER_SETTING_SUCCESS"), std::string::npos) << done;
            }
            const auto [sent, driveReads] = SentFromTheWrite(console, mark);
            EXPECT_EQ(0u, driveReads) << "the drives were read again after the write";
            EXPECT_LT(sent, 120u);
            EXPECT_EQ(
                CurrentValueIn(console.Request("GetOperationDetails", {kSettings, kScanController}),
                               kDelay),
                write.tenths);
            const std::size_t from = console.Transcript().size();
            ASSERT_EQ(console.Type("ctrl slot=3 show"), 0);
            const std::string shown = console.Transcript().substr(from);
            EXPECT_NE(
                shown.find("\n   Surface Scan Delay: " + std::string(write.seconds) + " secs\n"),
                std::string::npos)
                << shown;
        }
        EXPECT_EQ(differences, Common::Reuse::Differences());
    });
}

// The console sets the rebuild priority of slot 3 on the default machine, then the page, which
// had read the controller before, sets its expand priority: the page opens with the console's
// value, and afterwards the page, the console and a fresh reading all show both.
TEST(ModifyControllerParametersOverHttp, APageWriteAfterAConsoleWriteKeepsBoth) {
    kvt::test::InFreshProcess([] {
        constexpr char kThirdController[] = "AC:3134319683";
        constexpr char kParameters[] = "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS";
        kvt_test::ConsoleOverHttp console;
        console.Request("EnumerateDevices", {"TypeQuorvexController"});
        ASSERT_NE(console.Request("SelectDevice", {kThirdController}).find("True"),
                  std::string::npos);
        const std::string before =
            console.Request("GetOperationDetails", {kParameters, kThirdController});
        ASSERT_EQ(CurrentValueIn(before, "ATTR_NAME_REBUILD_PRIORITY"),
                  "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM");

        ASSERT_EQ(console.Type("ctrl slot=3 modify rebuildpriority=low"), 0)
            << console.Transcript();
        const std::string opened =
            console.Request("GetOperationDetails", {kParameters, kThirdController});
        EXPECT_EQ(CurrentValueIn(opened, "ATTR_NAME_REBUILD_PRIORITY"),
                  "ATTR_VALUE_REBUILD_PRIORITY_LOW");
        const std::string pageId = PageIdIn(opened);
        ASSERT_FALSE(pageId.empty());
        const std::uint64_t mark = console.Machine().Log().Mark();
        const std::string done = console.RequestNamed(
            "ExecuteOperation", {{"PageId", pageId},
                                 {"Button", "Execute"},
                                 {"ATTR_NAME_EXPAND_PRIORITY", "ATTR_VALUE_EXPAND_PRIORITY_HIGH"}});
        EXPECT_NE(done.find("STR_CONTROLLER_SETTING_SUCCESS"), std::string::npos) << done;
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 1u);

        const std::string after =
            console.Request("GetOperationDetails", {kParameters, kThirdController});
        EXPECT_EQ(CurrentValueIn(after, "ATTR_NAME_REBUILD_PRIORITY"),
                  "ATTR_VALUE_REBUILD_PRIORITY_LOW");
        EXPECT_EQ(CurrentValueIn(after, "ATTR_NAME_EXPAND_PRIORITY"),
                  "ATTR_VALUE_EXPAND_PRIORITY_HIGH");
        EXPECT_EQ(SlotThree("ATTR_NAME_REBUILD_PRIORITY"), "ATTR_VALUE_REBUILD_PRIORITY_LOW");
        EXPECT_EQ(SlotThree("ATTR_NAME_EXPAND_PRIORITY"), "ATTR_VALUE_EXPAND_PRIORITY_HIGH");
        const std::size_t from = console.Transcript().size();
        ASSERT_EQ(console.Type("ctrl slot=3 show"), 0);
        const std::string shown = console.Transcript().substr(from);
        EXPECT_NE(shown.find("\n   Rebuild Priority: Low\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find("\n   Expand Priority: High\n"), std::string::npos) << shown;
    });
}

// After a console write, and a change the controller reports after it (a drive fails), the page,
// which had read the controller and opened its parameters page before, lists what a fresh reading
// of the page lists, and the page opened before the line still runs on the controller as it now
// is: the console's setting stays beside the page's.
TEST(ModifyControllerParametersOverHttp, ThePageAfterAConsoleWriteShowsAFreshReading) {
    struct Case {
        const char* line;
        // A drive of slot 3 that fails after the line and before the page asks; null: none.
        const char* fails;
        // What the page showed before the line and no longer shows; null: nothing asked.
        const char* gone;
    };
    const Case cases[] = {
        {"ctrl slot=3 modify rebuildpriority=low", nullptr,
         "ATTR_NAME_REBUILD_PRIORITY=ATTR_VALUE_REBUILD_PRIORITY_MEDIUM"},
        {"ctrl slot=3 modify rebuildpriority=low", "3E:1:1", nullptr},
        {"ctrl slot=3 ld 4 delete forced", "3E:1:2", "AC:3134319683,LD:3\""},
    };
    kvt::test::InFreshProcess([&cases] {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.line) + (c.fails ? std::string(", then ") + c.fails : ""));
            kvt::test::InForkedProcess([&c] {
                static constexpr char kSlotThreeId[] = "AC:3134319683";
                static constexpr char kSettings[] = "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS";
                kvt_test::ConsoleOverHttp console;
                // The controller's settings as its parameters page opens with them, its
                // details, and its arrays, logical and physical drives as listed, each with its
                // details.
                const auto listings = [&console] {
                    const nlohmann::json settings = nlohmann::json::parse(console.Request(
                        "GetOperationDetails", {kSettings, kSlotThreeId}))["RequestResult"];
                    std::string shown;
                    for (const nlohmann::json& control : settings["Controls"])
                        if (control["OperationAttributes"].contains("CURRENT_VALUE"))
                            shown +=
                                control["Name"].get<std::string>() + "=" +
                                control["OperationAttributes"]["CURRENT_VALUE"].get<std::string>() +
                                "\n";
                    shown += console.Request("GetDeviceDetails", {kSlotThreeId, "0"});
                    for (const char* type :
                         {"TypeLogicalArray", "TypeLogicalDrive", "TypePhysicalDrive"}) {
                        const std::string listed =
                            console.Request("EnumerateDevices", {type, kSlotThreeId});
                        shown += "\n" + listed;
                        const nlohmann::json ids = nlohmann::json::parse(listed)["RequestResult"];
                        for (const nlohmann::json& id : ids)
                            shown += "\n" + console.Request("GetDeviceDetails",
                                                            {id.get<std::string>(), "0"});
                    }
                    return shown;
                };
                console.Request("EnumerateDevices", {"TypeQuorvexController"});
                ASSERT_NE(console.Request("SelectDevice", {kSlotThreeId}).find("True"),
                          std::string::npos);
                const std::string before = listings();
                const std::string pageId =
                    PageIdIn(console.Request("GetOperationDetails", {kSettings, kSlotThreeId}));
                ASSERT_FALSE(pageId.empty());

                ASSERT_EQ(console.Type(c.line), 0) << console.Transcript();
                if (c.fails != nullptr)
                    console.Machine().Modify([&c](sim::Hardware& hw) {
                        for (auto& drive : hw.controllers.at(0)->drives)
                            if (drive->location == c.fails) drive->failed = true;
                    });
                const std::string followed = listings();
                if (c.gone != nullptr) {
                    EXPECT_NE(before.find(c.gone), std::string::npos) << before;
                    EXPECT_EQ(followed.find(c.gone), std::string::npos) << followed;
                }
                constexpr char kFailed[] = "ICON_OVERLAY_STATUS_FAIL";
                EXPECT_EQ(before.find(kFailed), std::string::npos) << before;
                EXPECT_EQ(followed.find(kFailed) != std::string::npos, c.fails != nullptr)
                    << followed;
                // A fresh reading of the page, the selection's reread due again, shows the same.
                console.Clock().Advance(std::chrono::seconds(11));
                ASSERT_NE(console.Request("SelectDevice", {kSlotThreeId}).find("True"),
                          std::string::npos);
                EXPECT_EQ(listings(), followed);

                const std::string done = console.RequestNamed(
                    "ExecuteOperation",
                    {{"PageId", pageId},
                     {"Button", "Execute"},
                     {"ATTR_NAME_EXPAND_PRIORITY", "ATTR_VALUE_EXPAND_PRIORITY_HIGH"}});
                EXPECT_NE(done.find("STR_CONTROLLER_SETTING_SUCCESS"), std::string::npos) << done;
                EXPECT_EQ(SlotThree("ATTR_NAME_EXPAND_PRIORITY"),
                          "ATTR_VALUE_EXPAND_PRIORITY_HIGH");
                if (std::string(c.line).find("rebuildpriority") != std::string::npos) {
                    EXPECT_EQ(SlotThree("ATTR_NAME_REBUILD_PRIORITY"),
                              "ATTR_VALUE_REBUILD_PRIORITY_LOW");
                }
            });
        }
    });
}

// After a console setting, the page's settings page reads the controller alone: it opens, or
// submits, with the console's value, and a change the controller reports meanwhile (a drive
// fails) still reaches the page's listings: after its own write, after a cancel, and when the
// page opened before the line is the first to ask.
TEST(ModifyControllerParametersOverHttp, ASettingsPageAfterAConsoleSettingLeavesNothingStale) {
    enum class Then { Submit, SubmitOpenedBefore, Cancel };
    kvt::test::InFreshProcess([] {
        for (const Then then : {Then::Submit, Then::SubmitOpenedBefore, Then::Cancel}) {
            SCOPED_TRACE(static_cast<int>(then));
            kvt::test::InForkedProcess([then] {
                static constexpr char kSlotThreeId[] = "AC:3134319683";
                static constexpr char kSettings[] = "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS";
                kvt_test::ConsoleOverHttp console;
                // The controller's drives as listed, each with its details.
                const auto drives = [&console] {
                    const std::string listed =
                        console.Request("EnumerateDevices", {"TypePhysicalDrive", kSlotThreeId});
                    std::string shown = listed;
                    const nlohmann::json ids = nlohmann::json::parse(listed)["RequestResult"];
                    for (const nlohmann::json& id : ids)
                        shown += "\n" +
                                 console.Request("GetDeviceDetails", {id.get<std::string>(), "0"});
                    return shown;
                };
                // The settings page opened: its identity, and the rebuild priority it shows.
                const auto open = [&console](std::string& pageId) {
                    const std::string opened =
                        console.Request("GetOperationDetails", {kSettings, kSlotThreeId});
                    pageId = PageIdIn(opened);
                    return CurrentValueIn(opened, "ATTR_NAME_REBUILD_PRIORITY");
                };
                console.Request("EnumerateDevices", {"TypeQuorvexController"});
                ASSERT_NE(console.Request("SelectDevice", {kSlotThreeId}).find("True"),
                          std::string::npos);
                constexpr char kFailed[] = "ICON_OVERLAY_STATUS_FAIL";
                ASSERT_EQ(drives().find(kFailed), std::string::npos);
                std::string pageId;
                if (then == Then::SubmitOpenedBefore) {
                    ASSERT_EQ(open(pageId), "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM");
                }

                ASSERT_EQ(console.Type("ctrl slot=3 modify rebuildpriority=low"), 0)
                    << console.Transcript();
                console.Machine().Modify([](sim::Hardware& hw) {
                    for (auto& drive : hw.controllers.at(0)->drives)
                        if (drive->location == "3E:1:1") drive->failed = true;
                });
                if (then != Then::SubmitOpenedBefore) {
                    EXPECT_EQ(open(pageId), "ATTR_VALUE_REBUILD_PRIORITY_LOW");
                }
                if (then == Then::Cancel) {
                    console.RequestNamed("CancelOperation", {{"PageId", pageId}});
                } else {
                    const std::string done = console.RequestNamed(
                        "ExecuteOperation",
                        {{"PageId", pageId},
                         {"Button", "Execute"},
                         {"ATTR_NAME_EXPAND_PRIORITY", "ATTR_VALUE_EXPAND_PRIORITY_HIGH"}});
                    EXPECT_NE(done.find("STR_CONTROLLER_SETTING_SUCCESS"), std::string::npos)
                        << done;
                    EXPECT_EQ(SlotThree("ATTR_NAME_EXPAND_PRIORITY"),
                              "ATTR_VALUE_EXPAND_PRIORITY_HIGH");
                }
                EXPECT_EQ(SlotThree("ATTR_NAME_REBUILD_PRIORITY"),
                          "ATTR_VALUE_REBUILD_PRIORITY_LOW");
                const std::string followed = drives();
                EXPECT_NE(followed.find(kFailed), std::string::npos) << followed;
                // A fresh reading of the page, the selection's reread due again, shows the same.
                console.Clock().Advance(std::chrono::seconds(11));
                ASSERT_NE(console.Request("SelectDevice", {kSlotThreeId}).find("True"),
                          std::string::npos);
                EXPECT_EQ(drives(), followed);
                EXPECT_EQ(open(pageId), "ATTR_VALUE_REBUILD_PRIORITY_LOW");
            });
        }
    });
}

constexpr char kSlotThreePage[] = "AC:3134319683";

// The page's rebuild-priority submission on slot 3 of the default machine, low or high: false
// unless it succeeded.
bool PageSetsRebuildPriority(kvt_test::ConsoleOverHttp& console, bool low) {
    const std::string pageId = PageIdIn(console.Request(
        "GetOperationDetails", {"OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS", kSlotThreePage}));
    const std::string done = console.RequestNamed(
        "ExecuteOperation",
        {{"PageId", pageId},
         {"Button", "Execute"},
         {"ATTR_NAME_REBUILD_PRIORITY",
          low ? "ATTR_VALUE_REBUILD_PRIORITY_LOW" : "ATTR_VALUE_REBUILD_PRIORITY_HIGH"}});
    return done.find("STR_CONTROLLER_SETTING_SUCCESS") != std::string::npos;
}

// The page's views of slot 3: the controller's details, then those of each logical and physical
// drive as listed.
std::string SlotThreeViews(kvt_test::ConsoleOverHttp& console) {
    std::string shown = console.Request("GetDeviceDetails", {kSlotThreePage, "0"});
    for (const char* type : {"TypeLogicalDrive", "TypePhysicalDrive"}) {
        const nlohmann::json ids = nlohmann::json::parse(
            console.Request("EnumerateDevices", {type, kSlotThreePage}))["RequestResult"];
        for (const nlohmann::json& id : ids)
            shown += "\n" + console.Request("GetDeviceDetails", {id.get<std::string>(), "0"});
    }
    return shown;
}

// A drive fails and the logical drive it belongs to degrades behind kvt's back; then the page
// writes the controller's rebuild priority every 8 s for 48 s. Each write reads the controller
// alone, which is no full read: the page's views show both once the selection's interval (10 s)
// since its last full read has passed, however often it writes; the console, which reads afresh,
// shows them at its next line.
TEST(ModifyControllerParametersOverHttp,
     SettingsWrittenEveryFewSecondsLeaveNothingStalePastTheInterval) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        console.Request("EnumerateDevices", {"TypeQuorvexController"});
        ASSERT_NE(console.Request("SelectDevice", {kSlotThreePage}).find("True"),
                  std::string::npos);
        constexpr char kFailed[] = "ICON_OVERLAY_STATUS_FAIL";
        constexpr char kDegraded[] = "ICON_OVERLAY_STATUS_WARN";
        const std::string before = SlotThreeViews(console);
        ASSERT_EQ(before.find(kFailed), std::string::npos) << before;
        ASSERT_EQ(before.find(kDegraded), std::string::npos) << before;

        // The archive (logical drive 5 at the console) loses a drive.
        console.Machine().Modify([](sim::Hardware& hw) {
            sim::Controller& slotThree = *hw.controllers.at(0);
            for (auto& drive : slotThree.drives)
                if (drive->location == "3E:1:1") drive->failed = true;
            slotThree.logicalDrives.at(4).unitStatus = 3;
        });
        const std::size_t from = console.Transcript().size();
        ASSERT_EQ(console.Type("ctrl slot=3 ld 5 show status"), 0);
        ASSERT_EQ(console.Type("ctrl slot=3 pd 3E:1:1 show status"), 0);
        const std::string typed = console.Transcript().substr(from);
        EXPECT_NE(typed.find("RAID 6): Interim recovery\n"), std::string::npos) << typed;
        EXPECT_NE(typed.find("4 TB): Failed\n"), std::string::npos) << typed;

        for (int seconds = 8; seconds <= 48; seconds += 8) {
            SCOPED_TRACE(seconds);
            console.Clock().Advance(std::chrono::seconds(8));
            ASSERT_TRUE(PageSetsRebuildPriority(console, seconds % 16 != 0));
            const std::string shown = SlotThreeViews(console);
            // Within 10 s of the selection's full read the page may show what that read found.
            if (seconds < 10) continue;
            EXPECT_NE(shown.find(kFailed), std::string::npos) << shown;
            EXPECT_NE(shown.find(kDegraded), std::string::npos) << shown;
        }
    });
}

// While a logical drive extends (begun after a setting the page wrote with nothing running), a
// settings write reads the controller in full: the page shows the drive's progress as a fresh read
// of it does (RefreshDeviceDetails), not as the last full read found it, after its own writes and
// after the console's; in the verify mode, whose own full read would leave the page fresh either
// way, no reuse differs.
TEST(ModifyControllerParametersOverHttp,
     ASettingWrittenDuringATaskShowsItsProgressAsAFreshReadDoes) {
    kvt::test::InFreshProcess([] {
        for (const bool verifying : {false, true}) {
            SCOPED_TRACE(verifying ? "verify mode" : "no verify mode");
            kvt::test::InForkedProcess([verifying] {
                Common::Reuse::SetVerifying(verifying);
                Common::Reuse::SetFatal(false);
                kvt_test::ConsoleOverHttp console;
                console.Request("EnumerateDevices", {"TypeQuorvexController"});
                ASSERT_NE(console.Request("SelectDevice", {kSlotThreePage}).find("True"),
                          std::string::npos);
                // A setting before the extension begins: nothing runs below the controller yet.
                ASSERT_TRUE(PageSetsRebuildPriority(console, false));
                ASSERT_EQ(console.Type("ctrl slot=3 ld 5 modify size=max forced"), 0)
                    << console.Transcript();
                constexpr char kArchive[] = "AC:3134319683,LD:4";
                std::string last = console.Request("GetDeviceDetails", {kArchive, "0"});
                for (int round = 0; round < 4; ++round) {
                    SCOPED_TRACE(round);
                    console.Clock().Advance(std::chrono::seconds(8));
                    // Each write changes the priority: the page sets it low, the console high.
                    if (round % 2 == 0) {
                        ASSERT_TRUE(PageSetsRebuildPriority(console, true));
                    } else {
                        ASSERT_EQ(console.Type("ctrl slot=3 modify rebuildpriority=high"), 0);
                    }
                    const std::string shown = console.Request("GetDeviceDetails", {kArchive, "0"});
                    EXPECT_NE(shown, last) << "the extension moved on";
                    EXPECT_EQ(shown, console.Request("RefreshDeviceDetails", {kArchive, "0"}));
                    last = shown;
                }
                EXPECT_EQ(Common::Reuse::Differences(), 0u);
            });
        }
    });
}

// mnpdelay=0 is a value of its own: it is sent, and the delay set before is gone.
TEST(ModifyControllerParametersOverHttp, MnpDelayZeroIsSent) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kParametersMachine);
        EXPECT_EQ(console.Type("ctrl slot=3 modify mnpdelay=45"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 modify mnpdelay=0"), 0);
        std::uint16_t delay = 1;
        console.Machine().Inspect(
            [&delay](const sim::Hardware& hw) { delay = hw.controllers[0]->mnpDelay; });
        EXPECT_EQ(delay, 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0x62, 0), 2u);
    });
}

// Refused values, wrong targets and a declined question: the message, code 1 (a declined
// question 0) and nothing sent.
TEST(ModifyControllerParametersOverHttp, RefusalsSendNothing) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kParametersMachine,
                                          [](sim::Hardware& hw) { TuneSlotThree(hw, true); });
        const std::uint64_t mark = console.Machine().Log().Mark();
        struct Case {
            const char* line;
            int code;
        };
        console.Answer("n");
        for (const Case& c : {
                 Case{"ctrl slot=3 modify mnpdelay=00", 1},
                 Case{"ctrl slot=3 modify mnpdelay=1441", 1},
                 Case{"ctrl slot=3 modify postprompttimeout=256", 1},
                 Case{"ctrl slot=3 modify postprompttimeout=-1", 1},
                 Case{"ctrl slot=3 ld 1 modify sanitizelock=freeze", 1},
                 Case{"ctrl slot=3 modify sanitizelock=freeze", 0},
                 Case{"ctrl slot=3 modify rebuildpriority=rapidhigh elevatorsort=enable", 1},
                 Case{"ctrl slot=3 modify sepzoning=on", 1},
                 Case{"ctrl slot=3 modify configurationmode=1", 1},
                 Case{"ctrl slot=3 ld 1 modify latency=high", 1},
                 Case{"ctrl slot=3 modify latency=fast", 1},
             })
            EXPECT_EQ(console.Type(c.line), c.code) << c.line;
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
        console.ExpectTranscript("modify-controller-refusals");
    });
}

// The spare activation mode asks before either change unless forced; a no sends nothing. A
// controller without logical drives is refused before any question.
TEST(ModifyControllerParametersOverHttp, SpareActivationModeAsksFirst) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kParametersMachine, [](sim::Hardware& hw) {
            hw.controllers[0]->predictiveSpareRebuildSupported = true;
        });
        console.Answer("n");
        console.Answer("y");
        EXPECT_EQ(console.Type("ctrl slot=3 modify spareactivationmode=predictive"), 0);
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), 0), 0u);
        EXPECT_EQ(console.Type("ctrl slot=3 modify spareactivationmode=predictive"), 0);
        EXPECT_EQ(SlotThree("ATTR_NAME_PREDICTIVE_SPARE_REBUILD"),
                  "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED");
        EXPECT_EQ(console.Type("ctrl slot=3 modify spareactivationmode=failure forced"), 0);
        EXPECT_EQ(SlotThree("ATTR_NAME_PREDICTIVE_SPARE_REBUILD"),
                  "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_DISABLED");
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), 0), 2u);
        console.ExpectTranscript("modify-spare-activation");
    });
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/autoconfig-boot.json");
        EXPECT_EQ(console.Type("ctrl slot=3 modify spareactivationmode=predictive"), 1);
        console.ExpectTranscript("modify-spare-activation-no-logical-drives");
    });
}

// A SEP's configuration mode and zoning: the options by their digits, both writes shown by the
// SEP's details afterwards.
TEST(ModifyControllerParametersOverHttp, SepSettings) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/enclosures.json");
        for (const char* line : {
                 "ctrl slot=3 sep 7 modify configurationmode=?",
                 "ctrl slot=3 sep 7 modify configurationmode=2",
                 "ctrl slot=3 sep 7 modify sepzoning=on",
                 "ctrl slot=3 sep 7 show detail",
             })
            EXPECT_EQ(console.Type(line), 0) << line;
        // The stored mode 2 is zoning on: the zoning finds it so, read in the write, and sends
        // nothing.
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), 0), 1u);
        console.ExpectTranscript("modify-sep-settings");
    });
}

}  // namespace
