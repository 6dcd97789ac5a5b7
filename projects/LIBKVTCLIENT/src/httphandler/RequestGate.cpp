/*
 * Answers yes or no on a request's method and headers, and masks secrets in text meant for the
 * log. PassesHostCheck lets a request without a Host header through; PassesApplicationGate repeats
 * the host test more strictly and adds origin, site and token. The checks keep no state here and
 * read the port the request reached from the request itself.
 */
#include "LIBKVTCLIENT/src/httphandler/RequestGate.h"

#include <charconv>
#include <string_view>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCLIENT/src/ModuleState.h"
#include "LIBKVTCLIENT/src/processhtmtags/QueryParameters.h"
#include "LIBKVTCOMMON/src/TextConversions.h"

namespace KVTCLIENT_PRIVATE {

namespace {

// "127.0.0.1:<port>" or "localhost:<port>", the port in decimal; never for port 0.
bool IsOurAuthority(std::string_view value, std::uint16_t port) {
    if (port == 0) return false;
    // A 16-bit port has at most five digits. to_chars writes no terminating NUL, so the view's
    // length comes from the end pointer it returns.
    char digits[8];
    const std::string_view portText(
        digits, std::to_chars(digits, digits + sizeof digits, port).ptr - digits);
    // The exact length leaves no room for extra text between or after the parts: with port 8080,
    // "localhost:8080" has 9 + 1 + 4 = 14 characters and passes, while "localhost:80801" has 15
    // and fails.
    for (const std::string_view host :
         {std::string_view("127.0.0.1"), std::string_view("localhost")})
        if (value.size() == host.size() + 1 + portText.size() && value.starts_with(host) &&
            value[host.size()] == ':' && value.ends_with(portText))
            return true;
    return false;
}

// The value of the header named name without regard to case, or null. The map orders names
// without case, so it holds one at most.
const std::string* HeaderValue(const HeaderMap& headers, const std::string& name) {
    const auto found = headers.Find(name);
    return found == headers.End() ? nullptr : &found->second;
}

}  // namespace

Common::vector<std::string> FindHeaderValues(const HeaderMap& headers, const std::string& name) {
    Common::vector<std::string> values;
    if (const std::string* value = HeaderValue(headers, name)) values.PushBack(*value);
    return values;
}

bool IsAllowedMethod(const std::string& method) {
    return method == "GET" || method == "HEAD" || method == "POST";
}

bool PassesHostCheck(const HTTPRequest& request) {
    const std::string* host = HeaderValue(request.headers, "Host");
    return host == nullptr || IsOurAuthority(*host, request.localPort);
}

bool PassesApplicationGate(const HTTPRequest& request) {
    const std::string* host = HeaderValue(request.headers, "Host");
    if (host == nullptr || !IsOurAuthority(*host, request.localPort)) return false;
    if (const std::string* origin = HeaderValue(request.headers, "Origin"))
        if (origin->compare(0, 7, "http://") != 0 ||
            !IsOurAuthority(std::string_view(*origin).substr(7), request.localPort))
            return false;
    // Only these two values refuse; an absent header or any other value goes on to the token
    // check.
    if (const std::string* site = HeaderValue(request.headers, "Sec-Fetch-Site")) {
        const std::string lower = Common::ToLower(Common::Trim(*site));
        if (lower == "cross-site" || lower == "same-site") return false;
    }
    const std::string* token = HeaderValue(request.headers, kAccessTokenHeader);
    return token != nullptr && IsAccessToken(*token);
}

std::string RedactQueryValues(const std::string& query) {
    std::string out;
    bool first = true;
    for (const std::string& item : KVTCOMMON::SplitString(query, "&")) {
        if (!first) out += "&";
        first = false;
        // The name is tested on the decoded item, so an encoded "=" does not hide a value:
        // "PV0%3Dabc" is logged as "PV0=***". Other items are written as they came, still encoded.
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
