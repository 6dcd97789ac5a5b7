#include "sim/src/device/ScsiDisk.h"

#include <algorithm>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/CompilerQuirks.h"
#include "sim/src/controller/FirmwareImage.h"

namespace sim {

namespace {

constexpr std::uint8_t kAtaStatusReady = 0x50;  // DRDY | DSC
constexpr std::uint8_t kAtaStatusError = 0x51;
constexpr std::uint8_t kAtaErrorAbort = 0x04;

void StandardInquiry(const DiskProfile& p, Exchange& x) {
    std::vector<std::uint8_t> d(96, 0);
    d[0] = p.peripheralType;
    d[1] = 0x00;  // not removable
    d[2] = p.inquiryVersion;
    d[3] = 0x12;  // HiSUP (hierarchical LUN addressing), response format 2
    d[4] = static_cast<std::uint8_t>(d.size() - 5);
    d[7] = 0x02;  // command queuing
    PutText(&d[8], 8, p.sata ? std::string("ATA") : p.vendor);
    PutText(&d[16], 16, p.product);
    // An NVMe translation layer gives the first four characters of the firmware revision.
    const std::string rev = p.revision.size() <= 4 ? p.revision
                            : p.nvme               ? p.revision.substr(0, 4)
                                                   : p.revision.substr(p.revision.size() - 4);
    PutText(&d[32], 4, rev);
    x.dataIn = std::move(d);
}

// The designators of a unit configured with more than its logical unit's NAA: that NAA and its
// target port's (SAS, the address + 1), a SCSI name string ("naa." and the hex digits, UTF-8,
// padded to four bytes) or an EUI-64 (the first eight bytes of the name).
void DeviceIdentificationDesignators(const DiskProfile& p, std::vector<std::uint8_t>& d) {
    if (p.designators == "naa+port") {
        d.insert(d.end(), {0x01, 0x03, 0x00, static_cast<std::uint8_t>(p.naa.size())});
        d.insert(d.end(), p.naa.begin(), p.naa.end());
        std::vector<std::uint8_t> port = p.naa;
        port.back() = static_cast<std::uint8_t>(port.back() + 1);
        d.insert(d.end(), {0x61, 0x93, 0x00, static_cast<std::uint8_t>(port.size())});
        d.insert(d.end(), port.begin(), port.end());
    } else if (p.designators == "scsi-name") {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string name = "naa.";
        for (const std::uint8_t b : p.naa) {
            name += kDigits[b >> 4];
            name += kDigits[b & 0x0F];
        }
        name.resize((name.size() + 4) & ~std::size_t{3}, '\0');
        d.insert(d.end(), {0x03, 0x08, 0x00, static_cast<std::uint8_t>(name.size())});
        d.insert(d.end(), name.begin(), name.end());
    } else {  // eui64
        d.insert(d.end(), {0x01, 0x02, 0x00, 0x08});
        d.insert(d.end(), p.naa.begin(), p.naa.begin() + std::min<std::size_t>(8, p.naa.size()));
        d.resize(d.size() + 8 - std::min<std::size_t>(8, p.naa.size()), 0);
    }
}

void VpdPage(const DiskProfile& p, std::uint8_t page, Exchange& x) {
    std::vector<std::uint8_t> d(4, 0);
    d[0] = p.peripheralType;
    d[1] = page;
    switch (page) {
        case 0x00:
            d.insert(d.end(), {0x00, 0x80});
            if (p.designators != "none") d.push_back(0x83);
            d.push_back(0x86);
            if (p.sata) d.push_back(0x89);
            if (p.blocks != 0) d.push_back(0xB1);
            if (!p.sanitize || p.sanitize->listsVendorPage) d.push_back(0xD0);
            break;
        case 0x80:
            KVT_GCC12_BOGUS_VECTOR_INSERT(d.insert(d.end(), p.serial.begin(), p.serial.end());)
            break;
        case 0x83: {
            if (p.designators == "none") return x.InvalidField();
            if (p.designators == "raw") {
                KVT_GCC12_BOGUS_VECTOR_INSERT(
                    d.insert(d.end(), p.rawDesignators.begin(), p.rawDesignators.end());)
            } else if (!p.naa.empty() && p.designators != "naa") {
                DeviceIdentificationDesignators(p, d);
            } else if (!p.naa.empty()) {
                // Logical unit, NAA, binary.
                d.insert(d.end(), {0x01, 0x03, 0x00, static_cast<std::uint8_t>(p.naa.size())});
                d.insert(d.end(), p.naa.begin(), p.naa.end());
            } else {
                // Without a name of its own the unit is named by vendor, product and serial
                // (T10 vendor ID, ASCII): every unit carries at least one designator.
                std::vector<std::uint8_t> id(24 + p.serial.size(), ' ');
                PutText(&id[0], 8, p.vendor);
                PutText(&id[8], 16, p.product);
                std::copy(p.serial.begin(), p.serial.end(), id.begin() + 24);
                if (id.size() > 252) id.resize(252);
                d.insert(d.end(), {0x02, 0x01, 0x00, static_cast<std::uint8_t>(id.size())});
                d.insert(d.end(), id.begin(), id.end());
            }
            break;
        }
        case 0x86:  // extended INQUIRY data: simple, ordered and head-of-queue tasks
            d.resize(64, 0);
            d[4] = static_cast<std::uint8_t>((p.activateMicrocode & 0x03) << 6);
            d[5] = 0x07;
            d[6] = 0x01;  // volatile cache supported
            break;
        case 0xD0: {  // vendor page: the firmware revision and the product again
            if (p.sanitize && !p.sanitize->vendorPage.empty()) {  // with sanitize information
                x.dataIn = p.sanitize->vendorPage;
                x.dataIn.resize(std::max<std::size_t>(x.dataIn.size(), 2), 0);
                x.dataIn[0] = p.peripheralType;
                x.dataIn[1] = page;
                return;
            }
            d.resize(60, 0);
            PutText(&d[4], 8, p.revision);
            PutText(&d[12], 16, p.product);
            break;
        }
        case 0x89: {  // ATA information: the translation layer, the drive's signature, IDENTIFY
            if (!p.sata) {
                x.InvalidField();
                return;
            }
            d.resize(60, 0);
            PutText(&d[8], 8, "ZKT");
            PutText(&d[16], 16, "SAT LAYER");
            PutText(&d[32], 4, "1.00");
            // The drive's first register FIS (device to host): status 50h, error 01h, count and
            // LBA low 1, the signature of an ATA device.
            d[36] = 0x34;
            d[38] = 0x50;
            d[39] = 0x01;
            d[40] = 0x01;
            d[48] = 0x01;
            d[56] = 0xEC;  // the IDENTIFY DEVICE data follows
            const std::vector<std::uint8_t> identify = AtaIdentifyData(p);
            d.insert(d.end(), identify.begin(), identify.end());
            break;
        }
        case 0xB1:
            if (p.blocks == 0) {
                x.InvalidField();
                return;
            }
            d.resize(64, 0);
            Common::PutBe16(d, 4,
                            static_cast<std::uint16_t>(
                                p.rpm == 0 ? 1 : std::min<std::uint32_t>(p.rpm, 0xFFFE)));
            break;
        default:
            x.InvalidField();
            return;
    }
    Common::PutBe16(d, 2, static_cast<std::uint16_t>(d.size() - 4));
    x.dataIn = std::move(d);
}

// Block transfer of READ/WRITE (10) and (16).
void Transfer(const DiskProfile& p, BlockStore* media, Exchange& x, std::uint64_t lba,
              std::uint32_t count, bool write) {
    if (p.blocks == 0 || media == nullptr) {
        x.InvalidOpcode();
        return;
    }
    if (lba > p.blocks || count > p.blocks - lba) {
        x.LbaOutOfRange();
        return;
    }
    const std::uint64_t bytes = std::uint64_t{count} * p.blockSize;
    const std::uint64_t offset = lba * p.blockSize;
    if (write) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes, x.dataOut.size()));
        media->Write(offset, n, x.dataOut.data());
    } else {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, x.room));
        x.dataIn.resize(n);
        media->Read(offset, n, x.dataIn.data());
    }
}

void PutAtaString(std::uint8_t* words, std::size_t bytes, const std::string& text) {
    std::vector<std::uint8_t> padded(bytes, ' ');
    std::copy_n(text.begin(), std::min(bytes, text.size()), padded.begin());
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        words[i] = padded[i + 1];
        words[i + 1] = padded[i];
    }
}

void PutWord(std::vector<std::uint8_t>& d, std::size_t word, std::uint16_t value) {
    Common::PutLe16(d, 2 * word, value);
}

// ---- MODE SENSE (10) ----------------------------------------------------------------------------

// One mode page with its two header bytes (page code, page length). PS stays clear: the device
// refuses to save parameters.
std::vector<std::uint8_t> ModePage(const DiskProfile& p, std::uint8_t code, bool changeable) {
    std::vector<std::uint8_t> page;
    auto make = [&](std::size_t length) {
        page.assign(2 + length, 0);
        page[0] = code;
        page[1] = static_cast<std::uint8_t>(length);
    };
    switch (code) {
        case 0x01:  // read-write error recovery
            make(10);
            if (!changeable) page[2] = 0xC0;  // AWRE, ARRE
            break;
        case 0x04: {  // rigid disk geometry
            make(22);
            if (changeable) break;
            const std::uint64_t cylinders =
                std::min<std::uint64_t>(p.blocks / (255ull * 63), 0xFFFFFF);
            Common::PutBe24(page, 2, static_cast<std::uint32_t>(cylinders));
            page[5] = 255;  // heads
            Common::PutBe16(page, 20,
                            static_cast<std::uint16_t>(
                                p.rpm == 0 ? 1 : std::min<std::uint32_t>(p.rpm, 0xFFFE)));
            break;
        }
        case 0x08:  // caching: write cache enabled, changeable
            make(18);
            page[2] = 0x04;
            break;
        case 0x0A:  // control
            make(10);
            if (!changeable) page[3] = 0x10;  // unrestricted reordering
            break;
        case 0x1C:  // informational exceptions control
            make(10);
            if (!changeable) page[3] = 0x06;  // report on request
            break;
        default:
            break;
    }
    return page;
}

void ModeSense10(const DiskProfile& p, Exchange& x) {
    if (x.cdb.size() < 10) return x.InvalidField();
    const bool dbd = (x.Cdb(1) & 0x08) != 0;
    const std::uint8_t control = x.Cdb(2) >> 6;  // 0 current, 1 changeable, 2 default, 3 saved
    const std::uint8_t code = x.Cdb(2) & 0x3F;
    const std::uint8_t subpage = x.Cdb(3);
    if (control == 3)
        return x.Check(kSenseIllegalRequest, 0x39, 0x00);  // saving parameters not supported
    std::vector<std::uint8_t> codes;
    if (p.blocks != 0) {
        codes = {0x01, 0x04, 0x08, 0x0A, 0x1C};
    } else {
        codes = {0x0A};
    }
    if (subpage != 0 && !(code == 0x3F && subpage == 0xFF)) return x.InvalidField();
    if (code != 0x3F) {
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) return x.InvalidField();
        codes = {code};
    } else if (p.modePagesDescending) {
        std::reverse(codes.begin(), codes.end());
    }
    std::vector<std::uint8_t> d(8, 0);
    if (!dbd && p.blocks != 0) {
        d[7] = 8;  // one short block descriptor
        d.resize(16, 0);
        Common::PutBe32(d, 8,
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(p.blocks, 0xFFFFFFFF)));
        Common::PutBe24(d, 13, p.blockSize);
    }
    for (const std::uint8_t c : codes) {
        std::vector<std::uint8_t> page = ModePage(p, c, control == 1);
        if (p.modePagesSavable && !page.empty())
            page[0] = static_cast<std::uint8_t>(page[0] | 0x80);
        d.insert(d.end(), page.begin(), page.end());
    }
    Common::PutBe16(d, 0, static_cast<std::uint16_t>(d.size() - 2));
    x.dataIn = std::move(d);
    Allot(x, Common::GetBe16(x.cdb, 7));
}

// ---- LOG SENSE
// ----------------------------------------------------------------------------------------

bool IsSolidState(const DiskProfile& p) {
    return p.blocks != 0 && p.rpm == 0;
}

// Log pages the device keeps.
std::vector<std::uint8_t> LogPagesOf(const DiskProfile& p) {
    if (p.blocks == 0) return {0x00};
    if (p.nvme) return {0x00, 0x0D, 0x2F};
    if (IsSolidState(p)) return {0x00, 0x0D, 0x11, 0x15, 0x2F, 0x36};
    return {0x00, 0x0D, 0x15, 0x2F};
}

// A log parameter: code, control byte (binary list format), value bytes.
void AddParameter(std::vector<std::uint8_t>& d, std::uint16_t code,
                  const std::vector<std::uint8_t>& value, std::uint16_t from) {
    if (code < from) return;
    const std::size_t at = d.size();
    d.resize(at + 4, 0);
    Common::PutBe16(d, at, code);
    d[at + 2] = 0x03;
    d[at + 3] = static_cast<std::uint8_t>(value.size());
    d.insert(d.end(), value.begin(), value.end());
}

void LogSense(const DiskProfile& p, Exchange& x) {
    if (x.cdb.size() < 10) return x.InvalidField();
    const std::uint8_t code = x.Cdb(2) & 0x3F;
    const std::uint8_t subpage = x.Cdb(3);
    const std::uint16_t from = Common::GetBe16(x.cdb, 5);
    const std::vector<std::uint8_t> pages = LogPagesOf(p);
    if (subpage != 0 || std::find(pages.begin(), pages.end(), code) == pages.end())
        return x.InvalidField();
    std::vector<std::uint8_t> d(4, 0);
    d[0] = code;
    const std::uint64_t minutes = std::uint64_t{p.powerOnHours} * 60 + p.extraPowerOnMinutes;
    switch (code) {
        case 0x00:
            d.insert(d.end(), pages.begin(), pages.end());
            break;
        case 0x0D:  // temperature: current and reference
            AddParameter(d, 0x0000, {0, p.temperature}, from);
            AddParameter(d, 0x0001, {0, 60}, from);
            break;
        case 0x11:  // solid state media: percentage used endurance indicator
            AddParameter(d, 0x0001, {0, 0, 0, p.percentageUsed}, from);
            break;
        case 0x15: {  // background scan results: status parameter
            std::vector<std::uint8_t> v(12, 0);
            Common::PutBe32(
                v, 0, static_cast<std::uint32_t>(std::min<std::uint64_t>(minutes, 0xFFFFFFFF)));
            v[5] = 0x00;  // no scan active
            Common::PutBe16(v, 6,
                            static_cast<std::uint16_t>(p.powerOnHours / 168));  // weekly scans done
            Common::PutBe16(v, 8, 0);                                           // progress
            Common::PutBe16(v, 10, static_cast<std::uint16_t>(p.powerOnHours / 168));
            AddParameter(d, 0x0000, v, from);
            break;
        }
        case 0x2F: {  // informational exceptions: the exception (or none), temperatures, cycles
            const std::uint8_t asc = p.smartTrip ? 0x5D : 0, ascq = p.smartTrip ? 0x73 : 0;
            AddParameter(d, 0x0000, {asc, ascq, p.temperature, 60, 0, 0, 0, 0}, from);
            std::vector<std::uint8_t> cycles(4, 0);
            Common::PutBe32(cycles, 0, p.powerCycles);
            AddParameter(d, 0x0004, cycles, from);
            break;
        }
        case 0x36: {  // wear level (vendor): fields at fixed offsets of the page
            d.resize(56, 0);
            Common::PutBe16(
                d, 18, static_cast<std::uint16_t>(std::min<std::uint32_t>(p.powerOnHours, 0xFFFF)));
            Common::PutBe16(d, 21, 0);  // rated TB per year not given
            Common::PutBe16(d, 26, static_cast<std::uint16_t>(p.percentageUsed * 100u));
            Common::PutBe64(d, 36, minutes * 1000);  // blocks read
            Common::PutBe64(d, 44, minutes * 400);   // blocks written
            break;
        }
        default:
            break;
    }
    Common::PutBe16(d, 2, static_cast<std::uint16_t>(d.size() - 4));
    x.dataIn = std::move(d);
    Allot(x, Common::GetBe16(x.cdb, 7));
}

// ---- REPORT SUPPORTED OPERATION CODES
// -------------------------------------------------------------

// Exactly the commands ExecuteDiskCommand answers for this unit: block commands only with
// media, WRITE BUFFER only where microcode is taken, ATA PASS-THROUGH only on SATA drives.
std::vector<OpCode> SupportedOpCodes(const DiskProfile& p, bool media) {
    std::vector<OpCode> codes = {
        {0x00, 0, false, 6},  {0x03, 0, false, 6},    {0x12, 0, false, 6},  {0x1B, 0, false, 6},
        {0x35, 0, false, 10}, {0x4D, 0, false, 10},   {0x5A, 0, false, 10}, {0x91, 0, false, 16},
        {0xA0, 0, false, 12}, {0xA3, 0x0C, true, 12},
    };
    if (p.blocks != 0) {
        codes.push_back({0x25, 0, false, 10});
        codes.push_back({0x9E, 0x10, true, 16});
        if (media) {
            codes.push_back({0x28, 0, false, 10});
            codes.push_back({0x2A, 0, false, 10});
            codes.push_back({0x88, 0, false, 16});
            codes.push_back({0x8A, 0, false, 16});
        }
    }
    if (p.firmwareImage != nullptr) codes.push_back({0x3B, 0, false, 10});
    if (p.sata) codes.push_back({0x85, 0, false, 16});
    if (p.sanitize && !p.sata) {
        for (const std::uint8_t action : p.sanitize->serviceActions)
            codes.push_back({0x48, action, true, 10});
    }
    codes.insert(codes.end(), p.ownOpCodes.begin(), p.ownOpCodes.end());
    std::sort(codes.begin(), codes.end(), [](const OpCode& a, const OpCode& b) {
        return a.opcode != b.opcode ? a.opcode < b.opcode : a.serviceAction < b.serviceAction;
    });
    return codes;
}

void ReportSupportedOpCodes(const DiskProfile& p, bool media, Exchange& x) {
    if (x.cdb.size() < 12 || (x.Cdb(1) & 0x1F) != 0x0C) return x.InvalidField();
    const std::uint8_t options = x.Cdb(2) & 0x07;
    const std::uint8_t opcode = x.Cdb(3);
    const std::uint16_t action = Common::GetBe16(x.cdb, 4);
    const std::vector<OpCode> codes = SupportedOpCodes(p, media);
    std::vector<std::uint8_t> d;
    if (options == 0) {
        d.assign(4, 0);
        for (const OpCode& c : codes) {
            const std::size_t at = d.size();
            d.resize(at + 8, 0);
            d[at] = c.opcode;
            Common::PutBe16(d, at + 2, c.serviceAction);
            d[at + 5] = c.hasServiceAction ? 0x01 : 0x00;
            Common::PutBe16(d, at + 6, c.cdbLength);
        }
        Common::PutBe32(d, 0, static_cast<std::uint32_t>(d.size() - 4));
    } else if (options == 1 || options == 2) {
        const OpCode* found = nullptr;
        for (const OpCode& c : codes) {
            if (c.opcode != opcode) continue;
            if (options == 1 && c.hasServiceAction)
                return x.InvalidField();  // needs the service-action form
            if (options == 2 && (!c.hasServiceAction || c.serviceAction != action)) continue;
            found = &c;
        }
        d.assign(4, 0);
        if (found == nullptr) {
            d[1] = 0x01;  // not supported
        } else {
            d[1] = 0x03;  // supported as the standard says
            Common::PutBe16(d, 2, found->cdbLength);
            d.resize(4 + found->cdbLength, 0xFF);  // usage map: every bit may be used
            d[4] = found->opcode;
            if (found->opcode == 0x48 && !p.sanitize->allowsAuse)
                d[5] = static_cast<std::uint8_t>(d[5] & 0xDF);
        }
    } else {
        return x.InvalidField();
    }
    x.dataIn = std::move(d);
    Allot(x, Common::GetBe32(x.cdb, 6));
}

// ---- WRITE BUFFER
// ------------------------------------------------------------------------------------

// Stores `count` bytes of a microcode image at `offset`; false (nothing stored) beyond the limit.
bool StoreFirmware(std::vector<std::uint8_t>& image, std::uint64_t offset, const std::uint8_t* data,
                   std::size_t count) {
    if (offset + count > kMaxFirmwareImage) return false;
    if (image.size() < offset + count) image.resize(static_cast<std::size_t>(offset + count), 0);
    CopyBytes(image.data() + offset, data, count);
    return true;
}

// Whether the stored bytes are an image in the simulator's format, and whether all of it is in.
bool IsFirmwareImage(const std::vector<std::uint8_t>& image) {
    return image.size() >= 6 && std::equal(image.begin(), image.begin() + 6, "SIMFW1");
}
bool FirmwareImageComplete(const std::vector<std::uint8_t>& image) {
    return IsFirmwareImage(image) && image.size() >= kFirmwareImageHeader + 4 &&
           image.size() >= kFirmwareImageHeader + 4 + Common::GetLe32(image, 44);
}

// Runs the stored image: a drive takes its version as the revision it reports. False for an
// image in the simulator's format that is damaged or made for another model.
bool ActivateFirmware(const DiskProfile& p) {
    if (p.activeRevision == nullptr || !IsFirmwareImage(*p.firmwareImage)) return true;
    const std::optional<FirmwareImage> image = ParseFirmwareImage(*p.firmwareImage);
    if (!image || image->model != p.product) return false;
    *p.activeRevision = image->version;
    return true;
}

void WriteBuffer(const DiskProfile& p, Exchange& x) {
    if (x.cdb.size() < 10 || p.firmwareImage == nullptr) return x.InvalidOpcode();
    const std::uint8_t mode = x.Cdb(1) & 0x1F;
    const std::uint32_t offset = Common::GetBe24(x.cdb, 3);
    const std::uint32_t length = Common::GetBe24(x.cdb, 6);
    const std::size_t n = std::min<std::size_t>(length, x.dataOut.size());
    const bool drive = p.activeRevision != nullptr;
    const auto invalidImage = [&x] { x.Check(kSenseIllegalRequest, 0x26, 0x00); };
    switch (mode) {
        case 0x04:
        case 0x05:  // the whole image in one command
            if (offset != 0 || (drive && mode == 0x04)) return x.InvalidField();
            p.firmwareImage->clear();
            if (!StoreFirmware(*p.firmwareImage, 0, x.dataOut.data(), n)) return x.InvalidField();
            if (drive && !ActivateFirmware(p)) return invalidImage();
            return;
        case 0x01:  // vendor specific: pieces at offsets
        case 0x06:
        case 0x07:
        case 0x0E:  // pieces at offsets (saved, or deferred)
            if (drive && (mode == 0x01 || mode == 0x06)) return x.InvalidField();
            if (offset == 0) p.firmwareImage->clear();
            if (drive && offset != p.firmwareImage->size()) {
                // A piece that does not follow the last one: the drive names where it expected.
                x.Check(kSenseIllegalRequest, 0x2C, 0x00);
                x.sense[0] |= 0x80;
                Common::PutBe32(x.sense, 3, offset);
                return;
            }
            if (!StoreFirmware(*p.firmwareImage, offset, x.dataOut.data(), n))
                return x.InvalidField();
            if (drive && mode == 0x07 && FirmwareImageComplete(*p.firmwareImage) &&
                !ActivateFirmware(p))
                return invalidImage();
            return;
        case 0x0F:  // activate the deferred image
            if (drive && !ActivateFirmware(p)) return invalidImage();
            return;
        default:
            return x.InvalidField();
    }
}

// ---- SANITIZE
// ----------------------------------------------------------------------------------------

void ScsiSanitize(const DiskProfile& p, Exchange& x) {
    // A drive that lists no sanitize action does not know the command at all, as its supported
    // operation codes say.
    if (p.sanitize == nullptr || p.sata || p.sanitize->serviceActions.empty())
        return x.InvalidOpcode();
    if (x.cdb.size() < 10) return x.InvalidField();
    DriveSanitize& s = *p.sanitize;
    const std::uint8_t action = x.Cdb(1) & 0x1F;
    if (action == 0x1F) {  // EXIT FAILURE MODE: refused after a restricted failure
        if (s.phase == DriveSanitize::Phase::Failed && !s.unrestricted) return x.InvalidField();
        if (s.phase == DriveSanitize::Phase::Failed) s.phase = DriveSanitize::Phase::Idle;
        return;
    }
    if (std::find(s.serviceActions.begin(), s.serviceActions.end(), action) ==
        s.serviceActions.end())
        return x.InvalidField();
    // Overwrite carries its parameter list: at least the 4-byte header and a pattern.
    if (action == 1 && (Common::GetBe16(x.cdb, 7) < 8 || x.dataOut.size() < 8))
        return x.InvalidField();
    s.phase = DriveSanitize::Phase::Running;
    s.progress = 0;
    s.method = action;
    s.unrestricted = (x.Cdb(1) & 0x20) != 0;
    ++s.started;
}

// The SAT ATA PASS-THROUGH (16) path.
void AtaPassThrough(const DiskProfile& p, Exchange& x) {
    if (!p.sata || x.cdb.size() < 16) {
        x.InvalidOpcode();
        return;
    }
    const bool extend = (x.Cdb(1) & 0x01) != 0;
    const bool checkCondition = (x.Cdb(2) & 0x20) != 0;
    const std::uint8_t previous[8] = {x.Cdb(3), x.Cdb(5), x.Cdb(7), x.Cdb(9), x.Cdb(11), 0, 0, 0};
    const std::uint8_t current[8] = {x.Cdb(4),  x.Cdb(6),  x.Cdb(8),  x.Cdb(10),
                                     x.Cdb(12), x.Cdb(13), x.Cdb(14), 0};
    std::vector<std::uint8_t> dataIn;
    std::uint8_t regs[8] = {};
    std::uint8_t high[8] = {};
    const bool ok = ExecuteAta(p, previous, current, x.dataOut, dataIn, regs, high);
    if (ok) {
        x.dataIn = std::move(dataIn);
        if (!checkCondition) return;
    }
    // Descriptor sense with the ATA status return descriptor.
    std::vector<std::uint8_t> s(22, 0);
    s[0] = 0x72;
    s[1] = ok ? kSenseRecoveredError : 0x0B;  // aborted command on an ATA error
    s[2] = 0x00;
    s[3] = ok ? 0x1D : 0x00;  // ATA pass-through information available
    s[7] = 14;
    s[8] = 0x09;
    s[9] = 0x0C;
    s[10] = extend ? 0x01 : 0x00;
    s[11] = regs[0];  // error
    s[12] = high[1];  // count (15:8)
    s[13] = regs[1];  // count (7:0)
    s[14] = high[2];  // LBA (31:24)
    s[15] = regs[2];  // LBA (7:0)
    s[16] = high[3];  // LBA (39:32)
    s[17] = regs[3];  // LBA (15:8)
    s[18] = high[4];  // LBA (47:40)
    s[19] = regs[4];  // LBA (23:16)
    s[20] = regs[5];  // device
    s[21] = regs[6];  // status
    std::vector<std::uint8_t> keep = std::move(x.dataIn);
    x.CheckWith(std::move(s));
    if (ok) x.dataIn = std::move(keep);  // the data came back before the sense
}

}  // namespace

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
    // Sanitize: block erase, overwrite, crypto scramble supported (unless the drive says else).
    PutWord(d, 59, p.sanitize ? p.sanitize->identifyWord59 : 0xF000);
    const std::uint64_t lba28 = std::min<std::uint64_t>(p.blocks, 0x0FFFFFFF);
    PutWord(d, 60, static_cast<std::uint16_t>(lba28));
    PutWord(d, 61, static_cast<std::uint16_t>(lba28 >> 16));
    PutWord(d, 80, 0x0FF0);  // ATA/ATAPI-4 to ACS-4
    PutWord(d, 82, 0x746B);  // SMART, security, write cache, look-ahead
    // FLUSH CACHE (EXT), 48-bit addressing, APM, DOWNLOAD MICROCODE; supported (83) and
    // enabled (86, which also says words 119 and 120 are valid).
    PutWord(d, 83, 0x7409);
    PutWord(d, 84, 0x6163);
    PutWord(d, 85, 0x7469);
    PutWord(d, 86, 0xB401);
    PutWord(d, 87, 0x6163);
    for (int i = 0; i < 4; ++i)
        PutWord(d, 100 + i, static_cast<std::uint16_t>(p.blocks >> (16 * i)));
    std::uint16_t sectorInfo = 0x4000;
    if (p.blockSize > 512) {
        sectorInfo |= 0x1000;  // logical sector longer than 256 words
        const std::uint32_t words = p.blockSize / 2;
        PutWord(d, 117, static_cast<std::uint16_t>(words));
        PutWord(d, 118, static_cast<std::uint16_t>(words >> 16));
    }
    PutWord(d, 106, sectorInfo);
    PutWord(d, 119, 0x4010);  // DOWNLOAD MICROCODE with offsets supported
    PutWord(d, 120, 0x4010);  // and enabled
    for (int i = 0; i < 4 && p.naa.size() >= 8; ++i) {
        PutWord(d, 108 + i, Common::GetBe16(p.naa, 2 * std::size_t(i)));
    }
    PutWord(d, 217,
            static_cast<std::uint16_t>(p.rpm == 0 ? 1 : std::min<std::uint32_t>(p.rpm, 0xFFFE)));
    // Integrity word: signature A5h and a checksum that makes the 512 bytes sum to 0.
    d[510] = 0xA5;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 511; ++i) sum = static_cast<std::uint8_t>(sum + d[i]);
    d[511] = static_cast<std::uint8_t>(-sum);
    return d;
}

namespace {

// A device statistic: the value in the low bytes, flags "supported" and "valid" in the top byte.
void PutStatistic(std::vector<std::uint8_t>& page, std::size_t at, std::uint64_t value) {
    Common::PutLe64(page, at, (value & 0x00FFFFFFFFFFFFFFull) | 0xC000000000000000ull);
}

// One 512-byte page of a general-purpose log; empty when the drive does not keep it.
std::vector<std::uint8_t> AtaLogPage(const DiskProfile& p, std::uint8_t log, std::uint8_t page) {
    std::vector<std::uint8_t> d(512, 0);
    const bool ssd = IsSolidState(p);
    const std::uint64_t hours = p.powerOnHours;
    switch (log) {
        case 0x00:  // directory: version, then pages per log
            if (page != 0) return {};
            Common::PutLe16(d, 0, 0x0001);
            Common::PutLe16(d, 2 * 0x04, ssd ? 8 : 2);  // statistics pages 0 to 7 or 0 to 1
            if (ssd) Common::PutLe16(d, 2 * 0xB6, 1);
            if (p.sanitize && !p.sanitize->vendorPage.empty()) Common::PutLe16(d, 2 * 0xD0, 1);
            return d;
        case 0x04:  // device statistics
            Common::PutLe64(
                d, 0,
                0x0000000000000001ull | (std::uint64_t{page} << 16));  // revision 1, page number
            if (page == 0) {                                           // the pages this drive keeps
                d[8] = ssd ? 3 : 2;
                d[9] = 0x00;
                d[10] = 0x01;
                if (ssd) d[11] = 0x07;
                return d;
            }
            if (page == 1) {                         // general statistics
                PutStatistic(d, 8, hours / 8);       // power cycles
                PutStatistic(d, 16, hours);          // power-on hours
                PutStatistic(d, 24, hours * 24000);  // logical sectors written
                PutStatistic(d, 32, hours * 60);     // write commands
                PutStatistic(d, 40, hours * 60000);  // logical sectors read
                PutStatistic(d, 48, hours * 150);    // read commands
                return d;
            }
            if (page == 7 && ssd) {  // solid state statistics: percentage used endurance indicator
                PutStatistic(d, 8, p.percentageUsed);
                return d;
            }
            return {};
        case 0xD0:  // vendor sanitize page
            if (!p.sanitize || p.sanitize->vendorPage.empty() || page != 0) return {};
            std::copy_n(p.sanitize->vendorPage.begin(),
                        std::min<std::size_t>(p.sanitize->vendorPage.size(), d.size()), d.begin());
            return d;
        case 0xB6:  // wear level (vendor), big-endian fields
            if (!ssd || page != 0) return {};
            Common::PutBe16(d, 18,
                            static_cast<std::uint16_t>(std::min<std::uint64_t>(hours, 0xFFFF)));
            Common::PutBe16(d, 26, static_cast<std::uint16_t>(p.percentageUsed * 100u));
            Common::PutBe64(d, 36, hours * 60000);
            Common::PutBe64(d, 44, hours * 24000);
            return d;
        default:
            return {};
    }
}

}  // namespace

bool ExecuteAta(const DiskProfile& p, const std::uint8_t previous[8], const std::uint8_t current[8],
                const std::vector<std::uint8_t>& dataOut, std::vector<std::uint8_t>& dataIn,
                std::uint8_t registers[8], std::uint8_t high[8]) {
    const std::uint8_t features = current[0];
    const std::uint8_t command = current[6];
    std::fill(registers, registers + 8, 0);
    std::fill(high, high + 8, 0);
    registers[5] = current[5];
    registers[6] = kAtaStatusReady;
    switch (command) {
        case 0xEC:  // IDENTIFY DEVICE
            dataIn = AtaIdentifyData(p);
            registers[1] = 0;
            return true;
        case 0x2F: {  // READ LOG EXT: count pages of log (LBA 7:0) from page (LBA 15:8)
            const std::uint32_t count =
                std::uint32_t{current[1]} | (std::uint32_t{previous[1]} << 8);
            const std::uint8_t log = current[2];
            const std::uint32_t first =
                std::uint32_t{current[3]} | (std::uint32_t{previous[3]} << 8);
            if (count == 0) break;
            std::vector<std::uint8_t> pages;
            for (std::uint32_t k = 0; k < count && k < 256; ++k) {
                const std::vector<std::uint8_t> page =
                    AtaLogPage(p, log, static_cast<std::uint8_t>(first + k));
                if (page.empty()) {
                    pages.clear();
                    break;
                }
                pages.insert(pages.end(), page.begin(), page.end());
            }
            if (pages.empty()) break;
            dataIn = std::move(pages);
            return true;
        }
        case 0xB4: {  // SANITIZE DEVICE
            DriveSanitize* s = p.sanitize;
            if (features == 0x00) {
                // SANITIZE STATUS EXT. Without a sanitize taken: nothing in progress, no progress
                // to tell (FFFFh).
                if (s == nullptr || s->phase == DriveSanitize::Phase::Idle) {
                    registers[2] = 0xFF;
                    registers[3] = 0xFF;
                    return true;
                }
                if (s->phase == DriveSanitize::Phase::Failed) {
                    // CLEAR SANITIZE OPERATION FAILED (count bit 0) is refused after a restricted
                    // failure; the status of a failed sanitize is an abort with reason 1.
                    if ((current[1] & 0x01) != 0 && s->unrestricted) {
                        s->phase = DriveSanitize::Phase::Idle;
                        return true;
                    }
                    registers[2] = 0x01;
                    break;
                }
                registers[2] = static_cast<std::uint8_t>(s->progress);
                registers[3] = static_cast<std::uint8_t>(s->progress >> 8);
                high[1] = s->phase == DriveSanitize::Phase::Running ? 0x40 : 0x80;
                return true;
            }
            if (s == nullptr || (features != 0x11 && features != 0x12 && features != 0x14)) break;
            s->phase = DriveSanitize::Phase::Running;
            s->progress = 0;
            s->method = features;
            s->unrestricted = (current[1] & 0x10) != 0;
            ++s->started;
            return true;
        }
        case 0x92: {  // DOWNLOAD MICROCODE: blocks in count and LBA 7:0, offset in LBA 23:8
            if (p.firmwareImage == nullptr) break;
            const std::uint32_t blocks =
                std::uint32_t{current[1]} | (std::uint32_t{current[2]} << 8);
            const std::uint32_t offset =
                (std::uint32_t{current[3]} | (std::uint32_t{current[4]} << 8)) * 512u;
            const std::size_t n = std::min<std::size_t>(std::size_t{blocks} * 512u, dataOut.size());
            if (features == 0x0F) return ActivateFirmware(p);  // activate
            if (features != 0x03 && features != 0x07 && features != 0x0E) break;
            if (features == 0x07 || offset == 0) p.firmwareImage->clear();
            if (std::uint64_t{offset} + n > kMaxFirmwareImage) break;
            if (p.firmwareImage->size() < offset + n) p.firmwareImage->resize(offset + n, 0);
            CopyBytes(p.firmwareImage->data() + offset, dataOut.data(), n);
            if (features == 0x07 || (features == 0x03 && FirmwareImageComplete(*p.firmwareImage)))
                return ActivateFirmware(p);
            return true;
        }
        case 0xB0:  // SMART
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
                for (std::size_t i = 0; i < 511; ++i)
                    sum = static_cast<std::uint8_t>(sum + dataIn[i]);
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
    dataIn.clear();
    registers[0] = kAtaErrorAbort;
    registers[6] = kAtaStatusError;
    return false;
}

namespace {

void ExecuteDiskCommand(const DiskProfile& p, BlockStore* media, Exchange& x) {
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
        case 0x03: {  // REQUEST SENSE: the kept sense (else none), in the format DESC asks for
            const bool wantDescriptor = (x.Cdb(1) & 0x01) != 0;
            std::vector<std::uint8_t> kept;
            if (p.pendingSense) std::swap(kept, *p.pendingSense);
            // Without a kept sense, a sanitize in progress or failed speaks for itself.
            if (kept.empty() && p.sanitize && p.sanitize->phase != DriveSanitize::Phase::Idle) {
                kept.assign(18, 0);
                kept[0] = 0x70;
                kept[7] = 10;
                if (p.sanitize->phase == DriveSanitize::Phase::Running) {
                    kept[2] = kSenseNotReady;
                    kept[12] = 0x04;
                    kept[13] = 0x1B;
                    kept[15] = 0x80;  // sense-key specific: progress indication
                    Common::PutBe16(kept, 16, p.sanitize->progress);
                } else {
                    kept[2] = kSenseMediumError;
                    kept[12] = 0x31;
                    kept[13] = 0x03;
                }
            }
            const bool keptDescriptor = !kept.empty() && (kept[0] & 0x7F) >= 0x72;
            std::vector<std::uint8_t> s;
            if (!kept.empty() && keptDescriptor == wantDescriptor) {
                s = std::move(kept);
            } else {
                auto at = [&kept](std::size_t i) -> std::uint8_t {
                    return i < kept.size() ? kept[i] : 0;
                };
                const std::uint8_t key =
                    static_cast<std::uint8_t>(at(keptDescriptor ? 1 : 2) & 0x0F);
                const std::uint8_t asc = at(keptDescriptor ? 2 : 12);
                const std::uint8_t ascq = at(keptDescriptor ? 3 : 13);
                if (wantDescriptor) {
                    s = {0x72, key, asc, ascq, 0, 0, 0, 0};
                } else {
                    s.assign(18, 0);
                    s[0] = 0x70;
                    s[2] = key;
                    s[7] = 10;
                    s[12] = asc;
                    s[13] = ascq;
                }
            }
            x.dataIn = std::move(s);
            Allot(x, x.Cdb(4));
            return;
        }
        case 0x12: {  // INQUIRY
            if (x.cdb.size() < 6) return x.InvalidField();
            const std::uint32_t allocation = Common::GetBe16(x.cdb, 3);
            if (x.Cdb(1) & 0x01) {
                VpdPage(p, x.Cdb(2), x);
            } else if (x.Cdb(2) != 0) {
                return x.InvalidField();
            } else {
                StandardInquiry(p, x);
            }
            if (x.scsiStatus == kStatusGood) Allot(x, allocation);
            return;
        }
        case 0x25: {  // READ CAPACITY (10)
            if (p.blocks == 0) return x.InvalidOpcode();
            std::vector<std::uint8_t> d(8, 0);
            Common::PutBe32(
                d, 0,
                static_cast<std::uint32_t>(std::min<std::uint64_t>(p.blocks - 1, 0xFFFFFFFF)));
            Common::PutBe32(d, 4, p.blockSize);
            x.dataIn = std::move(d);
            return;
        }
        case 0x9E: {  // SERVICE ACTION IN (16)
            if (p.blocks == 0) return x.InvalidOpcode();
            if ((x.Cdb(1) & 0x1F) != 0x10 || x.cdb.size() < 16) return x.InvalidField();
            std::vector<std::uint8_t> d(32, 0);
            Common::PutBe64(d, 0, p.blocks - 1);
            Common::PutBe32(d, 8, p.blockSize);
            x.dataIn = std::move(d);
            Allot(x, Common::GetBe32(x.cdb, 10));
            return;
        }
        case 0xA0: {  // REPORT LUNS: LUN 0 only
            if (x.cdb.size() < 12) return x.InvalidField();
            std::vector<std::uint8_t> d(16, 0);
            Common::PutBe32(d, 0, 8);
            x.dataIn = std::move(d);
            Allot(x, Common::GetBe32(x.cdb, 6));
            return;
        }
        case 0x28:  // READ (10)
        case 0x2A:  // WRITE (10)
            if (x.cdb.size() < 10) return x.InvalidField();
            Transfer(p, media, x, Common::GetBe32(x.cdb, 2), Common::GetBe16(x.cdb, 7),
                     x.cdb[0] == 0x2A);
            return;
        case 0x88:  // READ (16)
        case 0x8A:  // WRITE (16)
            if (x.cdb.size() < 16) return x.InvalidField();
            Transfer(p, media, x, Common::GetBe64(x.cdb, 2), Common::GetBe32(x.cdb, 10),
                     x.cdb[0] == 0x8A);
            return;
        case 0x85:  // ATA PASS-THROUGH (16)
            AtaPassThrough(p, x);
            return;
        case 0x5A:  // MODE SENSE (10)
            return ModeSense10(p, x);
        case 0x4D:  // LOG SENSE
            return LogSense(p, x);
        case 0xA3:  // MAINTENANCE IN: REPORT SUPPORTED OPERATION CODES
            return ReportSupportedOpCodes(p, media != nullptr, x);
        case 0x3B:  // WRITE BUFFER
            return WriteBuffer(p, x);
        case 0x48:  // SANITIZE
            return ScsiSanitize(p, x);
        default:
            x.InvalidOpcode();
            return;
    }
}

}  // namespace

void ExecuteDisk(const DiskProfile& p, BlockStore* media, Exchange& x) {
    x.answered = true;
    // The sense of a CHECK CONDITION stays for a REQUEST SENSE until the next other command.
    if (p.pendingSense && x.Cdb(0) != 0x03) p.pendingSense->clear();
    ExecuteDiskCommand(p, media, x);
    if (p.pendingSense && x.scsiStatus == kStatusCheckCondition) *p.pendingSense = x.sense;
}

}  // namespace sim
