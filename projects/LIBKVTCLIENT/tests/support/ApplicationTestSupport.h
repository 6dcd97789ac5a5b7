// A browser-file tree in a temporary folder, a recording command dispatcher and requests as the
// pages send them, for the tests of the request handler, the router and the exports.
//
// Layout: <base>/HTML/KVT1 is the HTML root, <base>/HTML/strings the string tables, and
// <base>/HTML/c a canary file beside the root that no request may read.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "COMMON/src/MainLane.h"
#include "LIBKVTCLIENT/src/AppDataDispatcher.h"
#include "LIBKVTCLIENT/src/ModuleState.h"
#include "LIBKVTCLIENT/src/httphandler/HTTPHandler.h"
#include "LIBKVTCLIENT/src/httphandler/RequestGate.h"
#include "LIBKVTCOMMON/src/Language.h"
#include "LIBKVTCOMMON/src/StringTables.h"

namespace kvt_test {

inline constexpr char kCanary[] = "CANARY-0f3c";

struct RecordedCommand {
    std::string command;
    KVTCLIENT_PRIVATE::CommandParameters parameters;
    std::string resultMember;
};

// Records every command; answers as scripted.
class RecordingDispatcher : public KVTCLIENT_PRIVATE::AppDataDispatcher {
public:
    bool Dispatch(const std::string& command,
                  const KVTCLIENT_PRIVATE::CommandParameters& parameters,
                  const std::string& resultMember, std::string& error, KVTCOMMON::JSONObject& reply,
                  Common::OutputStream& stream, bool& exitRequested) override {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({command, parameters, resultMember});
        if (!rawOutput.empty()) stream.WriteString(rawOutput);
        if (succeed)
            reply.Add(KVTCOMMON::MakeJSONMember(resultMember,
                                                KVTCOMMON::JSONConstant(command, true, false)));
        else
            error = errorText;
        exitRequested = requestExit;
        return succeed;
    }
    std::vector<RecordedCommand> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

    bool succeed = true;
    std::string errorText = "STR_FAILED";
    std::string rawOutput;
    bool requestExit = false;

private:
    std::mutex mutex_;
    std::vector<RecordedCommand> calls_;
};

inline void WriteFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The file tree, the module state pointing at it, and a recording dispatcher installed; all
// undone at the end.
class ApplicationFixture {
public:
    static constexpr std::uint16_t kPort = 51234;

    ApplicationFixture() {
        char pattern[] = "/tmp/kvt-app-XXXXXX";
        base_ = ::mkdtemp(pattern);
        root_ = base_ + "/HTML/KVT1";
        std::filesystem::create_directories(root_ + "/sub");
        WriteFile(base_ + "/HTML/c", kCanary);
        WriteFile(root_ + "/kvt.htm", "<html>start</html>");
        WriteFile(root_ + "/style.css", "body{}");
        WriteFile(root_ + "/logo.png", "PNGDATA");
        WriteFile(root_ + "/LOGO.PNG", "PNGDATA");
        WriteFile(root_ + "/page.tag.htm", "top\n<!.Cmd?PN0=a>\n\n<!.Bad?_=1>\nend");
        WriteFile(root_ + "/index.htm", "index file");
        std::filesystem::create_symlink(base_ + "/HTML/c", root_ + "/link.htm");
        std::filesystem::create_symlink(base_ + "/HTML", root_ + "/linkdir");
        WriteFile(base_ + "/HTML/strings/HStrings.json",
                  "\xEF\xBB\xBF{\n\"STR_A\":\"Alpha\",\n\"STR_B\":[1,\"Beta\"],\n"
                  "\"STR_LAST_STRING_SENTINEL\":\"\"\n}\n");
        WriteFile(base_ + "/HTML/strings/MStrings.json", "{\n\"M_A\":\"Maker\"\n}\n");

        auto& state = KVTCLIENT_PRIVATE::GetModuleState();
        saved_ = {state.htmlRoot, state.remoteServer, state.updatesFile, state.accessToken};
        state.htmlRoot = root_;
        state.remoteServer.clear();
        state.updatesFile.clear();
        state.accessToken = KVTCLIENT_PRIVATE::MakeAccessToken();
        savedLanguage_ = KVTCOMMON::GetLanguageState();
        KVTCOMMON::GetLanguageState() = KVTCOMMON::LanguageState();
        KVTCOMMON::GetLanguageState().current = "en";
        KVTCOMMON::GetStringTables() = KVTCOMMON::StringTables();
        dispatcher_ = std::make_shared<RecordingDispatcher>();
        KVTCLIENT_PRIVATE::SetAppDataDispatcher(dispatcher_);
    }
    ~ApplicationFixture() {
        EXPECT_EQ(laneFaults_, Common::MainLaneFaults())
            << "a request beside the main lane reached the browser layer or a device tree";
        KVTCLIENT_PRIVATE::SetAppDataDispatcher(nullptr);
        auto& state = KVTCLIENT_PRIVATE::GetModuleState();
        state.htmlRoot = saved_[0];
        state.remoteServer = saved_[1];
        state.updatesFile = saved_[2];
        state.accessToken = saved_[3];
        KVTCOMMON::GetLanguageState() = savedLanguage_;
        KVTCOMMON::GetStringTables() = KVTCOMMON::StringTables();
        std::filesystem::remove_all(base_);
    }
    ApplicationFixture(const ApplicationFixture&) = delete;
    ApplicationFixture& operator=(const ApplicationFixture&) = delete;

    const std::string& Base() const { return base_; }
    const std::string& Root() const { return root_; }
    RecordingDispatcher& Dispatcher() { return *dispatcher_; }
    std::string Token() const { return KVTCLIENT_PRIVATE::GetModuleState().accessToken; }

    // A request as the pages send it: Host and token of this server.
    KVTCLIENT_PRIVATE::HTTPRequest* NewRequest(const std::string& method, const std::string& uri,
                                               const std::string& body = std::string()) {
        requests_.emplace_back(new KVTCLIENT_PRIVATE::HTTPRequest);
        KVTCLIENT_PRIVATE::HTTPRequest& request = *requests_.back();
        request.method = method;
        request.uri = uri;
        request.localPort = kPort;
        request.headers["Host"] = "127.0.0.1:" + std::to_string(kPort);
        request.headers[KVTCLIENT_PRIVATE::kAccessTokenHeader] = Token();
        if (!body.empty()) {
            request.body.GetStream().WriteString(body);
            request.body.Commit();
        }
        return &request;
    }

    struct Reply {
        int result;
        int status;
        std::string body;
        KVTCLIENT_PRIVATE::HeaderMap headers;
    };
    // The request as a connection hands it on: classified, answered at once or in its lane.
    Reply Handle(KVTCLIENT_PRIVATE::HTTPRequest& request) {
        KVTCLIENT_PRIVATE::RequestLanes lanes(Common::shared_ptr<KVTCLIENT_PRIVATE::MethodHandler>(
                                                  new KVTCLIENT_PRIVATE::HTTPHandler("kvt")),
                                              &mutex_);
        KVTCLIENT_PRIVATE::HTTPResponse response;
        const int result = lanes.Handle(request, response);
        return {result, response.status, response.body.GetBody(), response.headers};
    }
    // As the page does, a submission or cancel of an operation page carries the identity of the
    // page last answered (when the request names none).
    Reply Get(const std::string& uri) {
        Reply reply = Handle(*NewRequest("GET", WithPageId(uri)));
        NotePageId(reply.body);
        return reply;
    }
    // The identity of the page last answered; empty before any.
    const std::string& LastPageId() const { return pageId_; }

private:
    std::string WithPageId(const std::string& uri) const {
        const bool pageRequest = uri.rfind("/ExecuteOperation.json", 0) == 0 ||
                                 uri.rfind("/CancelOperation.json", 0) == 0;
        if (!pageRequest || pageId_.empty() || uri.find("PageId") != std::string::npos) return uri;
        // The pairs are numbered from 0 in order: the identity comes as the next one.
        std::size_t pairs = 0;
        for (std::size_t at = uri.find("PN"); at != std::string::npos; at = uri.find("PN", at + 2))
            if (at > 0 && (uri[at - 1] == '?' || uri[at - 1] == '&')) ++pairs;
        const std::string k = std::to_string(pairs);
        return uri + (uri.find('?') == std::string::npos ? "?" : "&") + "PN" + k + "=PageId&PV" +
               k + "=" + pageId_;
    }
    void NotePageId(const std::string& body) {
        std::size_t at = body.find("\"PageId\"");
        if (at == std::string::npos) return;
        at = body.find('"', body.find(':', at) + 1);
        if (at == std::string::npos) return;
        const std::string id = body.substr(at + 1, body.find('"', at + 1) - at - 1);
        if (!id.empty()) pageId_ = id;
    }

    std::string pageId_;
    std::string base_;
    std::string root_;
    std::vector<std::string> saved_;
    KVTCOMMON::LanguageState savedLanguage_;
    std::shared_ptr<RecordingDispatcher> dispatcher_;
    std::vector<std::unique_ptr<KVTCLIENT_PRIVATE::HTTPRequest>> requests_;
    KVTCLIENT_PRIVATE::ServerMutex mutex_;
    // The lane faults counted before the fixture started: none may come while it runs.
    std::uint64_t laneFaults_ = Common::MainLaneFaults();
};

}  // namespace kvt_test
