// RISReader: reads the configuration record (RIS) a controller wrote on one physical drive,
// checks it and decodes the writer's serial number and the drive's box and bay in its table.
//
// Everything is read by the constructor: the drive's identify data (15h, through the controller;
// a failure leaves zeros), then, when bQBXSupport is 0, dwRISSize blocks of wLogicalBlockSize
// bytes from qwRISStartingLBA, eight blocks a read when the count is a multiple of 8, else one,
// cache bypassed and not filled. READ(10) serves a record that lies wholly below block 2^32,
// READ(16) any other. The first failed read ends the reading; the rest stays zero. A block size
// of 0, or a record of more than kMaxRISBytes, is not read at all.
//
// RIS layout (big-endian): byte 0 the drive's entry; 4 CRC-32 (zlib, from 0) over the bytes from
// 8 up to the end offset at 24; 8 "VQRD_RIS"; 16 format, valid 9 to 259; 4192 the writer's serial
// number (16 characters, to the first NUL); 16437 + 28 n and 16438 + 28 n box and bay of entry n.
// Every field and the CRC span are read only inside the bytes read: outside them a check fails
// and an accessor answers 0 or an empty text.
//
// Thread-safety: a reader belongs to one thread, used for one drive read under its device lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"

namespace Core {
class Device;
}

namespace Operations {

class RISReader {
public:
    // Largest record the reader takes (bytes).
    static constexpr std::uint64_t kMaxRISBytes = 16u << 20;

    // Entry 255, no RIS, zero identify data; with a physical drive reads everything.
    explicit RISReader(Core::Device* device);
    ~RISReader();
    RISReader(const RISReader&) = delete;
    RISReader& operator=(const RISReader&) = delete;

    // A record was read and passes the signature, format and CRC checks.
    bool IsValid() const;
    std::string GetCreatingControllerSerialNumber() const;
    std::uint8_t GetDriveBox() const;
    std::uint8_t GetDriveBay() const;
    std::uint8_t GetDriveEntry() const { return entry_; }

private:
    void ReadIdentify();
    bool ReadSectors();
    // The byte at offset of the record; 0 outside it.
    std::uint8_t ByteAt(std::uint64_t offset) const;

    std::uint8_t entry_ = 255;
    Common::shared_ptr<Core::Device> drive_;
    Core::Device* driveObject_ = nullptr;
    PhysicalDriveIdentify identify_{std::uint64_t{3072}};
    bool hasRIS_ = false;
    std::vector<std::uint8_t> ris_;
};

}  // namespace Operations
