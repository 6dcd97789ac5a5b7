// BM_CliPhysicalDriveAllTarget: the command line's "controller slot=1 physicaldrive all" below a
// controller of 1,000 physical drives (25 arrays of 20 data drives, each with a spare of its own,
// and 475 unassigned drives, in 25 boxes of 40 bays): the physical-drive selection of a resolver
// whose target is the controller, then the target list sorted by the device sort keys as a show
// command sorts it. The tree is made of plain attribute devices, so the figure is the selection's
// and the sort's own work, without the controller's reenumeration.
//
// Counters: targets the drives selected per call.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace {

// Builds a fixed device tree in memory once and times a resolver picking the physical drives below
// its controller, followed by the sort of the resulting list. Nodes carry nothing but attributes,
// parent links and named associations, so type, position and array membership all have to be set
// while the tree is built. The benchmark function fetches the shared tree before its timed loop,
// then gives each iteration a new resolver whose starting target is the controller. The tree is
// shared by all iterations and runs, so a change made to it in one would carry over into the next.
class BenchNode : public Core::DeviceComposite {
public:
    Core::OperationReturn accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
    std::string GetIdText() override { return GetAttributeString("ATTR_NAME_UNIQUE_ID"); }
    // Identity is the object's address, so a node and its clone count as different devices even
    // though their unique IDs match.
    bool IsSameDevice(Core::Device& other) override { return &other == this; }
    Core::DevicePtr Clone() override { return Core::DevicePtr(new BenchNode(*this)); }
};

// Attributes are set before the parent receives the node, so the parent is never handed a
// half-described device. A null parent leaves the node unattached, which is how the root is made.
Core::DevicePtr AttributeNode(const std::vector<std::pair<std::string, std::string>>& attributes,
                              const Core::DevicePtr& parent) {
    const Core::DevicePtr node(new BenchNode());
    for (const auto& [name, value] : attributes) node->SetAttributeFromString(name, value);
    if (parent) parent->ReceiveDevice(node);
    return node;
}

// Adds a one-way association from device to the given devices. A relation that must be followed
// from both ends needs a second call with the roles swapped.
void Link(const Core::DevicePtr& device, const char* name,
          const std::vector<Core::DevicePtr>& devices) {
    Common::shared_ptr<Core::DeviceAssociation> association(new Core::DeviceAssociation(name));
    for (const Core::DevicePtr& d : devices) association->ReceiveDevice(d);
    device->AddAssociation(association);
}

struct LargeController {
    Core::DevicePtr root;
    Core::DevicePtr controller;
};

// The tree is built on the first call and reused afterwards. It is held through a plain pointer
// that is never deleted, so no destructor runs for it at program exit.
LargeController& Large() {
    static LargeController* large = [] {
        auto* made = new LargeController();
        made->root =
            AttributeNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_MOD_ROOT"}}, Core::DevicePtr());
        made->controller = AttributeNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                                          {"ATTR_NAME_SLOT", "1"},
                                          {"ATTR_NAME_CONTROLLER_SERIAL_NUMBER", "BENCH0001"},
                                          {"ATTR_NAME_UNIQUE_ID", "bench-controller"}},
                                         made->root);
        std::vector<Core::DevicePtr> arrays;
        for (int a = 0; a < 25; ++a)
            arrays.push_back(AttributeNode(
                {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
                 {"ATTR_NAME_ARRAY_LABEL", std::string(1, static_cast<char>('A' + a))},
                 {"ATTR_NAME_ARRAY_NUMBER", std::to_string(a)},
                 {"ATTR_NAME_UNIQUE_ID", "array" + std::to_string(a)}},
                made->controller));
        std::vector<std::vector<Core::DevicePtr>> data(arrays.size());
        for (int n = 0; n < 1000; ++n) {
            // Each array takes 21 consecutive numbers, 20 data drives and then the spare. Drive 20
            // gives array 0 and remainder 20, the spare of A; drive 21 is the first data drive of
            // B; drive 524 is the spare of Y. From 525 on the quotient is 25 or more, so the drive
            // is unassigned.
            const int array = n / 21;
            const bool inArray = array < 25;
            const bool spare = inArray && n % 21 == 20;
            const char* type = !inArray ? "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"
                               : spare  ? "ATTR_VALUE_DRIVE_TYPE_SPARE"
                                        : "ATTR_VALUE_DRIVE_TYPE_DATA";
            const Core::DevicePtr drive =
                AttributeNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                               {"ATTR_NAME_DRIVE_TYPE", type},
                               {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS"},
                               {"ATTR_NAME_PORT", "1E"},
                               {"ATTR_NAME_BOX", std::to_string(n / 40 + 1)},
                               {"ATTR_NAME_BAY", std::to_string(n % 40 + 1)},
                               {"ATTR_NAME_DEVICE_NUMBER", std::to_string(n)},
                               {"ATTR_NAME_UNIQUE_ID", "drive" + std::to_string(n)}},
                              made->controller);
            // Must come before the lookup below, since an unassigned drive's quotient lies past
            // the end of arrays.
            if (!inArray) continue;
            const Core::DevicePtr& owner = arrays[static_cast<std::size_t>(array)];
            Link(drive, spare ? "ASSOCIATION_SPARE_DRIVE" : "ASSOCIATION_DATA_DRIVE", {owner});
            if (spare)
                Link(owner, "ASSOCIATION_SPARE_DRIVE", {drive});
            else
                data[static_cast<std::size_t>(array)].push_back(drive);
        }
        for (std::size_t a = 0; a < arrays.size(); ++a)
            Link(arrays[a], "ASSOCIATION_DATA_DRIVE", data[a]);
        return made;
    }();
    return *large;
}

void BM_CliPhysicalDriveAllTarget(benchmark::State& state) {
    // Fetched ahead of the loop, which keeps the building of the tree out of the timing.
    LargeController& large = Large();
    Common::OutputStreamToBuffer out;
    const CLIPrinter printer(&out, true);
    const StorageUTILS utils(printer);
    double targets = 0;
    for (auto _ : state) {
        // The error code is global, so it is cleared to keep one iteration's result from reaching
        // the next.
        KVTSCL_PRIVATE::g_cliErrorCode = 0;
        TargetResolver resolver(printer);
        resolver.MutableTargets().PushBack(KVTSCL_PRIVATE::TargetEntry(large.controller, false));
        if (!resolver.SelectPhysicalDrives("all", std::string(), false))
            return state.SkipWithError("no drives selected");
        // The sort works on this local list, and making it is part of the measured time.
        KVTSCL_PRIVATE::TargetList selected = resolver.Targets();
        utils.SortTargetList(selected, true);
        targets = static_cast<double>(selected.Size());
        benchmark::DoNotOptimize(selected);
    }
    state.counters["targets"] = targets;
}
BENCHMARK(BM_CliPhysicalDriveAllTarget)->Unit(benchmark::kMillisecond);

}  // namespace
