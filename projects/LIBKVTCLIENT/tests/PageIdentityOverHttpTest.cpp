// Two clients of one server on the default simulated machine, each with its own operation page:
// a submission runs only the page its own client opened (the identity its page carries), on that
// page's devices, whatever the other client opened, submitted or cancelled meanwhile.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"

namespace {

using kvt_test::NameValues;
using kvt_test::PageClient;

// The logical drives of each simulated controller: number and label.
using Volumes = std::vector<std::map<std::uint32_t, std::string>>;

class PageIdentityOverHttp : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadDefault(); }

    Volumes SimVolumes() {
        Volumes volumes;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers) {
                volumes.emplace_back();
                for (const auto& [number, drive] : c->logicalDrives)
                    volumes.back()[number] = drive.label;
            }
        });
        return volumes;
    }
};

std::string PageIdOf(const std::string& reply) {
    const nlohmann::ordered_json page = kvt_test::ReplyPage(reply);
    return page.is_object() && page.contains("PageId") ? page["PageId"].get<std::string>() : "";
}

// An Execute of the page with that identity.
std::string Submit(PageClient& app, const std::string& pageId, const NameValues& values) {
    return app
        .Get("/ExecuteOperation.json?PN0=PageId&PV0=" + pageId + "&PN1=Button&PV1=Execute" +
             kvt_test::QueryPairs(values, 2))
        .body;
}

bool Refused(const std::string& reply) {
    return reply.find("STR_ERROR_PAGE_NOT_OPEN") != std::string::npos &&
           kvt_test::PageStatus(reply) == "ExecutedWithError";
}

// A opens its page, B opens another (on another device, often of another controller), then A
// submits: A's operation runs on A's device and B's device is untouched; B's page still runs
// afterwards as B opened it.
TEST_F(PageIdentityOverHttp, EachClientsSubmissionRunsThePageThatClientOpened) {
    RunPage([&](PageClient& app) {
        const std::vector<std::string> controllers = app.Controllers();
        ASSERT_EQ(2u, controllers.size());
        const std::vector<std::string> first = app.List("TypeLogicalDrive", controllers[0]);
        const std::vector<std::string> second = app.List("TypeLogicalDrive", controllers[1]);
        ASSERT_GE(first.size(), 2u);
        ASSERT_EQ(2u, second.size());
        const Volumes before = SimVolumes();

        struct Page {
            std::string operation;
            std::string device;
            NameValues values;
        };
        struct Case {
            const char* name;
            Page a;
            Page b;
            // What the simulated machine holds after A's submission.
            std::function<void(const Volumes&)> afterA;
        };
        const std::string renamed = "from-A";
        const std::vector<Case> cases = {
            {"a rename beside a delete of the same controller",
             {"OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME",
              first[1],
              {{"ATTR_NAME_LOGICAL_DRIVE_NAME", renamed}}},
             {"OPERATION_WRITE_DELETE_LOGICAL_DRIVE", first[0], {}},
             [&](const Volumes& now) {
                 EXPECT_EQ(before[0].size(), now[0].size());
                 std::size_t labelled = 0;
                 for (const auto& [number, label] : now[0]) labelled += label == renamed;
                 EXPECT_EQ(1u, labelled);
             }},
            {"a power mode beside a clear configuration of the other controller",
             {"OPERATION_WRITE_SET_POWER_MODE",
              controllers[0],
              {{"ATTR_NAME_POWER_MODE", "ATTR_VALUE_POWER_MODE_LOW"}}},
             {"OPERATION_WRITE_CLEAR_CONFIGURATION", controllers[1], {}},
             [&](const Volumes& now) { EXPECT_EQ(before[1], now[1]); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string pageA = PageIdOf(app.Open(c.a.operation, c.a.device));
            const std::string pageB = PageIdOf(app.Open(c.b.operation, c.b.device));
            ASSERT_FALSE(pageA.empty());
            ASSERT_FALSE(pageB.empty());
            EXPECT_NE(pageA, pageB);
            const std::string done = Submit(app, pageA, c.a.values);
            EXPECT_EQ(c.a.operation, kvt_test::PageName(done)) << done;
            EXPECT_FALSE(Refused(done)) << done;
            c.afterA(SimVolumes());
        }

        // B's delete, opened before A's rename ran, deletes B's drive and nothing else.
        const std::string pageB =
            PageIdOf(app.Open("OPERATION_WRITE_DELETE_LOGICAL_DRIVE", first.back()));
        const std::string pageA =
            PageIdOf(app.Open("OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME", first.front()));
        const std::size_t count = SimVolumes()[0].size();
        Submit(app, pageB, {});
        const Volumes afterB = SimVolumes();
        EXPECT_EQ(count - 1, afterB[0].size());
        EXPECT_EQ(before[1], afterB[1]);
        const std::string done = Submit(app, pageA, {{"ATTR_NAME_LOGICAL_DRIVE_NAME", "second-A"}});
        EXPECT_EQ(afterB[0].size(), SimVolumes()[0].size()) << done;
        EXPECT_EQ(before[0].begin()->first, SimVolumes()[0].begin()->first);
        EXPECT_EQ("second-A", SimVolumes()[0].begin()->second) << done;
    });
}

// A submission without an identity, with one never given, or of a page its client cancelled
// runs nothing and says why.
TEST_F(PageIdentityOverHttp, ASubmissionOfNoOpenPageRunsNothing) {
    RunPage([&](PageClient& app) {
        const std::vector<std::string> drives = app.List("TypeLogicalDrive", app.Controllers()[0]);
        ASSERT_FALSE(drives.empty());
        const std::string page =
            PageIdOf(app.Open("OPERATION_WRITE_DELETE_LOGICAL_DRIVE", drives.front()));
        ASSERT_EQ(32u, page.size());
        const std::uint64_t mark = machine_->Log().Mark();
        for (const std::string& id : {std::string(), std::string(32, '0'), page + "0"})
            EXPECT_TRUE(Refused(Submit(app, id, {}))) << id;
        app.Get("/CancelOperation.json?PN0=PageId&PV0=" + page);
        EXPECT_TRUE(Refused(Submit(app, page, {})));
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    });
}

}  // namespace
