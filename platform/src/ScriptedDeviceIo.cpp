#include "platform/src/ScriptedDeviceIo.h"

#include <algorithm>
#include <cstring>

#include "platform/src/IoControlCodes.h"
#include "platform/src/WinErrors.h"
#include "platform/src/WinIoLayouts.h"

namespace Platform {

namespace {

std::uint32_t ReadLe(const std::vector<std::uint8_t>& bytes, std::size_t offset, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        const std::size_t at = offset + static_cast<std::size_t>(i);
        value = (value << 8) | (at < bytes.size() ? bytes[at] : 0u);
    }
    return value;
}

std::vector<std::uint8_t> LittleEndian(std::uint32_t value, int width) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

// The caller's data buffer named by a pass-through-direct structure, if the code has one.
bool DirectBuffer(std::uint32_t code, const std::vector<std::uint8_t>& input, std::uint8_t*& data,
                  std::uint32_t& length) {
    if (code == IoControl::kScsiPassThroughDirect &&
        input.size() >= sizeof(Layout::ScsiPassThroughDirect)) {
        const auto sptd = Layout::Load<Layout::ScsiPassThroughDirect>(input.data(), 0);
        data = Layout::PointerFrom(sptd.dataBuffer);
        length = sptd.dataTransferLength;
        return data != nullptr;
    }
    if (code == IoControl::kAtaPassThroughDirect &&
        input.size() >= sizeof(Layout::AtaPassThroughDirect)) {
        const auto apt = Layout::Load<Layout::AtaPassThroughDirect>(input.data(), 0);
        data = Layout::PointerFrom(apt.dataBuffer);
        length = apt.dataTransferLength;
        return data != nullptr;
    }
    return false;
}

}  // namespace

std::uint32_t ScriptedDeviceIo::Call::InputU32(std::size_t offset) const {
    return ReadLe(input, offset, 4);
}
std::uint16_t ScriptedDeviceIo::Call::InputU16(std::size_t offset) const {
    return static_cast<std::uint16_t>(ReadLe(input, offset, 2));
}
std::uint8_t ScriptedDeviceIo::Call::InputU8(std::size_t offset) const {
    return static_cast<std::uint8_t>(ReadLe(input, offset, 1));
}

ScriptedDeviceIo::Reply& ScriptedDeviceIo::Reply::Fail(std::uint32_t error) {
    error_ = error;
    return *this;
}
ScriptedDeviceIo::Reply& ScriptedDeviceIo::Reply::Set(std::size_t offset,
                                                      std::vector<std::uint8_t> bytes) {
    patches_.emplace_back(offset, std::move(bytes));
    return *this;
}
ScriptedDeviceIo::Reply& ScriptedDeviceIo::Reply::Set8(std::size_t offset, std::uint8_t value) {
    return Set(offset, {value});
}
ScriptedDeviceIo::Reply& ScriptedDeviceIo::Reply::Set16(std::size_t offset, std::uint16_t value) {
    return Set(offset, LittleEndian(value, 2));
}
ScriptedDeviceIo::Reply& ScriptedDeviceIo::Reply::Set32(std::size_t offset, std::uint32_t value) {
    return Set(offset, LittleEndian(value, 4));
}
ScriptedDeviceIo::Reply& ScriptedDeviceIo::Reply::ZeroOutput() {
    zero_ = true;
    return *this;
}
ScriptedDeviceIo::Reply& ScriptedDeviceIo::Reply::Returned(std::uint32_t count) {
    returned_ = count;
    return *this;
}
ScriptedDeviceIo::Reply& ScriptedDeviceIo::Reply::DirectData(std::vector<std::uint8_t> bytes) {
    directData_ = std::move(bytes);
    return *this;
}
ScriptedDeviceIo::Reply& ScriptedDeviceIo::Reply::Edit(
    std::function<void(const Call&, std::vector<std::uint8_t>& output)> edit) {
    edit_ = std::move(edit);
    return *this;
}

void ScriptedDeviceIo::FailOpen(const std::string& path, std::uint32_t error) {
    std::lock_guard<std::mutex> lock(mutex_);
    openFailures_[path] = error;
}

void ScriptedDeviceIo::Push(Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.push_back(std::move(reply));
}

void ScriptedDeviceIo::PushError(std::uint32_t error, int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < times; ++i) replies_.push_back(Reply().Fail(error));
}

void ScriptedDeviceIo::SetDefault(Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    default_ = std::move(reply);
}

void ScriptedDeviceIo::ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    opens_.clear();
    closes_.clear();
}

std::vector<ScriptedDeviceIo::Call> ScriptedDeviceIo::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<ScriptedDeviceIo::OpenCall> ScriptedDeviceIo::Opens() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_;
}

std::vector<Handle> ScriptedDeviceIo::Closes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closes_;
}

std::size_t ScriptedDeviceIo::OpenHandleCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_.size();
}

std::size_t ScriptedDeviceIo::PendingReplies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return replies_.size();
}

OpenResult ScriptedDeviceIo::Open(const std::string& path, Access access) {
    std::lock_guard<std::mutex> lock(mutex_);
    OpenResult result;
    if (path.empty()) {
        result.error = kErrorPathNotFound;
    } else if (auto it = openFailures_.find(path); it != openFailures_.end()) {
        result.error = it->second;
    } else {
        result.handle = next_++;
        open_[result.handle] = path;
    }
    opens_.push_back(OpenCall{path, access, result});
    return result;
}

void ScriptedDeviceIo::Close(Handle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    closes_.push_back(handle);
    open_.erase(handle);
}

bool ScriptedDeviceIo::IoControl(Handle handle, std::uint32_t code, const void* in,
                                 std::uint32_t inLen, void* out, std::uint32_t outLen,
                                 std::uint32_t& returned, std::uint32_t& error) {
    Call call;
    Reply reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        call.handle = handle;
        call.code = code;
        call.outLen = outLen;
        if (in && inLen)
            call.input.assign(static_cast<const std::uint8_t*>(in),
                              static_cast<const std::uint8_t*>(in) + inLen);
        std::uint8_t* data = nullptr;
        std::uint32_t dataLength = 0;
        if (DirectBuffer(code, call.input, data, dataLength))
            call.directData.assign(data, data + dataLength);
        auto it = open_.find(handle);
        if (it != open_.end()) call.path = it->second;
        calls_.push_back(call);
        if (it == open_.end()) {
            returned = 0;
            error = kErrorInvalidHandle;
            return false;
        }
        if (!replies_.empty()) {
            reply = std::move(replies_.front());
            replies_.pop_front();
        } else {
            reply = default_;
        }
    }

    returned = 0;
    if (reply.error_ != 0 && reply.error_ != kErrorMoreData) {
        error = reply.error_;
        return false;
    }
    // Buffered answer: the output starts as the input, edited by the reply.
    std::vector<std::uint8_t> output(outLen, 0);
    if (!reply.zero_)
        std::copy_n(call.input.begin(), std::min<std::size_t>(call.input.size(), outLen),
                    output.begin());
    for (const auto& [offset, bytes] : reply.patches_) {
        for (std::size_t i = 0; i < bytes.size() && offset + i < output.size(); ++i)
            output[offset + i] = bytes[i];
    }
    if (reply.directData_) {
        std::uint8_t* data = nullptr;
        std::uint32_t dataLength = 0;
        if (DirectBuffer(code, call.input, data, dataLength)) {
            std::memcpy(data, reply.directData_->data(),
                        std::min<std::size_t>(dataLength, reply.directData_->size()));
        }
    }
    if (reply.edit_) {
        reply.edit_(call, output);
        output.resize(outLen);
    }
    const std::uint32_t count = std::min(outLen, reply.returned_.value_or(outLen));
    if (out && count) std::memcpy(out, output.data(), count);
    if (reply.error_ != 0) {
        // ERROR_MORE_DATA: the fixed part of the answer came back, the call still failed.
        error = reply.error_;
        return false;
    }
    returned = count;
    error = 0;
    return true;
}

}  // namespace Platform
