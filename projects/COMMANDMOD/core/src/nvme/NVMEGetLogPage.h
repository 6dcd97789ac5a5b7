// NVMe GET LOG PAGE (admin opcode 02h) of one log into a buffer the command owns, filled with 55h
// before the send so bytes the drive did not write can be told apart.
//
// Submission entry: byte 0 the opcode, bytes 4-7 the namespace id FFFFFFFFh (the controller as a
// whole), bytes 24-31 the data pointer (this command's buffer), dword 9 (bytes 36-39) the length,
// dword 10 (bytes 40-43) the log identifier in bits 7-0 and the number of dwords less one in bits
// 27-16; everything else 0; direction in. A read that returns fewer bytes than the log fails.
//
// Thread-safety: a command object belongs to one thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "COMMANDMOD/core/src/nvme/NVMECommand.h"
#include "COMMON/inc/CopyPtr.h"

// The SMART / health information log (log identifier 02h): 512 bytes.
struct _NVM_GET_LOG_PAGE_SMART_HEALTH_INFORMATION_LOG_ENTRY {
    std::uint8_t bytes[512];
};

template <class Entry, std::uint8_t LogId>
class NVMEGetLogPage : public NVMECommand {
public:
    static constexpr std::uint32_t kSize = sizeof(Entry);
    static constexpr std::uint8_t kOpcode = 0x02;
    static constexpr std::uint8_t kFill = 0x55;
    static_assert(kSize % 4 == 0 && kSize / 4 - 1 <= 0xFFF, "whole dwords the field can count");

    NVMEGetLogPage() : data_(std::uint64_t{kSize}) {
        std::memset(data_.Bytes(), kFill, kSize);
        request_.direction = Interface::SysMod::Command::kDirectionIn;
        request_.command[0] = kOpcode;
        const std::uint32_t allNamespaces = 0xFFFFFFFF;
        std::memcpy(request_.command + 4, &allNamespaces, 4);
        const std::uint32_t length = kSize;
        std::memcpy(request_.command + 36, &length, 4);
        const std::uint32_t dword10 = ((kSize / 4 - 1) << 16) | LogId;
        std::memcpy(request_.command + 40, &dword10, 4);
        request_.buffer = data_.Bytes();
        request_.length = kSize;
    }
    ~NVMEGetLogPage() override = default;

    // Points the entry and the request at this object's buffer (also after a copy) and sends.
    bool Send(NVMEDevice& device) override {
        const std::uint64_t pointer = reinterpret_cast<std::uintptr_t>(data_.Bytes());
        std::memcpy(request_.command + 24, &pointer, 8);
        request_.buffer = data_.Bytes();
        request_.length = kSize;
        return NVMECommand::Send(device);
    }
    std::uint32_t RequiredLength() const override { return kSize; }
    const std::uint8_t* GetData() const { return data_.Bytes(); }

private:
    Common::copy_ptr<Entry> data_;
};
