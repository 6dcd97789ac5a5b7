// simtest::ForwardingDeviceIo: a Platform::DeviceIo that hands every call to another one, the
// base of the tests' stand-ins that watch or hold a few of them (a derived class overrides
// IoControl and calls this one's).
//
// Thread-safety: as the device I/O it forwards to.
#pragma once

#include <cstdint>
#include <string>

#include "platform/src/DeviceIo.h"

namespace simtest {

class ForwardingDeviceIo : public Platform::DeviceIo {
public:
    explicit ForwardingDeviceIo(Platform::DeviceIo* io) : io_(io) {}

    Platform::OpenResult Open(const std::string& path, Platform::Access access) override {
        return io_->Open(path, access);
    }
    void Close(Platform::Handle handle) override { io_->Close(handle); }
    bool IoControl(Platform::Handle handle, std::uint32_t code, const void* in, std::uint32_t inLen,
                   void* out, std::uint32_t outLen, std::uint32_t& returned,
                   std::uint32_t& error) override {
        return io_->IoControl(handle, code, in, inLen, out, outLen, returned, error);
    }
    void Pace(std::uint32_t milliseconds) override { io_->Pace(milliseconds); }

private:
    Platform::DeviceIo* io_;
};

}  // namespace simtest
