// Helpers of the flash module's tests: the flash fixture machine (tests/configs/flash.json, or
// an edited copy) with its controller reenumerated by the storage module's discovery and reads,
// an operation performed on it, and the controller commands it sent in a short text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "FLASHMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverSEP.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/src/controller/FirmwareImage.h"
#include "sim/tests/SimCommandFixture.h"

namespace flashtest {

using Arguments = std::map<std::string, std::string>;

inline std::string FlashConfigText() {
    const char* dir = std::getenv("KVT_TEST_DIR");
    std::ifstream in(std::string(dir ? dir : KVT_TEST_DIR) + "/configs/flash.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fixture with its controller edited.
template <class Edit>
std::string EditedFlashConfig(Edit edit) {
    nlohmann::json config = nlohmann::json::parse(FlashConfigText());
    edit(config["controllers"][0]);
    return config.dump();
}

// An image for the fixture's controller.
inline std::vector<std::uint8_t> ControllerImage(std::size_t bytes, const std::string& version,
                                                 const std::string& model = "ZK RA-2400") {
    sim::FirmwareImage image;
    image.model = model;
    image.version = version;
    return sim::BuildFirmwareImage(image, bytes - sim::kFirmwareImageHeader - 4);
}

class FlashOnMachine : public simtest::SimCommandTest {
protected:
    void Start(const std::string& config = FlashConfigText()) {
        STORAGEMOD::RegisterOperations();
        FLASHMOD::RegisterOperations();
        root_ = Core::DevicePtr();
        controller_ = Core::DevicePtr();
        scope_.reset();
        machine_.reset();
        LoadConfig(config);
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(AdapterAddress("ctl"), 32, 128, "ctl"));
        root_->ReceiveDevice(controller_);
        controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_NAME,
                                            "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001");
        Reenumerate();
    }
    void Reenumerate() {
        Core::Device::ReenumeratePredicate everything;
        controller_->Reenumerate(everything);
    }
    // Performs a new operation of that class with the arguments; marks the log first.
    template <class Op>
    Core::OperationReturn Perform(const Arguments& arguments) {
        Common::shared_ptr<Core::DeviceOperation> operation(new Op());
        for (const auto& [name, value] : arguments)
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                    Core::AttributeValue(value));
        mark_ = machine_->Log().Mark();
        return controller_->PerformOperation(operation);
    }
    // The controller commands since the last Perform: "98:0 D3 D2:00000201/16384 ..."; the
    // parameter (8 hex digits, CDB bytes 2-5) where it is not 0, the data length where there is
    // data, a trailing "!" for a refused command.
    std::string Sent() const {
        std::string text;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) {
            if (!r.bmicOpcode) continue;
            char item[48];
            std::snprintf(item, sizeof item, "%02X", unsigned{*r.bmicOpcode});
            std::string entry = item;
            if (r.bmicParameter != 0) {
                std::snprintf(item, sizeof item, ":%08X", r.bmicParameter);
                entry += item;
            }
            if (r.bmicTransfer != 0 && r.bmicWrite && *r.bmicOpcode == 0xD2)
                entry += "/" + std::to_string(r.length);
            if (r.scsiStatus != 0) entry += "!";
            text += (text.empty() ? "" : " ") + entry;
        }
        return text;
    }
    template <class F>
    void OnFlashController(F f) {
        OnController("ctl", f);
    }
    std::string Attribute(const char* name) const { return controller_->GetAttributeString(name); }
    // The fixture with a SEP in its enclosure, discovered; the SEP.
    Core::DevicePtr StartWithSep() {
        Start(EditedFlashConfig(
            [](nlohmann::json& controller) { controller["enclosures"][0]["sep"] = true; }));
        const auto seps = DiscoverSeps();
        EXPECT_FALSE(seps.empty());
        return seps.empty() ? Core::DevicePtr() : seps.front();
    }
    // Discovers the SEPs of the controller's enclosures; every SEP below the controller.
    std::vector<Core::DevicePtr> DiscoverSeps() {
        Operations::DiscoverSEP discover;
        for (const Core::DevicePtr& enclosure : Schema::FindDescendants(
                 controller_,
                 Core::Attribute(ATTR_NAME_TYPE,
                                 Core::AttributeValue(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE))))
            discover.visit(static_cast<Schema::StorageEnclosure&>(*enclosure));
        const auto seps = Schema::FindDescendants(
            controller_,
            Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_SEP)));
        return std::vector<Core::DevicePtr>(seps.begin(), seps.end());
    }

    Core::DevicePtr root_;
    Core::DevicePtr controller_;
    std::uint64_t mark_ = 0;
};

inline std::string ReasonList(const Core::OperationReturn& result) {
    std::string text;
    for (const Core::AttributeValue& v :
         result.GetAttribute(ATTR_NAME_VALIDATE_FAILURE_REASON).ToAttributeList())
        text += (text.empty() ? "" : " ") + v.ToString();
    return text;
}

}  // namespace flashtest
