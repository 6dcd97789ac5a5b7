// The browser pages' side of the library over HTTP on a simulated machine, for the tests that
// drive commands and writes as the pages send them (and for the console's tests, which extend it):
//
// - PageClient: the page's requests through the real request handler, router and dispatcher
//   (an ApplicationFixture whose dispatcher is the library's own), with the walks such tests
//   repeat: a listing's device ids, opening an operation's page, submitting the current page.
// - PageOverHttp: a gtest fixture holding the simulated machine (the default one, one of the
//   configuration module's test configurations, the default one edited, or any configuration
//   text), every service the
//   machine provides, a fake clock and an in-memory stand-in for the system's named locks.
//   RunPage runs a body in a fresh process (the operation registry and the browser layer are
//   process-wide and start once) with the library's storage and configuration modules
//   registered as the library starts them (or what the test starts in their place, such as the
//   report engine alone), and hands it a PageClient.
//
// Replies are JSON texts; Json parses one (nlohmann::ordered_json keeps the members' order).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "LIBKVTCLIENT/tests/support/ApplicationTestSupport.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "browser/src/SALGlobals.h"
#include "platform/src/NamedLock.h"
#include "platform/src/SettingsRegistry.h"
#include "sim/tests/SimCommandFixture.h"
#include "tests/support/FreshProcess.h"

namespace kvt_test {

using NameValues = std::vector<std::pair<std::string, std::string>>;

// The device ids a listing reply names, in order.
inline std::vector<std::string> ReplyDeviceIds(const std::string& reply) {
    std::vector<std::string> ids;
    static const std::regex id("\"(AC:[^\"]+)\"");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), id);
         it != std::sregex_iterator(); ++it)
        ids.push_back((*it)[1].str());
    return ids;
}

// The storage and configuration modules and the browser's operations, as the library starts them.
inline void RegisterWriteModules() {
    KVTCOMMON::SetStorageLibraryModules(
        KVTCOMMON::StorageLibraryModules{.storage = &STORAGEMOD::RegisterOperations,
                                         .configuration = &CONFIGMOD::RegisterOperations});
    KVTSAL::RegisterOperations("kvt", false, false, true);
}

// The report engine alone (the launcher's start without the browser layer's writes).
inline void StartReportEngine() {
    KVTSDL::Initialize(false, nullptr);
}

// A query's PN<k>/PV<k> pairs from k = first on, values as given (callers escape what needs it).
inline std::string QueryPairs(const NameValues& pairs, int first = 0) {
    std::string query;
    int k = first;
    for (const auto& [name, value] : pairs) {
        query += "&PN" + std::to_string(k) + "=" + name + "&PV" + std::to_string(k) + "=" + value;
        ++k;
    }
    return query;
}

// The operation page a reply carries (its RequestResult); null when it carries none.
inline nlohmann::ordered_json ReplyPage(const std::string& reply) {
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(reply, nullptr, false);
    if (!json.is_object() || !json.contains("RequestResult") || !json["RequestResult"].is_object())
        return nlohmann::ordered_json();
    return json["RequestResult"];
}
// That page's Status ("Executed", "ConfirmNeeded" ...); "<no page>" without one.
inline std::string PageStatus(const std::string& reply) {
    const nlohmann::ordered_json page = ReplyPage(reply);
    if (!page.is_object() || !page.contains("Status") || !page["Status"].is_string())
        return "<no page>";
    return page["Status"].get<std::string>();
}

// That page's Name (its operation id); empty without one.
inline std::string PageName(const std::string& reply) {
    const nlohmann::ordered_json page = ReplyPage(reply);
    return page.is_object() && page.contains("Name") && page["Name"].is_string()
               ? page["Name"].get<std::string>()
               : std::string();
}
// The page has a button of that action (empty: any) and, when given, of that operation.
inline bool HasButton(const std::string& reply, const std::string& action,
                      const std::string& operation = std::string()) {
    const nlohmann::ordered_json page = ReplyPage(reply);
    if (!page.is_object() || !page.contains("Buttons") || !page["Buttons"].is_array()) return false;
    for (const auto& button : page["Buttons"])
        if ((action.empty() || button.value("Action", "") == action) &&
            (operation.empty() || button.value("Operation", "") == operation))
            return true;
    return false;
}

// Every "Name" member of a reply at any depth (an operation listing: the names its menus offer).
inline void CollectNames(const nlohmann::ordered_json& json, std::set<std::string>& names) {
    if (json.is_object()) {
        for (const auto& [key, value] : json.items()) {
            if (key == "Name" && value.is_string()) names.insert(value.get<std::string>());
            CollectNames(value, names);
        }
    } else if (json.is_array()) {
        for (const auto& value : json) CollectNames(value, names);
    }
}

class PageClient : public ApplicationFixture {
public:
    // The library's own dispatcher answers.
    PageClient() { KVTCLIENT_PRIVATE::SetAppDataDispatcher(nullptr); }

    // A command with positional values (PN names "a", "b" ...), its result under prop when given.
    std::string Command(const std::string& name, const std::vector<std::string>& values = {},
                        const std::string& prop = std::string()) {
        NameValues pairs;
        for (std::size_t k = 0; k < values.size(); ++k)
            pairs.emplace_back(std::string(1, static_cast<char>('a' + k)), values[k]);
        std::string query = (prop.empty() ? std::string() : "&PROP=" + prop) + QueryPairs(pairs);
        if (!query.empty()) query[0] = '?';
        return Get("/" + name + ".json" + query).body;
    }
    static nlohmann::ordered_json Json(const std::string& reply) {
        return nlohmann::ordered_json::parse(reply, nullptr, false);
    }
    // The ids of a browser device type, listed with parent selected (none: nothing selected).
    std::vector<std::string> List(const std::string& type, const std::string& parent = "") {
        return ReplyDeviceIds(parent.empty()
                                  ? Command("EnumerateDevices", {type}, "Devices")
                                  : Command("EnumerateDevices", {type, parent}, "Devices"));
    }
    std::vector<std::string> Controllers() { return List("TypeQuorvexController"); }
    // The operation's page on a device, as the page opens it: it becomes the current operation.
    std::string Open(const std::string& operation, const std::string& device) {
        return Command("GetOperationDetails", {operation, device});
    }
    // The current operation's page submitted by its Execute button with the values.
    std::string Execute(const NameValues& values) {
        return Get("/ExecuteOperation.json?PN0=Button&PV0=Execute" + QueryPairs(values, 1)).body;
    }
};

class PageOverHttp : public simtest::SimCommandTest {
protected:
    // The default machine (sim/configs/default.json).
    void LoadDefault() { LoadDefaultMachine(&namedLock_); }
    // The default machine with controller-based encryption on its first controller.
    void LoadDefaultWithEncryption(const std::string& officerPassword) {
        LoadDefaultMachineWithEncryption(officerPassword, &namedLock_);
    }
    // `file` below projects/CONFIGMOD/operations/tests/configs/.
    void LoadConfigModuleFixture(const std::string& file) {
        std::ifstream in(std::string(KVT_ROOT_DIR) +
                         "/projects/CONFIGMOD/operations/tests/configs/" + file);
        LoadText(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    // The default machine's configuration with edits: each replaces the first occurrence of its
    // first text (which must occur) by its second.
    void LoadEditedDefault(const NameValues& edits) {
        std::ifstream file(std::string(KVT_ROOT_DIR) + "/sim/configs/default.json");
        std::string config((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
        for (const auto& [from, to] : edits) {
            const std::size_t at = config.find(from);
            ASSERT_NE(std::string::npos, at) << from;
            config.replace(at, from.size(), to);
        }
        LoadText(config);
    }
    // A configuration text; registry, when given, keeps the settings in place of the machine's.
    void LoadText(const std::string& json, Platform::SettingsRegistry* registry = nullptr) {
        std::unique_ptr<sim::Machine> machine = simtest::LoadJson(json);
        ASSERT_TRUE(machine);
        Platform::ServiceSet services = machine->Services();
        services.clock = &clock_;
        services.namedLock = &namedLock_;
        if (registry) services.registry = registry;
        Install(std::move(machine), &services);
    }

    // Runs body in a fresh process after start, which starts the parts of the library the test
    // needs (by default the storage and configuration modules and the browser layer).
    void RunPage(const std::function<void(PageClient& page)>& body,
                 const std::function<void()>& start = &RegisterWriteModules) {
        kvt::test::InFreshProcess([&] {
            if (start) start();
            PageClient page;
            body(page);
        });
    }

    Platform::MemoryNamedLock namedLock_;
};

}  // namespace kvt_test
