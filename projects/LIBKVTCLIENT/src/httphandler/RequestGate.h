// The checks every request passes before the handler acts on it: only this machine's user's browser
// is answered, never a page of another site it shows (cross-site requests, DNS rebinding).
// - Method: GET, HEAD and POST only (any other: 501, nothing runs).
// - Host: every Host header exactly "127.0.0.1:<port>" or "localhost:<port>" (without case), <port>
//   the one reached; an absolute URI's host has already been applied.
// - Application requests (all but plain files) besides: a Host header; Origin, if present,
//   "http://127.0.0.1:<port>" or "http://localhost:<port>"; Sec-Fetch-Site neither "cross-site" nor
//   "same-site"; X-KVT-Token equal to the per-launch token (constant-time). No cookie is trusted.
// A failing request is answered 402 before any file is read or command run.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "LIBKVTCLIENT/src/socketserver/HTTPMessage.h"

namespace KVTCLIENT_PRIVATE {

inline constexpr char kAccessTokenHeader[] = "X-KVT-Token";

// The values of every header whose name equals name without regard to case.
Common::vector<std::string> FindHeaderValues(const HeaderMap& headers, const std::string& name);

bool IsAllowedMethod(const std::string& method);
// Every Host header names this server.
bool PassesHostCheck(const HTTPRequest& request);
// The further checks of an application request.
bool PassesApplicationGate(const HTTPRequest& request);

// A query for the log: the value of every PV item as "***".
std::string RedactQueryValues(const std::string& query);
// A header value for the log: the token as "***".
std::string RedactHeaderValue(const std::string& name, const std::string& value);

}  // namespace KVTCLIENT_PRIVATE
