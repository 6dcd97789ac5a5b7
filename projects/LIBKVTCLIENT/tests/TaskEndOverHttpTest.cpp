// A task that ends between two reads of the page: the default machine with the second
// controller's RAID 6 expanding on the simulator's clock. While it runs, its logical drive's
// menus hold the RAID level change back (its array transforms); a refresh of the logical drive
// alone, within the 10 s in which a selection does not read the controller again, that sees the
// expansion ended offers it again, as the details now say the drive is OK. A refresh that sees
// the task still running reads the drive alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"

namespace {

using kvt_test::PageClient;

class TaskEndOverHttp : public kvt_test::PageOverHttp {
protected:
    // 1,000,000 blocks left at 200,000 a second: the expansion ends 5 s after the controller's
    // first look.
    void SetUp() override {
        LoadEditedDefault({{R"("slot": 4,)", R"("slot": 4, "transformBlocksPerSecond": 200000,)"},
                           {R"("gb": 2000, "name": "vm-store")",
                            R"("gb": 2000, "name": "vm-store", "status": "expanding",)"
                            R"( "blocksLeft": 1000000)"}});
    }

    // The operations the logical drive's menus offer and those they hold back, with the reason.
    struct Menus {
        std::vector<std::string> offered;
        std::vector<std::pair<std::string, std::string>> refused;
        bool Offers(const std::string& name) const {
            return std::find(offered.begin(), offered.end(), name) != offered.end();
        }
        std::string RefusalOf(const std::string& name) const {
            for (const auto& [operation, reason] : refused)
                if (operation == name) return reason;
            return std::string();
        }
    };
    static Menus MenusOf(PageClient& app, const std::string& device) {
        const nlohmann::ordered_json reply =
            PageClient::Json(app.Command("EnumerateOperations", {"", device}));
        Menus menus;
        for (const auto& group : reply["RequestResult"])
            for (const auto& operation : group["OperationList"])
                menus.offered.push_back(operation["Name"].get<std::string>());
        for (const auto& refused : reply["UnavailableOperations"])
            menus.refused.emplace_back(refused["Operation"].get<std::string>(),
                                       refused["Reason"].get<std::string>());
        return menus;
    }
    // Identify-controller commands the second controller received since the mark: its reads.
    std::size_t ControllerReadsSince(std::uint64_t mark) const {
        std::size_t n = 0;
        for (const auto& record : machine_->Log().BmicSince(0x11, mark))
            n += record.adapter == "ctl2";
        return n;
    }
};

TEST_F(TaskEndOverHttp, ARefreshThatSeesTheExpansionEndOffersWhatItHeldBack) {
    RunPage([&](PageClient& app) {
        const std::vector<std::string> controllers = app.Controllers();
        ASSERT_EQ(2u, controllers.size());
        const std::vector<std::string> drives = app.List("TypeLogicalDrive", controllers[1]);
        ASSERT_FALSE(drives.empty());
        const std::string drive = drives[0];
        const auto refresh = [&] { return app.Command("RefreshDeviceDetails", {drive, "3"}); };

        const Menus running = MenusOf(app, drive);
        EXPECT_FALSE(running.Offers("OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE"));
        EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING",
                  running.RefusalOf("OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE"));

        clock_.Advance(std::chrono::seconds(2));
        std::uint64_t mark = machine_->Log().Mark();
        EXPECT_NE(std::string::npos, refresh().find("ATTR_VALUE_STATUS_EXPANDING"));
        EXPECT_EQ(0u, ControllerReadsSince(mark)) << "still running: the drive alone is read";

        // 6 s after the selection read the controller: the next selection would not read it.
        clock_.Advance(std::chrono::seconds(4));
        mark = machine_->Log().Mark();
        const std::string ended = refresh();
        EXPECT_EQ(std::string::npos, ended.find("ATTR_VALUE_STATUS_EXPANDING")) << ended;
        EXPECT_GT(ControllerReadsSince(mark), 0u) << "the end is read with the whole controller";
        const Menus after = MenusOf(app, drive);
        EXPECT_TRUE(after.Offers("OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE"));
        EXPECT_EQ("", after.RefusalOf("OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE"));
    });
}

}  // namespace
