#include "LIBKVTCLIENT/src/httphandler/HTTPHandler.h"

#include <cctype>
#include <mutex>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCLIENT/src/ApplicationRouter.h"
#include "LIBKVTCLIENT/src/ModuleState.h"
#include "LIBKVTCLIENT/src/httphandler/RequestGate.h"
#include "LIBKVTCLIENT/src/httphandler/RequestRoute.h"
#include "LIBKVTCOMMON/src/FilesBeneath.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "LIBKVTCOMMON/src/Paths.h"
#include "LIBKVTCOMMON/src/TextConversions.h"

namespace KVTCLIENT_PRIVATE {

using KVTCOMMON::Logger;

namespace {

constexpr char kForbidden[] = "Forbidden. Redirect to init page.";
constexpr char kDayNames[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr char kMonthNames[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr long long kLongCacheSeconds = 1209600;  // 14 days

// Held around the router's call by the requests whose lane's row says so (kLaneRows).
Common::Synchronization::RouterMutex g_routerMutex;

// A number as the C library reads it: blanks, a sign, digits up to the first other character.
int ReadNumber(const std::string& text, std::size_t at, std::size_t length) {
    const std::string part = text.substr(at, length);
    std::size_t i = 0;
    while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i]))) ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
    int value = 0;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i)
        value = value * 10 + (part[i] - '0');
    return negative ? -value : value;
}

void AddSafetyHeaders(HTTPResponse& response) {
    response.headers["X-Content-Type-Options"] = "nosniff";
    response.headers["Referrer-Policy"] = "no-referrer";
    const auto type = response.headers.Find("Content-Type");
    if (type == response.headers.End() || type->second.find("text/html") != std::string::npos)
        response.headers["Content-Security-Policy"] = "default-src 'self'; frame-ancestors 'none'";
}

int Refuse(HTTPResponse& response) {
    response.status = 402;
    response.headers.Clear();
    response.body.Reset();
    response.body.GetStream().WriteText(kForbidden);
    response.body.Commit();
    return ReplyStatus;
}

void LogEnd(const std::string& path, const HTTPResponse& response) {
    Logger::PrintLevel(1, "%s %d", path.c_str(), response.status);
    Logger::PrintLevel(2, "Return Code: %d", response.status);
    if (Logger::GetLevel() < 3) return;
    // The reply body is not dumped: it may carry what the commands read or the token's pages.
    Logger::PrintLevel(3, "Response Header Dump: Begin");
    for (const auto& [name, value] : response.headers)
        Logger::PrintLevel(3, "* %s : %s", name.c_str(), value.c_str());
    Logger::PrintLevel(3, "Response Header Dump: End");
}

int ServeFile(const HTTPRequest& request, HTTPResponse& response, const std::string& contentType,
              const KVTCOMMON::BeneathFile& file) {
    Logger::PrintLevel(2, "Translated Path: Found");
    response.headers["Content-Type"] = contentType;
    const std::string lastModified = FormatHTTPDate(file.modifiedTime);
    const Common::vector<std::string> since =
        FindHeaderValues(request.headers, "If-Modified-Since");
    if (!since.Empty() && IsNotModifiedSince(since[0], file.modifiedTime) == 0) {
        response.status = 304;
        KVT_GCC12_BOGUS_RESTRICT(response.headers["Content-Length"] = "0";)
        return ReplyHeadOnly;
    }
    long long age = 0;
    for (const char* type : {"image/png", "image/gif", "image/jpeg", "application/font-woff"})
        if (contentType.find(type) != std::string::npos) age = kLongCacheSeconds;
    response.headers["Cache-Control"] = "max-age=" + std::to_string(age) + ", public";
    response.headers["Expires"] = FormatHTTPDate(NowSeconds() + age);
    response.headers["Last-Modified"] = lastModified;
    response.headers["Content-Length"] = std::to_string(file.content.size());
    response.body.GetStream().WriteString(file.content);
    response.body.Commit();
    return ReplyStatus;
}

// The headers of a router reply.
void FinishRouterReply(HTTPResponse& response, const std::string& contentType) {
    if (response.status == 200) {
        response.headers["Cache-Control"] = "no-store";
        response.headers["Expires"] = FormatHTTPDate(NowSeconds() - 3600);
        response.headers["Content-Type"] = contentType;
    }
    if (!response.body.GetBody().empty())
        response.headers["Content-Length"] =
            std::to_string(static_cast<std::uint32_t>(response.body.GetBody().size()));
}

// Looks at what the route's path names below the HTML root, refining its road: refused for a
// place outside the root, unreadable, or the router's when nothing is there (or a folder); a road
// that stays kFile has the file.
KVTCOMMON::BeneathFile LookAtPath(RequestRoute& route) {
    using Road = RequestRoute::Road;
    KVTCOMMON::BeneathFile file = KVTCOMMON::LookBeneath(GetHTMLRoot(), route.relative);
    switch (file.kind) {
        case KVTCOMMON::BeneathKind::Refused:
            route.road = Road::kRefused;
            break;
        case KVTCOMMON::BeneathKind::Unreadable:
            if (route.road == Road::kFile) route.road = Road::kUnreadable;
            break;
        case KVTCOMMON::BeneathKind::Missing:
        case KVTCOMMON::BeneathKind::Folder:
            route.road = Road::kRouter;
            break;
        case KVTCOMMON::BeneathKind::File:
            break;
    }
    if (route.road == Road::kRouter && !route.passesGate) route.road = Road::kRefused;
    return file;
}

}  // namespace

std::string TranslatePath(const std::string& path) {
    if (path.compare(0, 16, "http://localhost") != 0 &&
        path.compare(0, 16, "http://127.0.0.1") != 0)
        return path.empty() || path[0] != '/' ? path : path.substr(1);
    std::size_t at = path.find('/');
    for (int i = 0; i < 3 && at != std::string::npos; ++i) at = path.find('/', at + 1);
    return at == std::string::npos ? std::string() : path.substr(at + 1);
}

std::string GetContentType(const std::string& path) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".png", "image/png"},
        {".gif", "image/gif"},
        {".ico", "image/vnd.microsoft.icon"},
        {".js", "application/x-javascript"},
        {".json", "application/json"},
        {".css", "text/css"},
        {".xml", "text/xml"},
        {".xsl", "text/xml"},
        {".jpg", "image/jpeg"},
        {".zip", "application/octet-stream"},
        {".woff", "application/font-woff"},
        {".svg", "image/svg+xml"},  // the page's icons
    };
    const std::string extension = KVTCOMMON::GetExtension(path);
    for (const auto& [known, type] : kTypes)
        if (extension == known) return type;
    return "text/html";
}

std::string FormatHTTPDate(long long time) {
    // Every reply asks for the text of its second (or an hour before it): each thread keeps the
    // last one it made.
    thread_local long long lastTime = 0;
    thread_local std::string lastText;
    if (time == lastTime && !lastText.empty()) return lastText;
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm fields{};
    if (::gmtime_r(&t, &fields) == nullptr) return std::string();
    char text[48];
    std::snprintf(text, sizeof text, "%.3s, %02d %.3s %d %.2d:%.2d:%.2d GMT",
                  kDayNames[fields.tm_wday], fields.tm_mday, kMonthNames[fields.tm_mon],
                  fields.tm_year + 1900, fields.tm_hour, fields.tm_min, fields.tm_sec);
    lastTime = time;
    lastText = text;
    return lastText;
}

int IsNotModifiedSince(const std::string& date, long long fileTime) {
    if (date.size() <= 24 || date[3] != ',' || date[4] != ' ' || date[7] != ' ' ||
        date[16] != ' ' || date[19] != ':' || date[22] != ':')
        return 1;
    std::tm fields{};
    fields.tm_mday = ReadNumber(date, 5, 2);
    fields.tm_mon = 0;
    for (int month = 0; month < 12; ++month)
        if (date.compare(8, 3, kMonthNames[month]) == 0) fields.tm_mon = month;
    fields.tm_year = ReadNumber(date, 12, 4) - 1900;
    fields.tm_hour = ReadNumber(date, 17, 2);
    fields.tm_min = ReadNumber(date, 20, 2);
    fields.tm_sec = ReadNumber(date, 23, 2);
    const long long given = static_cast<long long>(::timegm(&fields));
    return given >= fileTime ? 0 : 1;
}

void HTTPHandler::Classify(HTTPRequest& request) {
    request.route = ClassifyRequest(request);
}

int HTTPHandler::HandleRequest(HTTPRequest& request, HTTPResponse& response) {
    using Road = RequestRoute::Road;
    RequestRoute& route = request.route;
    response.status = 200;
    TouchLastRequestTime();
    if (route.road == Road::kNotAllowed) {
        response.status = 501;
        AddSafetyHeaders(response);
        return ReplyStatus;
    }

    // The lines' texts are built only when they are written.
    const int logLevel = Logger::GetLevel();
    if (logLevel >= 3) {
        Logger::PrintLevel(3, "Request Header Dump: Begin");
        for (const auto& [name, value] : request.headers)
            Logger::PrintLevel(3, "* %s : %s", name.c_str(),
                               RedactHeaderValue(name, value).c_str());
        Logger::PrintLevel(3, "Request Header Dump: End");
    }
    if (logLevel >= 2) {
        Logger::PrintLevel(2, "Requested Path : %s", route.path.c_str());
        Logger::PrintLevel(2, "Translated Path: %s/%s", GetHTMLRoot().c_str(),
                           route.relative.c_str());
        Logger::PrintLevel(2, "Request        : %s", RedactQueryValues(route.text).c_str());
        Logger::PrintLevel(2, "Content Type   : %s", route.contentType.c_str());
    }

    // HandleAtOnce has looked at the path already.
    const KVTCOMMON::BeneathFile file =
        route.road == Road::kFile ? LookAtPath(route) : KVTCOMMON::BeneathFile();
    int result = ReplyStatus;
    switch (route.road) {
        case Road::kNotAllowed:
        case Road::kRefused:
            result = Refuse(response);
            break;
        case Road::kUnreadable:
            response.status = 401;
            break;
        case Road::kFile:
            result = ServeFile(request, response, route.contentType, file);
            break;
        case Road::kRouter: {
            Logger::PrintLevel(2, "Calling App    : %s", route.path.c_str());
            response.body.Reset();
            {
                std::unique_lock<Common::Synchronization::RouterMutex> routerLock(g_routerMutex,
                                                                                  std::defer_lock);
                if (LaneRowOf(route.lane).routerMutex) routerLock.lock();
                response.status = RouteApplicationRequest(request, response.body);
            }
            FinishRouterReply(response, route.contentType);
            break;
        }
    }
    AddSafetyHeaders(response);
    LogEnd(route.path, response);
    return result;
}

bool HTTPHandler::HandleAtOnce(HTTPRequest& request, HTTPResponse& response, int& result) {
    using Road = RequestRoute::Road;
    RequestRoute& route = request.route;
    if (route.road != Road::kFile && route.road != Road::kRouter) return false;
    const KVTCOMMON::BeneathFile file = LookAtPath(route);
    if (route.road == Road::kFile) {
        TouchLastRequestTime();
        response.status = 200;
        Logger::PrintLevel(2, "Requested Path : %s", route.path.c_str());
        result = ServeFile(request, response, route.contentType, file);
    } else if (route.road == Road::kRouter && route.lane == Lane::kAtOnce) {
        response.status = 200;
        response.body.Reset();
        response.status = RouteCommandAtOnce(route, response.body);
        TouchLastRequestTime();
        FinishRouterReply(response, route.contentType);
        result = ReplyStatus;
    } else {
        return false;
    }
    AddSafetyHeaders(response);
    LogEnd(route.path, response);
    return true;
}

}  // namespace KVTCLIENT_PRIVATE
