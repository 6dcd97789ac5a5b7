// Hostile values submitted over HTTP on the default simulated machine: a value outside what its
// control allows (a choice it does not offer, a number that is not whole or out of range, a text
// too long, with control characters or outside its character set, a control left out) is refused
// with the control and the rule named, and nothing reaches the hardware.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"

namespace {

using kvt_test::NameValues;
using kvt_test::PageClient;

class SubmittedValueRulesOverHttp : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadDefault(); }
};

bool IsOneOf(const std::string& text, const std::set<std::string>& set) {
    return set.count(text) != 0;
}

std::string Attribute(const nlohmann::ordered_json& control, const char* name) {
    const auto& attributes = control["OperationAttributes"];
    return attributes.is_object() && attributes.contains(name) && attributes[name].is_string()
               ? attributes[name].get<std::string>()
               : std::string();
}

// Values that break the rules of the control as the page describes it.
std::vector<std::string> HostileValues(const nlohmann::ordered_json& control) {
    const std::string type = Attribute(control, "CONTROL_TYPE");
    const std::string data = Attribute(control, "DATA_TYPE");
    const std::string maximum = Attribute(control, "MAXIMUM_VALUE");
    const bool secret = IsOneOf(type, {"Password", "SetPassword", "SetPin"});
    if (IsOneOf(type, {"Radio", "CheckBox", "Dropdown", "Toggle", "SelectTable", "VertSlider",
                       "RadioDevices", "SingleDeviceSelector", "BootVolumeSelector"}))
        return {"BOGUS"};
    const bool number =
        IsOneOf(type, {"Slider", "CacheSlider", "BypassThresholdSlider", "RangeInput",
                       "CSurfaceAnalysis", "SizeControl"}) ||
        (IsOneOf(type, {"TextBox", "TextBoxWithPrompt"}) && IsOneOf(data, {"Integer", "Numeric"}));
    if (number) {
        std::vector<std::string> values = {"abc", "+1", "12abc", "99999999999999999999999"};
        if (!maximum.empty() && maximum.find_first_not_of("0123456789") == std::string::npos)
            values.push_back(std::to_string(std::stoull(maximum) + 1));
        return values;
    }
    if (!secret && !IsOneOf(type, {"TextBox", "TextBoxWithPrompt", "File", "SetPinID"})) return {};
    std::vector<std::string> values = {"a\x01z"};
    if (type != "File" && !secret)
        values.push_back(
            "donn\xC3\xA9"
            "es");
    if (Attribute(control, "ASCII_ONLY") == "TRUE") values.push_back("p\xC3\xA4ss");
    if (Attribute(control, "HEX_ONLY") == "TRUE") values.push_back("0xZZ");
    if ((data == "String" || secret) && !maximum.empty() &&
        maximum.find_first_not_of("0123456789") == std::string::npos)
        values.push_back(std::string(std::stoull(maximum) + 1, 'x'));
    return values;
}

bool RefusedInWords(const std::string& reply) {
    for (const char* reason : {"STR_ERROR_VALUE_REFUSED", "STR_ERROR_VALUE_NOT_OFFERED",
                               "STR_ERROR_DEVICE_NO_LONGER_VALID"})
        if (reply.find(reason) != std::string::npos) return true;
    return false;
}

// Every page the menus offer on one device of each kind, every control of its first step with
// values that break its rules: each submission is refused and changes nothing.
TEST_F(SubmittedValueRulesOverHttp, HostileValuesOnEveryOfferedPageChangeNothing) {
    RunPage([&](PageClient& app) {
        const std::vector<std::string> controllers = app.Controllers();
        ASSERT_EQ(2u, controllers.size());
        // Each controller and the first device of each kind below it.
        std::vector<std::pair<std::string, std::string>> devices;
        for (const std::string& controller : controllers) {
            devices.emplace_back("TypeQuorvexController", controller);
            for (const char* type : {"TypeLogicalArray", "TypeLogicalDrive", "TypeAssignedDrive",
                                     "TypeUnassignedDrive"}) {
                const std::vector<std::string> ids = app.List(type, controller);
                if (!ids.empty()) devices.emplace_back(type, ids.front());
            }
        }
        std::set<std::string> pages;
        for (const auto& [type, device] : devices) {
            std::set<std::string> offered;
            kvt_test::CollectNames(
                PageClient::Json(app.Command("EnumerateOperations", {type, device}, "Operations")),
                offered);
            for (const std::string& operation : offered) {
                if (operation.rfind("OPERATION_WRITE_", 0) != 0) continue;
                const nlohmann::ordered_json page =
                    kvt_test::ReplyPage(app.Open(operation, device));
                app.Get("/CancelOperation.json");
                if (!page.is_object() || !page["Controls"].is_array()) continue;
                for (const auto& control : page["Controls"]) {
                    const std::string name = control["Name"].get<std::string>();
                    for (const std::string& value : HostileValues(control)) {
                        SCOPED_TRACE(operation + " " + name + "=" + value);
                        app.Open(operation, device);
                        const std::uint64_t mark = machine_->Log().Mark();
                        const std::string reply = app.Execute({{name, value}});
                        EXPECT_TRUE(RefusedInWords(reply)) << reply;
                        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
                        app.Get("/CancelOperation.json");
                        pages.insert(operation);
                    }
                }
            }
        }
        // The walk reached the pages with controls (controller settings, power mode, names,
        // creates, extends, migrations and the like).
        EXPECT_GT(pages.size(), 5u);
    });
}

// The values that were once taken changed or silently replaced: each refusal names the rule.
TEST_F(SubmittedValueRulesOverHttp, EachRefusalNamesTheRuleItBroke) {
    RunPage([&](PageClient& app) {
        const std::vector<std::string> controllers = app.Controllers();
        const std::string controller = controllers[0];
        const std::string drive = app.List("TypeLogicalDrive", controller).front();
        const std::string array = app.List("TypeLogicalArray", controllers[0]).front();
        struct Case {
            const char* operation;
            std::string device;
            NameValues values;
            const char* rule;
        };
        const std::vector<Case> cases = {
            {"OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME",
             drive,
             {{"ATTR_NAME_LOGICAL_DRIVE_NAME",
               "donn\xC3\xA9"
               "es"}},
             "STR_RULE_ASCII_ONLY"},
            {"OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME",
             drive,
             {{"ATTR_NAME_LOGICAL_DRIVE_NAME", std::string(10000, 'n')}},
             "STR_RULE_LENGTH_AT_MOST"},
            {"OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME",
             drive,
             {{"ATTR_NAME_LOGICAL_DRIVE_NAME", "line\nfeed"}},
             "STR_RULE_NO_CONTROL_CHARACTERS"},
            {"OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS",
             controller,
             {{"ATTR_NAME_REBUILD_PRIORITY", "BOGUS"}},
             "STR_ERROR_VALUE_NOT_OFFERED"},
            {"OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS",
             controller,
             {{"ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED", "99999999999"}},
             "STR_RULE_AT_MOST"},
            {"OPERATION_WRITE_CREATE_LOGICAL_DRIVE",
             array,
             {{"ATTR_NAME_VOLUME_SIZE_KB", "1048576abc"}},
             "STR_RULE_WHOLE_NUMBER"},
            {"OPERATION_WRITE_CREATE_LOGICAL_DRIVE",
             array,
             {{"ATTR_NAME_VOLUME_SIZE_KB", "+1048576"}},
             "STR_RULE_WHOLE_NUMBER"},
            {"OPERATION_WRITE_CREATE_LOGICAL_DRIVE", array, {}, "STR_RULE_REQUIRED"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.operation) + " " + c.rule);
            app.Open(c.operation, c.device);
            const std::uint64_t mark = machine_->Log().Mark();
            // No pairs at all: the bare submission, not the page's own (which sends every
            // control's value).
            const std::string reply =
                c.values.empty() ? app.Get("/ExecuteOperation.json?PN0=Button&PV0=Execute").body
                                 : app.Execute(c.values);
            EXPECT_NE(std::string::npos, reply.find(c.rule)) << reply;
            EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
            app.Get("/CancelOperation.json");
        }
    });
}

}  // namespace
