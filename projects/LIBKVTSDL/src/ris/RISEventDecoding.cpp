// Decoding of the event records of a RIS data area image.

#include <cstdio>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSDL/src/ris/RISEvents.h"

namespace KVTSDL_PRIVATE {

namespace {

// Turns the event ring of a RIS image into readable events. ReadRISEventLog walks the ring from
// the oldest slot, copies each 44-byte record into a local buffer and hands it to DecodeRISEvent,
// which splits it into big-endian fields. Class, subclass and summary are looked up in the
// process-wide tables, so BuildEventTextTables has to run first; until then those three texts come
// out empty. The detail text is composed here from the record's five data words. Bounds are
// checked while a record is copied, not while it is decoded.
std::uint32_t RISBigEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    // The first byte ends up highest: 0x12, 0x34 gives 0x1234. A count above 4 would push the
    // leading bytes out of the 32-bit value.
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

std::string RISHex(std::uint32_t value, int digits) {
    char text[16];
    // The digit count is a minimum width, not a limit: 0x1A with 4 digits gives "001A", but
    // 0x12345 would still print five. That is why the helpers below mask the value first. A 32-bit
    // value needs at most 8 digits, so 16 characters are enough for the widths used here.
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string Hex8(std::uint32_t value) {
    return RISHex(value, 8);
}
std::string Byte0(std::uint32_t value) {
    return RISHex(value & 0xFFU, 2);
}
// Bits 8 to 15. Two numbers packed in one word are split with Byte1 and Byte0: 0x0312 gives "03"
// and "12".
std::string Byte1(std::uint32_t value) {
    return RISHex((value >> 8) & 0xFFU, 2);
}
std::string Word(std::uint32_t value) {
    return RISHex(value & 0xFFFFU, 4);
}
// Looks at the lowest bit alone, so a value of 2 gives "0".
std::string Bit0(std::uint32_t value) {
    return (value & 1U) != 0 ? "1" : "0";
}

std::string TwoDigits(unsigned value) {
    std::string text = std::to_string(value);
    return value < 10 ? "0" + text : text;
}

// Picks the wording by class and subclass packed into one number, for example class 5, subclass 2
// is 0x502. The meaning of each data word depends on that case, so a word can be a port in one and
// a drive number in another.
std::string EventDetail(std::uint16_t eventClass, std::uint16_t subclass,
                        const std::uint32_t (&p)[5]) {
    switch (eventClass * 256 + subclass) {
        // The drive number is printed twice from p[0]: 0x105 shows as "0x05" and, in full, as
        // "0x00000105". Here p[3] holds the box in its second byte and the bay in its lowest;
        // cases 0x105 and 0x107 read these two the other way round.
        case 0x100:
            return "Physical drive number: 0x" + Byte0(p[0]) +
                   ". Configured drive flag: " + Bit0(p[1]) + ". Spare drive flag: " + Bit0(p[2]) +
                   ". Big drive: 0x" + Hex8(p[0]) + ". Enclosure Box: " + Byte1(p[3]) +
                   ". Bay: " + Byte0(p[3]);
        case 0x101:
            return "External port: " + Word(p[0]) + ". Power supply ID: " + Word(p[1]) +
                   ". Box: " + Byte0(p[2]) + ".";
        // Only the low four bits of p[3] count for the module, yet they print at full width: 0x1B
        // gives "0000000B".
        case 0x102:
            return "Port: " + Word(p[0]) + ". ID: " + Word(p[1]) + ". Box: " + Byte0(p[2]) +
                   ". Module: " + Hex8(p[3] & 0xFU) + ".";
        case 0x103:
            return "External port: " + Word(p[0]) + ". ID: " + Word(p[1]) +
                   ". Box: " + Byte0(p[2]) + ".";
        // The slot is printed in hexadecimal but the controller number in decimal: slot 1 gives
        // "0001" and "10".
        case 0x104:
            return "Controller slot: " + Word(p[0]) +
                   ". Controller: " + std::to_string(static_cast<std::uint32_t>(p[0] + 9U)) + ".";
        case 0x105:
            return "Physical drive number: 0x" + Byte0(p[0]) +
                   ". Configured drive flag: " + Bit0(p[1]) + ". Spare drive flag: " + Bit0(p[2]) +
                   ". Big drive: 0x" + Hex8(p[0]) + ". Bay: " + Byte1(p[3]) +
                   ". Box: " + Byte0(p[3]) + ".";
        case 0x106:
            return "Expander number: " + Byte0(p[1]) + ". IO Module Number: " + Byte0(p[2]) +
                   ". Expander Device Index: " + Word(p[0]) + ".";
        case 0x107:
            return "Drive : 0x" + Word(p[0]) + ". Configured drive flag: " + Bit0(p[1]) +
                   ". Spare drive flag: " + Bit0(p[2]) + ". Big drive: 0x" + Byte0(p[0]) +
                   ". Bay: " + Byte1(p[3]) + ". Box: " + Byte0(p[3]) + ".";
        // The mask comes before the addition, so the port can pass one byte: 0xFF gives
        // "00000100".
        case 0x200:
            return "More than one cable attached to SCSI port: " + Hex8((p[0] & 0xFFU) + 1U) +
                   ". ID: " + Byte0(p[1]) + ". Box: " + Byte0(p[2]) + ".";
        case 0x201:
            return "Memory module exceeded ECC error limit.";
        case 0x202:
            return "Port: " + Byte0(p[0]) + ". ID: " + Byte0(p[1]) + ". Box: " + Byte0(p[2]) +
                   ". Module: " + Byte0(p[3]) + ".";
        case 0x204:
            return "Disable Code: " + Byte0(p[0]) + ". Status: " + Hex8(p[1]) + ".";
        case 0x205:
        case 0x303:
            return "Port: " + Byte0(p[0]) + ". ID: " + Byte0(p[1]) + ". Box: " + Byte0(p[2]) + ".";
        case 0x206:
            return "Invalid DWORD Count: " + Hex8(p[3]) + ". Disparity Error Count: " + Hex8(p[4]) +
                   ". Expander Number: " + Byte0(p[2]) + ".";
        case 0x400:
            return "Physical drive number: 0x" + Byte0(p[0]) + ". Failure Reason: 0x" +
                   Byte0(p[1]) + ". Configured drive flag: " + Bit0(p[2]) +
                   ". Spare drive flag: " + Bit0(p[3]) + ". Big drive: 0x" + Hex8(p[0]) +
                   ". Enclosure bay: " + Byte1(p[4]) + ". Box: " + Byte0(p[4]);
        case 0x502:
            return "Block count: " + Hex8(p[3]) + ". Drive No: " + Byte0(p[4]) +
                   ". Starting Address: " + Hex8(p[1]) + ":" + Hex8(p[2]) + ".";
        case 0xC02:
            return "Lockup Code: " + Hex8(p[0]) + ".";
        // An empty detail is a normal result for classes and subclasses without a wording of their
        // own.
        default:
            return std::string();
    }
}

// Uses Find, so an unknown code gives an empty text and leaves the shared table unchanged.
template <class Map, class Key>
std::string EventTableText(const Map& table, const Key& key) {
    const auto found = table.Find(key);
    return found == table.End() ? std::string() : found->second;
}

}  // namespace

// The state is the index into this list, so the order is the mapping: 3 is "Logical drive is
// degraded". A new text belongs at the end, with the bound in the return raised to match.
std::string LogicalDriveStateText(unsigned char state) {
    static const char* const kStates[] = {
        "Logical drive OK",
        "Logical drive failed",
        "Logical drive not configured",
        "Logical drive is degraded",
        "Logical drive is ready for recovery operation",
        "Logical drive is currently recovering",
        "Wrong physical drive was replaced",
        "A physical drive is not properly connected",
        "Hardware is overheating",
        "Hardware has overheated",
        "Logical drive is currently expanding",
        "Logical drive is not yet available",
        "Logical drive is queued for expansion",
        "Logical drive is disabled due to a SCSI ID conflict",
        "Logical drive has been ejected via the Eject/Accept Drives command",
        "Logical drive is undergoing a background erase process",
    };
    return state < 16 ? kStates[state] : "Unknown";
}

// The status is a set of bits and each set bit adds its sentence, without a blank between them.
// Bit 0x10 adds two. If only bits above 0x10 are set, the text is empty.
std::string SpareStatusText(unsigned char status) {
    if (status == 0) return "No spare configured";
    std::string text;
    if ((status & 0x01) != 0) text += "One or more spare drive(s) assigned.";
    if ((status & 0x02) != 0) text += "Online spare drive is rebuilding.";
    if ((status & 0x04) != 0)
        text += "At least one activated online spare drive is completely rebuilt.";
    if ((status & 0x08) != 0) text += "At least one activated online spare drive has failed.";
    if ((status & 0x10) != 0) {
        text +=
            "At least one designated physical drive is currently activated as an online spare for "
            "this logical drive.";
        text +=
            "At least one of the physical drives designated as an online spare drive has not been "
            "activated and is currently available for activation.";
    }
    return text;
}

// The record must have at least 36 readable bytes. The outputs are cleared first, so strings
// reused from an earlier record keep nothing of it.
void DecodeRISEvent(const unsigned char* record, std::string& timestamp, std::string& eventClass,
                    std::string& subclass, std::string& summary, std::string& detail) {
    timestamp.clear();
    eventClass.clear();
    subclass.clear();
    summary.clear();
    detail.clear();
    const auto classCode = static_cast<std::uint16_t>(RISBigEndian(record, 2));
    const auto subclassCode = static_cast<std::uint16_t>(RISBigEndian(record + 2, 2));
    const auto detailCode = static_cast<std::uint16_t>(RISBigEndian(record + 4, 2));
    std::uint32_t p[5];
    // The five words lie at offsets 8 to 27, directly before the year at 28.
    for (int i = 0; i < 5; ++i) p[i] = RISBigEndian(record + 8 + 4 * i, 4);
    const std::uint32_t year = RISBigEndian(record + 28, 2);
    const unsigned month = record[30];
    const unsigned day = record[31];
    const std::uint32_t seconds = RISBigEndian(record + 32, 4);

    // The time is stored as seconds since midnight: 45296 becomes 12:34:56. From 86400 on it is no
    // time of day and the timestamp stays empty. Month and day are printed unchecked.
    if (seconds < 86400) {
        timestamp = std::to_string(year) + "-" + TwoDigits(month) + "-" + TwoDigits(day) + " " +
                    TwoDigits(seconds / 3600) + ":" + TwoDigits((seconds % 3600) / 60) + ":" +
                    TwoDigits(seconds % 60);
    }
    eventClass = EventTableText(EventClassTexts, classCode);
    subclass = EventTableText(EventSubclassTexts, std::uint32_t{classCode} * 65536U + subclassCode);
    // Must pack the codes exactly as FillEventTextTables does, or the lookup misses: class 5,
    // subclass 2, detail 6 gives 0x5020006.
    const std::uint64_t detailKey =
        (((std::uint64_t{classCode} * 256U) | subclassCode) * 65536U) | detailCode;
    summary = EventTableText(EventDetailTexts, detailKey);

    // This one event depends on the detail code as well, which EventDetail does not receive, so
    // its text is built here.
    if (classCode == 5 && subclassCode == 0 && detailCode == 0) {
        const auto previous = static_cast<unsigned char>(p[1] & 0xFFU);
        const auto next = static_cast<unsigned char>(p[2] & 0xFFU);
        const auto spare = static_cast<unsigned char>(p[3] & 0xFFU);
        detail = "State change, logical drive 0x" + Word(p[0]) +
                 ". Previous logical drive state (0x" + Byte0(previous) +
                 "): " + LogicalDriveStateText(previous) + ". New logical drive state (0x" +
                 Byte0(next) + "): " + LogicalDriveStateText(next) + ". Spare status (0x" +
                 Byte0(spare) + "): " + SpareStatusText(spare);
    } else {
        detail = EventDetail(classCode, subclassCode, p);
    }
    // Replaces the detail for class 11 whatever its subclass.
    if (classCode == 11) detail = "Data 1: " + Hex8(p[0]) + ".";
}

// Appends to the list without clearing it, while the index of the new events starts again at 0.
bool ReadRISEventLog(const std::string& image, Common::list<RISEvent>& events,
                     std::string& serialNumber) {
    // Every read goes through this: an image shorter than the full area reads as zero past its end.
    const auto byteAt = [&image](std::size_t offset) -> unsigned char {
        return offset < image.size() && offset < kRISImageSize
                   ? static_cast<unsigned char>(image[offset])
                   : 0;
    };
    std::string serial;
    for (std::size_t i = 0; i < 16; ++i) serial += static_cast<char>(byteAt(kRISSerialOffset + i));
    serialNumber = Common::Trim(serial);

    const std::size_t count =
        (std::size_t{byteAt(kRISEventCountOffset)} << 8) | byteAt(kRISEventCountOffset + 1);
    const std::size_t oldest =
        (std::size_t{byteAt(kRISOldestSlotOffset)} << 8) | byteAt(kRISOldestSlotOffset + 1);
    // An oldest slot outside the ring would point past it; the reading then starts at slot 0.
    std::size_t slot = oldest < count && oldest < kRISEventSlots ? oldest : 0;
    unsigned char record[kRISEventRecordSize];
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t offset = kRISEventRingOffset + kRISEventRecordSize * slot;
        // Past the end of a short image the record fills with zeros, which decodes as "0-00-00
        // 00:00:00" with the texts of class 0, subclass 0, detail 0.
        for (std::size_t i = 0; i < kRISEventRecordSize; ++i) record[i] = byteAt(offset + i);
        RISEvent event;
        // Counts in reading order, oldest first, and is not the slot number.
        event.index = static_cast<std::int32_t>(k);
        DecodeRISEvent(record, event.timestamp, event.eventClass, event.subclass, event.summary,
                       event.detail);
        events.PushBack(std::move(event));
        // After slot 127 the reading goes on at slot 0.
        slot = (slot + 1) % kRISEventSlots;
    }
    return true;
}

}  // namespace KVTSDL_PRIVATE
