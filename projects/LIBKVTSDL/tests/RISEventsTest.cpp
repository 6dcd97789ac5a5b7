// Decoding of the controller event ring of a RIS image.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LIBKVTSDL/src/ris/RISEvents.h"

namespace {

using namespace KVTSDL_PRIVATE;

// The member order matters: the case tables below fill it by position as class, subclass, detail
// and five parameters, and leave the date at its defaults. Those form a valid date, so such events
// still get a timestamp.
struct RawEvent {
    unsigned cls = 0, sub = 0, det = 0;
    std::uint32_t p[5] = {0, 0, 0, 0, 0};
    unsigned year = 2024, month = 1, day = 1;
    std::uint32_t seconds = 0;
};

// Writes the lowest byte last and moves backwards: 300 over two bytes stores 0x2C at index 1, then
// 0x01 at index 0. Bits that do not fit in count bytes are dropped.
void PutBE(unsigned char* at, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        at[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

// Lays out one ring record: three two-byte codes, five four-byte parameters from byte 8, then the
// date and the seconds of the day. Bytes 6 and 7 stay zero.
std::vector<unsigned char> Record(const RawEvent& e) {
    std::vector<unsigned char> r(kRISEventRecordSize, 0);
    PutBE(&r[0], e.cls, 2);
    PutBE(&r[2], e.sub, 2);
    PutBE(&r[4], e.det, 2);
    // The last parameter takes bytes 24 to 27, ending just before the year at 28.
    for (int i = 0; i < 5; ++i) PutBE(&r[8 + 4 * i], e.p[i], 4);
    PutBE(&r[28], e.year, 2);
    r[30] = static_cast<unsigned char>(e.month);
    r[31] = static_cast<unsigned char>(e.day);
    PutBE(&r[32], e.seconds, 4);
    return r;
}

struct Decoded {
    std::string timestamp, cls, sub, summary, detail;
};

// Fills the text tables first, so any test can call it without depending on another having run.
Decoded Decode(const RawEvent& e) {
    BuildEventTextTables();
    Decoded d;
    const auto r = Record(e);
    DecodeRISEvent(r.data(), d.timestamp, d.cls, d.sub, d.summary, d.detail);
    return d;
}

TEST(RISEventTexts, TablesHoldEveryRowAndLookupsMatchTheirKeys) {
    BuildEventTextTables();
    BuildEventTextTables();  // a second fill changes nothing
    // These sizes pin the number of rows; adding or removing a text means changing them here too.
    EXPECT_EQ(EventClassTexts.Size(), 13U);
    EXPECT_EQ(EventSubclassTexts.Size(), 46U);
    EXPECT_EQ(EventDetailTexts.Size(), 127U);

    struct Case {
        unsigned cls, sub, det;
        const char *classText, *subclassText, *summary;
    };
    // Each level is looked up on its own, and an unknown code gives an empty text: 8/0/2 keeps its
    // class and subclass without a summary, 9/0/0 has only a class, and 10/0/0 has nothing.
    const Case cases[] = {
        {1, 3, 1, "Hot Plug", "UPS Status", "Connected."},
        {8, 0, 80, "FC HBA/CISS", "Path Mode Change", "Path preferred active."},
        {8, 0, 2, "FC HBA/CISS", "Path Mode Change", ""},
        {3, 1, 1, "Environment", "Power Supply", ""},
        {3, 1, 2, "Environment", "Power Supply", "PS OK."},
        {2, 0, 7, "Hardware", "Cables", ""},
        {9, 0, 0, "LLPI", "", ""},
        {10, 0, 0, "", "", ""},
        {13, 0, 0, "Controller Firmware", "Firmware", "Firmware Flashed"},
        {0, 1, 0, "Event Notifier", "Error", "Queue overflow"},
    };
    for (const Case& c : cases) {
        RawEvent e;
        e.cls = c.cls;
        e.sub = c.sub;
        e.det = c.det;
        const Decoded d = Decode(e);
        EXPECT_EQ(d.cls, c.classText) << c.cls << "/" << c.sub << "/" << c.det;
        EXPECT_EQ(d.sub, c.subclassText) << c.cls << "/" << c.sub << "/" << c.det;
        EXPECT_EQ(d.summary, c.summary) << c.cls << "/" << c.sub << "/" << c.det;
    }
}

TEST(RISEventTexts, ConcurrentFirstFillAndDecodingAgree) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so no element moves while they write; each thread writes
    // only its own one, so no lock is needed.
    std::vector<std::string> summaries(4);
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        // The index is captured by value because the loop changes it while the thread may still be
        // starting.
        threads.emplace_back([&summaries, i] {
            RawEvent e;
            e.cls = 5;
            e.det = 1;
            summaries[i] = Decode(e).summary;
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& s : summaries) EXPECT_EQ(s, "Media replaced.");
}

TEST(RISEventDecoding, StateChangeAndOtherDetails) {
    RawEvent change;
    change.cls = 5;
    // The first parameter is the drive number and the third the new state; the previous state and
    // the spare status are left at zero and still appear in the detail.
    change.p[0] = 2;
    change.p[2] = 3;
    Decoded d = Decode(change);
    EXPECT_EQ(d.summary, "State change.");
    EXPECT_EQ(d.detail,
              "State change, logical drive 0x0002. Previous logical drive state (0x00): Logical "
              "drive OK. New logical drive state (0x03): Logical drive is degraded. Spare status "
              "(0x00): No spare configured");

    // With the same parameters but another detail code, the state sentence must vanish: the code
    // decides the detail text, not the parameters.
    change.det = 1;
    d = Decode(change);
    EXPECT_EQ(d.summary, "Media replaced.");
    EXPECT_EQ(d.detail, "");

    struct Case {
        RawEvent event;
        const char* detail;
    };
    // The same parameter is read differently per subclass: 0x0305 is box 03, bay 05 for 1/0 but
    // bay 03, box 05 for 1/7. The SCSI port is shown one higher than stored, 0xFF as 00000100, and
    // the module of 1/2 keeps only 0F of 0xFF.
    const Case cases[] = {
        {{1, 0, 0, {0x1234ABCD, 1, 2, 0x0305, 0}},
         "Physical drive number: 0xCD. Configured drive flag: 1. Spare drive flag: 0. Big drive: "
         "0x1234ABCD. Enclosure Box: 03. Bay: 05"},
        {{1, 4, 0, {0xFFFFFFFF, 0, 0, 0, 0}}, "Controller slot: FFFF. Controller: 8."},
        {{1, 7, 0, {0x1234ABCD, 0, 1, 0x0305, 0}},
         "Drive : 0xABCD. Configured drive flag: 0. Spare drive flag: 1. Big drive: 0xCD. Bay: "
         "03. Box: 05."},
        {{2, 0, 0, {0xFF, 2, 3, 0, 0}},
         "More than one cable attached to SCSI port: 00000100. ID: 02. Box: 03."},
        {{1, 2, 0, {1, 2, 3, 0xFF, 0}}, "Port: 0001. ID: 0002. Box: 03. Module: 0000000F."},
        {{5, 2, 7, {0, 0xA, 0xB, 0xC, 0x1D}},
         "Block count: 0000000C. Drive No: 1D. Starting Address: 0000000A:0000000B."},
        {{12, 2, 0, {0xDEAD, 0, 0, 0, 0}}, "Lockup Code: 0000DEAD."},
        {{11, 9, 0, {0xBEEF, 0, 0, 0, 0}}, "Data 1: 0000BEEF."},
        {{11, 0, 0, {0x1, 0, 0, 0, 0}}, "Data 1: 00000001."},
        {{12, 0, 0, {0x1, 0, 0, 0, 0}}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.event).detail, c.detail) << c.event.cls;
    // Entry 6 is the lockup event 12/2: it has a detail text although its subclass has no name.
    EXPECT_EQ(Decode(cases[6].event).sub, "");
}

TEST(RISEventDecoding, StateAndSpareTexts) {
    // 15 is the highest state with a text; from 16 on the answer is "Unknown", not an empty
    // string.
    EXPECT_EQ(LogicalDriveStateText(15), "Logical drive is undergoing a background erase process");
    EXPECT_EQ(LogicalDriveStateText(16), "Unknown");
    EXPECT_EQ(SpareStatusText(0), "No spare configured");
    // Zero has a text of its own, but a value with only the top three bits set matches no text and
    // gives an empty one.
    EXPECT_EQ(SpareStatusText(0xE0), "");
    // 0x11 sets bits 0 and 4; the texts are joined without a space between them.
    EXPECT_EQ(SpareStatusText(0x11),
              "One or more spare drive(s) assigned.At least one designated physical drive is "
              "currently activated as an online spare for this logical drive.At least one of the "
              "physical drives designated as an online spare drive has not been activated and is "
              "currently available for activation.");
}

TEST(RISEventDecoding, TimeStamps) {
    struct Case {
        unsigned year, month, day;
        std::uint32_t seconds;
        const char* text;
    };
    // The seconds count from midnight: 32700 is 9 * 3600 + 5 * 60, or 09:05:00. 86399 is the last
    // valid second, and from 86400 on the whole timestamp is empty rather than moved to the next
    // day.
    const Case cases[] = {
        {2024, 12, 31, 86399, "2024-12-31 23:59:59"},
        {2024, 3, 7, 32700, "2024-03-07 09:05:00"},
        {2024, 12, 31, 86400, ""},
        {2024, 12, 31, 0xFFFFFFFF, ""},
    };
    for (const Case& c : cases) {
        RawEvent e;
        e.cls = 77;  // unknown codes still get their time
        e.year = c.year;
        e.month = c.month;
        e.day = c.day;
        e.seconds = c.seconds;
        const Decoded d = Decode(e);
        EXPECT_EQ(d.timestamp, c.text);
        EXPECT_EQ(d.cls + d.sub + d.summary + d.detail, "");
    }
}

// An image whose ring slot i holds an event with detail code i (class 0 so it decodes).
std::string RingImage(std::uint32_t count, std::uint32_t oldest, std::size_t size = kRISImageSize) {
    std::string image(size, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(image.data());
    // The blanks on both sides are there to be trimmed; the ring test expects the bare serial.
    const std::string serial = "  PDNLH0BRH8ABC ";
    image.replace(kRISSerialOffset, serial.size(), serial);
    PutBE(bytes + kRISEventCountOffset, count, 2);
    PutBE(bytes + kRISOldestSlotOffset, oldest, 2);
    // Every slot is written whatever the count says, with no check against the image, so size must
    // leave room for the full ring.
    for (unsigned slot = 0; slot < kRISEventSlots; ++slot) {
        RawEvent e;
        e.seconds = slot;  // the time tells the slot
        const auto r = Record(e);
        std::copy(r.begin(), r.end(), bytes + kRISEventRingOffset + kRISEventRecordSize * slot);
    }
    return image;
}

// Reads the log and returns only the time of day of each event, which names the slot it came from:
// 00:02:06 is 126 seconds, so slot 126.
std::vector<std::string> Read(const std::string& image, std::string* serial = nullptr) {
    BuildEventTextTables();
    Common::list<RISEvent> events;
    std::string s;
    EXPECT_TRUE(ReadRISEventLog(image, events, s));
    if (serial != nullptr) *serial = s;
    std::vector<std::string> stamps;
    int index = 0;
    for (const RISEvent& e : events) {
        // The index counts from 0 in reading order and is not the slot number.
        EXPECT_EQ(e.index, index++);
        // Drops the date and the blank after it, 11 characters; substr would throw on an empty
        // timestamp.
        stamps.push_back(e.timestamp.substr(11));
    }
    return stamps;
}

TEST(RISEventLog, ReadsTheRingFromItsOldestSlot) {
    std::string serial;
    // With a count of zero there are no events, but the serial is still returned.
    EXPECT_TRUE(Read(RingImage(0, 0), &serial).empty());
    EXPECT_EQ(serial, "PDNLH0BRH8ABC");

    EXPECT_EQ(Read(RingImage(3, 1)),
              (std::vector<std::string>{"00:00:01", "00:00:02", "00:00:03"}));
    // Oldest slot not below the count: reading starts at slot 0.
    EXPECT_EQ(Read(RingImage(3, 3)),
              (std::vector<std::string>{"00:00:00", "00:00:01", "00:00:02"}));

    const auto wrapped = Read(RingImage(130, 0));
    ASSERT_EQ(wrapped.size(), 130U);
    // The ring has 128 slots and the count is not capped to that, so events 128 and 129 read slots
    // 0 and 1 a second time.
    EXPECT_EQ(wrapped[128], wrapped[0]);
    EXPECT_EQ(wrapped[129], wrapped[1]);

    const auto late = Read(RingImage(130, 126));
    EXPECT_EQ(late[0], "00:02:06");
    EXPECT_EQ(late[2], "00:00:00");  // slot 127 wraps to slot 0

    // An oldest slot beyond the ring never reaches past the image.
    const auto outside = Read(RingImage(300, 200));
    ASSERT_EQ(outside.size(), 300U);
    // 200 is below the count but past the last slot; reading starts at slot 0, not at 200 wrapped
    // round to 72.
    EXPECT_EQ(outside[0], "00:00:00");
}

TEST(RISEventLog, ShortImageReadsAsZeroPastItsEnd) {
    // Every byte present is 1, so an empty list shows that the count was taken from beyond the
    // end, as zero.
    EXPECT_TRUE(Read(std::string(100, '\x01')).empty());
    // The count survives but the ring is cut: the missing records read as zero.
    const std::string cut = RingImage(2, 0).substr(0, kRISEventRingOffset + 50);
    // The 50 ring bytes kept include the time of slot 0 but not that of slot 1, and the cut record
    // still counts as an event.
    const auto stamps = Read(cut);
    ASSERT_EQ(stamps.size(), 2U);
    EXPECT_EQ(stamps[0], "00:00:00");
}

}  // namespace
