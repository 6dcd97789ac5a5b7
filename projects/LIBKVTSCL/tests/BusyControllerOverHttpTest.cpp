// A write that waits on a controller answering busy holds up only that controller, on the
// default machine whose second controller (slot 4) answers every state-changing command busy: the
// wait is held open (BusyWaitHold) while the page's listing and details and the console's lines
// for the other controller are answered, and a second write for the busy controller is refused at
// once, sending it nothing.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "LIBKVTSCL/tests/support/BusyWaitHold.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "platform/src/Services.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"

namespace {

using kvt_test::BusyWaitHold;
using kvt_test::ConsoleOverHttp;

constexpr char kFreeController[] = "AC:3134319683";  // slot 3
constexpr char kBusyController[] = "AC:3732954344";  // slot 4
constexpr char kBusyRename[] = "ctrl slot=4 ld 1 modify logicaldrivelabel=later";

// The console and the page on the default machine, the busy controller's wait held.
struct BusyMachine {
    BusyMachine()
        : console(kvt_test::kDefaultMachine, nullptr, false, [this](Platform::ServiceSet& set) {
              hold = std::make_unique<BusyWaitHold>(set.deviceIo);
              set.deviceIo = hold.get();
              set.clock = hold.get();
          }) {
        console.Machine().Inject(sim::Fault::Busy(0).OnAdapter("ctl2").OnStateChanges());
    }

    // The commands sent to the busy controller that change its state, after mark.
    std::size_t WritesToBusyController(std::uint64_t mark) {
        std::size_t writes = 0;
        for (const auto& record : console.Machine().Log().StateChangesSince(mark))
            writes += record.adapter == "ctl2";
        return writes;
    }

    // The page's rename of the busy controller's first logical drive, as its operation page
    // submits it.
    std::string PageRename(const std::string& name) {
        const nlohmann::json drives = nlohmann::json::parse(
            console.Request("EnumerateDevices", {"TypeLogicalDrive", kBusyController}));
        const std::string drive = drives["RequestResult"][0].get<std::string>();
        const nlohmann::json page = nlohmann::json::parse(console.Request(
            "GetOperationDetails", {"OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME", drive}));
        const std::string pageId = page["RequestResult"]["PageId"].get<std::string>();
        return console.RequestNamed(
            "ExecuteOperation",
            {{"PageId", pageId}, {"Button", "Execute"}, {"ATTR_NAME_LOGICAL_DRIVE_NAME", name}});
    }

    std::unique_ptr<BusyWaitHold> hold;
    ConsoleOverHttp console;
};

// The request's answer, which must come while the busy write still waits: one that waited for it
// would never come before the hold is released.
template <class Request>
auto AnsweredBeside(BusyWaitHold& hold, Request request) {
    auto answer = std::async(std::launch::async, request);
    if (answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return answer.get();
    ADD_FAILURE() << "the request waited for the busy write";
    hold.Release();
    return answer.get();
}

bool Succeeded(const std::string& reply) {
    const nlohmann::json json = nlohmann::json::parse(reply, nullptr, false);
    return json.is_object() && json.value("RequestStatus", -1) == 0;
}

}  // namespace

TEST(BusyController, AConsoleWriteWaitingOnItHoldsUpNeitherThePageNorTheOtherController) {
    kvt::test::InFreshProcess([] {
        BusyMachine m;
        ASSERT_TRUE(Succeeded(m.console.Request("GetDeviceDetails", {kFreeController, "0"})));
        std::thread writer([&] { m.console.Send("BeginCLICommand", kBusyRename, kBusyRename); });
        ASSERT_TRUE(m.hold->WaitUntilHolding());

        // The tree's listing of the other controller's logical drives, as it expands it.
        const std::string listing = AnsweredBeside(*m.hold, [&] {
            return m.console.Request("EnumerateDevices", {"TypeLogicalDrive", kFreeController});
        });
        EXPECT_NE(listing.find(std::string(kFreeController) + ",LD:0"), std::string::npos)
            << listing;
        EXPECT_TRUE(Succeeded(AnsweredBeside(*m.hold, [&] {
            return m.console.Request("GetDeviceDetails", {kFreeController, "0"});
        })));
        // The page's own write for the busy controller is refused, and sends it nothing.
        const std::uint64_t mark = m.console.Machine().Log().Mark();
        const std::string refused = AnsweredBeside(*m.hold, [&] { return m.PageRename("x"); });
        EXPECT_NE(refused.find("ATTR_VALUE_OPERATION_FAILURE_REASON_CONTROLLER_BUSY"),
                  std::string::npos)
            << refused;
        EXPECT_EQ(m.WritesToBusyController(mark), 0u);

        m.hold->Release();
        writer.join();
        m.console.ExpectTranscript("busy-console-write");
    });
}

TEST(BusyController, APageWriteWaitingOnItHoldsUpNoConsoleLine) {
    kvt::test::InFreshProcess([] {
        BusyMachine m;
        std::string pageReply;
        std::thread writer([&] { pageReply = m.PageRename("later"); });
        ASSERT_TRUE(m.hold->WaitUntilHolding());

        static_cast<void>(AnsweredBeside(*m.hold, [&] {
            const std::string line = "ctrl slot=3 show status";
            return m.console.Send("BeginCLICommand", line, line);
        }));
        // A console write for the busy controller waits for nothing and sends nothing.
        const std::uint64_t mark = m.console.Machine().Log().Mark();
        const ConsoleOverHttp::Reply refused = AnsweredBeside(*m.hold, [&] {
            const std::string line = "ctrl slot=4 ld 1 modify logicaldrivelabel=again";
            return m.console.Send("BeginCLICommand", line, line);
        });
        EXPECT_EQ(refused.returnCode, 1);
        EXPECT_EQ(m.WritesToBusyController(mark), 0u);

        m.hold->Release();
        writer.join();
        m.console.ExpectTranscript("busy-page-write-console-lines");
        EXPECT_NE(pageReply.find("ATTR_VALUE_OPERATION_FAILURE_REASON_DEVICE_BUSY"),
                  std::string::npos)
            << pageReply;
    });
}
