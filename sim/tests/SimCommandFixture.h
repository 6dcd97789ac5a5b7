// A fixture that runs the library's real command classes against a simulated machine: the
// machine is the process's DeviceIo for the test's scope, and device addresses are built the way
// discovery writes them, so a command goes through the concrete transports, the command cache,
// the operating-system interface and the simulator's decoding.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "platform/src/FakeClock.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/tests/SimTestSupport.h"

namespace simtest {

inline std::string HexOf(const std::uint8_t* b, std::size_t n) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

class SimCommandTest : public ::testing::Test {
protected:
    // Loads a fixture below sim/tests/configs and installs the machine.
    void Load(const std::string& fixture) { Install(LoadFixture(fixture)); }
    // Loads a configuration text and installs the machine with every service it provides
    // (configuration manager, volumes, firmware tables and the rest, not only its DeviceIo).
    void LoadConfig(const std::string& json) {
        std::unique_ptr<sim::Machine> machine = LoadJson(json);
        ASSERT_TRUE(machine);
        Platform::ServiceSet services = machine->Services();
        services.clock = &clock_;
        Install(std::move(machine), &services);
    }
    // Installs the machine the system runs on by default (sim/configs/default.json) with every
    // service it provides; `namedLock`, when given, stands in for the system's named locks.
    void LoadDefaultMachine(Platform::NamedLock* namedLock = nullptr) {
        sim::LoadResult loaded =
            sim::Machine::FromFile(std::string(KVT_ROOT_DIR) + "/sim/configs/default.json");
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        Platform::ServiceSet services = loaded.machine->Services();
        services.clock = &clock_;
        if (namedLock) services.namedLock = namedLock;
        Install(std::move(loaded.machine), &services);
    }
    // The default machine with controller-based encryption enabled on its first controller, whose
    // crypto-officer password is officerPassword (the firmware keeps its salted hash).
    void LoadDefaultMachineWithEncryption(const std::string& officerPassword,
                                          Platform::NamedLock* namedLock = nullptr) {
        std::ifstream file(std::string(KVT_ROOT_DIR) + "/sim/configs/default.json");
        std::stringstream text;
        text << file.rdbuf();
        nlohmann::json config = nlohmann::json::parse(text.str());
        config["controllers"][0]["encryption"] = {{"enabled", true}};
        std::unique_ptr<sim::Machine> machine = LoadJson(config.dump());
        ASSERT_TRUE(machine);
        Platform::ServiceSet services = machine->Services();
        services.clock = &clock_;
        if (namedLock) services.namedLock = namedLock;
        Install(std::move(machine), &services);
        machine_->Modify([&](sim::Hardware& hw) {
            hw.controllers[0]->encryption->SetPassword(0, officerPassword);
        });
    }
    // The parameters of the BMIC writes of opcode logged since mark, in order (for 1Eh: the
    // encryption sub-commands).
    std::vector<std::uint32_t> BmicWriteParameters(std::uint8_t opcode, std::uint64_t mark) {
        std::vector<std::uint32_t> parameters;
        for (const auto& r : machine_->Log().BmicSince(opcode, mark))
            if (r.bmicWrite) parameters.push_back(r.bmicParameter);
        return parameters;
    }
    void Install(std::unique_ptr<sim::Machine> machine,
                 const Platform::ServiceSet* services = nullptr) {
        // The machine installed before goes first: a scope ended after the new one began would
        // put back the services from before both.
        scope_.reset();
        machine_ = std::move(machine);
        ASSERT_TRUE(machine_);
        scope_ = std::make_unique<Platform::ScopedServices>(
            services ? *services : Platform::ServiceSet{machine_.get(), &clock_});
        for (const auto& a : machine_->Adapters()) adapters_[a.id] = a;
    }
    void TearDown() override {
        scope_.reset();
        if (machine_) {
            EXPECT_EQ(0u, machine_->OpenHandleCount()) << "the routing closes every node";
        }
        EXPECT_EQ(0u, sim::EncodingFaultCount());
    }

    // The address of an adapter as discovery writes it; `protocol` overrides the adapter's.
    std::string AdapterAddress(const std::string& id, const std::string& protocol = "") {
        const sim::AdapterInfo& a = adapters_.at(id);
        DeviceAddress::Fields f;
        f[DeviceAddress::kControllerPath] = "SIM\\" + id;
        f[DeviceAddress::kNodePath] = a.path;
        f[DeviceAddress::kProtocol] = protocol.empty() ? a.protocol : protocol;
        f[DeviceAddress::kTarget] = a.target;
        f[DeviceAddress::kParentTarget] = a.protocol == "2" ? a.target : "";
        f[DeviceAddress::kNodeKind] = a.nodeKind;
        return DeviceAddress::Join(f);
    }
    // A device behind a controller: its target, the controller's target as parent.
    std::string DeviceAddressOf(const std::string& controller, const std::string& target,
                                const std::string& kind) {
        DeviceAddress::Fields f;
        DeviceAddress::Split(AdapterAddress(controller), f);
        f[DeviceAddress::kParentTarget] = f[DeviceAddress::kTarget];
        f[DeviceAddress::kTarget] = target;
        f[DeviceAddress::kNodeKind] = kind;
        return DeviceAddress::Join(f);
    }
    // A physical device (drive or SEP) of a controller by its index.
    std::string PhysicalAddress(const std::string& controller, std::uint16_t index,
                                const std::string& kind = "PHYSICAL_DRIVE") {
        const auto lun = sim::PhysicalDeviceLun(index);
        return DeviceAddressOf(controller, "CISS:" + HexOf(lun.data(), 8), kind);
    }
    // A device behind a host bus adapter by its SAS address.
    std::string HbaDeviceAddress(const std::string& hba, const sim::Bytes8& sas,
                                 const std::string& kind) {
        DeviceAddress::Fields f;
        DeviceAddress::Split(AdapterAddress(hba), f);
        f[DeviceAddress::kProtocol] = "3";
        f[DeviceAddress::kTarget] = "CSMI:0:" + HexOf(sas.data(), 8);
        f[DeviceAddress::kParentTarget] = "CSMI:0:0000000000000000";
        f[DeviceAddress::kNodeKind] = kind;
        return DeviceAddress::Join(f);
    }
    // A disk the operating system shows.
    std::string DiskAddress(const std::string& adapter, const std::string& unit,
                            const std::string& bus) {
        DeviceAddress::Fields f;
        for (const auto& d : machine_->Disks()) {
            if (d.adapterId == adapter && d.unit == unit) {
                f[DeviceAddress::kNodePath] = d.path;
                f[DeviceAddress::kOsDeviceName] = d.deviceName;
            }
        }
        f[DeviceAddress::kProtocol] = "5";
        f[DeviceAddress::kBusType] = bus;
        return DeviceAddress::Join(f);
    }
    // The controller's BMIC transport with the maxima discovery passes.
    ConcreteBMICDevice Bmic(const std::string& controller, std::uint16_t maxLogical = 32,
                            std::uint16_t maxPhysical = 128) {
        return ConcreteBMICDevice(AdapterAddress(controller), maxLogical, maxPhysical);
    }
    // Runs `f` on the firmware state of a controller.
    template <typename F>
    void OnController(const std::string& id, F f) {
        machine_->Modify([&](sim::Hardware& hw) {
            for (auto& c : hw.controllers) {
                if (c->id == id) f(*c);
            }
        });
    }

    Platform::FakeClock clock_;
    std::unique_ptr<sim::Machine> machine_;
    std::unique_ptr<Platform::ScopedServices> scope_;
    std::map<std::string, sim::AdapterInfo> adapters_;
};

}  // namespace simtest
