#include "LIBKVTCLIENT/src/httphandler/RequestRoute.h"

#include <algorithm>
#include <string_view>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCLIENT/src/ModuleState.h"
#include "LIBKVTCLIENT/src/httphandler/HTTPHandler.h"
#include "LIBKVTCLIENT/src/httphandler/RequestGate.h"
#include "LIBKVTCOMMON/src/Paths.h"
#include "LIBKVTCOMMON/src/TextConversions.h"

namespace KVTCLIENT_PRIVATE {

namespace {

struct CommandLane {
    std::string_view command;
    Lane lane;
};

// The commands that run outside the main lane. The keep-alive and a line's echo (its secrets
// masked, a text alone) need nothing of the browser layer or the executor and are answered while
// another request waits on a device or a line runs; the console's lines reach the command-line
// executor only, which serialises them itself.
constexpr CommandLane kCommandLanes[] = {
    {"KeepSession", Lane::kAtOnce},      {"EchoCLICommand", Lane::kAtOnce},
    {"BeginCLICommand", Lane::kConsole}, {"ContinueCLICommand", Lane::kConsole},
    {"AbortCLICommand", Lane::kConsole},
};

// Whether text holds part (lower-case ASCII) in any letter case.
bool HoldsWithoutCase(const std::string& text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
           }) != text.end();
}

bool IsRefusedRequestPath(const std::string& path) {
    return path.find("..") != std::string::npos || HoldsWithoutCase(path, ".tag.") ||
           path.find('\\') != std::string::npos || path.find('\0') != std::string::npos;
}

RequestRoute::Target RouterTarget(const std::string& path, const std::string& extension) {
    using Target = RequestRoute::Target;
    if (path.empty() || path == "/" || path.find("strings/") != std::string::npos)
        return Target::kStartPage;
    if (extension != ".htm" && extension != ".json" && extension != ".zip")
        return Target::kNotFound;
    const std::string& remote = GetModuleState().remoteServer;
    if (!remote.empty() && remote.find(':') != std::string::npos) return Target::kProxy;
    return extension == ".htm" ? Target::kPage : Target::kCommand;
}

RequestRoute::Road HandlerRoad(const HTTPRequest& request, const std::string& path) {
    using Road = RequestRoute::Road;
    if (!IsAllowedMethod(request.method)) return Road::kNotAllowed;
    if (!PassesHostCheck(request) || IsRefusedRequestPath(path)) return Road::kRefused;
    // The router's whatever the path names (though it is looked at for its place).
    if (path == "/" || HoldsWithoutCase(path, "index.htm")) return Road::kRouter;
    return Road::kFile;
}

}  // namespace

Lane LaneOfCommand(const std::string& command) {
    for (const CommandLane& row : kCommandLanes)
        if (row.command == command) return row.lane;
    return Lane::kMain;
}

RequestRoute ClassifyRequest(const HTTPRequest& request) {
    RequestRoute route;
    // The path before the first "?"; the query up to a second one.
    const std::size_t query = request.uri.find('?');
    route.path = request.uri.substr(0, query);
    route.text = request.body.GetBody();
    if (query != std::string::npos) {
        const std::size_t second = request.uri.find('?', query + 1);
        route.text.append(request.uri, query + 1,
                          second == std::string::npos ? std::string::npos : second - query - 1);
    }
    route.relative = TranslatePath(route.path);
    route.contentType = GetContentType(route.relative);
    const std::string rooted = "/" + route.relative;
    route.name = KVTCOMMON::GetFileNameWithoutExtension(rooted);
    route.extension = KVTCOMMON::GetExtension(KVTCOMMON::GetFileName(rooted));
    route.road = HandlerRoad(request, route.path);
    route.target = RouterTarget(route.path, route.extension);
    route.lane =
        route.target == RequestRoute::Target::kCommand ? LaneOfCommand(route.name) : Lane::kMain;
    route.passesGate = route.road != RequestRoute::Road::kNotAllowed &&
                       route.road != RequestRoute::Road::kRefused && PassesApplicationGate(request);
    return route;
}

}  // namespace KVTCLIENT_PRIVATE
