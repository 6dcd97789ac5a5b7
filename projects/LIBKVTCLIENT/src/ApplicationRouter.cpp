#include "LIBKVTCLIENT/src/ApplicationRouter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCLIENT/src/AppDataDispatcher.h"
#include "LIBKVTCLIENT/src/BrowserCommandDispatcher.h"
#include "LIBKVTCLIENT/src/ModuleState.h"
#include "LIBKVTCLIENT/src/httpcommunicationclient/HTTPClient.h"
#include "LIBKVTCLIENT/src/httphandler/RequestGate.h"
#include "LIBKVTCLIENT/src/processhtmtags/TaggedPages.h"
#include "LIBKVTCOMMON/src/FilesBeneath.h"
#include "LIBKVTCOMMON/src/JSON.h"
#include "LIBKVTCOMMON/src/Language.h"
#include "LIBKVTCOMMON/src/Paths.h"
#include "LIBKVTCOMMON/src/StringTables.h"

namespace KVTCLIENT_PRIVATE {

namespace {

constexpr char kStartPage[] = "kvt.htm";
constexpr std::size_t kMaxTokenFileSize = 4096;

int CodePageOf(const std::string& language) {
    if (language == "ja") return 932;
    if (language == "zh") return 936;
    if (language == "ru") return 1251;
    return 1252;
}

// The text of strings/<folder>/StringMap_<language>_versioned.json; none for English (the base
// tables are English) or when it does not open.
std::optional<std::string> ReadLanguageFile(const std::string& root, const std::string& folder,
                                            const std::string& language) {
    if (language == "en") return std::nullopt;
    KVTCOMMON::BeneathFile file = KVTCOMMON::ReadBeneath(
        KVTCOMMON::GetStringsFolder(root), folder + "/StringMap_" + language + "_versioned.json");
    if (file.kind != KVTCOMMON::BeneathKind::File) {
        KVTCOMMON::PrintOpenError(file.error != 0 ? file.error : EISDIR);
        return std::nullopt;
    }
    return std::move(file.content);
}

int StringMapRoad(const std::string& root, KVTCOMMON::AppDataResponseAcceptor& acceptor) {
    KVTCOMMON::LanguageState& state = KVTCOMMON::GetLanguageState();
    std::string language = state.current;
    if (state.locale.empty() && state.preferred.empty()) {
        state.locale = KVTCOMMON::GetLocaleLanguage();
        state.preferred = KVTCOMMON::GetPreferredLanguage();
    }
    if (language.empty()) language = !state.preferred.empty() ? state.preferred : state.locale;
    if (language.empty()) language = "en";
    if (state.preferredChanged) {
        language = state.preferred;
        KVTCOMMON::StorePreferredLanguage(language);  // a failure is not the page's concern
    }
    state.current = language;
    const std::string fileLanguage = language == "sy" ? state.locale : language;

    KVTCOMMON::StringTables& tables = KVTCOMMON::GetStringTables();
    if (tables.hBase.Empty()) KVTCOMMON::ReloadStringTables(root);
    // The reply is the base table under this request's replacements, which alone are copied.
    tables.hReply.Clear();
    if (auto text = ReadLanguageFile(root, "Vantor", fileLanguage))
        KVTCOMMON::JSONFileHandler(std::move(*text)).Process(tables.hBase, tables.hReply);
    const std::string& updatesFile = GetModuleState().updatesFile;
    if (!updatesFile.empty()) {
        KVTCOMMON::CSVFileHandler updates(updatesFile);
        if (updates.Open(CodePageOf(fileLanguage))) updates.Process(tables.hReply);
    }
    if (auto text = ReadLanguageFile(root, "OEM", fileLanguage))
        KVTCOMMON::JSONFileHandler(std::move(*text)).Process(tables.m, false);

    Common::OutputStream& stream = acceptor.GetStream();
    stream.WriteText("\xEF\xBB\xBF{\n\"h\":");
    KVTCOMMON::WriteStringTableJSON(tables.hBase, tables.hReply, stream);
    stream.WriteText(",\n\"m\":");
    KVTCOMMON::WriteStringTableJSON(tables.m, stream);
    stream.WriteText("\n}\n");
    acceptor.Commit();
    return 200;
}

int StartPageRoad(const std::string& root, const std::string& path, const std::string& name,
                  KVTCOMMON::AppDataResponseAcceptor& acceptor) {
    if (name.compare(0, 10, "StringMap_") == 0) return StringMapRoad(root, acceptor);
    if (!path.empty() && path != "/") return 200;  // a missing file below strings/
    const KVTCOMMON::BeneathFile page = KVTCOMMON::ReadBeneath(root, kStartPage);
    if (page.kind == KVTCOMMON::BeneathKind::File) {
        acceptor.GetStream().WriteString(page.content);
        acceptor.Commit();
    }
    return 200;
}

int CommandRoad(const std::string& name, const std::string& requestText,
                KVTCOMMON::AppDataResponseAcceptor& acceptor, bool& exitRequested) {
    CommandParameters parameters;
    std::string resultMember;
    // A body the page never sends is the client's error, not a refused session.
    if (!ParseCommandParameters(requestText, parameters, resultMember)) return 400;
    KVTCOMMON::JSONObject reply;
    std::string error;
    CountingOutputStream stream(acceptor.GetStream());
    // Once the end has begun nothing more runs: the page learns that kvt has ended.
    const bool ending = GetModuleState().endBegun;
    if (ending) error = kErrorKvtEnded;
    const bool ok = !ending && DispatchAppDataCommand(name, parameters, resultMember, error, reply,
                                                      stream, exitRequested);
    if (stream.Count() == 0) {
        reply.Add(KVTCOMMON::MakeJSONMember("RequestStatus", KVTCOMMON::JSONConstant(ok ? 0 : 1)));
        if (!ok)
            reply.Add(KVTCOMMON::MakeJSONMember("RequestError",
                                                KVTCOMMON::JSONConstant(error, true, false)));
        // The braces around the members' text, which is not copied again.
        stream.WriteText("{");
        stream.WriteString(reply.MembersText());
        stream.WriteText("}");
    }
    acceptor.Commit();
    if (exitRequested) KVTCOMMON::GetStringTables().hBase.Clear();
    return 200;
}

int ProxyRoad(const HTTPRequest& request, const std::string& root,
              KVTCOMMON::AppDataResponseAcceptor& acceptor) {
    const RequestRoute& route = request.route;
    const std::string& relative = route.relative;
    const std::string& requestText = route.text;
    const std::string& remote = GetModuleState().remoteServer;
    const std::size_t colon = remote.find(':');
    const std::string host = remote.substr(0, colon);
    int port = 0;
    for (std::size_t i = colon + 1;
         i < remote.size() && remote[i] >= '0' && remote[i] <= '9' && port <= 65535; ++i)
        port = port * 10 + (remote[i] - '0');

    HTTPRequest forward;
    forward.method = request.method;
    forward.uri = route.path;
    if (route.extension == ".htm") {
        KVTCOMMON::BeneathFile page = KVTCOMMON::ReadBeneath(root, relative);
        if (page.kind == KVTCOMMON::BeneathKind::Missing ||
            page.kind == KVTCOMMON::BeneathKind::Folder)
            page = KVTCOMMON::ReadBeneath(root, GetTemplatePath(relative));
        if (page.kind != KVTCOMMON::BeneathKind::File || page.content.empty()) return 401;
        forward.method = "POST";
        forward.body.GetStream().WriteString(page.content);
        forward.body.Commit();
    } else if (!requestText.empty() && request.method == "GET") {
        forward.uri += "?" + requestText;
    } else if (!requestText.empty() && request.method == "POST") {
        forward.body.GetStream().WriteString(requestText);
        forward.body.Commit();
    }
    forward.headers["Host"] = remote;
    const std::string token = ReadRemoteToken();
    if (!token.empty()) forward.headers[kAccessTokenHeader] = token;

    HTTPClient client(host, port);
    client.Connect();
    if (!client.IsOpen()) return 200;
    HTTPResponse reply;
    client.Request(forward, reply);
    client.Close();
    acceptor.GetStream().WriteString(reply.body.GetBody());
    acceptor.Commit();
    return reply.status;
}

}  // namespace

std::string ReadRemoteToken() {
    const char* path = std::getenv("KVT_REMOTE_TOKEN_FILE");
    if (path == nullptr || *path == '\0') return std::string();
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::string();
    struct stat st {};
    std::string token;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) == 0 && st.st_size > 0 &&
        static_cast<std::size_t>(st.st_size) <= kMaxTokenFileSize) {
        char buffer[kMaxTokenFileSize];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) token = Common::Trim(std::string(buffer, static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return token;
}

int RouteCommandAtOnce(const RequestRoute& route, KVTCOMMON::AppDataResponseAcceptor& acceptor) {
    const RunningRequest running(route.name);
    WaitForStartupBarrier();
    bool exitRequested = false;
    return CommandRoad(route.name, route.text, acceptor, exitRequested);
}

int RouteApplicationRequest(const HTTPRequest& request,
                            KVTCOMMON::AppDataResponseAcceptor& acceptor) {
    using Target = RequestRoute::Target;
    const RequestRoute& route = request.route;
    const std::string root = GetHTMLRoot();
    if (route.target == Target::kStartPage)
        return StartPageRoad(root, route.path, route.name, acceptor);
    if (route.target == Target::kNotFound) return 401;

    const RunningRequest running(route.target == Target::kPage ? route.relative : route.name);
    const std::uint64_t exitSignals = ExitSignalsSoFar();
    bool exitRequested = false;
    int status;
    if (route.target == Target::kProxy) {
        status = ProxyRoad(request, root, acceptor);
    } else {
        WaitForStartupBarrier();
        status = route.target == Target::kPage
                     ? ProcessTaggedFile(root, route.relative, acceptor)
                     : CommandRoad(route.name, route.text, acceptor, exitRequested);
    }
    NoteRequestForExit(exitRequested, exitSignals);
    return status;
}

}  // namespace KVTCLIENT_PRIVATE
