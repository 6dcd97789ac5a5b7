// ScriptedDeviceIo: a DeviceIo for tests that records every call and answers from a script. Opens
// succeed (handles 1, 2, ...) unless a failure was scripted for the path; an empty path fails with
// ERROR_PATH_NOT_FOUND.
// An I/O control answers like a buffered driver: the output starts as a copy of the input (zero
// beyond it), the next queued Reply edits it, and `returned` bytes (default: all of the output)
// reach the caller; with no Reply queued the echo answers with success. For the pass-through-direct
// controls the data sent through the structure's pointer is recorded, and a reply may write data
// back through it.
// Thread-safety: all members may be called from several threads; replies are taken in the order the
// I/O controls arrive.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/DeviceIo.h"

namespace Platform {

class ScriptedDeviceIo final : public DeviceIo {
public:
    // One recorded I/O control.
    struct Call {
        Handle handle = kInvalidHandle;
        std::string path;  // the path the handle was opened with
        std::uint32_t code = 0;
        std::vector<std::uint8_t> input;  // the input bytes as sent
        std::uint32_t outLen = 0;
        std::vector<std::uint8_t>
            directData;  // pass-through direct: the caller's data at send time
        // Reads a little-endian value of the input (0 beyond its end).
        std::uint32_t InputU32(std::size_t offset) const;
        std::uint16_t InputU16(std::size_t offset) const;
        std::uint8_t InputU8(std::size_t offset) const;
    };

    // One recorded open.
    struct OpenCall {
        std::string path;
        Access access = Access::ReadWrite;
        OpenResult result;
    };

    // A scripted answer.
    class Reply {
    public:
        // Fails the I/O control with a Windows error (nothing is written; with ERROR_MORE_DATA the
        // edited output is written, as the operating system writes a partial answer).
        Reply& Fail(std::uint32_t error);
        // Writes bytes / little-endian values over the echoed output at an offset.
        Reply& Set(std::size_t offset, std::vector<std::uint8_t> bytes);
        Reply& Set8(std::size_t offset, std::uint8_t value);
        Reply& Set16(std::size_t offset, std::uint16_t value);
        Reply& Set32(std::size_t offset, std::uint32_t value);
        // Zero-fills the output (over the echo) before the edits.
        Reply& ZeroOutput();
        // Reports this many returned bytes (default: the output buffer's size); at most that many
        // bytes reach the caller.
        Reply& Returned(std::uint32_t count);
        // Pass-through direct: writes these bytes to the caller's data buffer (bounded by the
        // structure's transfer length).
        Reply& DirectData(std::vector<std::uint8_t> bytes);
        // Free-form edit of the output buffer after the other edits.
        Reply& Edit(std::function<void(const Call&, std::vector<std::uint8_t>& output)> edit);

    private:
        friend class ScriptedDeviceIo;
        std::uint32_t error_ = 0;
        bool zero_ = false;
        std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> patches_;
        std::optional<std::uint32_t> returned_;
        std::optional<std::vector<std::uint8_t>> directData_;
        std::function<void(const Call&, std::vector<std::uint8_t>&)> edit_;
    };

    // Scripts an open failure for a path.
    void FailOpen(const std::string& path, std::uint32_t error);
    // Queues a reply for the next I/O control.
    void Push(Reply reply);
    // Queues `times` failures with `error` (e.g. ERROR_BUSY).
    void PushError(std::uint32_t error, int times = 1);
    // Replaces the reply used when the queue is empty.
    void SetDefault(Reply reply);
    // Forgets recorded calls (the script stays).
    void ClearCalls();

    std::vector<Call> Calls() const;
    std::vector<OpenCall> Opens() const;
    std::vector<Handle> Closes() const;
    // Handles opened and not closed.
    std::size_t OpenHandleCount() const;
    // Replies still queued.
    std::size_t PendingReplies() const;

    OpenResult Open(const std::string& path, Access access) override;
    void Close(Handle handle) override;
    bool IoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inLen,
                   void* out, std::uint32_t outLen, std::uint32_t& returned,
                   std::uint32_t& error) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::uint32_t> openFailures_;
    std::map<Handle, std::string> open_;
    Handle next_ = 1;
    std::deque<Reply> replies_;
    Reply default_;
    std::vector<Call> calls_;
    std::vector<OpenCall> opens_;
    std::vector<Handle> closes_;
};

}  // namespace Platform
