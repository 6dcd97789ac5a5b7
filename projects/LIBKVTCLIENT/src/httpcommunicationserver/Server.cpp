#include "LIBKVTCLIENT/src/httpcommunicationserver/Server.h"

#include <cstring>
#include <string>

#include "LIBKVTCLIENT/src/ModuleState.h"
#include "LIBKVTCLIENT/src/httpcommunicationserver/IPServer.h"
#include "LIBKVTCLIENT/src/httphandler/HTTPHandler.h"

namespace KVTCLIENT {

Server::Server(int port, const char* host, const char* applicationName)
    : impl_(new KVTCLIENT_PRIVATE::IPServer(port, host == nullptr ? "" : host)) {
    impl_->SetMethodHandler(Common::shared_ptr<KVTCLIENT_PRIVATE::MethodHandler>(
        new KVTCLIENT_PRIVATE::HTTPHandler(applicationName == nullptr ? "" : applicationName)));
}

Server::Server(std::uint64_t socket) : impl_(new KVTCLIENT_PRIVATE::IPServer(socket)) {
    impl_->SetMethodHandler(Common::shared_ptr<KVTCLIENT_PRIVATE::MethodHandler>(
        new KVTCLIENT_PRIVATE::HTTPHandler("kvt")));
}

Server::~Server() {
    Shutdown();
    delete impl_;
}

bool Server::Listen(char* buffer, std::uint64_t size) {
    const std::string text = impl_->Listen();
    // The address (and the start URL) is out from here on: an Exit may come before the host waits.
    if (!text.empty() && !exitArmed_) {
        KVTCLIENT_PRIVATE::PublishExitEvent();
        exitArmed_ = true;
    }
    if (buffer == nullptr || text.size() >= size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

void Server::Shutdown() {
    impl_->Shutdown();
    if (exitArmed_) KVTCLIENT_PRIVATE::WithdrawExitEvent();
    exitArmed_ = false;
}

}  // namespace KVTCLIENT
