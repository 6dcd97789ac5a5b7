// Identity: who the process runs as and what the computer is called.
//
// IsAdministrator tells whether the process has administrator rights, which on this system means
// an effective user id of 0. HostName is the computer's fully qualified name: the host name when
// it already holds a domain, else the canonical name the resolver gives it; empty when either
// step fails. SystemIdentity asks the operating system; MemoryIdentity answers what a test set
// (no rights and an empty name until then).
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <mutex>
#include <string>

namespace Platform {

class Identity {
public:
    virtual ~Identity() = default;
    virtual bool IsAdministrator() = 0;
    virtual std::string HostName() = 0;
};

class SystemIdentity final : public Identity {
public:
    bool IsAdministrator() override;
    std::string HostName() override;
};

class MemoryIdentity final : public Identity {
public:
    void SetAdministrator(bool administrator);
    void SetHostName(const std::string& hostName);

    bool IsAdministrator() override;
    std::string HostName() override;

private:
    std::mutex mutex_;
    bool administrator_ = false;
    std::string hostName_;
};

}  // namespace Platform
