/*
 * Checks the list of NVMe devices that discovery builds from the system's device nodes, first over
 * nodes made by hand and then over a simulated machine. Both ways end in one helper that runs
 * discovery against the services in force at that moment and turns each entry into a tuple, so
 * that a whole list, order included, is compared at once. The hand-made nodes are in force only
 * during a single call, while the simulator test loads its machine first and then calls the helper
 * directly.
 */
#include "STORAGEMOD/operations/src/discovery/NVMeSlotDiscovery.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>
#include <vector>

#include "platform/src/MemoryServices.h"
#include "platform/src/Services.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using Slot =
    std::tuple<int, int, int, int, int, int>;  // segment, bus, device, function, kind, slot

std::vector<Slot> Found() {
    std::vector<Slot> out;
    const NVMeSlotDiscovery discovery;
    const Common::vector<NVMeSlotDiscovery::_DeviceList> devices = discovery.GetDevices();
    for (std::size_t i = 0; i < devices.Size(); ++i) {
        const auto& d = devices[i];
        // In the expected lists driver kind 1 belongs to stornvme and 2 to talvex_vp.
        out.emplace_back(d.segmentNumber, d.busNumber, d.deviceNumber, d.functionNumber,
                         d.driverKind, d.slotNumber);
    }
    return out;
}

// An empty optional stands for a node that lacks the property, which is a different case from a
// property with an unusable text.
struct Node {
    std::optional<std::string> service;
    std::optional<std::string> location;
    std::optional<std::uint32_t> uiNumber;
};

std::vector<Slot> FoundAmong(const std::vector<Node>& nodes) {
    Platform::MemoryConfigManager cm;
    int n = 0;
    for (const Node& node : nodes) {
        Platform::NodeSpec spec;
        spec.instanceId = "PCI\\NODE" + std::to_string(n++);
        spec.service = node.service;
        spec.location = node.location;
        spec.uiNumber = node.uiNumber;
        cm.AddNode(spec);
    }
    // The scope holds a pointer to cm and is declared after it, so it ends first. The result of
    // Found is complete before either goes away.
    Platform::ScopedServices scope({.configManager = &cm});
    return Found();
}

// A location without a segment reads as segment 0. With the word segment four numbers are
// expected; when only three are there, the node keeps its kind and slot and its address becomes 0,
// 0, 0, 0.
TEST(NVMeSlotDiscovery, ReadsLocationDriverAndSlotOfEveryNVMeNode) {
    EXPECT_TRUE(FoundAmong({}).empty());
    EXPECT_EQ((std::vector<Slot>{{0, 3, 0, 0, 1, 200}, {1, 3, 0, 2, 2, 7}, {0, 0, 0, 0, 1, 9}}),
              FoundAmong({
                  {"stornvme", "PCI bus 3, device 0, function 0", 200u},
                  {"talvex_vp", "PCI segment 1 bus 3, device 0, function 2", 7u},
                  // A segment text with three numbers keeps the device, all zero.
                  {"stornvme", "PCI segment 1 bus 3, device 0", 9u},
              }));
}

// Service names match exactly and by case, so talvex and STORNVME are passed over. A missing
// property drops only its own node: the last one is still found.
TEST(NVMeSlotDiscovery, SkipsOtherDriversAndNodesWithoutTheirProperties) {
    EXPECT_EQ((std::vector<Slot>{{0, 5, 0, 0, 1, 4}}),
              FoundAmong({
                  {"talvex", "PCI bus 1, device 0, function 0", 1u},
                  {"STORNVME", "PCI bus 2, device 0, function 0", 2u},
                  {"ZKTCISS", "PCI bus 3, device 0, function 0", 3u},
                  {"stornvme", "PCI bus 4, device 0, function 0", std::nullopt},
                  {"stornvme", std::nullopt, 5u},
                  {std::nullopt, "PCI bus 6, device 0, function 0", 6u},
                  {"stornvme", "PCI bus 5, device 0, function 0", 4u},
              }));
}

// Unlike a missing location, one that is present but has no numbers stops the walk: bus 1 was
// already found and stays, bus 3 comes later and is lost.
TEST(NVMeSlotDiscovery, ALocationWithoutItsNumbersEndsTheSearch) {
    EXPECT_EQ((std::vector<Slot>{{0, 1, 0, 0, 1, 1}}),
              FoundAmong({
                  {"stornvme", "PCI bus 1, device 0, function 0", 1u},
                  {"stornvme", "Internal", 2u},
                  {"stornvme", "PCI bus 3, device 0, function 0", 3u},
              }));
    // A non-NVMe node's location is never read.
    EXPECT_EQ((std::vector<Slot>{{0, 2, 0, 0, 1, 2}}),
              FoundAmong(
                  {{"disk", "Internal", 1u}, {"stornvme", "PCI bus 2, device 0, function 0", 2u}}));
    // Two numbers after the word segment are too few even for the all-zero entry, so nothing is
    // listed.
    EXPECT_TRUE(FoundAmong({{"stornvme", "PCI segment 1 bus 3", 1u}}).empty());
    // Numbers beyond an int saturate; the UI number is a 16-bit slot number.
    EXPECT_EQ((std::vector<Slot>{{0, INT_MAX, -4, 0, 1, -1}}),
              FoundAmong({{"stornvme", "PCI bus 99999999999, device -4, function 0", 65535u}}));
}

// The simulator's operating-system view: service names as configured, a segment in the location.
class NVMeSlotsOnSimulator : public simtest::SimCommandTest {};

TEST_F(NVMeSlotsOnSimulator, FindsTheMachinesNVMeDevicesByServiceAndLocation) {
    LoadConfig(R"({
      "controllers": [{"id": "ctl1", "slot": 2, "model": "ZK C1", "serial": "ZKC0001",
                       "pci": {"vendor": "0xC1A0", "device": "0x0301", "address": "0000:02:00.0"}}],
      "nvme": [
        {"id": "nv1", "slot": 5, "model": "ZK N1", "serial": "ZKN01", "gb": 10,
         "pci": {"vendor": "0xC1A0", "device": "0x0A10", "address": "0000:03:00.0"}},
        {"id": "nv2", "slot": 6, "uiNumber": 200, "model": "ZK N2", "serial": "ZKN02", "gb": 10,
         "driver": {"service": "talvex_vp"},
         "pci": {"vendor": "0xC1A0", "device": "0x0A10", "address": "0001:0A:00.1"}},
        {"id": "nv3", "slot": 7, "model": "ZK N3", "serial": "ZKN03", "gb": 10,
         "driver": {"service": "talvex"},
         "pci": {"vendor": "0xC1A0", "device": "0x0A10", "address": "0000:0B:00.0"}},
        {"id": "nv4", "slot": 8, "model": "ZK N4", "serial": "ZKN04", "gb": 10,
         "driver": {"service": "STORNVME"},
         "pci": {"vendor": "0xC1A0", "device": "0x0A10", "address": "0000:0C:00.0"}},
        {"id": "nv5", "slot": 9, "model": "ZK N5", "serial": "ZKN05", "gb": 10,
         "location": "On the riser", "pci": {"vendor": "0xC1A0", "device": "0x0A10"}},
        {"id": "nv6", "slot": 10, "model": "ZK N6", "serial": "ZKN06", "gb": 10,
         "pci": {"vendor": "0xC1A0", "device": "0x0A10", "address": "0000:0D:00.0"}}
      ]
    })");
    // nv1 has no uiNumber and shows its slot 5, while nv2 shows its uiNumber 200 instead of slot
    // 6, and its address 0001:0A:00.1 reads as segment 1, bus 10, function 1. The services of nv3
    // and nv4 do not match. The location of nv5 has no numbers and ends the search, so nv6 is
    // missing although its own data would do.
    EXPECT_EQ((std::vector<Slot>{{0, 3, 0, 0, 1, 5}, {1, 10, 0, 1, 2, 200}}), Found());
}

}  // namespace
