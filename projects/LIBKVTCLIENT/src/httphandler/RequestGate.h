// The checks every request passes before the handler acts on it. The server answers only the
// browser of this machine's user; a page of any other site, which that browser may also show,
// must not reach the application (cross-site requests, DNS rebinding).
//
// - Method: GET, HEAD and POST only (any other: 501, nothing runs).
// - Host: every Host header (names matched without case) exactly "127.0.0.1:<port>" or
//   "localhost:<port>", <port> being the one the client reached. The connection has already
//   applied an absolute URI's host to it.
// - Application requests (everything but plain files) besides: a Host header; Origin, when
//   present, "http://127.0.0.1:<port>" or "http://localhost:<port>"; Sec-Fetch-Site neither
//   "cross-site" nor "same-site"; X-KVT-Token equal to the per-launch token (compared in constant
//   time). No cookie is ever trusted.
// A request that fails is answered 402 before any file is read or command run.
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
