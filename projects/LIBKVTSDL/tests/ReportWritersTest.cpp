// The HTML, text, XML and JSON writers over small report trees.

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

#include "LIBKVTSDL/src/ReportTree.h"
#include "LIBKVTSDL/src/ReportWriters.h"
#include "tests/support/Golden.h"

namespace {

using namespace KVTSDL_PRIVATE;
using Attributes = std::initializer_list<std::pair<const char*, std::string>>;

// The handle takes ownership of the raw node straight away, so a node that is never added to a
// tree is freed with its last handle. The attributes go in through SetAttribute in the order
// listed.
PropertyHandle Node(const char* name, Attributes attributes = {}) {
    const PropertyHandle node(new PropertyComposite(name));
    for (const auto& [key, value] : attributes) node->SetAttribute(key, value);
    return node;
}

// Returns the child and not the parent, so a call can build a node in place and hand it back as
// the parent of the next level. A refused adoption is recorded with EXPECT, since gtest's ASSERT
// macros need a function that returns void; the test then runs on.
PropertyHandle Add(const PropertyHandle& parent, const PropertyHandle& child) {
    EXPECT_TRUE(parent->AdoptChild(child));
    return child;
}

// A root with the three header entries.
PropertyHandle HeaderRoot(const char* name = "ZORReport") {
    // The three entries take child positions 0 to 2, so a device added afterwards is child 3.
    // TitlesAndEmptyReports steps to that position; a fourth entry here would break it as well as
    // the expected header text.
    const PropertyHandle root = Node(name);
    Add(root, Node("MetaProperty", {{"id", "ZOR Version"}, {"value", "1.0"}}));
    Add(root, Node("MetaProperty", {{"id", "Diagnostic Module Version"}, {"value", "2.0"}}));
    Add(root, Node("MetaProperty", {{"id", "Time Generated"}, {"value", "Monday"}}));
    return root;
}

// The buffer is new for each call, so the returned string holds one rendering. State that lives
// for the whole process, such as the alternation of HTML rows, still carries over from call to
// call.
std::string Render(const PropertyHandle& root, int format, bool ssdWear = false) {
    Common::OutputStreamToBuffer buffer;
    root->Write(buffer, format, ssdWear, 0);
    return buffer.GetString();
}

// A controller with a section, an error and a drive that has a section of its own.
PropertyHandle SampleReport(const char* name = "ZORReport") {
    // The root's name is a parameter because the SSD wear renderings use the same tree under
    // another root name. The golden files depend on every text below, so a change here means new
    // goldens.
    const PropertyHandle root = HeaderRoot(name);
    const PropertyHandle controller = Add(root, Node("Device", {{"marketingName", "Controller 2"},
                                                                {"id", "C2"},
                                                                {"deviceType", "ArrayController"},
                                                                {"isEmbedded", "True"}}));
    // The id and the variation are held apart. Writers join them for display as "Cache Status
    // (Port 1)", while an HTML link target carries the id alone.
    const PropertyHandle status =
        Add(controller, Node("MetaStructure", {{"id", "Cache Status"}, {"variation", "Port 1"}}));
    Add(status, Node("MetaProperty", {{"id", "Serial Number"}, {"value", "PXYZ"}}));
    // This entry has a metaValue beside its value, unlike the serial number above it, so the
    // goldens cover both forms of a property.
    Add(status, Node("MetaProperty", {{"id", "Cache"}, {"value", "0x01"}, {"metaValue", "On"}}));
    // The rows are uneven on purpose: the first has a Port cell alone, the second has Port and
    // Speed. A table writer must therefore collect its columns over all rows and fill the gap in
    // the first one.
    const PropertyHandle table = Add(status, Node("MetaPropertyStructure", {{"id", "Ports"}}));
    const PropertyHandle row1 = Add(table, Node("Row"));
    Add(row1, Node("Cell", {{"id", "Port"}, {"value", "1I"}}));
    const PropertyHandle row2 = Add(table, Node("Row"));
    Add(row2, Node("Cell", {{"id", "Port"}, {"value", "2I"}}));
    Add(row2, Node("Cell", {{"id", "Speed"}, {"value", "12 Gbps"}}));
    // Errors has to stay the second child of the controller, after the section and before the
    // drive, because TitlesAndEmptyReports finds it by position.
    const PropertyHandle errors = Add(controller, Node("Errors"));
    // The message has the same id, D1, as the drive added next, so the error and the device it
    // concerns share one identifier.
    Add(errors, Node("Message", {{"id", "D1"},
                                 {"marketingName", "Drive 1"},
                                 {"severity", "Warning"},
                                 {"message", "Drive is hot"}}));
    // The drive must remain the controller's last child: TitlesAndEmptyReports reaches it by
    // stepping back from the end.
    const PropertyHandle drive =
        Add(controller,
            Node("Device",
                 {{"marketingName", "Drive 1"}, {"id", "D1"}, {"deviceType", "PhysicalDrive"}}));
    const PropertyHandle wear = Add(drive, Node("MetaStructure", {{"id", "SSD Wear Gauge"}}));
    Add(wear, Node("MetaProperty", {{"id", "Usage Remaining"}, {"value", "97%"}}));
    // A section without children, so the goldens also fix how an empty section is written.
    Add(drive, Node("MetaStructure", {{"id", "Physical Drive Info"}}));
    return root;
}

TEST(ReportWriters, GoldenRenderings) {
    const PropertyHandle report = SampleReport();
    kvt::test::ExpectGolden("sample.txt", Render(report, kFormatText));
    kvt::test::ExpectGolden("sample.xml", Render(report, kFormatXML));
    // The wear report takes both the other root name and the ssdWear flag. The tree below the root
    // is the same as in the first two renderings, so differences between the text goldens come
    // from these two.
    const PropertyHandle ssd = SampleReport("SSDWearGaugeReport");
    kvt::test::ExpectGolden("sample-ssd.txt", Render(ssd, kFormatText, true));
    kvt::test::ExpectGolden("sample-ssd.js", Render(ssd, kFormatJSON, true));
}

TEST(ReportWriters, HtmlGolden) {
    // The row alternation continues across reports; the golden starts wherever it stands.
    const std::string html = Render(SampleReport(), kFormatHTML);
    // Checked on the raw output, before the replacements below: the fragment begins directly with
    // its top table, with nothing written ahead of it.
    EXPECT_EQ(0u, html.find("<table id=\"ZORReportTop\""));
    // The replacements touch the compared text, not the writer's output. The shorter row tag and
    // the line break after each closing table tag split the golden into lines, so a mismatch can
    // be located.
    kvt::test::ExpectGolden("sample.html",
                            ReplaceAll(ReplaceAll(html, "<tr class=\"altRowColor\">", "<tr ALT>"),
                                       "</table>", "</table>\n"));
}

TEST(XmlWriter, EmptyRootStructureIdAndAttributeOrder) {
    EXPECT_EQ("<ZORReport/>\r\n", Render(Node("ZORReport"), kFormatXML));
    const PropertyHandle root = Node("ZORReport");
    // For a MetaStructure the variation is folded into the id in brackets and no longer written as
    // an attribute. The MetaProperty on the next line keeps its variation as an attribute of its
    // own.
    Add(root, Node("MetaStructure", {{"id", "Cache Status"}, {"variation", "Port 1"}}));
    Add(root, Node("MetaProperty", {{"id", "X"}, {"variation", "kept"}}));
    const PropertyHandle device = Add(root, Node("Device"));
    // The attributes are set in the order marketingName, id, deviceType, isEmbedded, yet the
    // output has them by name: deviceType, id, isEmbedded, marketingName. The order of the calls
    // therefore doesn't show in the XML.
    device->SetAttribute("marketingName", "M");
    device->SetAttribute("id", "I");
    device->SetAttribute("deviceType", "T");
    device->SetAttribute("isEmbedded", "True");
    EXPECT_EQ(
        "<ZORReport>\r\n"
        "   <MetaStructure id=\"Cache Status (Port 1)\"/>\r\n"
        "   <MetaProperty id=\"X\" variation=\"kept\"/>\r\n"
        "   <Device deviceType=\"T\" id=\"I\" isEmbedded=\"True\" marketingName=\"M\"/>\r\n"
        "</ZORReport>\r\n",
        Render(root, kFormatXML));
}

TEST(XmlWriter, ValuesStayWellFormed) {
    struct Case {
        std::string value;
        std::string written;
    };
    // Tab, line feed and carriage return become character references because an XML parser turns
    // the bare characters into spaces inside an attribute. Other control characters below 0x20
    // can't appear in XML 1.0 at all, so U+FFFD (EF BF BD) stands in for them. A broken sequence
    // is replaced byte by byte: C3 followed by "(" gives one replacement and keeps the bracket,
    // and the three surrogate bytes give three.
    const Case cases[] = {
        {"A<B>&C\"", "A&lt;B&gt;&amp;C&quot;"},
        {"a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
        {std::string("x\x01y\x1f", 4), "x\xEF\xBF\xBDy\xEF\xBF\xBD"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                            // well-formed UTF-8 is kept
        {"\xC3(\xFF", "\xEF\xBF\xBD(\xEF\xBF\xBD"},                // broken sequences are not
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"Plain 0x01 ~text~", "Plain 0x01 ~text~"},
        {"\x7F", "\x7F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ("<P value=\"" + c.written + "\"/>\r\n",
                  Render(Node("P", {{"value", c.value}}), kFormatXML));
    }
    // Values are scanned eight bytes a step: a character to escape is found at every place of a
    // long value, in a step and in the bytes after the last one.
    const std::pair<char, const char*> escapes[] = {
        {'&', "&amp;"},          {'<', "&lt;"},   {'>', "&gt;"},
        {'"', "&quot;"},         {'\n', "&#10;"}, {'\x1f', "\xEF\xBF\xBD"},
        {'\xFF', "\xEF\xBF\xBD"}};
    for (const auto& [character, escaped] : escapes) {
        // Nineteen bytes are two steps of eight and a tail of three: positions 0 to 7 and 8 to 15
        // lie in the steps, 16 to 18 in the tail. Changing the length to a multiple of eight would
        // leave the tail untested.
        for (std::size_t at = 0; at < 19; ++at) {
            // The percent sign is plain text to the XML writer, although EscapeHTML does escape
            // it, so the filler must come through unchanged.
            std::string value(19, '%');
            value[at] = character;
            std::string written = value;
            // The copy is taken before the replacement, and everything ahead of the position is
            // unescaped filler, so the same index serves for the value and for the written text.
            written.replace(at, 1, escaped);
            SCOPED_TRACE(written);
            EXPECT_EQ("<P value=\"" + written + "\"/>\r\n",
                      Render(Node("P", {{"value", value}}), kFormatXML));
        }
    }
}

TEST(TextWriter, FieldColumnsAndWrapping) {
    const PropertyHandle root = Node("ZORReport");
    const PropertyHandle section = Add(root, Node("MetaStructure", {{"id", "S"}}));
    const PropertyHandle serial =
        Add(section, Node("MetaProperty", {{"id", "Serial Number"}, {"value", "P1"}}));
    Common::OutputStreamToBuffer line;
    WriteTextProperty(line, *serial, 1);
    // Values start at column 40: an indent of 3, a label of 13 characters and 24 blanks.
    EXPECT_EQ("   Serial Number" + std::string(24, ' ') + "P1\r\n", line.GetString());

    // With the indent of 3 this label ends exactly at column 40. No padding is left, so a single
    // blank must still part it from the value.
    const PropertyHandle longLabel =
        Add(section, Node("MetaProperty", {{"id", std::string(37, 'L')}, {"value", "v"}}));
    Common::OutputStreamToBuffer tight;
    WriteTextProperty(tight, *longLabel, 1);
    EXPECT_EQ("   " + std::string(37, 'L') + " v\r\n", tight.GetString());

    // 200 characters of 9-letter words from column 40: lines of at most 120 characters.
    std::string words;
    while (words.size() < 200) words += (words.empty() ? "" : " ") + std::string(9, 'w');
    // The loop stops at 209 characters, since 199 is still below 200. Cutting back to 199 leaves
    // exactly twenty words (20 * 9 + 19 blanks), and the z makes 200 and marks the last word, so a
    // lost ending shows.
    words.resize(199);
    words += "z";
    Common::OutputStreamToBuffer wrapped;
    WriteWrappedText(wrapped, words, "\r\n", 40);
    const std::string out = wrapped.GetString();
    const std::size_t end = out.find("\r\n");
    ASSERT_NE(std::string::npos, end);
    // The first line is written without the 40 columns already used, so its length is the position
    // of the break. The longest first line of whole words is twelve of them, 12 * 9 + 11 = 119;
    // the other eight take 80, so one break is enough.
    EXPECT_LE(end, 120u);
    EXPECT_EQ(std::string(40, ' '), out.substr(end + 2, 40));
    EXPECT_EQ(std::string::npos, out.find("\r\n", end + 2));
    // Turning the break and its indent back into one blank gives the input again, so the break
    // took the place of exactly one blank and no text was lost or doubled.
    EXPECT_EQ(words, ReplaceAll(ReplaceAll(out, "\r\n" + std::string(40, ' '), " "), "", ""));
}

// A structure's table has one column per cell id in the order first met, as wide as its widest
// cell; a row shows its last cell of a column and blanks for a column it lacks.
TEST(TextWriter, StructureTableRowsShowTheirLastCellOfEachColumn) {
    const PropertyHandle table = Node("MetaPropertyStructure", {{"id", "T"}});
    const PropertyHandle first = Add(table, Node("Row"));
    Add(first, Node("Cell", {{"id", "A"}, {"value", "x"}}));
    Add(first, Node("Cell", {{"id", "A"}, {"value", "longer"}}));
    const PropertyHandle second = Add(table, Node("Row"));
    Add(second, Node("Cell", {{"id", "B"}, {"value", "y"}}));
    Common::OutputStreamToBuffer out;
    WriteTextProperty(out, *table, 1);
    const std::string lead(40, ' ');
    // Column A is 6 wide because of "longer" and B is 1 wide, with a blank after each. The first
    // row lacks B and the second lacks A, so those cells are blanks of the column's width. The
    // overwritten "x" never appears.
    EXPECT_EQ("   T" + std::string(36, ' ') + "A      B \r\n" + lead + "------ - \r\n" + lead +
                  "longer   \r\n" + lead + "       y \r\n\r\n",
              out.GetString());
}

TEST(TextWriter, UnbreakableAndNarrowWindowsWriteTheRest) {
    // Text without a blank has no place to break, so it is written whole past the line width and
    // not cut inside the word.
    const std::string solid(300, 'x');
    Common::OutputStreamToBuffer unbroken;
    WriteWrappedText(unbroken, solid, "\r\n", 40);
    EXPECT_EQ(solid, unbroken.GetString());
    // These columns leave next to no room or lie far beyond it. The text then stays on one line,
    // without a break at each blank.
    for (const std::size_t column : {158u, 159u, 160u, 400u}) {
        Common::OutputStreamToBuffer narrow;
        WriteWrappedText(narrow, "a b c d e f", "\r\n", column);
        EXPECT_EQ("a b c d e f", narrow.GetString()) << column;
    }
}

TEST(TextWriter, TitlesAndEmptyReports) {
    const PropertyHandle report = SampleReport();
    const PropertyHandle controller = *std::next(report->ChildrenBegin(), 3);
    const PropertyHandle drive = *std::prev(controller->ChildrenEnd());
    const PropertyHandle section = Add(drive, Node("MetaStructure", {{"id", "Cache Status"}}));
    // A device adds its marketingName and a section its id; the report root adds nothing. The
    // expected path runs from the outermost device down to the node itself.
    EXPECT_EQ("Controller 2 : Drive 1 : Cache Status", BuildTextPath(*section, "", " : "));
    // The child after the first is the Errors node, which has no id. The title passed in takes the
    // place of the node's own part of the path.
    EXPECT_EQ(
        "Controller 2 : Device Error Report",
        BuildTextPath(**std::next(controller->ChildrenBegin()), "Device Error Report", " : "));

    // A root without any children gives no output at all, whereas the header entries alone bring
    // the summary heading and the notice that nothing was found.
    EXPECT_EQ("", Render(Node("ZORReport"), kFormatText));
    const std::string headerOnly = Render(HeaderRoot(), kFormatText);
    EXPECT_EQ("ZOR Version" + std::string(29, ' ') + "1.0\r\n" + "Diagnostic Module Version" +
                  std::string(15, ' ') + "2.0\r\n" + "Time Generated" + std::string(26, ' ') +
                  "Monday\r\n\r\nDevice Summary:\r\n\r\nNo supported controllers were "
                  "detected.\r\n\r\n",
              headerOnly);
}

TEST(HtmlWriter, HeaderOnlyAndIcons) {
    const std::string none = Render(HeaderRoot(), kFormatHTML);
    EXPECT_NE(std::string::npos,
              none.find("<tr><td colspan=\"2\">No supported controllers were detected</td></tr>"));
    // With no device to name, no table with an empty id may be left behind.
    EXPECT_EQ(std::string::npos, none.find("<table id=\"\""));
    EXPECT_EQ("", Render(Node("ZORReport"), kFormatHTML));

    // Three devices cover the choice of icon: a plain array controller, an embedded one, and an
    // embedded HBA, which gets the third picture and not the embedded one. The number in the
    // element id counts the devices from 0 in tree order.
    const PropertyHandle root = HeaderRoot();
    Add(root, Node("Device", {{"marketingName", "A"}, {"deviceType", "ArrayController"}}));
    Add(root,
        Node("Device",
             {{"marketingName", "B"}, {"deviceType", "ArrayController"}, {"isEmbedded", "True"}}));
    Add(root,
        Node("Device", {{"marketingName", "C"}, {"deviceType", "HBA"}, {"isEmbedded", "True"}}));
    const std::string html = Render(root, kFormatHTML);
    EXPECT_NE(
        std::string::npos,
        html.find("id=\"controllerIcon0\" class=\"reportIcon\" data-icon=\"images/ctrl20.png\""));
    EXPECT_NE(
        std::string::npos,
        html.find(
            "id=\"controllerIcon1\" class=\"reportIcon\" data-icon=\"images/embedctrl20.png\""));
    EXPECT_NE(
        std::string::npos,
        html.find(
            "id=\"controllerIcon2\" class=\"reportIcon\" data-icon=\"images/qbxdevice20.png\""));
    // The numbering ends at 2, one icon for each device.
    EXPECT_EQ(std::string::npos, html.find("controllerIcon3"));
}

TEST(HtmlWriter, EveryTreeTextIsEscaped) {
    const PropertyHandle root = HeaderRoot();
    // The id mixes both kinds of quote and a backslash, the characters that could end a quoted
    // attribute or string early.
    const PropertyHandle device = Add(
        root,
        Node("Device", {{"marketingName", "<img src=x onerror=alert(1)>"}, {"id", "a'b\"c\\"}}));
    const PropertyHandle section = Add(device, Node("MetaStructure", {{"id", "S'<x>"}}));
    Add(section, Node("MetaProperty", {{"id", "Volume Label"}, {"value", "A<B>&C"}}));
    Add(section, Node("MetaProperty", {{"id", "Model"}, {"value", "<script>x</script>"}}));
    const PropertyHandle errors = Add(device, Node("Errors"));
    Add(errors,
        Node("Message", {{"id", "a'b\"c\\"}, {"marketingName", "<b>"}, {"message", "<i>bad</i>"}}));
    const std::string html = Render(root, kFormatHTML);
    EXPECT_NE(std::string::npos, html.find("A&lt;B&gt;&amp;C"));
    // The search covers the whole fragment, so the writer can't use a bare b or i tag in its own
    // markup without failing this check.
    for (const char* raw : {"<img", "<script>x", "<b>", "<i>", "<x>"})
        EXPECT_EQ(std::string::npos, html.find(raw)) << raw;
    // Link targets are attribute values, escaped like any other.
    EXPECT_NE(std::string::npos, html.find("data-device=\"a&#x27;b&quot;c\\\""));
    EXPECT_NE(std::string::npos, html.find("data-section=\"S&#x27;&lt;x&gt;\""));
}

TEST(HtmlWriter, EscapesEachMarkupCharacterOnce) {
    // Slash, percent sign and bar are escaped besides the usual five characters. An entity already
    // in the text isn't recognised: "a&amp;b" gains a second "amp;", so a text must pass through
    // here once and no more.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain text 0x01", "plain text 0x01"},
        {"&<>\"'/%|", "&amp;&lt;&gt;&quot;&#x27;&#x2F;&#x25;&#x7C;"},
        {"a&amp;b", "a&amp;amp;b"},
        {"50% of 1/2|x", "50&#x25; of 1&#x2F;2&#x7C;x"},
        {"<<", "&lt;&lt;"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(escaped, EscapeHTML(text)) << text;
}

// The fragment runs no script and carries no style or handler of its own, so a page under a
// strict content security policy shows it whole: the page styles its classes and binds its links.
TEST(HtmlWriter, NoInlineScriptStyleOrHandler) {
    const std::string html = Render(SampleReport(), kFormatHTML);
    // The blank before style, onclick and onload makes the search match an attribute name of its
    // own and not the end of a longer one.
    for (const char* inline_ : {"<script", " style=", " onclick=", " onload=", "javascript:"})
        EXPECT_EQ(std::string::npos, html.find(inline_)) << inline_;
    EXPECT_NE(std::string::npos,
              html.find("<a class=\"reportLink\" data-device=\"C2\">Controller 2</a>"));
    // The link's target is the plain section id, while the visible text also shows the variation
    // in brackets.
    EXPECT_NE(std::string::npos,
              html.find("<a class=\"reportLink\" data-device=\"C2\" data-section=\"Cache Status\">"
                        "Cache Status (Port 1)</a>"));
    EXPECT_NE(std::string::npos,
              html.find("<a class=\"reportLink\" title=\"Scroll to the top of the report\" "
                        "data-top=\"1\">[ Top ]</a>"));
}

// The first field row of the process is an alternate one; a fresh process shows it.
TEST(HtmlWriterDeathTest, RowsAlternateFromTheFirstFieldRowOfTheProcess) {
    // In this style gtest runs the test binary again for the child, which executes this test
    // alone. A child that was merely forked would inherit the alternation left by HTML renderings
    // made earlier in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, 0 when both rows are as expected, because a failed
    // EXPECT inside it wouldn't count in the parent. One must be an alternate row and Two, right
    // after it, a plain one.
    EXPECT_EXIT(
        {
            const PropertyHandle root = HeaderRoot();
            const PropertyHandle device = Add(root, Node("Device", {{"marketingName", "D"}}));
            const PropertyHandle section = Add(device, Node("MetaStructure", {{"id", "S"}}));
            Add(section, Node("MetaProperty", {{"id", "One"}, {"value", "1"}}));
            Add(section, Node("MetaProperty", {{"id", "Two"}, {"value", "2"}}));
            const std::string html = Render(root, kFormatHTML);
            const bool ok =
                html.find("<tr class=\"altRowColor\"><td width=\"20%\">One") != std::string::npos &&
                html.find("</tr><tr><td width=\"20%\">Two") != std::string::npos;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(JsonWriter, EmptySsdRootAndEscapes) {
    // The output is a script assignment to a variable named after the root with JSON added, and it
    // ends at the closing brace without a line break.
    EXPECT_EQ(
        "var SSDWearGaugeReportJSON = { \r\n   \"SSDWearGaugeReport\" : \r\n   {\r\n   }\r\n}",
        Render(Node("SSDWearGaugeReport"), kFormatJSON, true));
    const PropertyHandle root = Node("SSDWearGaugeReport");
    // The id holds a quote and a backslash, each written with a backslash before it. The value is
    // a control character, which JSON allows in a string only in escaped form, here as a
    // four-digit code.
    Add(root, Node("MetaProperty", {{"id", "q\"b\\"}, {"value", std::string("\x01", 1)}}));
    const std::string json = Render(root, kFormatJSON, true);
    EXPECT_NE(std::string::npos, json.find("\"id\" : \"q\\\"b\\\\\""));
    EXPECT_NE(std::string::npos, json.find("\"value\" : \"\\u0001\""));
}

}  // namespace
