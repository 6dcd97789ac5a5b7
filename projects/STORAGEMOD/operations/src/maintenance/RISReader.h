// RISReader: reads the configuration record (RIS) a controller wrote on one drive, checks it and
// decodes the writer's serial and each entry's box and bay. The constructor reads it all: the
// drive's identify data (15h; a failure leaves zeros), then with bQBXSupport 0 dwRISSize blocks
// from qwRISStartingLBA (eight a read when the count allows, past the cache; READ(16) above block
// 2^32); the first failed read ends it, the rest zero. A block size of 0 or a record over
// kMaxRISBytes is not read.
// Layout (big-endian): 0 the drive's entry; 4 CRC-32 over 8 .. the end offset at 24; 8 "VQRD_RIS";
// 16 format (9 to 259); 4192 the writer's serial; 16437 + 28 n / 16438 + 28 n box and bay of entry
// n. Fields and the CRC span are read only inside the bytes read: outside, a check fails and an
// accessor answers 0 or empty. One thread, for one drive read under its device lock.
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
