// The lock order as the product's own locks keep it: for each rank, one of the product's locks of
// that rank taken where the order forbids it (under a shared state's lock for the ranks before it,
// under a lock of a later rank for the others) ends a debug build at once, naming both places,
// where a release build would wait on a thread that waits on it.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>

#include "COMMANDMOD/catalogue/src/TypeProxy.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/Synchronization.h"
#include "LIBKVTCLIENT/src/httpcommunicationserver/IPServer.h"
#include "LIBKVTCLIENT/src/httphandler/HTTPHandler.h"
#include "LIBKVTCLIENT/tests/support/ApplicationTestSupport.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/EventSource.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/src/Machine.h"

namespace {

using Common::Synchronization::LeafMutex;
using Common::Synchronization::LogMutex;
using Common::Synchronization::TableMutex;

#ifdef KVT_LOCK_ORDER_CHECKS

// Runs take while this thread holds a lock of the kind Held (a test's own: the lock taken is the
// product's).
template <class Held>
void Under(const std::function<void()>& take) {
    Held held;
    const std::lock_guard<Held> hold(held);
    take();
}

class LockOrderOfTheProductDeathTest : public testing::Test, public kvt_test::ApplicationFixture {};

TEST_F(LockOrderOfTheProductDeathTest, EachRanksOwnLockOutOfOrderEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::unique_ptr<sim::Machine> machine =
        sim::Machine::FromJson(R"({"name": "m", "controllers": []})").machine;
    ASSERT_TRUE(machine);
    const struct {
        const char* rank;
        std::function<void()> wait;
        const char* says;
    } kRows[] = {
        {"server: the server's request mutex, as it starts to listen",
         [] {
             Under<LeafMutex>([] {
                 KVTCLIENT_PRIVATE::IPServer server(0, "");
                 server.Listen();
             });
         },
         "taking the server's lock \\(step 0\\) while this thread holds a shared state's lock"},
        {"router: the router mutex around a page request's route",
         [this] {
             KVTCLIENT_PRIVATE::HTTPRequest& request = *NewRequest("GET", "/LockOrderProbe.json");
             KVTCLIENT_PRIVATE::HTTPHandler handler("kvt");
             handler.Classify(request);
             KVTCLIENT_PRIVATE::HTTPResponse response;
             // Looks at the path (no such file: the router's, in the main lane) outside the leaf.
             int result = 0;
             ASSERT_FALSE(handler.HandleAtOnce(request, response, result));
             Under<LeafMutex>([&] { handler.HandleRequest(request, response); });
         },
         "taking the router's lock \\(step 0\\) while this thread holds a shared state's lock"},
        {"router: the console's bridge, as a line is typed",
         [] {
             Common::OutputStreamToBuffer out;
             Under<LeafMutex>([&] { KVTSCL::BeginCLICommand("ctrl all show", out); });
         },
         "taking the router's lock \\(step 1\\) while this thread holds a shared state's lock"},
        {"event source: the tree-change source's mutex",
         [] {
             EventSourceVELDModTreeDelta source;
             Under<LeafMutex>([&] { source.SubscriptionCount(); });
         },
         "taking the event source's lock \\(step 0\\) while this thread holds a shared state's"},
        {"event source: the device factory's root mutex",
         [] { Under<LeafMutex>([] { Core::DeviceFactory().CreateRoot(); }); },
         "taking the event source's lock \\(step 1\\) while this thread holds a shared state's"},
        {"device tree: a device's tree mutex",
         [] {
             const Common::shared_ptr<Core::Device> root = Schema::ModRoot::Create();
             Under<LeafMutex>([&] { root->GetUniqueId(); });
         },
         "taking a device tree's lock \\(step 0\\) while this thread holds a shared state's lock"},
        {"shared state: the command cache's, under another leaf",
         [] { Under<LeafMutex>([] { CommandCache::Clear("/no/such/controller"); }); },
         "taking a shared state's lock \\(step 0\\) while this thread holds a shared state's lock "
         "\\(step 0\\)"},
        {"hardware: the simulated machine's, under a table's",
         [&machine] { Under<TableMutex>([&] { machine->AdapterPath("none"); }); },
         "taking the simulated hardware's lock \\(step 0\\) while this thread holds a table's"},
        {"table: the type proxies', under a log's",
         [] { Under<LogMutex>([] { GlobalTypeProxyRegistry().Find("none"); }); },
         "taking a table's lock \\(step 0\\) while this thread holds a log's lock"},
        {"log: the logger's, under another log's",
         [] { Under<LogMutex>([] { KVTCOMMON::Logger::Print("%s", "a line"); }); },
         "taking a log's lock \\(step 0\\) while this thread holds a log's lock \\(step 0\\)"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.rank);
        EXPECT_DEATH(row.wait(), std::string("lock order: ") + row.says);
    }
}

#endif

}  // namespace
