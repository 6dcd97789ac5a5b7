/*
 * Lays out a controller's configuration record as bytes and stores one copy per drive in the
 * drive's media. WriteConfigurationRecords settles where a record lies and how long it is,
 * BuildConfigurationRecord fills it, and the CRC goes in last because it covers the fields written
 * before it.
 */
#include "sim/src/controller/ConfigurationRecord.h"

#include <algorithm>
#include <cstring>

#include "COMMON/src/Checksums.h"

namespace sim {

namespace {

constexpr std::size_t kRecordSignatureAt = 8;
constexpr std::uint16_t kRecordFormat = 32;
constexpr std::size_t kRecordCreatorAt = 0x1060;
constexpr std::size_t kRecordEntriesAt = 16437;
constexpr std::size_t kRecordEntryBytes = 28;

// Writes the highest byte first: 0x1234 in two bytes becomes 12 34. Bytes that would fall behind
// the end of the record are dropped.
void PutRecordBe(std::vector<std::uint8_t>& r, std::size_t at, unsigned width,
                 std::uint64_t value) {
    for (unsigned i = 0; i < width && at + i < r.size(); ++i)
        r[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

constexpr std::size_t kRecordEventCountAt = 0x2020;
constexpr std::size_t kRecordOldestEventAt = 0x2022;
constexpr std::size_t kRecordEventRingAt = 0x2024;
constexpr std::size_t kRecordEventSlots = 128;
constexpr std::size_t kRecordEventBytes = 44;

// The event ring: count and oldest slot, then each event in its slot from the oldest on.
void WriteRisEventRing(std::vector<std::uint8_t>& r, const RisEventRing& ring) {
    // A record too short for the whole ring gets no part of it. The ring ends at 0x2024 + 128 * 44
    // = 13860, well before the drive entries at 16437.
    if (r.size() < kRecordEventRingAt + kRecordEventSlots * kRecordEventBytes) return;
    PutRecordBe(r, kRecordEventCountAt, 2, ring.count.value_or(ring.events.size()));
    PutRecordBe(r, kRecordOldestEventAt, 2, ring.oldest);
    // Slots wrap at 128: with the oldest at 126, three events land in slots 126, 127 and 0.
    std::size_t slot = ring.oldest % kRecordEventSlots;
    for (const RisEvent& e : ring.events) {
        const std::size_t at = kRecordEventRingAt + kRecordEventBytes * slot;
        PutRecordBe(r, at, 2, e.eventClass);
        PutRecordBe(r, at + 2, 2, e.subclass);
        PutRecordBe(r, at + 4, 2, e.detail);
        for (std::size_t i = 0; i < 5; ++i) PutRecordBe(r, at + 8 + 4 * i, 4, e.parameters[i]);
        PutRecordBe(r, at + 28, 2, e.year);
        r[at + 30] = e.month;
        r[at + 31] = e.day;
        PutRecordBe(r, at + 32, 4, e.seconds);
        slot = (slot + 1) % kRecordEventSlots;
    }
}

}  // namespace

// Rounds up to whole blocks: 512-byte blocks give 64 and 4096-byte blocks give 8. A block size of
// 0 gives 0, which WriteConfigurationRecords takes as no record.
std::uint32_t ConfigurationRecordBlocks(std::uint32_t blockSize) {
    if (blockSize == 0) return 0;
    return (kConfigurationRecordBytes + blockSize - 1) / blockSize;
}

std::vector<std::uint8_t> BuildConfigurationRecord(const Controller& c, std::size_t entry,
                                                   std::size_t bytes) {
    std::vector<std::uint8_t> r(bytes, 0);
    if (bytes < kRecordCreatorAt + 16) return r;
    r[0] = static_cast<std::uint8_t>(std::min<std::size_t>(entry, 255));
    std::memcpy(&r[kRecordSignatureAt], "VQRD_RIS", 8);
    PutRecordBe(r, 16, 2, kRecordFormat);
    std::memcpy(&r[kRecordCreatorAt], c.serial.data(), std::min<std::size_t>(c.serial.size(), 16));
    for (std::size_t n = 0; n < c.drives.size(); ++n) {
        const std::size_t at = kRecordEntriesAt + kRecordEntryBytes * n;
        // The entries stop before the last two bytes, which hold the drive's index. In a record of
        // 32768 bytes the last entry that fits is number 583, at 32761.
        if (at + 1 >= bytes - 2) break;
        r[at] = c.drives[n]->box;
        r[at + 1] = c.drives[n]->bay;
    }
    WriteRisEventRing(r, c.ris);
    const Drive& d = *c.drives[entry];
    PutRecordBe(r, bytes - 2, 2, d.index);
    // The same end is stored at 24 and bounds the CRC, so a reader can check the record without
    // knowing its size.
    const std::size_t end = bytes - 2;
    PutRecordBe(r, 24, 4, end);
    // The zip CRC-32, as zlib's crc32 gives it, of a record of some tens of KiB per drive.
    PutRecordBe(
        r, 4, 4,
        Common::Compression::Crc32(Common::Compression::Crc32Start(), r.data() + 8, end - 8));
    return r;
}

void WriteConfigurationRecords(Controller& c) {
    if (c.logicalDrives.empty()) return;
    for (std::size_t i = 0; i < c.drives.size(); ++i) {
        Drive& d = *c.drives[i];
        // A configured place is kept; otherwise the record takes the last blocks of the drive, or
        // starts at block 0 when the drive is no larger than the record.
        if (!d.risPlaced) {
            d.risBlocks = ConfigurationRecordBlocks(d.blockSize);
            d.risStart = d.blocks > d.risBlocks ? d.blocks - d.risBlocks : 0;
        }
        if (d.risBlocks == 0) continue;
        const std::uint64_t bytes = std::uint64_t{d.risBlocks} * d.blockSize;
        // Records beyond a sane size are stated but left unwritten.
        if (bytes > (64u << 20)) continue;
        const std::vector<std::uint8_t> record =
            BuildConfigurationRecord(c, i, static_cast<std::size_t>(bytes));
        d.media.Write(d.risStart * d.blockSize, record.size(), record.data());
    }
}

}  // namespace sim
