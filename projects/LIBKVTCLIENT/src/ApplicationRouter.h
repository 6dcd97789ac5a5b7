// The application router: every request the handler does not serve as a plain file.
//   "/", "" and paths holding "strings/": the start page (kvt.htm) or, for a name beginning
//     with "StringMap_", the string maps of the current language (always that language,
//     whatever the name spells): EF BB BF, then {"h": ..., "m": ...};
//   other extensions than .htm, .json and .zip: 401;
//   proxy mode (a remote "host:port"): the request goes to the remote instance with its Host and
//     the token from the file KVT_REMOTE_TOKEN_FILE names (0600, ours), and its status and body
//     come back;
//   otherwise, after the start-up barrier: .json and .zip run the command of the file name with
//     the query's parameters (402 for a malformed query), .htm serves a page with tags.
// After a command or page (and the proxy road) the exit event is kept up to date.
// Runs under the server and router mutexes, one request at a time; the console's commands
// (IsConsoleCommandPath) under their own lane's lock instead, beside the others.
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
