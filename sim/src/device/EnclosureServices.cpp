#include "sim/src/device/EnclosureServices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "COMMON/src/ByteOrder.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"
#include "sim/src/controller/FirmwareImage.h"
#include "sim/src/device/Devices.h"
#include "sim/src/device/ScsiDisk.h"

namespace sim {

namespace {

// SES element types by code; the configuration page lists the codes 00h to 15h in order.
constexpr int kTypeCount = 22;
constexpr std::uint8_t kDeviceSlot = 0x01;
constexpr std::uint8_t kPowerSupply = 0x02;
constexpr std::uint8_t kCooling = 0x03;
constexpr std::uint8_t kTemperature = 0x04;
constexpr std::uint8_t kAudibleAlarm = 0x06;
constexpr std::uint8_t kEsce = 0x07;
constexpr std::uint8_t kEnclosureElement = 0x0E;

// Element status codes.
constexpr std::uint8_t kStatusOk = 0x01;
constexpr std::uint8_t kStatusCritical = 0x02;
constexpr std::uint8_t kStatusNoncritical = 0x03;
constexpr std::uint8_t kStatusNotInstalled = 0x05;

std::uint8_t ElementCount(const Enclosure& e, int type) {
    switch (type) {
        case kDeviceSlot:
            return e.bays;
        case kPowerSupply:
            return e.powerSupplies;
        case kCooling:
            return e.fans;
        case kTemperature:
        case kAudibleAlarm:
        case kEsce:
        case kEnclosureElement:
            return 1;
        default:
            return 0;
    }
}

// The text of element k (from 1) of a type; all texts of one type have the same length.
std::string ElementText(const Enclosure& e, int type, int k) {
    char buf[32];
    const std::string fw = (e.firmware + "    ").substr(0, 4);
    switch (type) {
        case kDeviceSlot:
            std::snprintf(buf, sizeof buf, "Slot %03d", k);
            break;
        case kPowerSupply:
            std::snprintf(buf, sizeof buf, "Power Supply %d", k);
            break;
        case kCooling:
            std::snprintf(buf, sizeof buf, "%s Fan %02d", fw.c_str(), k);
            break;
        case kTemperature:
            std::snprintf(buf, sizeof buf, "%s Temperature", fw.c_str());
            break;
        case kAudibleAlarm:
            std::snprintf(buf, sizeof buf, "%s Alarm", fw.c_str());
            break;
        case kEsce:
            std::snprintf(buf, sizeof buf, "Enclosure Services");
            break;
        case kEnclosureElement:
            std::snprintf(buf, sizeof buf, "Enclosure");
            break;
        default:
            buf[0] = 0;
            break;
    }
    return buf;
}

void PutHeader(std::vector<std::uint8_t>& d, std::uint8_t page, const Enclosure& e) {
    d.assign(8, 0);
    d[0] = page;
    Common::PutBe32(d, 4, e.generation);
}

std::vector<std::uint8_t> ConfigurationPage(const Enclosure& e) {
    std::vector<std::uint8_t> d;
    PutHeader(d, 0x01, e);
    // The enclosure descriptor: logical identifier, vendor, product, revision.
    const std::size_t at = d.size();
    d.resize(at + 40, 0);
    d[at] = 0x11;  // one enclosure services process, this one
    d[at + 2] = kTypeCount;
    d[at + 3] = 36;
    std::copy(e.sasAddress.begin(), e.sasAddress.end(),
              d.begin() + static_cast<std::ptrdiff_t>(at + 4));
    PutText(&d[at + 12], 8, e.vendor.empty() ? "ZKT" : e.vendor);
    PutText(&d[at + 20], 16, e.model);
    PutText(&d[at + 36], 4, e.firmware);
    for (int type = 0; type < kTypeCount; ++type) {
        d.push_back(static_cast<std::uint8_t>(type));
        d.push_back(ElementCount(e, type));
        d.push_back(0);  // subenclosure
        d.push_back(0);  // no type descriptor text
    }
    Common::PutBe16(d, 2, static_cast<std::uint16_t>(d.size() - 4));
    return d;
}

std::vector<std::uint8_t> ElementDescriptorPage(const Enclosure& e) {
    std::vector<std::uint8_t> d;
    PutHeader(d, 0x07, e);
    auto descriptor = [&](const std::string& text) {
        d.insert(d.end(), {0, 0, 0, static_cast<std::uint8_t>(text.size())});
        d.insert(d.end(), text.begin(), text.end());
    };
    for (int type = 0; type < kTypeCount; ++type) {
        descriptor("");  // the overall element carries no text
        for (int k = 1; k <= ElementCount(e, type); ++k) descriptor(ElementText(e, type, k));
    }
    Common::PutBe16(d, 2, static_cast<std::uint16_t>(d.size() - 4));
    return d;
}

std::vector<std::uint8_t> StatusPage(const Enclosure& e,
                                     const std::vector<std::uint8_t>& occupied) {
    std::vector<std::uint8_t> d;
    PutHeader(d, 0x02, e);
    bool critical = false, noncritical = false;
    auto health = [&](Enclosure::Health h) {
        if (h == Enclosure::Health::Failed) critical = true;
        if (h == Enclosure::Health::Degraded) noncritical = true;
        return h == Enclosure::Health::Failed     ? kStatusCritical
               : h == Enclosure::Health::Degraded ? kStatusNoncritical
                                                  : kStatusOk;
    };
    for (int type = 0; type < kTypeCount; ++type) {
        d.insert(d.end(), {0, 0, 0, 0});  // overall status: unsupported
        for (int k = 1; k <= ElementCount(e, type); ++k) {
            std::uint8_t element[4] = {kStatusOk, 0, 0, 0};
            switch (type) {
                case kDeviceSlot:
                    if (std::find(occupied.begin(), occupied.end(), k) == occupied.end())
                        element[0] = kStatusNotInstalled;
                    break;
                case kPowerSupply:
                    if (k <= e.failedPowerSupplies) {
                        element[0] = kStatusCritical;
                        element[3] = 0x40;  // failure
                        critical = true;
                    }
                    break;
                case kCooling:
                    element[0] = health(e.fanHealth);
                    element[3] = 0x07;  // highest speed code
                    break;
                case kTemperature:
                    element[0] = health(e.temperatureHealth);
                    element[2] =
                        static_cast<std::uint8_t>(e.temperature + 20);  // offset by 20 degrees
                    break;
                default:
                    break;
            }
            d.insert(d.end(), element, element + 4);
        }
    }
    d[1] = static_cast<std::uint8_t>((critical ? 0x02 : 0) | (noncritical ? 0x04 : 0));
    Common::PutBe16(d, 2, static_cast<std::uint16_t>(d.size() - 4));
    return d;
}

// A sub-component NVRAM image in resource-data form: serial, part number, SKU, a log record.
std::vector<std::uint8_t> NvramImage(const Enclosure& e, std::uint8_t id) {
    std::vector<std::uint8_t> d;
    auto large = [&](std::uint8_t name, const std::string& text) {
        d.push_back(static_cast<std::uint8_t>(0x80 | name));
        d.push_back(static_cast<std::uint8_t>(text.size()));
        d.push_back(0);
        d.insert(d.end(), text.begin(), text.end());
    };
    const std::string suffix = id == 0x20 ? "IOM" : "BP1";
    large(0x0E, e.serial + "-" + suffix);
    large(0x0F, "  ZKP-" + suffix + "-" + e.model.substr(0, 6) + "  ");
    large(0x10, "ZKSKU-" + suffix);
    std::string log(32, '\0');
    log[0] = 0x00;  // service information
    log[1] = 0x01;  // POST information
    const std::string text = "no failure";
    std::copy(text.begin(), text.end(), log.begin() + 12);
    large(0x04, log);
    d.push_back(0x78);  // end item
    d.resize(256, 0);
    return d;
}

std::vector<std::uint8_t> VersionBuffer(const Enclosure& e) {
    std::vector<std::uint8_t> d(24, 0);
    if (e.expanderCard) {
        // The expander card's ASIC descriptor (11h) with its revision: 2 (rev C).
        d[12] = 0x11;
        Common::PutBe32(d, 20, 2);
        return d;
    }
    // Subcomponent version entries (10h): 0 the enclosure processor, 1 the backplane.
    d.assign(4, 0);
    for (std::uint8_t index = 0; index < 2; ++index) {
        const std::size_t at = d.size();
        d.resize(at + 8, 0);
        d[at] = 0x10;
        d[at + 2] = index;
        PutText(&d[at + 4], 4, e.firmware);
    }
    Common::PutBe16(d, 2, static_cast<std::uint16_t>(d.size() - 4));
    return d;
}

// The data bytes of S-record text (S1, S2 and S3 records, in the order given); none when a record
// is malformed.
std::optional<std::vector<std::uint8_t>> SRecordData(const std::vector<std::uint8_t>& text) {
    const auto hex = [&text](std::size_t at) -> int {
        if (at + 1 >= text.size()) return -1;
        int v = 0;
        for (std::size_t k = at; k < at + 2; ++k) {
            const char c = static_cast<char>(text[k]);
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        return v;
    };
    std::vector<std::uint8_t> data;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = static_cast<char>(text[at]);
        if (c == '\r' || c == '\n' || c == ' ' || c == 0 || c == 0x1A) {
            ++at;
            continue;
        }
        if (c != 'S' || at + 4 > text.size()) return std::nullopt;
        const char type = static_cast<char>(text[at + 1]);
        const int count = hex(at + 2);
        if (count < 0 || at + 4 + 2u * count > text.size()) return std::nullopt;
        const int addressBytes = type == '1' ? 2 : type == '2' ? 3 : type == '3' ? 4 : -1;
        for (int k = addressBytes; addressBytes > 0 && k < count - 1; ++k) {
            const int b = hex(at + 4 + 2u * k);
            if (b < 0) return std::nullopt;
            data.push_back(static_cast<std::uint8_t>(b));
        }
        at += 4 + 2u * count;
    }
    return data;
}

// The SEP restarts into the image it holds (when that is a simulator image).
void RestartEnclosure(Enclosure& e) {
    std::optional<std::vector<std::uint8_t>> bytes = e.firmwareImage;
    if (e.sRecordFirmware) bytes = SRecordData(e.firmwareImage);
    const std::optional<FirmwareImage> image =
        bytes ? ParseFirmwareImage(*bytes) : std::optional<FirmwareImage>();
    if (e.shiftsAddress && std::strtof(e.firmware.c_str(), nullptr) <= 1.42f)
        e.sasAddress[7] = static_cast<std::uint8_t>(e.sasAddress[7] + 8);
    if (image) e.firmware = image->version;
    e.restartingUntil =
        Platform::Services::GetClock().SteadyNow() + std::chrono::milliseconds(e.restartMs);
    ++e.generation;
}

// WRITE BUFFER as the SEP's own firmware has it; false for what the disk part answers.
bool EnclosureWriteBuffer(Enclosure& e, Exchange& x) {
    if (x.cdb.size() < 10) return false;
    const std::uint8_t mode = x.Cdb(1) & 0x1F;
    x.answered = true;
    if (mode == 0x0F) {
        RestartEnclosure(e);
        return true;
    }
    if (mode != 0x01 && mode != 0x05 && mode != 0x07 && mode != 0x0E) return false;
    const std::uint32_t offset = Common::GetBe24(x.cdb, 3);
    if (e.refuseDownloadFrom && offset >= *e.refuseDownloadFrom) {
        x.Check(kSenseIllegalRequest, 0x2C, 0x00);
        x.sense[0] |= 0x80;  // INFORMATION valid: the refused piece
        Common::PutBe32(x.sense, 3, offset);
        return true;
    }
    if (e.sRecordFirmware && (x.dataOut.empty() || x.dataOut[0] != 'S')) {
        x.Check(kSenseIllegalRequest, 0x26, 0x00);
        return true;
    }
    return false;
}

}  // namespace

bool Enclosure::Restarting() const {
    if (!restartingUntil) return false;
    return neverReturns || Platform::Services::GetClock().SteadyNow() < *restartingUntil;
}

void ExecuteEnclosure(Enclosure& e, const std::vector<std::uint8_t>& occupied, Exchange& x) {
    if (!x.cdb.empty() && x.cdb[0] == 0x3B && EnclosureWriteBuffer(e, x)) return;
    x.answered = true;
    const std::uint8_t op = x.Cdb(0);
    switch (op) {
        case 0x1C: {  // RECEIVE DIAGNOSTIC RESULTS
            if (x.cdb.size() < 6 || (x.Cdb(1) & 0x01) == 0) return x.InvalidField();
            switch (x.Cdb(2)) {
                case 0x00:
                    x.dataIn = {0x00, 0, 0, 4, 0x00, 0x01, 0x02, 0x07};
                    break;
                case 0x01:
                    x.dataIn = ConfigurationPage(e);
                    break;
                case 0x02:
                    x.dataIn = StatusPage(e, occupied);
                    break;
                case 0x07:
                    x.dataIn = ElementDescriptorPage(e);
                    break;
                default:
                    return x.InvalidField();
            }
            return Allot(x, Common::GetBe16(x.cdb, 3));
        }
        case 0x3C: {  // READ BUFFER
            if (x.cdb.size() < 10 || (x.Cdb(1) & 0x1F) != 0x01) return x.InvalidField();
            const std::uint8_t id = x.Cdb(2);
            const std::uint32_t offset = Common::GetBe24(x.cdb, 3);
            std::vector<std::uint8_t> buffer;
            if (id == 0xD0) {
                buffer = VersionBuffer(e);
            } else if ((id == 0x20 || id == 0x01) && !e.expanderCard) {
                buffer = NvramImage(e, id);
            } else {
                return x.InvalidField();
            }
            if (offset > buffer.size()) return x.InvalidField();
            x.dataIn.assign(buffer.begin() + offset, buffer.end());
            return Allot(x, Common::GetBe24(x.cdb, 6));
        }
        case 0x26:  // vendor read: the configuration mode, as stored and as running
            if (x.cdb.size() < 10 || x.Cdb(6) != 0x11) return x.InvalidField();
            x.dataIn = {e.configurationMode, e.currentConfigurationMode, 0, 0};
            return Allot(x, Common::GetBe16(x.cdb, 7));
        case 0x27:  // vendor write: a new configuration mode, in force after the next restart
            if (x.cdb.size() < 10 || x.Cdb(6) != 0x10 || x.Cdb(2) > 7) return x.InvalidField();
            e.configurationMode = x.Cdb(2);
            ++e.generation;
            return;
        default: {
            DiskProfile p = EnclosureProfile(e.model, e.serial, e.firmware, e.sasAddress);
            p.firmwareImage = &e.firmwareImage;
            p.ownOpCodes = {{0x1C, 0, false, 6},
                            {0x26, 0, false, 10},
                            {0x27, 0, false, 10},
                            {0x3C, 0, false, 10}};
            ExecuteDisk(p, nullptr, x);
            // A download that activates: mode 5, or mode 7 once the image is whole.
            if (op == 0x3B && x.scsiStatus == kStatusGood && x.cdb.size() >= 10) {
                const std::uint8_t mode = x.Cdb(1) & 0x1F;
                if (mode == 0x05 || (mode == 0x07 && ParseFirmwareImage(e.firmwareImage)))
                    RestartEnclosure(e);
            }
            return;
        }
    }
}

}  // namespace sim
