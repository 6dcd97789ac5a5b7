// Every write operation the application registers, asked for by name on one device of each kind
// of the default simulated machine: the operations the device's menus list open their page; any
// other, though the device may have it (failing a data drive, injecting a fault, a debug token),
// gets a refusal, and executing what it answered sends nothing to the hardware.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"

namespace {

using kvt_test::PageClient;

class OfferedOperationsOverHttp : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadDefault(); }
};

// Every write operation of the sets the application registers.
std::set<std::string> WriteOperationNames() {
    std::set<std::string> names;
    for (const KVTCOMMON::OperationSet& set :
         {KVTCOMMON::WriteSet(), KVTCOMMON::FlashSet(), KVTCOMMON::DiagnosticsSet()})
        for (const KVTCOMMON::OperationPair& pair : set)
            if (std::string(pair.operationName).rfind("OPERATION_WRITE_", 0) == 0)
                names.insert(pair.operationName);
    return names;
}

TEST_F(OfferedOperationsOverHttp, OnlyWhatTheMenusListOpensAndTheRestSendsNothing) {
    RunPage([&](PageClient& app) {
        const std::vector<std::string> controllers = app.Controllers();
        ASSERT_EQ(2u, controllers.size());
        struct Kind {
            const char* type;
            std::string device;
        };
        std::vector<Kind> kinds = {{"TypeQuorvexController", controllers[0]}};
        for (const char* type :
             {"TypeLogicalArray", "TypeLogicalDrive", "TypeAssignedDrive", "TypeUnassignedDrive"}) {
            const std::vector<std::string> ids = app.List(type, controllers[1]);
            if (!ids.empty()) kinds.push_back({type, ids.front()});
        }
        ASSERT_EQ(5u, kinds.size());
        const std::set<std::string> names = WriteOperationNames();
        ASSERT_GT(names.size(), 50u);

        std::size_t opened = 0;
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(kind.type);
            std::set<std::string> menus;
            kvt_test::CollectNames(
                PageClient::Json(
                    app.Command("EnumerateOperations", {kind.type, kind.device}, "Operations")),
                menus);
            for (const std::string& name : names) {
                // The details page's identify tool is offered apart from the menus.
                if (name == "OPERATION_WRITE_DEVICE_BLINK") continue;
                SCOPED_TRACE(name);
                const std::uint64_t mark = machine_->Log().Mark();
                const std::string page = app.Open(name, kind.device);
                const bool refused =
                    page.find("STR_ERROR_OPERATION_NOT_OFFERED") != std::string::npos;
                if (menus.count(name)) {
                    EXPECT_FALSE(refused) << page;
                    ++opened;
                } else {
                    EXPECT_FALSE(kvt_test::HasButton(page, "Execute")) << page;
                    app.Execute({});
                    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
                }
                app.Get("/CancelOperation.json");
            }
        }
        EXPECT_GT(opened, 10u);
    });
}

}  // namespace
