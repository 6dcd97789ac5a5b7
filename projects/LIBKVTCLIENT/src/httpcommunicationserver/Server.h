// KVTCLIENT::Server: the library's loopback web server as its host program sees it.
//
//   KVTCLIENT::Server server(0, "", "kvt");   // any free port on 127.0.0.1
//   char address[32];
//   server.Listen(address, sizeof address);   // "127.0.0.1:51234"
//   ...
//   server.Shutdown();                        // returns when every server thread has ended
//
// Nothing is opened before Listen. Construct, Listen, Shutdown and destroy on one thread.
#pragma once

#include <cstdint>

namespace KVTCLIENT_PRIVATE {
class ServerImpl;
}

namespace KVTCLIENT {

class Server {
public:
    // A server for port (0: any free port) and host (null or empty: 127.0.0.1; only loopback
    // addresses are served), handling requests for the application name.
    Server(int port, const char* host, const char* applicationName);
    // The same over an open socket, for the application "kvt".
    explicit Server(std::uint64_t socket);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    // Shuts down first when still listening.
    ~Server();

    // Starts listening (once; a second call starts nothing) and copies "address:port" with its
    // terminator into buffer. False, buffer untouched, when the text does not fit in size bytes.
    // An empty text (nothing could be bound) is copied too.
    // From a Listen that bound until Shutdown, the browser's exit command is kept for the host's
    // WaitForExitCommand, also when it comes before the wait begins.
    bool Listen(char* buffer, std::uint64_t size);
    void Shutdown();

private:
    KVTCLIENT_PRIVATE::ServerImpl* impl_;
    bool exitArmed_ = false;  // this server published the exit event
};

}  // namespace KVTCLIENT
