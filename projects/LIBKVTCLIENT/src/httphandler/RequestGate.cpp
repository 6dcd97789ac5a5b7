#include "LIBKVTCLIENT/src/httphandler/RequestGate.h"

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCLIENT/src/ModuleState.h"
#include "LIBKVTCLIENT/src/processhtmtags/QueryParameters.h"
#include "LIBKVTCOMMON/src/TextConversions.h"

namespace KVTCLIENT_PRIVATE {

namespace {

bool IsOurAuthority(const std::string& value, std::uint16_t port) {
    if (port == 0) return false;
    KVT_GCC12_BOGUS_RESTRICT(const std::string suffix = ":" + std::to_string(port);)
    return value == "127.0.0.1" + suffix || value == "localhost" + suffix;
}

}  // namespace

Common::vector<std::string> FindHeaderValues(const HeaderMap& headers, const std::string& name) {
    Common::vector<std::string> values;
    for (const auto& [headerName, value] : headers)
        if (SameHeaderName(headerName, name)) values.PushBack(value);
    return values;
}

bool IsAllowedMethod(const std::string& method) {
    return method == "GET" || method == "HEAD" || method == "POST";
}

bool PassesHostCheck(const HTTPRequest& request) {
    for (const std::string& host : FindHeaderValues(request.headers, "Host"))
        if (!IsOurAuthority(host, request.localPort)) return false;
    return true;
}

bool PassesApplicationGate(const HTTPRequest& request) {
    if (!PassesHostCheck(request) || FindHeaderValues(request.headers, "Host").Empty())
        return false;
    for (const std::string& origin : FindHeaderValues(request.headers, "Origin"))
        if (origin.compare(0, 7, "http://") != 0 ||
            !IsOurAuthority(origin.substr(7), request.localPort))
            return false;
    for (const std::string& site : FindHeaderValues(request.headers, "Sec-Fetch-Site")) {
        const std::string lower = Common::ToLower(Common::Trim(site));
        if (lower == "cross-site" || lower == "same-site") return false;
    }
    const Common::vector<std::string> tokens =
        FindHeaderValues(request.headers, kAccessTokenHeader);
    if (tokens.Size() != 1) return false;
    return IsAccessToken(tokens[0]);
}

std::string RedactQueryValues(const std::string& query) {
    std::string out;
    bool first = true;
    for (const std::string& item : KVTCOMMON::SplitString(query, "&")) {
        if (!first) out += "&";
        first = false;
        const std::string decoded = DecodeQueryItem(item);
        if (decoded.compare(0, 2, "PV") == 0) {
            const std::size_t equals = decoded.find('=');
            out += (equals == std::string::npos ? decoded : decoded.substr(0, equals + 1)) + "***";
        } else {
            out += item;
        }
    }
    return out;
}

std::string RedactHeaderValue(const std::string& name, const std::string& value) {
    return Common::ToLower(name) == Common::ToLower(kAccessTokenHeader) ? std::string("***")
                                                                        : value;
}

}  // namespace KVTCLIENT_PRIVATE
