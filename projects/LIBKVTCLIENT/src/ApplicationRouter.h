// The application router: every request the handler does not serve as a plain file. "/", "" and
// paths holding "strings/": the start page (kvt.htm), or for a name beginning "StringMap_" the
// current language's string maps (EF BB BF, then {"h": ..., "m": ...}); extensions other than .htm,
// .json and .zip: 401; proxy mode (a remote "host:port"): the request goes to the remote instance
// with the token from the 0600 file KVT_REMOTE_TOKEN_FILE names, its status and body come back;
// otherwise, after the start-up barrier, .json and .zip run the file name's command with the query
// (402 when malformed), .htm serves a page with tags. The exit event is kept up to date after each.
// It reads the road the request's route holds (RequestRoute, decided once) and runs holding what
// the request's lane holds (kLaneRows): the main lane's one request at a time.
#pragma once

#include <string>

#include "LIBKVTCLIENT/src/socketserver/HTTPMessage.h"

namespace KVTCLIENT_PRIVATE {

// The HTTP status; the reply is written to the acceptor and committed.
int RouteApplicationRequest(const HTTPRequest& request,
                            KVTCOMMON::AppDataResponseAcceptor& acceptor);

// A command of the lane kAtOnce (the session's keep-alive, a console line's echo: neither needs
// the browser layer), run on the connection's thread holding nothing, so that it answers while
// another request waits on a device; the HTTP status.
int RouteCommandAtOnce(const RequestRoute& route, KVTCOMMON::AppDataResponseAcceptor& acceptor);

// The token for the remote instance: the content (trimmed) of the file KVT_REMOTE_TOKEN_FILE
// names, when it is a regular file of ours that only we may read or write; else empty.
std::string ReadRemoteToken();

}  // namespace KVTCLIENT_PRIVATE
