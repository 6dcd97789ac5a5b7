// The harness of the controller-setting tests: a controller of a simulated machine with feature
// pages switched on through reply overrides, an operation performed with its arguments, the BMIC
// opcodes that reached the controller, its parameter block as the simulator holds it, a setting
// asked for twice (the second time sends nothing and says so), and a capability tree as JSON for
// golden files.
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ConfigTestSupport.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace settingstest {

using Arguments = std::vector<std::pair<std::string, std::string>>;

// A capability tree as JSON: each node's attributes and its children.
inline nlohmann::json CapabilityJson(const Core::Capability& node) {
    nlohmann::json out = nlohmann::json::object();
    for (auto it = node.AttributesBegin(); it != node.AttributesEnd(); ++it)
        out[it->first] = it->second.ToString();
    nlohmann::json children = nlohmann::json::array();
    for (auto c = node.ChildrenBegin(); c != node.ChildrenEnd(); ++c)
        if (*c) children.push_back(CapabilityJson(**c));
    if (!children.empty()) out["children"] = children;
    return out;
}

// A feature page override that sets one byte field.
inline nlohmann::json PageField(int page, int subPage, const char* structure, const char* field,
                                int value) {
    return {{"page", page},
            {"subPage", subPage},
            {"structure", structure},
            {"fields", {{{"field", field}, {"value", value}}}}};
}

class SettingsOnMachine : public configtest::ControllerOnMachine {
protected:
    // The configuration (default: the spare-rebuild fixture) with feature pages set by pages
    // (overrides) and its controller edited by edit, reenumerated; the log starts empty.
    template <class Edit>
    void StartWith(std::initializer_list<nlohmann::json> pages, Edit edit,
                   const std::string& config = "spare-rebuild.json") {
        Start(configtest::EditedConfig(config,
                                       [&](nlohmann::json& c) {
                                           for (const nlohmann::json& p : pages)
                                               c["overrides"]["featurePages"].push_back(p);
                                           edit(c);
                                       }),
              32, 128);
        machine_->Log().Clear();
    }
    void StartWith(std::initializer_list<nlohmann::json> pages = {}) {
        StartWith(pages, [](nlohmann::json&) {});
    }
    // Performs the operation with the arguments on the device (default: the controller).
    Core::OperationReturn Perform(Common::shared_ptr<Core::DeviceOperation> operation,
                                  const Arguments& arguments,
                                  Core::DevicePtr device = Core::DevicePtr()) {
        if (!device) device = controller_;
        for (const auto& [name, value] : arguments)
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                    Core::AttributeValue(value));
        return device->PerformOperation(operation);
    }
    // The BMIC opcodes that reached the controller, in hex ("64 63").
    std::string Sent() {
        std::string text;
        for (const auto& r : machine_->Log().Records()) {
            if (!r.bmicOpcode) continue;
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", unsigned{*r.bmicOpcode});
            text += (text.empty() ? "" : " ") + std::string(hex);
        }
        return text;
    }
    // A setting asked for twice: the first request changes the machine; after a reenumeration
    // the same request sends nothing that changes it and says why (kept, the display key).
    using Make = Common::shared_ptr<Core::DeviceOperation> (*)();
    void ExpectAskingAgainChangesNothing(Make make, const Arguments& arguments,
                                         const std::function<Core::DevicePtr()>& device,
                                         const std::string& kept) {
        std::uint64_t mark = machine_->Log().Mark();
        const auto first = Perform(make(), arguments, device());
        EXPECT_TRUE(first.IsSuccess()) << Status(first);
        EXPECT_FALSE(Core::IsNothingChanged(first));
        EXPECT_FALSE(machine_->Log().StateChangesSince(mark).empty());
        Reenumerate();
        mark = machine_->Log().Mark();
        const auto again = Perform(make(), arguments, device());
        EXPECT_TRUE(again.IsSuccess()) << Status(again);
        EXPECT_EQ(kept, Core::WhatWasDoneLine(again));
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    }
    std::vector<std::uint8_t> Parameters() {
        std::vector<std::uint8_t> bytes;
        machine_->Inspect([&](const sim::Hardware& hw) { bytes = hw.controllers[0]->parameters; });
        return bytes;
    }
    void SetParameterByte(std::size_t at, std::uint8_t value) {
        OnController("ctl", [&](sim::Controller& c) { c.parameters.at(at) = value; });
    }
    std::string Attribute(const char* name) { return controller_->GetAttributeString(name); }
    std::string Status(const Core::OperationReturn& result) {
        return result.GetAttributeString(ATTR_NAME_STATUS) + " " +
               result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME);
    }
    template <class Operation>
    static Common::shared_ptr<Core::DeviceOperation> New() {
        return Common::shared_ptr<Core::DeviceOperation>(new Operation());
    }
};

}  // namespace settingstest
