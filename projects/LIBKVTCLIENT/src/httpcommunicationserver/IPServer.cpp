#include "LIBKVTCLIENT/src/httpcommunicationserver/IPServer.h"

#include "platform/src/Sockets.h"

namespace KVTCLIENT_PRIVATE {

using Common::Synchronization::ScopedMutexLock;

namespace {
// Clients are taken from the backlog as they come (served or refused at once); the backlog only
// has to hold a burst of connects.
constexpr int ListenBacklog = 128;
}  // namespace

IPServer::IPServer(int port, const std::string& host)
    : usesGivenSocket_(false), port_(port), host_(host), givenSocket_(Platform::InvalidSocket) {}

IPServer::IPServer(std::uint64_t socket)
    : usesGivenSocket_(true), port_(0), givenSocket_(static_cast<int>(socket)) {}

IPServer::~IPServer() {
    Shutdown();
}

int IPServer::OpenSocket() {
    if (usesGivenSocket_) {
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        if (!Platform::GetBoundIPv4(givenSocket_, address, port)) return Platform::InvalidSocket;
        const bool unbound = address == 0 && port == 0;
        if (unbound && !Platform::BindIPv4(givenSocket_, Platform::LoopbackAddress, 0))
            return Platform::InvalidSocket;
        return givenSocket_;
    }
    std::uint32_t address = Platform::LoopbackAddress;
    if (!host_.empty() && !Platform::ParseIPv4(host_, address)) return Platform::InvalidSocket;
    // The server runs the storage commands of whoever reaches it: never beyond this machine.
    if (!Platform::IsLoopback(address)) return Platform::InvalidSocket;
    const int s = Platform::CreateTcpSocket();
    if (s == Platform::InvalidSocket) return s;
    if (port_ < 0 || port_ > 65535 ||
        !Platform::BindIPv4(s, address, static_cast<std::uint16_t>(port_))) {
        Platform::CloseSocket(s);
        return Platform::InvalidSocket;
    }
    return s;
}

std::string IPServer::Listen() {
    const auto text = [this] {
        return addressText_.empty() ? std::string() : addressText_ + ":" + portText_;
    };
    if (listener_ != nullptr) return text();

    const int s = OpenSocket();
    if (s == Platform::InvalidSocket) return text();
    const auto drop = [this, s] {
        if (!usesGivenSocket_) Platform::CloseSocket(s);
    };
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (!Platform::GetBoundIPv4(s, address, port) || !Platform::IsLoopback(address)) {
        drop();
        return text();
    }
    portText_ = std::to_string(port);
    addressText_ = Platform::FormatIPv4(address);
    if (!Platform::ListenOn(s, ListenBacklog)) {
        drop();
        return text();
    }
    const int wake = Platform::CreateWakeEvent();
    if (wake == Platform::InvalidSocket) {
        drop();
        return text();
    }

    ScopedMutexLock<ServerMutex> lock(mutex_);
    listenSocket_ = s;
    wakeEvent_ = wake;
    listener_ = new IPListenThread(handler_, listenSocket_, wakeEvent_, &mutex_, timeouts_);
    listenerThread_ = KVTCOMMON::StartThread(listener_);
    return text();
}

void IPServer::Shutdown() {
    if (listener_ == nullptr) return;
    Platform::SignalWakeEvent(wakeEvent_);
    KVTCOMMON::ReleaseThreadRecord(listenerThread_);
    delete listener_;  // joins any connection the listener left behind
    listener_ = nullptr;
    Platform::CloseSocket(listenSocket_);
    Platform::CloseWakeEvent(wakeEvent_);
    listenSocket_ = Platform::InvalidSocket;
    wakeEvent_ = Platform::InvalidSocket;
}

std::size_t IPServer::GetConnectionCount() const {
    return listener_ == nullptr ? 0 : listener_->GetLiveCount();
}

}  // namespace KVTCLIENT_PRIVATE
