// NVMe IDENTIFY (admin opcode 06h) of the controller (CNS 1, namespace 0) and of a namespace
// (CNS 0; namespace 1 unless the caller names another), each into a 4096-byte buffer of its own
// that is filled with 55h before the send, so a caller can tell bytes the drive did not write.
//
// Submission entry: byte 0 the opcode, bytes 4-7 the namespace id, bytes 24-31 the data pointer
// (this command's buffer), dword 9 (bytes 36-39) the length 4096, dword 10 (bytes 40-43) the CNS;
// everything else 0; direction in. The readers decode the identify data after a successful
// Execute; multi-byte fields are little-endian, texts are trimmed.
//
// Thread-safety: a command object belongs to one thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "COMMANDMOD/core/src/nvme/NVMECommand.h"
#include "COMMON/inc/CopyPtr.h"
#include "COMMON/src/ByteOrder.h"

class NVMEIdentify : public NVMECommand {
public:
    static constexpr std::uint32_t kSize = 4096;
    static constexpr std::uint8_t kOpcode = 0x06;
    static constexpr std::uint8_t kFill = 0x55;

    ~NVMEIdentify() override;
    // Points the entry and the request at this object's buffer (also after a copy) and sends.
    bool Send(NVMEDevice& device) override;
    // The 4096 bytes of identify data.
    const std::uint8_t* GetData() const { return data_.Get(); }
    // The readers decode the whole structure.
    std::uint32_t RequiredLength() const override { return kSize; }

protected:
    NVMEIdentify(std::uint32_t namespaceId, std::uint32_t cns);

    // The identify data as a bounded buffer for the little-endian field readers.
    std::span<const std::uint8_t> Bytes() const { return {data_.Get(), kSize}; }
    std::string Text(std::uint32_t offset, std::uint32_t length) const;

private:
    Common::copy_ptr<std::uint8_t> data_;
};

class NVMEIdentifyController : public NVMEIdentify {
public:
    NVMEIdentifyController();
    std::uint16_t GetVendorId() const { return Common::GetLe16(Bytes(), 0); }
    std::string GetSerialNumber() const { return Text(4, 20); }
    std::string GetModelNumber() const { return Text(24, 40); }
    std::string GetFirmwareRevision() const { return Text(64, 8); }
    // Firmware updates byte (260): bit 0 slot 1 read-only, bits 1-3 slot count, bit 4 activation
    // without reset.
    std::uint8_t GetFirmwareUpdates() const { return GetData()[260]; }
    std::uint32_t GetNamespaceCount() const { return Common::GetLe32(Bytes(), 516); }
};

class NVMEIdentifyNamespace : public NVMEIdentify {
public:
    explicit NVMEIdentifyNamespace(std::uint32_t namespaceId = 1);
    // Namespace size in blocks (bytes 0-7).
    std::uint64_t GetNamespaceSize() const { return Common::GetLe64(Bytes(), 0); }
    // 2 to the power LBADS of the format that byte 26 selects; 0 when LBADS is 32 or more.
    std::uint32_t GetBlockSize() const;
    // The 64-bit unique identifier (bytes 120-127) as hex, byte 120 first.
    std::string GetUniqueIdentifierHex() const;
};
