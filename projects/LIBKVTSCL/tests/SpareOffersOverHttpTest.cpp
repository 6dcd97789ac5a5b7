// The spares an array is offered, on both roads over HTTP, are those it takes: the console's
// "Available options are:" and the page's spare form list the same drives on an array of mixed
// drive types, a drive of each type listed is taken on either road, one not listed is refused
// before anything is sent; and where no drive besides its spares can be one, the console says so
// and why.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/PageWrites.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

// The first controller's drives: location, kind, index.
struct SimDrive {
    std::string location;
    sim::DriveKind kind;
    std::uint16_t index;
};

std::vector<SimDrive> Drives(sim::Machine& machine) {
    std::vector<SimDrive> drives;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& d : hw.controllers.at(0)->drives)
            drives.push_back({d->location, d->kind, d->index});
    });
    return drives;
}

// The spares of the first controller's logical drive 0 (array A), as locations.
std::set<std::string> SparesOfArrayA(sim::Machine& machine) {
    std::set<std::uint16_t> indexes;
    machine.Inspect([&](const sim::Hardware& hw) {
        const auto& ld = hw.controllers.at(0)->logicalDrives.at(0);
        indexes.insert(ld.geometry.spareDrives.begin(), ld.geometry.spareDrives.end());
    });
    std::set<std::string> locations;
    for (const SimDrive& d : Drives(machine))
        if (indexes.count(d.index) != 0) locations.insert(d.location);
    return locations;
}

// The drives a console reply lists as "   physicaldrive <location>".
std::set<std::string> ListedDrives(const std::string& text) {
    std::set<std::string> listed;
    static const std::regex line(R"(\n   physicaldrive (\S+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
         it != std::sregex_iterator(); ++it)
        listed.insert((*it)[1]);
    return listed;
}

// The spare form's drives (the page names a drive "...,PD:<index>.<lun>") as locations, and the
// page's id of each.
std::map<std::string, std::string> FormDrives(const std::string& page,
                                              const std::vector<SimDrive>& drives) {
    std::map<std::string, std::string> offered;
    const nlohmann::json form = nlohmann::json::parse(page)["RequestResult"];
    for (const auto& control : form["Controls"]) {
        if (control.value("Name", "") != "ATTR_NAME_UNIQUE_ID") continue;
        for (const auto& value : control["Values"]) {
            const std::string id = value.get<std::string>();
            const std::size_t at = id.find(",PD:");
            const int index = std::stoi(id.substr(at + 4));
            for (const SimDrive& d : drives)
                if (d.index == index) offered[d.location] = id;
        }
    }
    return offered;
}

TEST(SpareOffersOverHttp, AnArrayOfMixedDriveTypesTakesOnBothRoadsTheDrivesTheyList) {
    for (const char* machine :
         {"sim/tests/configs/large-direct.json", "sim/tests/configs/report-1000.json"}) {
        SCOPED_TRACE(machine);
        kvt::test::InFreshProcess([machine] {
            kvt_test::ConsoleOverHttp console(machine);
            const std::vector<SimDrive> drives = Drives(console.Machine());
            std::map<std::string, sim::DriveKind> kindAt;
            for (const SimDrive& d : drives) kindAt[d.location] = d.kind;

            std::size_t from = console.Transcript().size();
            ASSERT_EQ(console.Type("ctrl first array a add spares=?"), 0);
            const std::set<std::string> listed = ListedDrives(console.Transcript().substr(from));
            const std::vector<std::string> controllers = kvt_test::ReplyDeviceIds(
                console.Request("EnumerateDevices", {"TypeQuorvexController"}));
            const std::vector<std::string> arrays = kvt_test::ReplyDeviceIds(
                console.Request("EnumerateDevices", {"TypeLogicalArray", controllers.at(0)}));
            const std::map<std::string, std::string> form =
                FormDrives(console.Request("GetOperationDetails",
                                           {"OPERATION_WRITE_MANAGE_SPARE_DRIVE", arrays.at(0)}),
                           drives);
            // The form also holds the array's spares, which the console's list leaves out.
            std::set<std::string> formNew;
            const std::set<std::string> spares = SparesOfArrayA(console.Machine());
            for (const auto& [location, id] : form)
                if (spares.count(location) == 0) formNew.insert(location);
            EXPECT_EQ(listed, formNew);

            // A drive of each type listed: the console takes the first, the page the rest.
            std::map<sim::DriveKind, std::string> oneOfEach;
            for (const std::string& location : listed)
                oneOfEach.emplace(kindAt[location], location);
            ASSERT_FALSE(oneOfEach.empty());
            auto kind = oneOfEach.begin();
            EXPECT_EQ(console.Type("ctrl first array a add spares=" + kind->second + " forced"), 0);
            EXPECT_EQ(SparesOfArrayA(console.Machine()).count(kind->second), 1u);
            ASSERT_GE(oneOfEach.size(), 2u) << "the array's drives are of several types";
            // The form's drive selector sends its choices as one value, joined by "|".
            std::string chosen;
            std::set<std::string> expected;
            for (++kind; kind != oneOfEach.end(); ++kind) {
                chosen += (chosen.empty() ? "" : "|") + form.at(kind->second);
                expected.insert(kind->second);
            }
            const std::string done =
                kvt_test::SubmitPage(console, "OPERATION_WRITE_MANAGE_SPARE_DRIVE", arrays.at(0),
                                     {{"ATTR_NAME_UNIQUE_ID", chosen}});
            EXPECT_EQ(kvt_test::PageStatus(done), "ExecutedWithMessage") << done;
            EXPECT_EQ(SparesOfArrayA(console.Machine()), expected);

            // A drive of a type none listed has, where the machine has one (large-direct's SATA
            // drives): refused before anything is sent.
            for (const SimDrive& d : drives) {
                if (oneOfEach.count(d.kind) != 0) continue;
                const std::uint64_t mark = console.Machine().Log().Mark();
                from = console.Transcript().size();
                EXPECT_EQ(console.Type("ctrl first array a add spares=" + d.location + " forced"),
                          1);
                EXPECT_NE(console.Transcript().find("drive mixing", from), std::string::npos);
                EXPECT_EQ(kvt_test::StateChangesText(console.Machine(), mark), "");
                break;
            }
        });
    }
}

// Array A (a SAS HDD and a SAS SSD) has a spare, and each free drive is of another type or too
// small: the console lists no drive and says why, also after a refused drive.
TEST(SpareOffersOverHttp, WhenNoOtherDriveCanBeASpareTheConsoleSaysWhy) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/spare-kinds.json");
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl first array a add spares=?"), 0);
        EXPECT_EQ(console.Type("ctrl first array a add spares=1I:1:4"), 1);
        console.ExpectTranscript("spares-none-fit");
        EXPECT_EQ(kvt_test::StateChangesText(console.Machine(), mark), "");
    });
}

}  // namespace
