// Device I/O: the open / I/O-control / close calls through which every device command leaves the
// library, cut at the operating system's call so a back end (the simulator, a Linux pass-through,
// a scripted fake in tests) can answer them.
//
// Contract of IoControl, which every back end keeps:
//  - `in` and `out` may be the same buffer (most pass-through packets go in and out in place);
//    the back end reads the whole input before it writes any output.
//  - On success the back end writes at most `outLen` bytes to `out`, sets `returned` to the count
//    written and `error` to 0, and answers true. On failure it answers false with a Windows error
//    number (WinErrors.h) in `error`; `returned` is then 0. One exception: a control that
//    fails with ERROR_MORE_DATA (the volume-extent query) may have written the fixed part of its
//    answer, so the caller can size the next buffer from it.
//  - Structures that carry a data-buffer pointer (SCSI and ATA pass-through direct, the SIS
//    reset block) are honoured: the back end reads and writes the caller's memory they name,
//    bounded by the transfer length of the same structure.
//
// Thread-safety: implementations must accept calls from several threads at once; one handle is
// used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

// An open device node; kInvalidHandle (all bits set) when not open.
using Handle = std::uintptr_t;
inline constexpr Handle kInvalidHandle = ~Handle{0};

// Requested access of an open (sharing is always read and write, open-existing).
enum class Access : std::uint8_t { Read, ReadWrite };

// Outcome of Open: a handle, or kInvalidHandle with the Windows error.
struct OpenResult {
    Handle handle = kInvalidHandle;
    std::uint32_t error = 0;
    bool IsOpen() const { return handle != kInvalidHandle; }
};

class DeviceIo {
public:
    virtual ~DeviceIo() = default;

    // Opens a device node by path (e.g. a device-interface path or "\\.\PhysicalDrive3").
    virtual OpenResult Open(const std::string& path, Access access) = 0;

    // Closes a handle from Open; an invalid or unknown handle is ignored.
    virtual void Close(Handle handle) = 0;

    // Sends one I/O control synchronously (contract above).
    virtual bool IoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inLen,
                           void* out, std::uint32_t outLen, std::uint32_t& returned,
                           std::uint32_t& error) = 0;

    // Waits between two requests to a device that needs time between them (an expander walked
    // phy by phy). Real hardware waits on the platform clock; a back end whose devices need no
    // such pause (simulated hardware) overrides it and keeps the time on its own account.
    virtual void Pace(std::uint32_t milliseconds);
};

}  // namespace Platform
