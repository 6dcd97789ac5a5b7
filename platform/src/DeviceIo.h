// Device I/O: the open / I/O-control / close calls through which every device command leaves the
// library, answered by a back end (simulator, pass-through, scripted fake). IoControl's contract:
// - `in` and `out` may be one buffer: the whole input is read before any output is written.
// - Success writes at most `outLen` bytes, sets `returned` and `error` 0, answers true. Failure
//   answers false, a Windows error number (WinErrors.h) in `error`, `returned` 0; only
//   ERROR_MORE_DATA (volume extents) may have written the fixed part, to size the next buffer.
// - Structures carrying a data pointer (SCSI and ATA pass-through direct, the SIS reset block) are
//   honoured, bounded by their transfer length.
// Thread-safety: calls from several threads at once; one handle is used by one thread at a time.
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
