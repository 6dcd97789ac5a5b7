// Helpers of the schema tests: a plain device of any type, a real controller node over an
// address, a stand-in enclosure that forwards BMIC commands, drive maps and arrays of a
// controller's width, and a fixture that runs the schema's device classes against a simulated
// machine. The fixture installs tests/configs/schema.json unless a test loads a machine of its own
// (LoadText); it builds the tree the way discovery would (root, controller on the adapter's
// address, arrays with the controller's drive maps, logical drives on their own addresses), so
// every command goes through the real transports, the command cache and the operating-system
// interface into the simulator, whose log the tests read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "sim/tests/SimCommandFixture.h"

namespace schematest {

// A device that is only its type and an id (failed controllers, host bus adapters, drives ...).
class TypedDevice : public Common::CloneableInherit<Core::DeviceComposite,
                                                    Common::shared_ptr<Core::Device>, TypedDevice> {
public:
    TypedDevice(const std::string& type, const std::string& id) : id_(id) {
        SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    }
    std::string GetIdText() override { return id_; }
    bool IsSameDevice(Core::Device& other) override { return other.GetIdText() == id_; }
    Core::OperationReturn accept(Core::VisitorDevice&) override {
        return Core::OperationReturn(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
    }

private:
    std::string id_;
};

inline Core::DevicePtr Typed(const std::string& type, const std::string& id) {
    return Core::DevicePtr(new TypedDevice(type, id));
}

// Receives child under parent and answers the child.
inline Core::DevicePtr Add(const Core::DevicePtr& parent, const Core::DevicePtr& child) {
    parent->ReceiveDevice(child);
    return child;
}

// A map of the controller's width with the given bits set.
inline PhysicalDriveMap DriveBits(std::initializer_list<std::uint16_t> bits,
                                  std::uint16_t maxPhysical = 128) {
    PhysicalDriveMap map(maxPhysical);
    for (const std::uint16_t b : bits) map.SetBit(b);
    return map;
}
inline LogicalDriveMap LogicalBits(std::initializer_list<std::uint16_t> bits,
                                   std::uint16_t maxLogical = 32) {
    LogicalDriveMap map(maxLogical);
    for (const std::uint16_t b : bits) map.SetBit(b);
    return map;
}

// An array of a controller with the given logical and data drives (no spares or failures).
inline Common::shared_ptr<Schema::Array> MakeArray(std::uint16_t number,
                                                   std::initializer_list<std::uint16_t> logical,
                                                   std::initializer_list<std::uint16_t> data,
                                                   std::uint16_t maxLogical = 32,
                                                   std::uint16_t maxPhysical = 128) {
    return Common::shared_ptr<Schema::Array>(
        new Schema::Array(number, LogicalBits(logical, maxLogical), DriveBits(data, maxPhysical),
                          PhysicalDriveMap(maxPhysical), PhysicalDriveMap(maxPhysical),
                          PhysicalDriveMap(maxPhysical), PhysicalDriveMap(maxPhysical), {}, 0, 0));
}

// A controller node keyed key (id text "AC:<key>") with BMIC and SCSI transports on address.
inline Core::DevicePtr MakeController(const std::string& key,
                                      const std::string& address = std::string(),
                                      std::uint16_t maxLogical = 32,
                                      std::uint16_t maxPhysical = 128) {
    return Core::DevicePtr(new Schema::ArrayController(address, maxLogical, maxPhysical, key));
}

// A device between a controller and its devices that forwards BMIC commands (an enclosure).
class TestForwarder
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      TestForwarder>,
      public BMICForwardDevice,
      public DeviceOperationRegistry<TestForwarder> {
public:
    explicit TestForwarder(const std::string& id) : id_(id) {
        SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE));
    }
    TestForwarder(const TestForwarder& other)
        : CloneableInherit(other),
          BMICForwardDevice(),
          DeviceOperationRegistry<TestForwarder>(),
          id_(other.id_) {}
    std::string GetIdText() override { return id_; }
    bool IsSameDevice(Core::Device& other) override {
        auto* same = dynamic_cast<TestForwarder*>(&other);
        return same && same->id_ == id_;
    }
    Core::OperationReturn accept(Core::VisitorDevice&) override {
        return Core::OperationReturn(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
    }

private:
    std::string id_;
};

// An address with the given controller path (field 3), target (21), device number (19) and an
// optional serial number (6), as the physical-device tables give them.
inline std::string Address(const std::string& path, const std::string& target,
                           const std::string& number, const std::string& serial = std::string()) {
    DeviceAddress::Fields f;
    f[DeviceAddress::kControllerPath] = path;
    f[DeviceAddress::kTarget] = target;
    f[DeviceAddress::kDeviceNumber] = number;
    f[DeviceAddress::kSerialNumber] = serial;
    return DeviceAddress::Join(f);
}

class SchemaSimTest : public simtest::SimCommandTest {
protected:
    // The schema fixture; a test that needs another machine loads it with LoadText.
    void SetUp() override {
        Load("schema.json");
        root_ = Schema::ModRoot::Create();
    }

    // The controller drive index of the drive at a controller's bay ("1I:1:6"); 0xFFFF when none.
    std::uint16_t IndexOf(const std::string& controller, const std::string& at) {
        std::uint16_t index = 0xFFFF;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                if (c->id == controller)
                    for (const auto& d : c->drives)
                        if (d->location == at) index = d->index;
        });
        return index;
    }
    // A controller node on the simulated controller, with the maxima its configuration has.
    Core::DevicePtr Controller(const std::string& id, std::uint16_t maxLogical,
                               std::uint16_t maxPhysical) {
        return MakeController(id, AdapterAddress(id), maxLogical, maxPhysical);
    }
    // Builds the machine from a JSON text and installs it for the test.
    void LoadText(const std::string& json) {
        scope_.reset();  // the previous machine's scope restores the services before the next one
                         // installs
        adapters_.clear();
        machine_ = simtest::LoadJson(json);
        ASSERT_TRUE(machine_);
        scope_ = std::make_unique<Platform::ScopedServices>(
            Platform::ServiceSet{machine_.get(), &clock_});
        for (const auto& a : machine_->Adapters()) adapters_[a.id] = a;
        root_ = Schema::ModRoot::Create();
    }
    // A logical drive's address below its controller, as discovery writes it.
    std::string LogicalAddress(const std::string& controller, std::uint16_t number) {
        const auto lun = sim::LogicalDriveLun(number);
        return DeviceAddressOf(controller, "CISS:" + simtest::HexOf(lun.data(), 8),
                               "LOCAL_LOGICAL_DEVICE");
    }
    // The controller of an adapter in the tree.
    Common::shared_ptr<Schema::ArrayController> AddController(const std::string& id,
                                                              const std::string& key,
                                                              std::uint16_t maxLogical = 32,
                                                              std::uint16_t maxPhysical = 128) {
        Common::shared_ptr<Schema::ArrayController> c(
            new Schema::ArrayController(AdapterAddress(id), maxLogical, maxPhysical, key));
        root_->ReceiveDevice(c);
        return c;
    }
    // A logical drive on its address (or none) under parent.
    Common::shared_ptr<Schema::LogicalDrive> AddLogicalDrive(const Core::DevicePtr& parent,
                                                             const std::string& controller,
                                                             std::uint16_t number,
                                                             bool withPath = true) {
        Common::shared_ptr<Schema::LogicalDrive> d(new Schema::LogicalDrive(
            number, withPath ? LogicalAddress(controller, number) : std::string()));
        parent->ReceiveDevice(d);
        return d;
    }

    // The commands since mark, one line each (for failure messages and exact expectations).
    std::vector<std::string> Described(std::uint64_t mark) {
        std::vector<std::string> lines;
        for (const auto& r : machine_->Log().Since(mark)) lines.push_back(Brief(r));
        return lines;
    }
    // BMIC commands as "26 50 u2" (read / write, opcode, unit), other commands by their CDB's first
    // byte.
    static std::string Brief(const sim::CommandRecord& r) {
        char text[64];
        if (r.transport == sim::Transport::Rescan) return "rescan";
        if (r.bmicOpcode)
            std::snprintf(text, sizeof text, "%s %02X u%u p%X", r.bmicWrite ? "27" : "26",
                          *r.bmicOpcode, r.bmicUnit, r.bmicParameter);
        else if (!r.cdb.empty())
            std::snprintf(text, sizeof text, "cdb %02X %s", r.cdb[0], r.device.c_str());
        else
            std::snprintf(text, sizeof text, "ioctl %X", r.ioctl);
        return text;
    }
    // A logical drive's block as the simulator holds it.
    std::vector<std::uint8_t> BlockOf(const std::string& controller, std::uint16_t number,
                                      std::uint64_t lba) {
        std::vector<std::uint8_t> block;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers) {
                if (c->id != controller) continue;
                const auto it = c->logicalDrives.find(number);
                if (it == c->logicalDrives.end()) return;
                const auto& ld = it->second;
                block.assign(ld.geometry.blockSize, 0);
                ld.data.Read(lba * ld.geometry.blockSize, block.size(), block.data());
            }
        });
        return block;
    }
    bool HasLogicalDrive(const std::string& controller, std::uint16_t number) {
        bool found = false;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                if (c->id == controller) found = c->logicalDrives.count(number) != 0;
        });
        return found;
    }

    Core::DevicePtr root_;
};

}  // namespace schematest
