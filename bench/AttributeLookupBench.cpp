// Lookups in a device's attribute store (Core::AttributeSource) holding the 60 names a physical
// drive of the scale machine carries, with the device tree's access pattern: the schema's and the
// type lists' tests name a few attributes of every drive in turn.
//
// BM_AttributeFind/stores:S: FindAttribute of every name of the drive, over S stores (1: one
//   store, hot in cache; 8000: one per drive of an 8-controller machine, walked in turn).
// BM_AttributeFindAbsent/stores:S: the same with names the stores lack (between, before and after
//   their entries, and prefixes of them).
// BM_AttributeTests/stores:S: the mix of a type-list pass: AttributeEquals of the type and,
//   per store, HasAttribute, IsAttributeTrue, GetAttributeString and AttributeEquals of others.
// BM_AttributeReplace: SetAttribute of every name again with a value key (the reread of a drive).
// BM_AttributeBuild: a store of the 60 names made from nothing, in the order a read sets them.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "VELDMOD/core/src/AttributeSource.h"

namespace {

// In the order the discovery and the reads set them (not name order).
constexpr std::string_view kDriveNames[] = {
    "ATTR_NAME_TYPE",
    "ATTR_NAME_DEVICE_NUMBER",
    "ATTR_NAME_LUN_NUMBER",
    "ATTR_NAME_DRIVE_TYPE",
    "ATTR_NAME_UNIQUE_ID",
    "ATTR_NAME_CONTROLLER_NAME",
    "ATTR_NAME_BOX",
    "ATTR_NAME_BAY",
    "ATTR_NAME_PORT_LOCATION",
    "ATTR_NAME_STATUS",
    "ATTR_NAME_SERIAL_NUMBER",
    "ATTR_NAME_DRIVE_MODEL",
    "ATTR_NAME_PRODUCT_ID",
    "ATTR_NAME_FIRMWARE_REVISION",
    "ATTR_NAME_INTERFACE",
    "ATTR_NAME_WWID",
    "ATTR_NAME_TOTAL_BLOCKS",
    "ATTR_NAME_BLOCK_SIZE",
    "ATTR_NAME_MARKETING_BLOCKS",
    "ATTR_NAME_VOLUME_SIZE_KB",
    "ATTR_NAME_FREE_KB",
    "ATTR_NAME_ROTATIONAL_SPEED",
    "ATTR_NAME_DRIVE_GEOMETRY",
    "ATTR_NAME_DRIVE_ACCESS_NAME",
    "ATTR_NAME_DRIVE_EXPOSED_TO_OS",
    "ATTR_NAME_DRIVE_WRITE_CACHE_STATUS",
    "ATTR_NAME_PHY_COUNT",
    "ATTR_NAME_NEGOTIATED_PHYSICAL_LINK_RATE",
    "ATTR_NAME_MAXIMUM_LINK_RATE",
    "ATTR_NAME_SANITIZE_ERASE_SUPPORTED",
    "ATTR_NAME_SANITIZE_BLOCK_ERASE_SUPPORTED",
    "ATTR_NAME_SANITIZE_OVERWRITE_SUPPORTED",
    "ATTR_NAME_SANITIZE_CRYPTO_ERASE_SUPPORTED",
    "ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR",
    "ATTR_NAME_EXINFO_SSD_UTILIZATION",
    "ATTR_NAME_EXINFO_POWER_ON_HOURS",
    "ATTR_NAME_EXINFO_ESTIMATED_LIFE_REMAINING",
    "ATTR_NAME_CURRENT_TEMPERATURE",
    "ATTR_NAME_MAXIMUM_TEMPERATURE",
    "ATTR_NAME_THRESHOLD_TEMPERATURE",
    "ATTR_NAME_SMART_TRIP",
    "ATTR_NAME_SMART_SUPPORTED",
    "ATTR_NAME_SSD_WEAR_STATUS",
    "ATTR_NAME_SSD_SMART_TRIP_WEAROUT",
    "ATTR_NAME_CARRIER_APPLICATION_VERSION",
    "ATTR_NAME_CARRIER_BOOTLOADER_VERSION",
    "ATTR_NAME_CARRIER_AUTHENTICATION_STATUS",
    "ATTR_NAME_ENCRYPTION_STATUS",
    "ATTR_NAME_DRIVE_AUTHENTICATION_STATUS",
    "ATTR_NAME_DRIVE_FIRMWARE_UPDATE_SUPPORTED",
    "ATTR_NAME_DRIVE_FIRMWARE_UPDATE_PENDING",
    "ATTR_NAME_DRIVE_OFFLINE_REASON",
    "ATTR_NAME_DRIVE_USAGE",
    "ATTR_NAME_DRIVE_SHINGLED_MAGNETIC_RECORDING_SUPPORT",
    "ATTR_NAME_IDENTIFY_LED_STATUS",
    "ATTR_NAME_LOGICAL_DRIVE_COUNT",
    "ATTR_NAME_ARRAY_NUMBER",
    "ATTR_NAME_PHYSICAL_PORT",
    "ATTR_NAME_SPARE_STATUS",
    "ATTR_NAME_MULTI_ACTUATOR_DRIVE",
};
constexpr std::size_t kNameCount = std::size(kDriveNames);

// Names a drive lacks: between its entries, before and after them, prefixes of them, and keys
// without the common prefix.
constexpr std::string_view kAbsentNames[] = {
    "ATTR_NAME_ARRAY",      "ATTR_NAME_ASSOCIATION",
    "ATTR_NAME_BAY_",       "ATTR_NAME_CACHE_STATUS",
    "ATTR_NAME_DRIVE",      "ATTR_NAME_DRIVE_WRITE_CACHE",
    "ATTR_NAME_ENCRYPTION", "ATTR_NAME_LOGICAL_DRIVE_NAME",
    "ATTR_NAME_SANITIZE",   "ATTR_NAME_SANITIZE_ERASE",
    "ATTR_NAME_ZONE",       "ATTR_NAME_A",
    "DEVICE_INFO",          "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
};

Core::AttributeSource DriveStore(std::size_t index) {
    Core::AttributeSource store;
    store.SetAttribute(std::string(kDriveNames[0]),
                       Core::AttributeValue("ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
    for (std::size_t i = 1; i < kNameCount; ++i) {
        const std::string name(kDriveNames[i]);
        if (name.ends_with("_SUPPORTED"))
            store.SetAttribute(name, Core::AttributeValue("ATTR_VALUE" + name.substr(9) + "_TRUE"));
        else
            store.SetAttribute(name, Core::AttributeValue(std::to_string(index * 100 + i)));
    }
    return store;
}

std::vector<Core::AttributeSource> DriveStores(std::size_t count) {
    std::vector<Core::AttributeSource> stores;
    stores.reserve(count);
    for (std::size_t i = 0; i < count; ++i) stores.push_back(DriveStore(i));
    return stores;
}

void StoreCounts(benchmark::internal::Benchmark* b) {
    b->ArgName("stores")->Arg(1)->Arg(8000);
}

template <std::size_t N>
void FindEach(benchmark::State& state, const std::string_view (&names)[N]) {
    const std::vector<Core::AttributeSource> stores =
        DriveStores(static_cast<std::size_t>(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state)
        for (const Core::AttributeSource& store : stores)
            for (std::string_view name : names)
                found += store.FindAttribute(name) != nullptr ? 1 : 0;
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(stores.size() * N));
}

void BM_AttributeFind(benchmark::State& state) {
    FindEach(state, kDriveNames);
}
BENCHMARK(BM_AttributeFind)->Apply(StoreCounts);

void BM_AttributeFindAbsent(benchmark::State& state) {
    FindEach(state, kAbsentNames);
}
BENCHMARK(BM_AttributeFindAbsent)->Apply(StoreCounts);

void BM_AttributeTests(benchmark::State& state) {
    const std::vector<Core::AttributeSource> stores =
        DriveStores(static_cast<std::size_t>(state.range(0)));
    std::size_t hits = 0;
    for (auto _ : state)
        for (const Core::AttributeSource& store : stores) {
            hits += store.AttributeEquals("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
            hits += store.HasAttribute("ATTR_NAME_UNIQUE_ID");
            hits += store.IsAttributeTrue("ATTR_NAME_SANITIZE_ERASE_SUPPORTED");
            hits += store.GetAttributeString("ATTR_NAME_BAY").size();
            hits += store.AttributeEquals("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_DATA");
        }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(stores.size() * 5));
}
BENCHMARK(BM_AttributeTests)->Apply(StoreCounts);

void BM_AttributeReplace(benchmark::State& state) {
    Core::AttributeSource store = DriveStore(0);
    std::vector<std::string> names(std::begin(kDriveNames), std::end(kDriveNames));
    const Core::AttributeValue value("ATTR_VALUE_STATUS_OK");
    for (auto _ : state)
        for (const std::string& name : names) store.SetAttribute(name, value);
    benchmark::DoNotOptimize(store.AttributeCount());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kNameCount));
}
BENCHMARK(BM_AttributeReplace);

void BM_AttributeBuild(benchmark::State& state) {
    std::vector<std::string> names(std::begin(kDriveNames), std::end(kDriveNames));
    const Core::AttributeValue value("ATTR_VALUE_STATUS_OK");
    for (auto _ : state) {
        Core::AttributeSource store;
        for (const std::string& name : names) store.SetAttribute(name, value);
        benchmark::DoNotOptimize(store.AttributeCount());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kNameCount));
}
BENCHMARK(BM_AttributeBuild);

}  // namespace
