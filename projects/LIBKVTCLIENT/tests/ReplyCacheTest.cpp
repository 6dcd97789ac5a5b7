// The reply cache of the read-only page requests: bounded and least recently used first, one tree
// generation at a time, never older than a change that has returned (threads), and over HTTP on
// the default machine the same bytes as a build, with a new answer after each kind of change.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/ReuseCheck.h"
#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTCOMMON/src/Language.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/TreeGeneration.h"
#include "browser/src/ReplyCache.h"
#include "browser/src/SALGlobals.h"
#include "platform/src/NamedLock.h"
#include "sim/tests/SimCommandFixture.h"
#include "tests/support/FreshProcess.h"

namespace {

using kvt_test::ApplicationFixture;
using KVTSAL::ReplyCache;

// Looks request up; on a miss keeps a reply of that many bytes. Whether it was a hit.
bool LookUpOrKeep(ReplyCache& cache, const std::string& request, std::size_t bytes) {
    const ReplyCache::Lookup lookup = cache.Find(request);
    if (!lookup.reply) cache.Keep(lookup, std::string(bytes, 'x'));
    return static_cast<bool>(lookup.reply);
}

TEST(ReplyCache, KeepsTheMostRecentlyUsedWithinItsCapacityForOneGeneration) {
    ReplyCache cache(1000);
    EXPECT_FALSE(LookUpOrKeep(cache, "a", 300));
    EXPECT_FALSE(LookUpOrKeep(cache, "b", 300));
    EXPECT_FALSE(LookUpOrKeep(cache, "c", 300));
    EXPECT_TRUE(LookUpOrKeep(cache, "a", 300)) << "a is now the most recently used";
    EXPECT_FALSE(LookUpOrKeep(cache, "d", 300)) << "d takes b's place";
    EXPECT_EQ(3u, cache.Count());
    EXPECT_LE(cache.Bytes(), 1000u);
    EXPECT_TRUE(LookUpOrKeep(cache, "a", 300));
    EXPECT_TRUE(LookUpOrKeep(cache, "c", 300));
    EXPECT_TRUE(LookUpOrKeep(cache, "d", 300));
    EXPECT_FALSE(cache.Find("b").reply);

    EXPECT_FALSE(LookUpOrKeep(cache, "big", 600)) << "more than half the capacity";
    EXPECT_FALSE(LookUpOrKeep(cache, "big", 600)) << "never kept";
    EXPECT_TRUE(LookUpOrKeep(cache, "a", 300));

    // A change of a tree: nothing kept before it answers again.
    Core::NoteTreeChange();
    EXPECT_FALSE(LookUpOrKeep(cache, "a", 300));
    EXPECT_EQ(1u, cache.Count());
    // A reply built across a change is not kept.
    const ReplyCache::Lookup before = cache.Find("e");
    Core::NoteTreeChange();
    cache.Keep(before, "built from what was there before");
    EXPECT_FALSE(cache.Find("e").reply);

    cache.SetCapacity(0);
    EXPECT_FALSE(LookUpOrKeep(cache, "a", 1));
    EXPECT_FALSE(LookUpOrKeep(cache, "a", 1)) << "capacity 0 keeps nothing";
}

// Readers look up, build (the value as they read it) and keep, while a writer changes the value
// and notes each change: no reader ever answers a value older than the last change that had
// returned before its lookup, from the cache or not.
TEST(ReplyCache, NoAnswerIsOlderThanAChangeThatReturnedBeforeTheLookup) {
    ReplyCache cache(64 * 1024);
    std::atomic<int> value{0};
    std::atomic<int> returned{0};
    std::atomic<bool> done{false};
    std::atomic<int> stale{0};
    std::atomic<int> hits{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&, r] {
            const std::string request = "value" + std::to_string(r % 2);
            while (!done.load()) {
                const int floor = returned.load();
                const ReplyCache::Lookup lookup = cache.Find(request);
                int seen = 0;
                if (lookup.reply) {
                    seen = std::stoi(*lookup.reply);
                    ++hits;
                } else {
                    seen = value.load();
                    cache.Keep(lookup, std::to_string(seen));
                }
                if (seen < floor) ++stale;
            }
        });
    for (int k = 1; k <= 3000; ++k) {
        value.store(k);
        Core::NoteTreeChange();
        returned.store(k);
        if (k % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    done = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(0, stale.load());
    EXPECT_LT(0, hits.load()) << "the readers met in the cache";
}

// The default simulated machine, the library started as the launcher starts it (the storage and
// configuration modules), in a test's fresh process.
class CachedRepliesOnDefaultMachine : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadDefault(); }
    void Tick(int seconds) { clock_.Advance(std::chrono::seconds(seconds)); }
};

std::string ListingUri(const std::string& type, const std::string& parent = "") {
    return "/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=" + type +
           (parent.empty() ? std::string() : "&PN1=b&PV1=" + parent);
}

std::string DetailsAt(const std::string& id, int level) {
    return "/GetDeviceDetails.json?PROP=Details&PN0=a&PV0=" + id +
           "&PN1=b&PV1=" + std::to_string(level);
}

// Every listing and sort list of every controller and adapter, and every listed device's page at
// several levels, asked three times with the cache and once without: the same bytes, and the
// cache answered.
TEST_F(CachedRepliesOnDefaultMachine, AnswersTheBytesOfABuild) {
    RunPage([&](kvt_test::PageClient& app) {
        const auto get = [&app](const std::string& uri) { return app.Get(uri).body; };
        std::vector<std::string> uris;
        std::vector<std::string> parents =
            kvt_test::ReplyDeviceIds(get(ListingUri("TypeQuorvexController")));
        for (const std::string& adapter :
             kvt_test::ReplyDeviceIds(get(ListingUri("TypeHostBusAdapter"))))
            parents.push_back(adapter);
        ASSERT_LE(2u, parents.size());
        for (const std::string& parent : parents) {
            for (const int level : {0, 1, 2, 3, 9}) uris.push_back(DetailsAt(parent, level));
            for (const char* type : {"TypeLogicalArray", "TypeLogicalDrive", "TypeSolidStateDevice",
                                     "TypeUnassignedDrive", "TypeAssignedDrive",
                                     "TypeConfiguredDrive", "TypeCacheManager"}) {
                uris.push_back(ListingUri(type, parent));
                uris.push_back("/GetDeviceSortLists.json?PROP=Lists&PN0=a&PV0=" +
                               std::string(type) + "&PN1=b&PV1=" + parent);
                for (const std::string& id :
                     kvt_test::ReplyDeviceIds(get(ListingUri(type, parent))))
                    for (const int level : {0, 2, 3}) uris.push_back(DetailsAt(id, level));
            }
        }
        ReplyCache& cache = KVTSAL::Replies();
        const std::uint64_t hits = cache.Hits();
        std::vector<std::string> cached;
        for (const std::string& uri : uris) {
            get(uri);
            get(uri);
            cached.push_back(get(uri));
        }
        EXPECT_LT(hits + uris.size() / 2, cache.Hits());
        cache.SetCapacity(0);
        for (std::size_t k = 0; k < uris.size(); ++k) {
            SCOPED_TRACE(uris[k]);
            const std::string built = get(uris[k]);
            EXPECT_NE(std::string::npos, built.find("\"RequestStatus\" : 0}")) << built;
            EXPECT_EQ(built, cached[k]);
        }
        cache.SetCapacity(ReplyCache::kDefaultCapacity);
    });
}

// A command other than a read sent to a controller moves its change counter though it changes no
// tree (here one that changes nothing at all): no reply kept before it is answered.
TEST_F(CachedRepliesOnDefaultMachine, ACommandOtherThanAReadToAControllerDropsTheKeptReplies) {
    RunPage([&](kvt_test::PageClient& app) {
        ReplyCache& cache = KVTSAL::Replies();
        const std::string controller = app.Controllers().at(1);
        const std::string uri = DetailsAt(app.List("TypeUnassignedDrive", controller).at(0), 2);
        app.Get(uri);
        std::uint64_t misses = cache.Misses();
        app.Get(uri);
        ASSERT_EQ(misses, cache.Misses()) << "answered from the cache";
        const auto* transport = dynamic_cast<const ConcreteBMICDevice*>(
            KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(controller).Get());
        ASSERT_TRUE(transport);
        std::uint8_t cdb[6] = {};  // test unit ready: no data either way
        std::uint8_t sense[32] = {};
        Interface::SysMod::Command::SCSIRequest request;
        request.direction = Interface::SysMod::Command::kDirectionNone;
        request.cdb = cdb;
        request.cdbLength = sizeof cdb;
        request.sense = sense;
        request.senseLength = sizeof sense;
        CommandCache::SendScsi(transport->GetDevicePath(), request, false, false);
        misses = cache.Misses();
        app.Get(uri);
        EXPECT_EQ(misses + 1, cache.Misses()) << "built again";
    });
}

// The cache's key of a details page request as the dispatcher makes it: the command, the result
// member and each parameter's name and value.
std::string DetailsKey(const std::string& id, int level) {
    std::string key;
    for (const std::string& part : {std::string("GetDeviceDetails"), std::string("Details"),
                                    std::string("a"), id, std::string("b"), std::to_string(level)})
        ReplyCache::AppendPart(key, part);
    return key;
}

// A reply kept under the page's request that no longer matches what the page shows: the fault of
// a reuse the counters do not see. The page request is answered from the cache.
void PlantWrongReply(const std::string& id, int level) {
    ReplyCache& cache = KVTSAL::Replies();
    const ReplyCache::Lookup lookup = cache.Find(DetailsKey(id, level));
    ASSERT_TRUE(lookup.reply) << "the page's reply is kept under the key";
    cache.Keep(lookup, "[[\"GUI_PLANTED\", [[\"NAME\", \"not this device\"]]]]");
}

// In the verify mode every reply the cache answers is built again and compared: the requests of
// the pages answer the same bytes as without it and no difference is found, while a reply planted
// under a request, which the cache answers as it is without the mode, ends the process with the
// mode's exit code and its message.
TEST_F(CachedRepliesOnDefaultMachine, TheVerifyModeBuildsEveryHitAgainAndFailsOnAWrongOne) {
    const auto firstDrive = [](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = app.Controllers();
        return controllers.empty() ? std::string()
                                   : app.List("TypeLogicalDrive", controllers[0]).front();
    };
    RunPage([&](kvt_test::PageClient& app) {
        Common::Reuse::SetVerifying(false);
        const std::string drive = firstDrive(app);
        ASSERT_FALSE(drive.empty());
        const std::string uri = DetailsAt(drive, 2);
        const std::string built = app.Get(uri).body;
        EXPECT_EQ(built, app.Get(uri).body);
        PlantWrongReply(drive, 2);
        EXPECT_NE(std::string::npos, app.Get(uri).body.find("GUI_PLANTED")) << "answered as kept";
    });
    RunPage([&](kvt_test::PageClient& app) {
        Common::Reuse::SetVerifying(true);
        ReplyCache& cache = KVTSAL::Replies();
        const std::vector<std::string> controllers = app.Controllers();
        ASSERT_LE(2u, controllers.size());
        std::vector<std::string> uris = {ListingUri("TypeQuorvexController")};
        for (const std::string& controller : controllers)
            for (const char* type : {"TypeLogicalDrive", "TypeUnassignedDrive"}) {
                uris.push_back(ListingUri(type, controller));
                for (const std::string& id : app.List(type, controller))
                    for (const int level : {0, 2}) uris.push_back(DetailsAt(id, level));
            }
        const std::uint64_t hits = cache.Hits();
        for (const std::string& uri : uris) {
            SCOPED_TRACE(uri);
            const std::string first = app.Get(uri).body;
            EXPECT_EQ(first, app.Get(uri).body);
        }
        EXPECT_LT(hits + uris.size() / 2, cache.Hits()) << "the cache answered, and was checked";
        EXPECT_EQ(0u, Common::Reuse::Differences());
    });
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kvt_test::RegisterWriteModules();
            kvt_test::PageClient app;
            Common::Reuse::SetVerifying(true);
            const std::string drive = firstDrive(app);
            app.Get(DetailsAt(drive, 2));
            PlantWrongReply(drive, 2);
            app.Get(DetailsAt(drive, 2));
            std::exit(0);
        },
        ::testing::ExitedWithCode(Common::Reuse::kExitCode),
        "reused page reply of GetDeviceDetails AC:[^ ]+ 2 \\(its reply\\) differs from a fresh "
        "read: kept \"\\[\\[\"GUI_PLANTED\",\"");
}

// After each kind of change the next request answers what a build answers now, never the reply
// kept before the change.
TEST_F(CachedRepliesOnDefaultMachine, ANewAnswerAfterEachChange) {
    RunPage([&](kvt_test::PageClient& app) {
        ReplyCache& cache = KVTSAL::Replies();
        const auto get = [&app](const std::string& uri) { return app.Get(uri).body; };
        // The answer from the cache (a first build may still evaluate what the tree left for
        // its first reader, a change itself), and the uncached answer.
        const auto fromCache = [&](const std::string& uri) {
            get(uri);
            get(uri);
            const std::uint64_t hits = cache.Hits();
            const std::string reply = get(uri);
            EXPECT_EQ(hits + 1, cache.Hits()) << uri;
            return reply;
        };
        const auto built = [&](const std::string& uri) {
            cache.SetCapacity(0);
            const std::string reply = get(uri);
            cache.SetCapacity(ReplyCache::kDefaultCapacity);
            return reply;
        };
        const std::vector<std::string> controllers =
            kvt_test::ReplyDeviceIds(get(ListingUri("TypeQuorvexController")));
        ASSERT_LE(2u, controllers.size());
        const std::string controller = controllers[0];
        const std::vector<std::string> drives =
            kvt_test::ReplyDeviceIds(get(ListingUri("TypeLogicalDrive", controller)));
        ASSERT_LE(2u, drives.size());
        const std::string lastDrive = drives.back();
        const auto number =
            static_cast<std::uint16_t>(std::stoi(lastDrive.substr(lastDrive.rfind(':') + 1)));
        sim::LogicalDrive removed;

        const std::vector<std::string> arrays =
            kvt_test::ReplyDeviceIds(get(ListingUri("TypeLogicalArray", controller)));
        ASSERT_LE(2u, arrays.size());

        struct Change {
            const char* name;
            std::string uri;
            std::function<void()> make;
            std::function<void()> prepare = [] {};
        };
        const std::vector<Change> changes = {
            {"another array of the same controller selected (a listing below the selection)",
             ListingUri("TypeLogicalDrive"),
             [&] { get("/SelectDevice.json?PN0=a&PV0=" + arrays[1]); },
             [&] { get("/SelectDevice.json?PN0=a&PV0=" + arrays[0]); }},
            {"an attribute of the controller", DetailsAt(controller, 3),
             [&] {
                 KVTSAL_PRIVATE::Globals()
                     .deviceManager.FindDevice(controller)
                     ->SetAttribute(ATTR_NAME_FIRMWARE_VERSION, Core::AttributeValue("9.99"));
             }},
            {"a logical drive gone at the controller's next read",
             ListingUri("TypeLogicalDrive", controller),
             [&] {
                 machine_->Modify([&](sim::Hardware& hw) {
                     removed = std::move(hw.controllers[0]->logicalDrives.at(number));
                     hw.controllers[0]->logicalDrives.erase(number);
                 });
                 Tick(11);
                 get(DetailsAt(controller, 0));
             }},
            {"the logical drive back at the controller's next read",
             ListingUri("TypeLogicalDrive", controller),
             [&] {
                 machine_->Modify([&](sim::Hardware& hw) {
                     hw.controllers[0]->logicalDrives.emplace(number, std::move(removed));
                 });
                 Tick(11);
                 get(DetailsAt(controller, 0));
             }},
            {"a logical drive renamed from its page", DetailsAt(drives[0], 3),
             [&] {
                 get("/GetOperationDetails.json?PN0=a&PV0=OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME"
                     "&PN1=b&PV1=" +
                     drives[0]);
                 const std::string done =
                     get("/ExecuteOperation.json?PN0=Button&PV0=Execute&PN1="
                         "ATTR_NAME_LOGICAL_DRIVE_NAME&PV1=renamed-volume");
                 EXPECT_NE(std::string::npos, done.find("ExecutedWithMessage")) << done;
             }},
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(change.name);
            change.prepare();
            const std::string before = fromCache(change.uri);
            change.make();
            const std::string after = get(change.uri);
            EXPECT_NE(before, after);
            EXPECT_EQ(built(change.uri), after);
        }

        // Another language: the reply kept under the first one is not answered.
        const std::string uri = DetailsAt(controllers[1], 2);
        const std::string english = fromCache(uri);
        KVTCOMMON::GetLanguageState().current = "de";
        const std::uint64_t misses = cache.Misses();
        EXPECT_EQ(english, get(uri));
        EXPECT_EQ(misses + 1, cache.Misses());
    });
}

}  // namespace
