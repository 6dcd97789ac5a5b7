// Helpers of the configuration module's tests: small device trees built by hand, a controller of
// a simulated machine reenumerated with the storage module's operations, and a run in a fresh
// process for tests that change the process-wide operation registry.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"
#include "tests/support/FreshProcess.h"

namespace configtest {

using Attributes = std::map<std::string, std::string>;

inline void Set(const Core::DevicePtr& device, const Attributes& attributes) {
    for (const auto& [name, value] : attributes) device->SetAttributeFromString(name, value);
}

// A root holding one array controller (maxima as given); the controller's status is OK.
struct Tree {
    explicit Tree(std::uint16_t maxLogical = 64, std::uint16_t maxPhysical = 128)
        : root(Schema::ModRoot::Create()),
          controller(new Schema::ArrayController("", maxLogical, maxPhysical, "ctl")) {
        root->ReceiveDevice(controller);
        Set(controller, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
    }
    // An array of dataDrives data drives (at least one; drive numbers from number x 8 up, so
    // that the controller tells its arrays apart).
    Core::DevicePtr AddArray(std::uint16_t number, const Attributes& attributes = {},
                             std::uint16_t dataDrives = 1) {
        PhysicalDriveMap data(128);
        for (std::uint16_t d = 0; d < std::max<std::uint16_t>(dataDrives, 1); ++d)
            data.SetBit(number * 8u + d);
        Core::DevicePtr array(new Schema::Array(
            number, LogicalDriveMap(32), data, PhysicalDriveMap(128), PhysicalDriveMap(128),
            PhysicalDriveMap(128), PhysicalDriveMap(128), {}, 0, 0));
        controller->ReceiveDevice(array);
        Set(array, attributes);
        return array;
    }
    Core::DevicePtr AddLogicalDrive(const Core::DevicePtr& array, std::uint16_t number,
                                    const Attributes& attributes = {}) {
        Core::DevicePtr drive(new Schema::LogicalDrive(number, ""));
        array->ReceiveDevice(drive);
        Set(drive, attributes);
        return drive;
    }
    Core::DevicePtr AddPhysicalDrive(std::uint16_t index, const Attributes& attributes = {}) {
        Core::DevicePtr drive(new Schema::PhysicalDrive("pd" + std::to_string(index), index,
                                                        PhysicalDriveType::Unassigned, 0));
        controller->ReceiveDevice(drive);
        Set(drive, attributes);
        return drive;
    }
    Core::DevicePtr AddPort(std::uint16_t number, const Attributes& attributes = {}) {
        Core::DevicePtr port(new Schema::Port(std::string(), number));
        controller->ReceiveDevice(port);
        Set(port, attributes);
        return port;
    }

    Core::DevicePtr root;
    Core::DevicePtr controller;
};

// A filter's answer in one line: "available" or reason | comment | advice (empty parts kept).
inline std::string Verdict(const Core::FilterReturn& answer) {
    if (answer.IsAvailable()) {
        return answer.HasAttribute(ATTR_NAME_UNAVAILABLE_REASON) ? "available with a reason"
                                                                 : "available";
    }
    return answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON) + " | " +
           answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT) + " | " +
           answer.GetAttributeString(ATTR_NAME_FIX_ADVICE);
}
inline std::string Reason(const Core::FilterReturn& answer) {
    return answer.IsAvailable() ? std::string("available")
                                : answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
}

// Every attribute of the device and its descendants, one "name=value" per line.
inline std::string TreeText(const Core::DevicePtr& device) {
    std::string text;
    for (auto it = device->AttributesBegin(); it != device->AttributesEnd(); ++it)
        text += it->first + "=" + it->second.ToString() + "\n";
    for (auto child = device->ChildrenBegin(); child != device->ChildrenEnd(); ++child)
        text += TreeText(*child);
    return text;
}

using kvt::test::InFreshProcess;

// The text of a configuration below this module's tests/configs.
inline std::string ConfigText(const std::string& name) {
    const char* dir = std::getenv("KVT_TEST_DIR");
    std::ifstream in(std::string(dir ? dir : KVT_TEST_DIR) + "/configs/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The configuration with its one controller edited.
template <class Edit>
std::string EditedConfig(const std::string& name, Edit edit) {
    nlohmann::json config = nlohmann::json::parse(ConfigText(name));
    edit(config["controllers"][0]);
    return config.dump();
}

// A simulated machine whose controller "ctl" sits below a root as discovery places it, and is
// reenumerated with the storage module's discovery and reads.
class ControllerOnMachine : public simtest::SimCommandTest {
protected:
    void Start(const std::string& config, std::uint16_t maxLogical, std::uint16_t maxPhysical) {
        STORAGEMOD::RegisterOperations();
        // A second start replaces the first machine: its services go before it does.
        root_ = Core::DevicePtr();
        controller_ = Core::DevicePtr();
        scope_.reset();
        machine_.reset();
        LoadConfig(config);
        root_ = Schema::ModRoot::Create();
        controller_ = Core::DevicePtr(
            new Schema::ArrayController(AdapterAddress("ctl"), maxLogical, maxPhysical, "ctl"));
        root_->ReceiveDevice(controller_);
        controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_NAME,
                                            "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001");
        Reenumerate();
    }
    void Reenumerate() {
        Core::Device::ReenumeratePredicate everything;
        controller_->Reenumerate(everything);
    }
    // Runs the clock a minute at a time, reading the controller again, until every change it
    // queued has ended (twenty minutes at most).
    void FinishJobs() {
        for (int i = 0; i < 20; ++i) {
            clock_.Advance(std::chrono::seconds(60));
            Reenumerate();
            bool busy = false;
            machine_->Inspect([&](const sim::Hardware& hw) {
                busy = !hw.controllers[0]->transformQueue.empty();
            });
            if (!busy) return;
        }
        ADD_FAILURE() << "the changes never ended";
    }
    Schema::ArrayController& Controller() {
        return static_cast<Schema::ArrayController&>(*controller_);
    }

    Core::DevicePtr root_;
    Core::DevicePtr controller_;
};

}  // namespace configtest
