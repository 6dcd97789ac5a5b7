// ServerSMBIOSInfoPublisher: the host's SMBIOS table, read once when built (provider 'RSMB', table
// 0, Platform::Firmware), the server's identity published on a new Schema::Server, and a walk over
// the structures of one type with their strings. The block is the 8-byte raw header then the
// structures (type, formatted length, handle, the rest, then the zero-terminated string set ended
// by another zero; string fields hold numbers from 1).
// Everything read is bounded by the bytes returned: the walk stops at the block's end and at a
// structure whose length is below 4; a field beyond the formatted area reads 0; a string running
// off the block ends there; a block under 8 bytes is no table.
// One object serves one operation on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Core {
class Device;
}

class ServerSMBIOSInfoPublisher : public Core::AttributePublisher, public Core::DevicePublisher {
public:
    // The first read's buffer; a larger table is read again at its own size.
    static constexpr std::uint32_t kInitialTableSize = 65536;
    static constexpr std::uint8_t kBiosInformation = 0;
    static constexpr std::uint8_t kSystemInformation = 1;
    static constexpr std::uint8_t kProcessorInformation = 4;
    static constexpr std::uint8_t kSystemSlots = 9;

    // Reads the table.
    ServerSMBIOSInfoPublisher();
    ~ServerSMBIOSInfoPublisher() override;

    // A table of at least 8 bytes was read.
    bool HasTable() const { return !table_.empty(); }
    // Bytes of the block, header included (0 without a table).
    std::uint32_t GetTableSize() const { return static_cast<std::uint32_t>(table_.size()); }

    // The first structure of `type` after `cursor` (null cursor: from the start); the cursor moves
    // to it. Null, and a null cursor, when there is none.
    const std::uint8_t* FindStructure(std::uint8_t type, const std::uint8_t*& cursor) const;
    // String `number` (1 for the first) of the string set at `strings` (a structure's address plus
    // its length byte); empty for 0, an empty set, a set with fewer strings or a pointer outside
    // the table.
    std::string GetString(std::uint8_t number, const std::uint8_t* strings) const;
    // Byte / little-endian word at `offset` of a structure's formatted area; 0 beyond it.
    std::uint8_t FieldByte(const std::uint8_t* structure, std::size_t offset) const;
    std::uint16_t FieldWord(const std::uint8_t* structure, std::size_t offset) const;
    // The string whose number is the byte at `offset` of the structure.
    std::string FieldString(const std::uint8_t* structure, std::size_t offset) const;

    // Publishes the SMBIOS version, BIOS, product and processor-socket attributes on `server` (each
    // unless empty), names it after the product (Schema::Server::SetName) and hands it to
    // `parent`'s ReceiveDevice. True when a System or a BIOS Information structure was found; false
    // at once, publishing and handing over nothing, without a table or when `server` is no
    // Schema::Server.
    bool PublishServerInfo(const Common::shared_ptr<Core::Device>& server,
                           const Common::shared_ptr<Core::Device>& parent);

private:
    // The structure after the one at `at` (its formatted area and string set); the end when none.
    std::size_t Next(std::size_t at) const;
    // A structure starts at `at`: its header lies in the table and its length covers it.
    bool IsStructure(std::size_t at) const;
    // String `number` of the string set at offset `p` (empty at or past the end).
    std::string StringAt(std::uint8_t number, std::size_t p) const;
    // Offset of `p` in the table; the table size when `p` lies outside it.
    std::size_t OffsetOf(const std::uint8_t* p) const;

    std::vector<std::uint8_t> table_;
};
