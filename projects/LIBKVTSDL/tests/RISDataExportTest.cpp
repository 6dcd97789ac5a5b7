// Scanning a text report for its RIS data areas and writing their events as JSON.

#include <gtest/gtest.h>

#include <string>

#include "LIBKVTSDL/src/ris/RISDataExport.h"

namespace {

using namespace KVTSDL_PRIVATE;

// A name/value line of the text report: name in columns 1-40, value from column 41.
std::string Pair(const std::string& name, const std::string& value) {
    std::string line = name;
    // The resize pads a short name and cuts a longer one, so the value starts at column 41 either
    // way.
    line.resize(40, ' ');
    return line + value + "\n";
}

// Leaves the name columns blank, which makes the line carry on the value of the pair above it.
// OneEventDump uses it for every dump line after the first.
std::string Continuation(const std::string& value) {
    return std::string(40, ' ') + value + "\n";
}

std::string HexBytes(const std::string& bytes) {
    std::string text;
    // The unsigned type matters: as a signed char, 0xE8 would be negative and the shift would
    // index before the digits. Here it gives 14 and 8, so "e8".
    for (unsigned char c : bytes) {
        static const char* digits = "0123456789abcdef";
        if (!text.empty()) text += ' ';
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// Holds the three pairs in the order the header tests rely on. It has no "DATAREL Version", so
// exports built on it show that entry with an empty value.
const std::string kHeader = Pair("ZOR Version", "3.1.0") +
                            Pair("Diagnostic Module Version", "9.2") +
                            Pair("Time Generated", "2026-12-18 07:00:00");

// A dump of an image with one "Media replaced." event and a serial, cut after the ring's first
// record (the rest reads as zero), written over lines of 16 byte groups.
std::string OneEventDump() {
    std::string image(kRISEventRingOffset + kRISEventRecordSize, '\0');
    // The quote inside the serial would need escaping if it were exported; the area test checks
    // that no part of the serial reaches the JSON.
    image.replace(kRISSerialOffset, 8, "SER\"AL01");
    // The count is two bytes, high byte first, so setting the second one makes it 1.
    image[kRISEventCountOffset + 1] = 1;
    image[kRISEventRingOffset + 1] = 5;  // class 5
    image[kRISEventRingOffset + 5] = 1;  // detail 1
    // The year is also high byte first: 0x07E8 is 7 * 256 + 232 = 2024, a leap year, so February
    // 29 below is a real date.
    image[kRISEventRingOffset + 28] = 0x07;
    image[kRISEventRingOffset + 29] = static_cast<char>(0xE8);  // 2024
    image[kRISEventRingOffset + 30] = 2;
    image[kRISEventRingOffset + 31] = 29;
    // This is the lowest of the four bytes holding the seconds of the day; 61 becomes 00:01:01 in
    // the exported timestamp.
    image[kRISEventRingOffset + 35] = 61;
    std::string text;
    // The last group may be shorter than 16 bytes, since substr stops at the end of the image.
    for (std::size_t at = 0; at < image.size(); at += 16) {
        const std::string line = HexBytes(image.substr(at, 16));
        text += at == 0 ? Pair("RIS Hex Dump", line) : Continuation(line);
    }
    return text;
}

// Runs the whole export into memory. The result is an empty string when the header cannot be read,
// because nothing is written before that.
std::string Export(const std::string& text) {
    Common::OutputStreamToBuffer out;
    ExportRISEventLogs(text, out);
    return out.GetString();
}

TEST(RISDataExport, NoControllersGivesAnEmptyList) {
    const std::string json = Export(kHeader + "Some line\n");
    // Matches through the closing braces, so it also proves that nothing follows the empty list.
    EXPECT_NE(json.find("    \"ControllerList\":\n    [\n    ]\n  }\n}\n"), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"Value\" : \"ZOR\" }"), std::string::npos);
    EXPECT_NE(json.find("{ \"ID\" : \"Version\" , \"Value\" : \"3.1.0\" }"), std::string::npos);
    EXPECT_NE(json.find("\"DATAREL Version\" , \"Value\" : \"\" }"), std::string::npos);
}

TEST(RISDataExport, HeaderFailuresWriteNothing) {
    EXPECT_EQ(Export(""), "");
    // "short" stands where the module version is expected, and too short a line there ends the
    // header even though a valid pair follows.
    EXPECT_EQ(Export(Pair("ZOR Version", "1") + "short\n" + Pair("Time Generated", "x")), "");

    // A well-formed pair with the wrong name fails as well. This case drives the exporter directly
    // because Export does not return the error text.
    Common::shared_ptr<std::string> text(new std::string(Pair("Serial", "1") + kHeader));
    RISDataExporter exporter(
        Common::shared_ptr<ReportScanner>(new TextReportScanner(text, text->size())));
    EXPECT_FALSE(exporter.ReadHeader());
    EXPECT_EQ(exporter.ErrorText(), "Invalid pair name received from scanner: Serial");
}

TEST(RISDataExport, AreaWithDeviceTableAndDump) {
    // Table rows keep their first 49 columns blank, so the device name starts at column 50, under
    // the "Device" heading.
    const std::string row = std::string(49, ' ');
    const std::string text =
        kHeader + "\r\n" + "Quorvex Array Q9 \"Gen\" in Slot 1 : Identify Controller\r\n" +
        "Quorvex Array Q9 \"Gen\" in Slot 1 : RIS Data Area\n" + Pair("Device Number", "2") +
        std::string(49, ' ') + "Device      Status\n" + std::string(60, '-') + "\n" + row +
        "Bay 1       OK\n" + row + "Bay 2       Failed\n" + Pair("RIS Signature", "VQRD_RIS") +
        OneEventDump() + "Empty Slot : Identify Controller\n";
    // The text mixes both line ends, and the two headings of the first controller carry the same
    // name, which ties the data area to it.
    const std::string json = Export(text);
    EXPECT_NE(json.find("\"Name\" : \"Quorvex Array Q9 \\\"Gen\\\" in Slot 1\",\n        "
                        "\"EventLogs\" :\n           [\n"),
              std::string::npos)
        << json;
    // The two table rows, joined by a comma, take the place of the pair's own value "2".
    EXPECT_NE(json.find("               \"NumEvents\" : \"1\",\n"
                        "               \"Devices\" : \"Bay 1,Bay 2\",\n"
                        "               \"Events\" : \n                 [\n"
                        "                   {\n"
                        "                     \"ID\" : \"Event 1\",\n"
                        "                     \"Timestamp\" : \"2024-02-29 00:01:01\",\n"
                        "                     \"Class\" : \"Logical Drive\",\n"
                        "                     \"Subclass\" : \"Status\",\n"
                        "                     \"Summary\" : \"Media replaced.\",\n"
                        "                     \"Detail\" : \"\"\n"
                        "                   }\n                 ]\n             }\n           ]\n"
                        "      },\n"),
              std::string::npos)
        << json;
    // The controller with no areas has only its name.
    EXPECT_NE(json.find("        \"Name\" : \"Empty Slot\"\n      }\n    ]\n"), std::string::npos);
    // The signature and the serial are read from the area but must not appear in the output.
    EXPECT_EQ(json.find("VQRD_RIS"), std::string::npos);
    EXPECT_EQ(json.find("SER"), std::string::npos);
}

TEST(RISDataExport, DeviceNumberWithoutTableKeepsItsValue) {
    // The line after "Device Number" is read again as the next pair, here the dump.
    const std::string text = kHeader + "C : Identify Controller\nC : RIS Data Area\n" +
                             Pair("Device Number", "Port 1I Box 1 Bay 3") + OneEventDump();
    const std::string json = Export(text);
    // With no table after it, the pair's value is used as it stands, and the event count below
    // shows that the dump line was not swallowed by the search for a table.
    EXPECT_NE(json.find("\"Devices\" : \"Port 1I Box 1 Bay 3\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"NumEvents\" : \"1\""), std::string::npos);
}

TEST(RISDataExport, RepeatedControllerNameShowsTheLastAreasTwice) {
    // This heading opens a data area just as "RIS Data Area" does.
    const std::string area = "C : Quorvex Configuration Metadata\n" + Pair("Device Number", "1");
    const std::string text = kHeader + "C : Identify Controller\n" + area + OneEventDump() +
                             "C : Identify Controller\n" + area + Pair("RIS Hex Dump", "00");
    // The first area has one event, while the second area's dump is a single zero byte and so has
    // none. Both entries named "C" show the second area: "0" is found twice and "1" nowhere.
    const std::string json = Export(text);
    std::size_t count = 0;
    for (std::size_t at = json.find("\"NumEvents\" : \"0\""); at != std::string::npos;
         at = json.find("\"NumEvents\" : \"0\"", at + 1))
        ++count;
    EXPECT_EQ(count, 2U) << json;
    EXPECT_EQ(json.find("\"NumEvents\" : \"1\""), std::string::npos);
}

TEST(RISDataExport, ShortLineEndsTheAreaAndTheSearchGoesOn) {
    const std::string text = kHeader + "C : Identify Controller\nC : RIS Data Area\n" +
                             Pair("Device Number", "7") + "cut\n" + "D : Identify Controller\n";
    // "cut" is too short to be a pair, so it closes the area. The device read before it is kept,
    // and the controller after it is still found.
    const std::string json = Export(text);
    EXPECT_NE(json.find("\"Devices\" : \"7\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"Name\" : \"D\""), std::string::npos);
}

TEST(RISDataExport, JSONTextEscapesAndRepairsBytes) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a\"b\\c", "a\\\"b\\\\c"},
        {std::string("t\x01\n", 3), "t\\u0001\\u000a"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"x\xFFy", "x\xEF\xBF\xBDy"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(RISJSONText(c.in), c.out) << c.in;
}

TEST(RISDataExport, LastLineWithoutLineEnd) {
    // Two characters at the end are a line; one alone is not.
    Common::shared_ptr<std::string> text(new std::string("x : Identify Controller\nab"));
    TextReportScanner scanner(text, text->size());
    std::string name;
    // The search takes the name in front of the heading; the second call then reads "ab" as a
    // plain line and reports the end of the text.
    ASSERT_TRUE(scanner.NextController(name));
    EXPECT_EQ(name, "x");
    EXPECT_FALSE(scanner.NextController(name));

    Common::shared_ptr<std::string> one(new std::string("A : Identify Controller\r"));
    TextReportScanner single(one, one->size());
    // The heading is accepted with only a carriage return after it, and that character does not
    // end up in the name.
    EXPECT_TRUE(single.NextController(name));
    EXPECT_EQ(name, "A");
}

}  // namespace
