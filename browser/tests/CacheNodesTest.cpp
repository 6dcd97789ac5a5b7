// The cache manager and controller cache nodes: their listings, the cache filter, their operation
// lists and their details pages, on fixture trees.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BrowserTestSupport.h"
#include "SortListText.h"
#include "ViewNodes.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/OfferedOperations.h"
#include "browser/src/operations/PerTypeOperations.h"
#include "browser/src/views/CacheNodes.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DeviceDetails.h"
#include "browser/src/views/DeviceSortLists.h"
#include "browser/src/views/PerTypeListings.h"
#include "browser/src/views/StatusMessageKeys.h"
#include "browser/src/views/ViewKeys.h"

namespace {

using namespace viewtest;
using servicestest::InFreshProcess;

std::vector<std::string> CacheOperationNames(const Common::vector<KVTSAL::Operation>& operations) {
    std::vector<std::string> names;
    for (const KVTSAL::Operation& operation : operations) names.push_back(operation.Name);
    return names;
}

std::vector<std::string> CacheIdList(const Common::vector<std::string>& ids) {
    return std::vector<std::string>(ids.begin(), ids.end());
}

class CacheNodes : public browsertest::BrowserTest {
protected:
    KVTSAL_PRIVATE::_SALDeviceManager& Manager() { return KVTSAL_PRIVATE::Globals().deviceManager; }
    void Select(std::initializer_list<std::string> ids) {
        auto& selected = KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
        selected.Clear();
        for (const std::string& id : ids) selected.PushBack(id);
    }
    template <void (*List)(Common::vector<std::string>&)>
    std::vector<std::string> Listed() {
        Common::vector<std::string> ids;
        List(ids);
        return CacheIdList(ids);
    }

    // C1 with a caching array A (caching logical drive L, data drives D1 and D2) and an ordinary
    // array B (logical drive M, data drive D3), in this search order; C1 registered.
    void BuildTree() {
        c1_ = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C1");
        a_ = AddNode(c1_, ATTR_VALUE_TYPE_ARRAY, "A",
                     {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE}});
        AddNode(a_, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "L",
                {{ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE}});
        b_ = AddNode(c1_, ATTR_VALUE_TYPE_ARRAY, "B");
        m_ = AddNode(b_, ATTR_VALUE_TYPE_LOGICAL_DRIVE, "M");
        for (const char* name : {"D1", "D2"})
            Associate(AddNode(c1_, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, name,
                              {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA}}),
                      ASSOCIATION_DATA_DRIVE, {a_});
        Associate(AddNode(c1_, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "D3",
                          {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA}}),
                  ASSOCIATION_DATA_DRIVE, {b_});
        Manager().AddDevice("C1", c1_);
    }

    Core::DevicePtr c1_, a_, b_, m_;
};

TEST_F(CacheNodes, ManagerNodeOfOneSelectedControllerMapsBothNodeIds) {
    InFreshProcess([this] {
        BuildTree();
        Select({});
        EXPECT_TRUE(Listed<KVTSAL::EnumerateCacheManagerIds>().empty());
        Select({"C1"});
        EXPECT_EQ(std::vector<std::string>{"C1:CM"}, Listed<KVTSAL::EnumerateCacheManagerIds>());
        EXPECT_EQ(c1_, Manager().FindDevice("C1:CM"));
        EXPECT_EQ(c1_, Manager().FindDevice("C1:CC"));
        // The node itself selected lists itself; the browser selects it through the manager.
        ASSERT_TRUE(Manager().SelectDevice("C1:CM"));
        EXPECT_EQ(c1_, Manager().GetMasterDevice());
        EXPECT_EQ(std::vector<std::string>{"C1:CM"}, Listed<KVTSAL::EnumerateCacheManagerIds>());
        Select({"C1", "C1"});
        EXPECT_TRUE(Listed<KVTSAL::EnumerateCacheManagerIds>().empty()) << "several selected";
        Manager().AddDevice("A", a_);
        Select({"A"});
        EXPECT_TRUE(Listed<KVTSAL::EnumerateCacheManagerIds>().empty()) << "not a controller";

        const Core::DevicePtr hba =
            MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "H",
                     {{ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA}});
        Manager().AddDevice("H", hba);
        Select({"H"});
        EXPECT_TRUE(Listed<KVTSAL::EnumerateCacheManagerIds>().empty()) << "HBA mode";
        EXPECT_FALSE(Manager().FindDevice("H:CM"));
    });
}

TEST_F(CacheNodes, CacheListAndFilterHoldTheControllerCacheAndTheCachingArray) {
    InFreshProcess([this] {
        BuildTree();
        Select({"C1"});
        Listed<KVTSAL::EnumerateCacheManagerIds>();
        Select({"C1:CM"});
        EXPECT_EQ((std::vector<std::string>{"C1:CC", "L", "D1", "D2"}),
                  Listed<KVTSAL::EnumerateCacheIds>());
        EXPECT_TRUE(Manager().FindDevice("L")) << "children are registered";
        EXPECT_EQ("STR_SHOW\nSTR_ALL [STR_ARRAY (C1:CC: None=0) (A: None=1,2,3)]",
                  sortlisttext::FilterText(KVTSAL::GetDeviceSortLists("TypeCache")));

        // A spare of the caching array is grouped by its spare association; an unknown id by
        // the empty key; arrays in byte order of their ids.
        const Core::DevicePtr spare =
            AddNode(c1_, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "S",
                    {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE}});
        Associate(spare, ASSOCIATION_SPARE_DRIVE, {a_});
        Manager().AddDevice("S", spare);
        Manager().AddDevice("M", m_);
        KVTSAL::DeviceFilter filter;
        KVTSAL::BuildCacheSortLists({"M", "C1:CC", "S", "nothing"}, filter);
        EXPECT_EQ(
            "STR_SHOW\nSTR_ALL [STR_ARRAY (C1:CC: None=1) (: None=3) (A: None=2) (B: None=0)]",
            sortlisttext::FilterText(filter));

        KVTSAL::DeviceFilter empty;
        KVTSAL::BuildCacheSortLists({}, empty);
        EXPECT_EQ("STR_SHOW", sortlisttext::FilterText(empty));
    });
}

// The cache list replaced the last three characters of whatever id was selected.
TEST_F(CacheNodes, CacheListNeedsOneSelectedManagerNodeOfAController) {
    InFreshProcess([this] {
        BuildTree();
        Select({"C1"});
        Listed<KVTSAL::EnumerateCacheManagerIds>();
        Manager().AddMasterId("A:CM", "A");
        Manager().AddDevice("A", a_);
        const std::vector<std::vector<std::string>> selections = {
            {}, {"C1"}, {"CM"}, {"C"}, {"Z:CM"}, {"A:CM"}, {"C1:CM", "C1:CM"}};
        for (const std::vector<std::string>& selection : selections) {
            auto& selected = KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
            selected.Clear();
            for (const std::string& id : selection) selected.PushBack(id);
            EXPECT_TRUE(Listed<KVTSAL::EnumerateCacheIds>().empty())
                << (selection.empty() ? "<nothing>" : selection[0]) << " x" << selection.size();
        }
        Select({"C"});
        EXPECT_EQ("STR_SHOW", sortlisttext::FilterText(KVTSAL::GetDeviceSortLists("TypeCache")));
    });
}

TEST_F(CacheNodes, CachingArraysOfTheSelectedController) {
    InFreshProcess([this] {
        BuildTree();
        Select({});
        EXPECT_TRUE(Listed<KVTSAL::EnumerateCachingArrayIds>().empty());
        Select({"C1"});
        EXPECT_EQ(std::vector<std::string>{"A"}, Listed<KVTSAL::EnumerateCachingArrayIds>());
        EXPECT_EQ(a_, Manager().FindDevice("A"));
        Select({"A"});
        EXPECT_TRUE(Listed<KVTSAL::EnumerateCachingArrayIds>().empty());
    });
}

TEST_F(CacheNodes, OperationsOfTheNodes) {
    InFreshProcess([this] {
        BuildTree();
        for (const char* name :
             {OPERATION_WRITE_RECOVER_CACHE_MODULE, OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR})
            OfferNamedOperation(c1_, name);
        for (const char* name :
             {OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE, OPERATION_WRITE_DELETE_ARRAY})
            OfferNamedOperation(a_, name);
        Common::vector<KVTSAL::Operation> none;
        KVTSAL::EnumerateCacheManagerOperations(none);
        EXPECT_TRUE(none.Empty()) << "no master device";

        ASSERT_TRUE(Manager().SelectDevice("C1"));
        Common::vector<KVTSAL::Operation> manager;
        KVTSAL::EnumerateCacheManagerOperations(manager);
        EXPECT_EQ((std::vector<std::string>{OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR,
                                            OPERATION_WRITE_RECOVER_CACHE_MODULE,
                                            OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE,
                                            OPERATION_WRITE_DELETE_CACHING_ARRAY}),
                  CacheOperationNames(manager));

        // Offering to create a caching array hides the array's operations.
        OfferNamedOperation(c1_, OPERATION_WRITE_CREATE_CACHING_ARRAY);
        const std::vector<std::string> own = {OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR,
                                              OPERATION_WRITE_RECOVER_CACHE_MODULE,
                                              OPERATION_WRITE_CREATE_CACHING_ARRAY};
        Common::vector<KVTSAL::Operation> creating;
        KVTSAL::EnumerateCacheManagerOperations(creating);
        EXPECT_EQ(own, CacheOperationNames(creating));

        // The menu of the selected controller cache node.
        Listed<KVTSAL::EnumerateCacheManagerIds>();
        ASSERT_TRUE(Manager().SelectDevice("C1:CC"));
        EXPECT_EQ(own, CacheOperationNames(KVTSAL::EnumerateDeviceOperations()));
    });
}

TEST(CacheDetails, HeadersByLevel) {
    const Core::DevicePtr c = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C",
                                       {{ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_OK}});
    const KVTSAL::DetailsRows managerHeader{{"LABEL", "STR_DEVICE_NAME_CACHE_MANAGER"},
                                            {"ICON", "ICON_CACHE_MANAGER"},
                                            {"DEVICE_TYPE", "TypeCacheManager"}};
    const KVTSAL::DetailsRows cacheHeader{{"LABEL", "STR_DEVICE_NAME_CONTROLLER_CACHE"},
                                          {"ICON", "ICON_CONTROLLER_CACHE"},
                                          {"DEVICE_TYPE", "TypeControllerCache"}};
    EXPECT_TRUE(KVTSAL::BuildCacheManagerDetails(c, -1).Empty());
    EXPECT_TRUE(KVTSAL::BuildControllerCacheDetails(c, -1).Empty());
    for (int level : {0, 1, 2, 3, 13}) {
        const KVTSAL::DetailsPage manager = KVTSAL::BuildCacheManagerDetails(c, level);
        ASSERT_EQ(1u, manager.Size()) << level;
        EXPECT_EQ("L0", manager[0].first);
        EXPECT_EQ(managerHeader, manager[0].second);
    }
    for (int level : {0, 1, 2}) {
        const KVTSAL::DetailsPage cache = KVTSAL::BuildControllerCacheDetails(c, level);
        ASSERT_EQ(1u, cache.Size()) << level;
        EXPECT_EQ(cacheHeader, cache[0].second);
    }
    const KVTSAL::DetailsPage full = KVTSAL::BuildControllerCacheDetails(c, 3);
    ASSERT_EQ(3u, full.Size());
    EXPECT_EQ("STR_CONTROLLER_CACHE_DETAILS", full[1].first);
    EXPECT_EQ("STR_CACHING_SETTINGS", full[2].first);
    EXPECT_TRUE(full[2].second.Empty()) << "sections are appended even without rows";
}

using CacheAttributes = std::vector<std::pair<std::string, std::string>>;

KVTSAL::DetailsRows CachingSettings(const CacheAttributes& attributes) {
    const Core::DevicePtr c = MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C");
    for (const auto& [name, value] : attributes) c->SetAttribute(name, Core::AttributeValue(value));
    const KVTSAL::DetailsPage page = KVTSAL::BuildControllerCacheDetails(c, 3);
    return page.Size() == 3 ? page[2].second : KVTSAL::DetailsRows{{"<page>", "<wrong>"}};
}

TEST(CacheDetails, CachingSettingsRows) {
    const CacheAttributes sizes = {
        {ATTR_NAME_CACHE_SIZE_READ_KB, "262144"},
        {ATTR_NAME_CACHE_SIZE_WRITE_KB, "786432"},
        {ATTR_NAME_CACHE_RATIO, "ATTR_VALUE_CACHE_RATIO_25_75"},
        {ATTR_NAME_CACHE_RATIO_OVERRIDDEN, "ATTR_VALUE_CACHE_RATIO_"},
        {ATTR_NAME_CACHE_READ_WRITE_OVERRIDDEN, "ATTR_VALUE_CACHE_READ_WRITE_OVERRIDDEN_TRUE"},
        {ATTR_NAME_CACHE_READ_OVERRIDDEN_KIB, "1024"},
        {ATTR_NAME_CACHE_WRITE_OVERRIDDEN_KIB, "2048"},
        {GUI_ATTR_NAME_CACHE_BACKUP_TYPE, "ATTR_VALUE_BACKUP<b>"}};
    const auto with = [&](CacheAttributes more) {
        CacheAttributes all = sizes;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::pair<std::string, std::string> read{ATTR_NAME_CACHE_SIZE_READ_KB, "STR_MIB|256"};
    const std::pair<std::string, std::string> write{ATTR_NAME_CACHE_SIZE_WRITE_KB, "STR_MIB|768"};
    struct Case {
        const char* what;
        CacheAttributes attributes;
        KVTSAL::DetailsRows rows;
    };
    const std::vector<Case> cases = {
        {"split cache without logical drives: sizes, overrides, backup source, no ratio",
         with({{ATTR_NAME_HAS_SPLITCACHE, ATTR_VALUE_HAS_SPLITCACHE_TRUE}}),
         {read,
          write,
          {ATTR_NAME_CACHE_READ_OVERRIDDEN_KIB, "STR_MIB|1"},
          {ATTR_NAME_CACHE_WRITE_OVERRIDDEN_KIB, "STR_MIB|2"},
          {"STR_WRITE_CACHE_BACKUP_POWER_SOURCE", "ATTR_VALUE_BACKUP&lt;b&gt;"}}},
        {"logical drives, none cached: nothing of the ratio or sizes",
         with({{ATTR_NAME_LOGICAL_DRIVE_COUNT, "2"}}),
         {}},
        {"cached logical drives: ratio (the overridden one ends in _ and drops), sizes",
         with({{ATTR_NAME_LOGICAL_DRIVE_COUNT, "2"},
               {ATTR_NAME_CACHED_DATA_LOGICAL_DRIVE_COUNT, "1"}}),
         {{ATTR_NAME_CACHE_RATIO, "STR_READ_WRITE|25|75"}, read, write}},
        {"not configured: ratio only; 100_0",
         {{ATTR_NAME_LOGICAL_DRIVE_COUNT, "1"},
          {ATTR_NAME_CACHED_DATA_LOGICAL_DRIVE_COUNT, "1"},
          {ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED},
          {ATTR_NAME_CACHE_RATIO, "ATTR_VALUE_CACHE_RATIO_100_0"},
          {ATTR_NAME_CACHE_SIZE_READ_KB, "1024"}},
         {{ATTR_NAME_CACHE_RATIO, "STR_READ_WRITE|100|0"}}},
        {"bypass threshold 64 units of 16 KiB",
         {{ATTR_NAME_NO_BATTERY_WRITE_CACHE, "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED"},
          {ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED,
           ATTR_VALUE_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED_TRUE},
          {ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE, "64"}},
         {{ATTR_NAME_NO_BATTERY_WRITE_CACHE, "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED"},
          {ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED,
           ATTR_VALUE_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED_TRUE},
          {ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE, "STR_KIB|1024"}}},
        {"a threshold past 32 bits does not wrap",
         {{ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED,
           ATTR_VALUE_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED_TRUE},
          {ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE, "2147483647"}},
         {{ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED,
           ATTR_VALUE_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED_TRUE},
          {ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE, "STR_KIB|34359738352"}}},
        {"threshold not supported: no size row",
         {{ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE, "64"}},
         {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rows, CachingSettings(c.attributes)) << c.what;
}

TEST(CacheDetails, DisableCodeCarriesTheConditionOfTheCacheStatus) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED, "STR_TEMPORARY_DISABLE_CONDITION|7"},
        {ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED, "STR_PERMANENT_DISABLE_CONDITION|7"},
        {ATTR_VALUE_CACHE_STATUS_OK, "|7"},
    };
    for (const auto& [status, value] : cases) {
        const Core::DevicePtr c =
            MakeNode(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "C",
                     {{ATTR_NAME_CACHE_STATUS, status},
                      {ATTR_NAME_CACHE_STATE_DISABLE_CODE, "7"},
                      {ATTR_NAME_BATTERY_STATUS, ATTR_VALUE_BATTERY_STATUS_OK}});
        const KVTSAL::DetailsPage page = KVTSAL::BuildControllerCacheDetails(c, 3);
        ASSERT_EQ(3u, page.Size());
        const KVTSAL::DetailsRows expected{
            {ATTR_NAME_CACHE_STATUS, status},
            {ATTR_NAME_CACHE_STATE_DISABLE_CODE, value},
            {ATTR_NAME_BATTERY_STATUS, ATTR_VALUE_BATTERY_STATUS_OK}};
        EXPECT_EQ(expected, page[1].second) << status;
    }
}

TEST_F(CacheNodes, DetailsDispatcherReachesTheNodePages) {
    InFreshProcess([this] {
        BuildTree();
        Select({"C1"});
        Listed<KVTSAL::EnumerateCacheManagerIds>();
        Select({});
        EXPECT_EQ("STR_DEVICE_NAME_CACHE_MANAGER",
                  KVTSAL::GetDeviceDetails("C1:CM", 0, false)[0].second[0].second);
        EXPECT_EQ("STR_DEVICE_NAME_CONTROLLER_CACHE",
                  KVTSAL::GetDeviceDetails("C1:CC", 0, false)[0].second[0].second);
    });
}

}  // namespace
