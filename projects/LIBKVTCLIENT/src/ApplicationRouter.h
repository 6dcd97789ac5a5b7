// The application router: every request the handler does not serve as a plain file. "/", "" and
// paths holding "strings/": the start page (kvt.htm), or for a name beginning "StringMap_" the
// current language's string maps (EF BB BF, then {"h": ..., "m": ...}); extensions other than .htm,
// .json and .zip: 401; proxy mode (a remote "host:port"): the request goes to the remote instance
// with the token from the 0600 file KVT_REMOTE_TOKEN_FILE names, its status and body come back;
// otherwise, after the start-up barrier, .json and .zip run the file name's command with the query
// (402 when malformed), .htm serves a page with tags. The exit event is kept up to date after each.
// Runs under the server and router mutexes, one request at a time; the console's commands
// (IsConsoleCommandPath) under their lane's lock instead.
#pragma once

#include <string>

#include "LIBKVTCLIENT/src/socketserver/HTTPMessage.h"

namespace KVTCLIENT_PRIVATE {

// The HTTP status; the reply is written to the acceptor and committed.
int RouteApplicationRequest(const HTTPRequest& request, const std::string& path,
                            const std::string& requestText,
                            KVTCOMMON::AppDataResponseAcceptor& acceptor);

// A command that needs nothing of the browser layer (the session's keep-alive), run on the
// connection's thread without the server and router mutexes, so it answers while another request
// waits on a device: false, and nothing written, in proxy mode (the remote instance answers it).
bool RouteCommandAtOnce(const std::string& name, const std::string& requestText,
                        KVTCOMMON::AppDataResponseAcceptor& acceptor, int& status);

// The URI path names one of the console's commands (".json"), outside proxy mode: it touches
// nothing the router's other roads share and may run beside them.
bool IsConsoleCommandPath(const std::string& path);

// The token for the remote instance: the content (trimmed) of the file KVT_REMOTE_TOKEN_FILE
// names, when it is a regular file of ours that only we may read or write; else empty.
std::string ReadRemoteToken();

}  // namespace KVTCLIENT_PRIVATE
