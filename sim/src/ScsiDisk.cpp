/*
 * Answers SCSI commands as a simulated disk would. ExecuteDisk switches on the first CDB byte and
 * either leaves reply bytes in x.dataIn or calls one of the exchange's error methods. Replies are
 * built from the DiskProfile alone, while block reads and writes go to the BlockStore through
 * Transfer. ATA commands wrapped in a SCSI pass-through are unpacked by AtaPassThrough, run by
 * ExecuteAta, and have their registers packed into sense data when needed. No state is kept here
 * between commands.
 */
#include "sim/src/ScsiDisk.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint8_t kAtaStatusReady = 0x50;  // DRDY | DSC
constexpr std::uint8_t kAtaStatusError = 0x51;
constexpr std::uint8_t kAtaErrorAbort = 0x04;

// Cuts a reply to the allocation length the CDB names.
void Allot(Exchange& x, std::uint32_t allocation) {
  // Only ever shortens: a reply smaller than the allocation keeps its own length, with no padding.
  if (x.dataIn.size() > allocation) x.dataIn.resize(allocation);
}

// Builds the fixed 96-byte identity reply; ExecuteDisk cuts it to the allocation afterwards.
void StandardInquiry(const DiskProfile& p, Exchange& x) {
  std::vector<std::uint8_t> d(96, 0);
  d[0] = p.peripheralType;
  d[1] = 0x00;                 // not removable
  d[2] = 0x06;                 // SPC-4
  d[3] = 0x12;                 // hierarchical support off, response format 2
  // Counts the bytes after this one: 96 - 5 = 91.
  d[4] = static_cast<std::uint8_t>(d.size() - 5);
  d[7] = 0x02;                 // command queuing
  PutText(&d[8], 8, p.sata ? std::string("ATA") : p.vendor);
  PutText(&d[16], 16, p.product);
  // The field holds four characters, so a longer revision keeps its last four: "AB012345" is shown
  // as "2345".
  const std::string rev = p.revision.size() > 4 ? p.revision.substr(p.revision.size() - 4) : p.revision;
  PutText(&d[32], 4, rev);
  x.dataIn = std::move(d);
}

// Starts with a four-byte header, appends the page body and fills in the length last. A refused
// page returns before x.dataIn is set.
void VpdPage(const DiskProfile& p, std::uint8_t page, Exchange& x) {
  std::vector<std::uint8_t> d(4, 0);
  d[0] = p.peripheralType;
  d[1] = page;
  switch (page) {
    case 0x00:
      d.insert(d.end(), {0x00, 0x80, 0x83});
      // Page B1h is listed under the same condition by which its case below answers. The two must
      // stay in step, or a host is offered a page that is then refused.
      if (p.blocks != 0) d.push_back(0xB1);
      break;
    case 0x80:
      d.insert(d.end(), p.serial.begin(), p.serial.end());
      break;
    case 0x83: {
      // Without an NAA name the page is just its header, with length 0. An 8-byte name adds 4 + 8
      // bytes, so the length becomes 12.
      if (!p.naa.empty()) {
        // Logical unit, NAA, binary.
        d.insert(d.end(), {0x01, 0x03, 0x00, static_cast<std::uint8_t>(p.naa.size())});
        d.insert(d.end(), p.naa.begin(), p.naa.end());
      }
      break;
    }
    case 0xB1:
      if (p.blocks == 0) {
        x.InvalidField();
        return;
      }
      d.resize(64, 0);
      // An rpm of 0 stands for a drive without rotating media, which is reported as 1. The upper
      // limit keeps a large speed from being cut to 16 bits.
      PutBe16(&d[4], static_cast<std::uint16_t>(p.rpm == 0 ? 1 : std::min<std::uint32_t>(p.rpm, 0xFFFE)));
      break;
    default:
      x.InvalidField();
      return;
  }
  PutBe16(&d[2], static_cast<std::uint16_t>(d.size() - 4));
  x.dataIn = std::move(d);
}

// Block transfer of READ/WRITE (10) and (16).
void Transfer(const DiskProfile& p, BlockStore* media, Exchange& x, std::uint64_t lba, std::uint32_t count, bool write) {
  // A device with no blocks or no media does not know these commands at all, so the opcode is
  // refused rather than the address.
  if (p.blocks == 0 || media == nullptr) {
    x.InvalidOpcode();
    return;
  }
  // Written as a subtraction because lba + count could wrap for a 64-bit lba. With 1000 blocks,
  // lba 998 and count 3, 3 > 2 is refused; count 2 passes.
  if (lba > p.blocks || count > p.blocks - lba) {
    x.LbaOutOfRange();
    return;
  }
  // Widened before multiplying: 0x800000 blocks of 512 bytes make 2^32, which 32 bits cannot hold.
  const std::uint64_t bytes = std::uint64_t{count} * p.blockSize;
  const std::uint64_t offset = lba * p.blockSize;
  if (write) {
    // Takes no more than the caller supplied. The read branch is likewise limited by x.room, so
    // dataIn does not outgrow the caller's buffer.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, x.dataOut.size()));
    media->Write(offset, n, x.dataOut.data());
  } else {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, x.room));
    x.dataIn.resize(n);
    media->Read(offset, n, x.dataIn.data());
  }
}

// ATA strings are padded with spaces and have the two characters of each word swapped: "ABC" in
// four bytes is stored as "BA C". Text that is too long is cut.
void PutAtaString(std::uint8_t* words, std::size_t bytes, const std::string& text) {
  std::vector<std::uint8_t> padded(bytes, ' ');
  std::copy_n(text.begin(), std::min(bytes, text.size()), padded.begin());
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    words[i] = padded[i + 1];
    words[i + 1] = padded[i];
  }
}

void PutWord(std::vector<std::uint8_t>& d, std::size_t word, std::uint16_t value) { PutLe16(&d[2 * word], value); }

// The SAT ATA PASS-THROUGH (16) path.
void AtaPassThrough(const DiskProfile& p, Exchange& x) {
  if (!p.sata || x.cdb.size() < 16) {
    x.InvalidOpcode();
    return;
  }
  const bool extend = (x.Cdb(1) & 0x01) != 0;
  const bool checkCondition = (x.Cdb(2) & 0x20) != 0;
  // The CDB interleaves the two register sets. Both arrays use the order features, count, LBA low,
  // mid, high, device, command, and ExecuteAta relies on these indexes.
  const std::uint8_t previous[8] = {x.Cdb(3), x.Cdb(5), x.Cdb(7), x.Cdb(9), x.Cdb(11), 0, 0, 0};
  const std::uint8_t current[8] = {x.Cdb(4), x.Cdb(6), x.Cdb(8), x.Cdb(10), x.Cdb(12), x.Cdb(13), x.Cdb(14), 0};
  std::vector<std::uint8_t> dataIn;
  std::uint8_t regs[8] = {};
  const bool ok = ExecuteAta(p, previous, current, x.dataOut, dataIn, regs);
  if (ok) {
    x.dataIn = std::move(dataIn);
    // A success goes back as plain data unless the caller asked for the registers. A failure
    // carries them in sense data either way.
    if (!checkCondition) return;
  }
  // Descriptor sense with the ATA status return descriptor.
  std::vector<std::uint8_t> s(22, 0);
  s[0] = 0x72;
  s[1] = ok ? kSenseRecoveredError : 0x0B;  // aborted command on an ATA error
  s[2] = 0x00;
  s[3] = ok ? 0x1D : 0x00;                  // ATA pass-through information available
  // Bytes after the eight-byte header: 22 - 8 = 14. The descriptor's own length below is 12, as it
  // leaves out its first two bytes.
  s[7] = 14;
  s[8] = 0x09;
  s[9] = 0x0C;
  s[10] = extend ? 0x01 : 0x00;
  s[11] = regs[0];             // error
  s[12] = 0;                   // count (15:8)
  s[13] = regs[1];             // count (7:0)
  s[14] = 0;                   // LBA (31:24)
  s[15] = regs[2];             // LBA (7:0)
  s[16] = 0;                   // LBA (39:32)
  s[17] = regs[3];             // LBA (15:8)
  s[18] = 0;                   // LBA (47:40)
  s[19] = regs[4];             // LBA (23:16)
  s[20] = regs[5];             // device
  s[21] = regs[6];             // status
  // Held aside across CheckWith so that the data of a successful command is returned whatever that
  // call does to x.dataIn.
  std::vector<std::uint8_t> keep = std::move(x.dataIn);
  x.CheckWith(std::move(s));
  if (ok) x.dataIn = std::move(keep);  // the data came back before the sense
}

}  // namespace

// Fills 256 little-endian words from the profile. PutWord takes a word number, while the
// PutAtaString calls take byte offsets: bytes 20, 46 and 54 are words 10, 23 and 27. A new field
// must be written before the checksum at the end.
std::vector<std::uint8_t> AtaIdentifyData(const DiskProfile& p) {
  std::vector<std::uint8_t> d(512, 0);
  PutWord(d, 0, 0x0040);
  PutWord(d, 1, 16383);
  PutWord(d, 3, 16);
  PutWord(d, 6, 63);
  PutAtaString(&d[20], 20, p.serial);
  PutAtaString(&d[46], 8, p.revision);
  PutAtaString(&d[54], 40, p.product);
  PutWord(d, 47, 0x8010);
  PutWord(d, 49, 0x0F00);
  PutWord(d, 53, 0x0007);
  // The 28-bit capacity stops at its maximum for larger drives; words 100 to 103 carry the full
  // count.
  const std::uint64_t lba28 = std::min<std::uint64_t>(p.blocks, 0x0FFFFFFF);
  PutWord(d, 60, static_cast<std::uint16_t>(lba28));
  PutWord(d, 61, static_cast<std::uint16_t>(lba28 >> 16));
  PutWord(d, 80, 0x03F0);      // ATA8-ACS to ACS-4
  PutWord(d, 82, 0x746B);      // SMART, security, write cache, look-ahead
  PutWord(d, 83, 0x7D09 | 0x0400);  // 48-bit addressing
  PutWord(d, 84, 0x6163);
  PutWord(d, 85, 0x7469);
  PutWord(d, 86, 0xBC01 | 0x0400);
  PutWord(d, 87, 0x6163);
  // Lowest word first: 0x123456789 blocks give 0x6789, 0x2345, 0x0001 and 0.
  for (int i = 0; i < 4; ++i) PutWord(d, 100 + i, static_cast<std::uint16_t>(p.blocks >> (16 * i)));
  std::uint16_t sectorInfo = 0x4000;
  if (p.blockSize > 512) {
    sectorInfo |= 0x1000;      // logical sector longer than 256 words
    // The size is given in 16-bit words, so 4096-byte blocks give 2048. For 512-byte blocks words
    // 117 and 118 stay zero.
    const std::uint32_t words = p.blockSize / 2;
    PutWord(d, 117, static_cast<std::uint16_t>(words));
    PutWord(d, 118, static_cast<std::uint16_t>(words >> 16));
  }
  PutWord(d, 106, sectorInfo);
  // Each word takes its first name byte as the high half: 50 0C becomes 0x500C. A name shorter
  // than eight bytes leaves these words zero.
  for (int i = 0; i < 4 && p.naa.size() >= 8; ++i) {
    PutWord(d, 108 + i, static_cast<std::uint16_t>((p.naa[2 * i] << 8) | p.naa[2 * i + 1]));
  }
  PutWord(d, 217, static_cast<std::uint16_t>(p.rpm == 0 ? 1 : std::min<std::uint32_t>(p.rpm, 0xFFFE)));
  // Integrity word: signature A5h and a checksum that makes the 512 bytes sum to 0.
  d[510] = 0xA5;
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 511; ++i) sum = static_cast<std::uint8_t>(sum + d[i]);
  // The negated sum completes the total to a multiple of 256: a sum of 0x30 gives 0xD0.
  d[511] = static_cast<std::uint8_t>(-sum);
  return d;
}

// Runs one ATA command from the current registers; the previous registers and outgoing data do not
// affect the result. The output order is error, count, LBA low, mid, high, device, status, which
// AtaPassThrough copies by index. False means the command was aborted.
bool ExecuteAta(const DiskProfile& p, const std::uint8_t[8], const std::uint8_t current[8],
                const std::vector<std::uint8_t>&, std::vector<std::uint8_t>& dataIn, std::uint8_t registers[8]) {
  const std::uint8_t features = current[0];
  const std::uint8_t command = current[6];
  std::fill(registers, registers + 8, 0);
  registers[5] = current[5];
  registers[6] = kAtaStatusReady;
  switch (command) {
    case 0xEC:  // IDENTIFY DEVICE
      dataIn = AtaIdentifyData(p);
      registers[1] = 0;
      return true;
    case 0xB0:  // SMART
      // SMART commands must carry this signature in LBA mid and high; without it the command is
      // aborted below.
      if (current[3] != 0x4F || current[4] != 0xC2) break;
      if (features == 0xDA) {  // RETURN STATUS: no threshold exceeded
        registers[3] = 0x4F;
        registers[4] = 0xC2;
        return true;
      }
      if (features == 0xD0) {  // READ DATA
        dataIn.assign(512, 0);
        dataIn[0] = 0x10;
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < 511; ++i) sum = static_cast<std::uint8_t>(sum + dataIn[i]);
        // Only byte 0 is set, so the sum is 0x10 and this byte becomes 0xF0.
        dataIn[511] = static_cast<std::uint8_t>(-sum);
        registers[3] = 0x4F;
        registers[4] = 0xC2;
        return true;
      }
      break;
    case 0xEF:  // SET FEATURES
    case 0xE7:  // FLUSH CACHE
    case 0xEA:  // FLUSH CACHE EXT
      return true;
    default:
      break;
  }
  // Reached by each case that breaks out: an unknown command, an unknown SMART feature or a wrong
  // signature.
  registers[0] = kAtaErrorAbort;
  registers[6] = kAtaStatusError;
  return false;
}

// Marks the exchange answered before looking at the command, so a refusal counts as an answer too.
// Multi-byte CDB fields are read only after a length check.
void ExecuteDisk(const DiskProfile& p, BlockStore* media, Exchange& x) {
  x.answered = true;
  if (x.cdb.empty()) {
    x.InvalidOpcode();
    return;
  }
  switch (x.cdb[0]) {
    case 0x00:  // TEST UNIT READY
    case 0x35:  // SYNCHRONIZE CACHE (10)
    case 0x91:  // SYNCHRONIZE CACHE (16)
    case 0x1B:  // START STOP UNIT
      return;
    case 0x03: {  // REQUEST SENSE: nothing pending
      std::vector<std::uint8_t> s(18, 0);
      s[0] = 0x70;
      s[7] = 10;
      x.dataIn = std::move(s);
      Allot(x, x.Cdb(4));
      return;
    }
    case 0x12: {  // INQUIRY
      if (x.cdb.size() < 6) return x.InvalidField();
      const std::uint32_t allocation = GetBe16(&x.cdb[3]);
      if (x.Cdb(1) & 0x01) {
        VpdPage(p, x.Cdb(2), x);
      } else if (x.Cdb(2) != 0) {
        return x.InvalidField();
      } else {
        StandardInquiry(p, x);
      }
      // VpdPage may have refused the page, and only a good reply is cut to the allocation.
      if (x.scsiStatus == kStatusGood) Allot(x, allocation);
      return;
    }
    case 0x25: {  // READ CAPACITY (10)
      if (p.blocks == 0) return x.InvalidOpcode();
      std::vector<std::uint8_t> d(8, 0);
      // Reports the last block address, not the count: 1000 blocks give 999. An address too large
      // for 32 bits is shown as 0xFFFFFFFF, which sends the host to the 16-byte form.
      PutBe32(&d[0], static_cast<std::uint32_t>(std::min<std::uint64_t>(p.blocks - 1, 0xFFFFFFFF)));
      PutBe32(&d[4], p.blockSize);
      x.dataIn = std::move(d);
      return;
    }
    case 0x9E: {  // SERVICE ACTION IN (16)
      if ((x.Cdb(1) & 0x1F) != 0x10 || x.cdb.size() < 16) return x.InvalidField();
      // Checked before the subtraction, which would wrap for zero blocks.
      if (p.blocks == 0) return x.InvalidOpcode();
      std::vector<std::uint8_t> d(32, 0);
      PutBe64(&d[0], p.blocks - 1);
      PutBe32(&d[8], p.blockSize);
      x.dataIn = std::move(d);
      Allot(x, GetBe32(&x.cdb[10]));
      return;
    }
    case 0xA0: {  // REPORT LUNS: LUN 0 only
      if (x.cdb.size() < 12) return x.InvalidField();
      // An eight-byte header whose list length is 8, then one all-zero entry, which is LUN 0.
      std::vector<std::uint8_t> d(16, 0);
      PutBe32(&d[0], 8);
      x.dataIn = std::move(d);
      Allot(x, GetBe32(&x.cdb[6]));
      return;
    }
    case 0x28:  // READ (10)
    case 0x2A:  // WRITE (10)
      if (x.cdb.size() < 10) return x.InvalidField();
      // The 10-byte form has a 32-bit address and 16-bit count, the 16-byte form below 64 and 32
      // bits. Transfer handles both, and the opcode tells it the direction.
      Transfer(p, media, x, GetBe32(&x.cdb[2]), GetBe16(&x.cdb[7]), x.cdb[0] == 0x2A);
      return;
    case 0x88:  // READ (16)
    case 0x8A:  // WRITE (16)
      if (x.cdb.size() < 16) return x.InvalidField();
      Transfer(p, media, x, GetBe64(&x.cdb[2]), GetBe32(&x.cdb[10]), x.cdb[0] == 0x8A);
      return;
    case 0x85:  // ATA PASS-THROUGH (16)
      AtaPassThrough(p, x);
      return;
    default:
      x.InvalidOpcode();
      return;
  }
}

}  // namespace sim
