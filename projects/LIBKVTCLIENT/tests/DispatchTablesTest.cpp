// The dispatcher's command table and the handler factory's table against what the browser pages
// ask for: every command the pages send (htmlroot/KVT1: the script's calls, the report kinds and
// archives it names, the page tags the server runs) finds its row, and so does every operation
// page the script opens by name.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "LIBKVTCLIENT/src/BrowserCommandDispatcher.h"
#include "browser/src/operations/OperationHandler.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every first group of pattern in text.
void Collect(const std::string& text, const std::regex& pattern, std::set<std::string>& found) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it)
        found.insert((*it)[1].str());
}

const std::filesystem::path kPages = std::filesystem::path(KVT_ROOT_DIR) / "htmlroot" / "KVT1";

// The commands the pages send and the server runs for their tags.
std::set<std::string> PageCommands() {
    std::set<std::string> commands;
    for (const auto& entry : std::filesystem::directory_iterator(kPages)) {
        if (!entry.is_regular_file()) continue;
        const std::string extension = entry.path().extension().string();
        const std::string text = ReadFile(entry.path());
        if (extension == ".js") {
            // command('X', ...), result('X', ...), raw('X', ...): names start upper case (raw
            // also fetches the page files, named in lower case).
            Collect(text, std::regex(R"((?:command|result|raw)\(\s*'([A-Z]\w*)')"), commands);
            Collect(text, std::regex(R"((?:post|fetch)\(\s*'([A-Z]\w*)\.(?:json|zip)')"), commands);
            // The details of a device, shown with the command given.
            Collect(text, std::regex(R"(showDetails\([^;]*'([A-Z]\w*)'\))"), commands);
            // The report kind (a start command) and the archive of each kind.
            Collect(text, std::regex(R"('((?:Begin\w+|ZOR\w*)Report)')"), commands);
        } else if (extension == ".htm") {
            Collect(text, std::regex(R"(<!\.(\w+)\?)"), commands);
            Collect(text, std::regex(R"re(value="(Begin\w+Report)")re"), commands);
        }
    }
    return commands;
}

TEST(DispatchTables, EveryCommandOfThePagesFindsItsRow) {
    const std::set<std::string> commands = PageCommands();
    // One of each way the pages name a command: a change of the pages that hides one from the
    // patterns above fails here rather than passing with fewer commands.
    for (const char* expected :
         {"GetDeviceDetails", "ExitApplication", "EndSession", "RefreshDeviceDetails",
          "BeginSSDReport", "ZORSSDReport", "GetVariables", "EnumerateAvailableDeviceTypes",
          "BeginCLICommand", "ExecuteOperation"})
        EXPECT_EQ(1u, commands.count(expected)) << expected;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(KVTCLIENT_PRIVATE::IsBrowserCommand(command));
    }
    // Names are matched exactly, the report starts by their beginning.
    EXPECT_FALSE(KVTCLIENT_PRIVATE::IsBrowserCommand("getvariables"));
    EXPECT_FALSE(KVTCLIENT_PRIVATE::IsBrowserCommand("GetVariablesNow"));
    EXPECT_TRUE(KVTCLIENT_PRIVATE::IsBrowserCommand("BeginZORReportNow"));
}

TEST(DispatchTables, EveryOperationPageTheScriptOpensFindsItsHandlerRow) {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator(kPages))
        if (entry.path().extension() == ".js")
            Collect(ReadFile(entry.path()), std::regex(R"('(OPERATION_[A-Z0-9_]*[A-Z0-9])')"), ids);
    EXPECT_EQ(1u, ids.count("OPERATION_WRITE_APPLICATION_SETTINGS"));
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const KVTSAL::SALOperationHandler::HandlerRow* row =
            KVTSAL::SALOperationHandler::FindHandlerRow(id);
        EXPECT_NE(nullptr, row);
    }
    // Each row is found by its own id (the first of two rows of one id would hide the second).
    std::set<std::string> rowIds;
    for (const KVTSAL::SALOperationHandler::HandlerRow& row :
         KVTSAL::SALOperationHandler::HandlerRows()) {
        SCOPED_TRACE(row.operationId);
        EXPECT_TRUE(rowIds.insert(row.operationId).second);
        EXPECT_EQ(&row, KVTSAL::SALOperationHandler::FindHandlerRow(row.operationId));
    }
    EXPECT_EQ(nullptr,
              KVTSAL::SALOperationHandler::FindHandlerRow("OPERATION_WRITE_CLEAR_CONFIGURATION"));
}

}  // namespace
