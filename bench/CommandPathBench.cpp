// Commands per second through the whole send path: a command object built and executed, the
// concrete (or forwarding) transport, the command cache, the routing by device address, the
// platform's DeviceIo and the simulator answering from its firmware state. Each benchmark runs
// with the cache off (argument 0: every command reaches the simulator) and on (1: the controller
// has a cache state, so after the first answer the reads are served from memory).
//
// The simulator's own share is measured beside them (BM_Simulator*): the same controller
// pass-through packets handed straight to the machine's DeviceIo (open, I/O control, close), so
// the library's share per command is a path's time minus its simulator twin's, both in one run.
//
// The machine is sim/tests/configs/small.json; the commands go to its first RAID controller
// (CISS) and to the first drive behind it. The simulator's command log is emptied every few
// thousand commands so its growth does not distort long runs; that cost counts as the
// simulator's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/text/HexText.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "bench/BenchMachine.h"
#include "platform/src/FakeClock.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/Services.h"
#include "platform/src/WinIoLayouts.h"
#include "sim/src/Machine.h"
#include "sim/src/controller/ControllerFirmware.h"

namespace {

struct IdentifyControllerTrait : SelfSizingBmicTrait<0x11, 1024, 196> {};
struct SenseControllerParametersTrait : BmicTrait<0x64, 512> {};

// Standard INQUIRY, 96 bytes.
class Inquiry : public ScsiCommand {
public:
    bool Send(SCSIDevice& device) override {
        request_.direction = Interface::SysMod::Command::kDirectionIn;
        request_.cdb = cdb_;
        request_.cdbLength = sizeof cdb_;
        request_.buffer = data_;
        request_.length = sizeof data_;
        return ScsiCommand::Send(device);
    }

private:
    std::uint8_t cdb_[6] = {0x12, 0, 0, 0, 96, 0};
    std::uint8_t data_[96] = {};
};

constexpr std::int64_t kLogClearInterval = 4096;

// The small machine installed as the process's DeviceIo, and the addresses discovery would
// give its first controller and the first drive behind it.
class SmallMachine {
public:
    SmallMachine() {
        auto loaded =
            sim::Machine::FromFile(std::string(KVT_ROOT_DIR) + "/sim/tests/configs/small.json");
        error = loaded.error;
        machine = std::move(loaded.machine);
        if (!machine) return;
        scope =
            std::make_unique<Platform::ScopedServices>(Platform::ServiceSet{machine.get(), &clock});
        DeviceAddress::Fields f;
        if (!benchmachine::AdapterFields(*machine, "ctl1", f)) {
            error = "no controller ctl1";
            return;
        }
        controller = DeviceAddress::Join(f);
        const auto lun = sim::PhysicalDeviceLun(0);
        f[DeviceAddress::kParentTarget] = f[DeviceAddress::kTarget];
        f[DeviceAddress::kTarget] =
            "CISS:" + Interface::SysMod::HexBytesText(lun.data(), lun.size());
        f[DeviceAddress::kNodeKind] = "PHYSICAL_DRIVE";
        drive = DeviceAddress::Join(f);
    }
    ~SmallMachine() { CommandCache::SetEnabled(false); }

    // Cache off, or on with the controller's state enabled.
    void SetCache(bool on) {
        CommandCache::SetEnabled(on);
        if (!on) return;
        CommandCache::SetSecondaryEnabled(true);
        CommandCache::AddDevice(controller);
    }
    // Empties the log now and then (every kLogClearInterval calls).
    void Tick(std::int64_t& count) {
        if (++count % kLogClearInterval == 0) machine->Log().Clear();
    }

    std::string error;
    Platform::FakeClock clock;  // a retry pause would not stall the run (and shows as a failure)
    std::unique_ptr<sim::Machine> machine;
    std::unique_ptr<Platform::ScopedServices> scope;
    std::string controller;
    std::string drive;
};

template <class Command, class Device>
bool RunOnce(Device& device) {
    Command command;
    return command.Execute(device);
}

template <class Command, class Device>
void RunCommands(benchmark::State& state, SmallMachine& sim, Device& device) {
    sim.SetCache(state.range(0) != 0);
    // The first run learns the transfer size (and fills the cache when it is on).
    if (!RunOnce<Command>(device)) {
        state.SkipWithError("the command failed");
        return;
    }
    std::int64_t count = 0;
    std::int64_t failures = 0;
    for (auto _ : state) {
        Command command;
        failures += command.Execute(device) ? 0 : 1;
        sim.Tick(count);
    }
    if (failures != 0) state.SkipWithError("commands failed during the run");
    state.SetItemsProcessed(state.iterations());
    sim.SetCache(false);
}

void BM_BmicIdentifyController(benchmark::State& state) {
    SmallMachine sim;
    if (!sim.machine || !sim.error.empty()) return state.SkipWithError(sim.error.c_str());
    ConcreteBMICDevice controller(sim.controller, 32, 128);
    RunCommands<SenseControllerCommand<IdentifyControllerTrait>>(state, sim, controller);
}
BENCHMARK(BM_BmicIdentifyController)->ArgName("cache")->Arg(0)->Arg(1);

void BM_BmicSenseControllerParameters(benchmark::State& state) {
    SmallMachine sim;
    if (!sim.machine || !sim.error.empty()) return state.SkipWithError(sim.error.c_str());
    ConcreteBMICDevice controller(sim.controller, 32, 128);
    RunCommands<SenseControllerCommand<SenseControllerParametersTrait>>(state, sim, controller);
}
BENCHMARK(BM_BmicSenseControllerParameters)->ArgName("cache")->Arg(0)->Arg(1);

// Bench-only device classes: a controller node that is its own BMIC transport, and an array and a
// drive below it that forward, as the schema's classes (Schema::Array, Schema::PhysicalDrive) do.
template <class Self>
class Node : public Common::CloneableInherit<Core::DeviceComposite,
                                             Common::shared_ptr<Core::Device>, Self> {
public:
    std::string GetIdText() override { return std::string(); }
    bool IsSameDevice(Core::Device& other) override { return &other == this; }
    Core::OperationReturn accept(Core::VisitorDevice&) override {
        return Core::OperationReturn(std::string(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE));
    }
};
class ControllerNode : public Node<ControllerNode>, public ConcreteBMICDevice {
public:
    explicit ControllerNode(const std::string& path) : ConcreteBMICDevice(path, 32, 128) {}
};
class ForwardingNode : public Node<ForwardingNode>, public BMICForwardDevice {};

// Identify controller sent by a drive below an array: two forwarding hops to the controller.
void BM_BmicIdentifyControllerForwarded(benchmark::State& state) {
    SmallMachine sim;
    if (!sim.machine || !sim.error.empty()) return state.SkipWithError(sim.error.c_str());
    Common::shared_ptr<Core::Device> root = Schema::ModRoot::Create();
    Common::shared_ptr<ControllerNode> controller(new ControllerNode(sim.controller));
    Common::shared_ptr<ForwardingNode> array(new ForwardingNode());
    Common::shared_ptr<ForwardingNode> drive(new ForwardingNode());
    root->ReceiveDevice(controller);
    controller->ReceiveDevice(array);
    array->ReceiveDevice(drive);
    RunCommands<SenseControllerCommand<IdentifyControllerTrait>>(state, sim, *drive);
}
BENCHMARK(BM_BmicIdentifyControllerForwarded)->ArgName("cache")->Arg(0)->Arg(1);

void BM_ScsiInquiryToADrive(benchmark::State& state) {
    SmallMachine sim;
    if (!sim.machine || !sim.error.empty()) return state.SkipWithError(sim.error.c_str());
    ConcreteSCSIDevice drive(sim.drive);
    RunCommands<Inquiry>(state, sim, drive);
}
BENCHMARK(BM_ScsiInquiryToADrive)->ArgName("cache")->Arg(0)->Arg(1);

// The simulator alone: one controller pass-through packet (as the routing builds it for the
// command above) to the machine's DeviceIo per iteration, with the node opened and closed around
// it as the routing does.
void RunPackets(benchmark::State& state, SmallMachine& sim, const std::uint8_t* lun,
                const std::uint8_t* cdb, std::uint8_t cdbLength, std::uint32_t dataLength) {
    namespace Layout = Platform::Layout;
    std::string path;
    for (const auto& adapter : sim.machine->Adapters())
        if (adapter.id == "ctl1") path = adapter.path;
    std::vector<std::uint8_t> packet(Layout::kCissDataOffset + dataLength);
    std::int64_t count = 0;
    std::int64_t failures = 0;
    for (auto _ : state) {
        std::fill(packet.begin(), packet.end(), 0);
        Layout::CissPassThroughPacket head{};
        head.header = Layout::MakeSrbIoControl(Layout::kSignatureCiss, Layout::kCissTimeout,
                                               Platform::MiniportCode::kCissPassThrough,
                                               dataLength + Layout::kCissLengthExtra);
        std::memcpy(head.lunAddress, lun, 8);
        head.timeout = static_cast<std::uint16_t>(Layout::kCissTimeout);
        head.cdbLength = cdbLength;
        std::memcpy(head.cdb, cdb, cdbLength);
        head.direction = Layout::kCissDirectionRead;
        Layout::Store(packet.data(), 0, head);
        const Platform::OpenResult opened = sim.machine->Open(path, Platform::Access::ReadWrite);
        std::uint32_t returned = 0, error = 0;
        const auto size = static_cast<std::uint32_t>(packet.size());
        const bool ok =
            opened.IsOpen() &&
            sim.machine->IoControl(opened.handle, Platform::IoControl::kScsiMiniport, packet.data(),
                                   size, packet.data(), size, returned, error);
        if (opened.IsOpen()) sim.machine->Close(opened.handle);
        failures += ok ? 0 : 1;
        sim.Tick(count);
    }
    if (failures != 0) state.SkipWithError("packets failed during the run");
    state.SetItemsProcessed(state.iterations());
}

// The transfer size the command path settles on for an opcode (learned by one run).
template <class Command>
std::uint32_t LearnedSize(SmallMachine& sim, std::uint8_t opcode) {
    ConcreteBMICDevice controller(sim.controller, 32, 128);
    RunOnce<Command>(controller);
    return controller.GetTransferSize(opcode);
}

void BM_SimulatorIdentifyController(benchmark::State& state) {
    SmallMachine sim;
    if (!sim.machine || !sim.error.empty()) return state.SkipWithError(sim.error.c_str());
    const std::uint32_t length =
        LearnedSize<SenseControllerCommand<IdentifyControllerTrait>>(sim, 0x11);
    const std::uint8_t lun[8] = {};
    const std::uint8_t cdb[10] = {0x26,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0x11,
                                  static_cast<std::uint8_t>(length >> 8),
                                  static_cast<std::uint8_t>(length),
                                  0};
    RunPackets(state, sim, lun, cdb, sizeof cdb, length);
}
BENCHMARK(BM_SimulatorIdentifyController);

void BM_SimulatorSenseControllerParameters(benchmark::State& state) {
    SmallMachine sim;
    if (!sim.machine || !sim.error.empty()) return state.SkipWithError(sim.error.c_str());
    const std::uint8_t lun[8] = {};
    const std::uint8_t cdb[10] = {0x26, 0, 0, 0, 0, 0, 0x64, 512 >> 8, 512 & 0xFF, 0};
    RunPackets(state, sim, lun, cdb, sizeof cdb, 512);
}
BENCHMARK(BM_SimulatorSenseControllerParameters);

void BM_SimulatorInquiryToADrive(benchmark::State& state) {
    SmallMachine sim;
    if (!sim.machine || !sim.error.empty()) return state.SkipWithError(sim.error.c_str());
    const auto lun = sim::PhysicalDeviceLun(0);
    const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 96, 0};
    RunPackets(state, sim, lun.data(), cdb, sizeof cdb, 96);
}
BENCHMARK(BM_SimulatorInquiryToADrive);

// The two reads a controller reread sends for every logical drive, to the first one: its status
// (opcode 12h) and its configuration (50h).
void BM_SimulatorSenseLogicalDrive(benchmark::State& state) {
    SmallMachine sim;
    if (!sim.machine || !sim.error.empty()) return state.SkipWithError(sim.error.c_str());
    const auto opcode = static_cast<std::uint8_t>(state.range(0));
    const std::uint32_t length = opcode == 0x50 ? 1024 : 3584;
    const std::uint8_t lun[8] = {};
    const std::uint8_t cdb[10] = {0x26,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  opcode,
                                  static_cast<std::uint8_t>(length >> 8),
                                  static_cast<std::uint8_t>(length),
                                  0};
    RunPackets(state, sim, lun, cdb, sizeof cdb, length);
}
BENCHMARK(BM_SimulatorSenseLogicalDrive)->ArgName("opcode")->Arg(0x12)->Arg(0x50);

}  // namespace
