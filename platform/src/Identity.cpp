/*
 * Answers the two identity questions either from the operating system or from values held under a
 * mutex.
 */
#include "platform/src/Identity.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>

namespace Platform {

bool SystemIdentity::IsAdministrator() {
    return ::geteuid() == 0;
}

std::string SystemIdentity::HostName() {
    // The zero-filled array is one byte longer than the size passed on, so a name cut short still
    // ends in a null.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::string();
    const std::string host(name);
    if (host.find('.') != std::string::npos) return host;

    // A name without a dot, such as "alpha", goes to the resolver; AI_CANONNAME puts the canonical
    // name in the first result.
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    struct addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return std::string();
    // The name belongs to the result list, so it is copied before the list is freed.
    std::string canonical = found->ai_canonname ? found->ai_canonname : "";
    ::freeaddrinfo(found);
    return canonical;
}

void MemoryIdentity::SetAdministrator(bool administrator) {
    std::lock_guard<std::mutex> lock(mutex_);
    administrator_ = administrator;
}

void MemoryIdentity::SetHostName(const std::string& hostName) {
    std::lock_guard<std::mutex> lock(mutex_);
    hostName_ = hostName;
}

bool MemoryIdentity::IsAdministrator() {
    std::lock_guard<std::mutex> lock(mutex_);
    return administrator_;
}

std::string MemoryIdentity::HostName() {
    std::lock_guard<std::mutex> lock(mutex_);
    return hostName_;
}

}  // namespace Platform
