#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "COMMON/src/Streams.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/TreeText.h"
#include "VELDMOD/core/src/VisitorDebugXML.h"
#include "VELDMOD/core/tests/StubTree.h"
#include "tests/support/Golden.h"

namespace {

using Common::shared_ptr;
using Core::AttributeValue;
using Core::Device;
using stubtree::Hardware;
using stubtree::Spec;

// A server, an array controller with two drives (one refusing its write operation, one with a
// list attribute) and an adapter with one drive; names and values with characters to escape.
class TreeDump : public ::testing::Test {
protected:
    void SetUp() override {
        stubtree::RegisterStubOperations();
        Hardware::Get().Clear();
        Hardware::Get().SetChildren(
            "",
            {Spec{"server", "s1", {{ATTR_NAME_PRODUCT_NAME, AttributeValue("Stub Server <1>")}}},
             Spec{"controller",
                  "c0",
                  {{ATTR_NAME_MARKETING_NAME, AttributeValue("Stub Array & Co")},
                   {ATTR_NAME_SLOT, AttributeValue("3")}}},
             Spec{"adapter",
                  "a0",
                  {{ATTR_NAME_MARKETING_NAME, AttributeValue("Stub Adapter")},
                   {ATTR_NAME_SLOT, AttributeValue("5")}}}});
        Hardware::Get().SetChildren("c0", {Spec{"drive",
                                                "c0d0",
                                                {{stubtree::ATTR_NAME_STUB_REFUSE,
                                                  AttributeValue("OPERATION_STUB_WRITE_DRIVE")}}},
                                           stubtree::DriveSpec("c0d1")});
        Hardware::Get().SetChildren(
            "a0", {Spec{"drive",
                        "a0d0",
                        {{"ATTR_NAME_STUB_EMPTY_LIST", AttributeValue(Core::AttributeList{})}}}});
        Hardware::Get().SetReading("c0", "ATTR_NAME_STUB_STATE",
                                   AttributeValue("ATTR_VALUE_STUB_STATE_OK_NOW"));
        Hardware::Get().SetReading("c0", "ATTR_NAME_STUB_NOTE", AttributeValue("a<b & c/d \"e\""));
        Hardware::Get().SetReading(
            "c0d1", "ATTR_NAME_STUB_LIST",
            AttributeValue(Core::AttributeList{AttributeValue("ATTR_VALUE_STUB_LIST_ONE"),
                                               AttributeValue("two"),
                                               AttributeValue("ATTR_VALUE_STUB_LIST_THREE")}));
        Hardware::Get().SetPartners("c0", ASSOCIATION_DATA_DRIVE, {"c0d0", "c0d1"});
        root_ = Schema::ModRoot::Create();
    }
    void TearDown() override { Hardware::Get().Clear(); }

    shared_ptr<Device> root_;
};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST_F(TreeDump, XmlMatchesTheGoldenFile) {
    Device::ReenumeratePredicate everything;
    root_->Reenumerate(everything);
    shared_ptr<Common::OutputStreamToBuffer> buffer(new Common::OutputStreamToBuffer());
    Core::OperationReturn result = VisitorDebugXML(buffer).visit(*root_);
    EXPECT_TRUE(result.IsSuccess());
    // The root's id depends on how many roots the process made before.
    kvt::test::ExpectGolden("tree_dump.xml",
                            ReplaceAll(buffer->GetString(), root_->GetIdText() + "\"", "MR:N\""));
}

TEST_F(TreeDump, TextMatchesTheGoldenFile) {
    const std::string text = static_cast<Schema::ModRoot&>(*root_).GetTreeText();
    const std::regex date(
        "^Date captured: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} "
        "[0-9]{4}\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, date)) << text.substr(0, 60);
    EXPECT_EQ(40u, match.length()) << "the label and 24 characters of time";
    kvt::test::ExpectGolden("tree_dump.txt",
                            "Date captured: <date>\n" + text.substr(match.length()));
    EXPECT_TRUE(stubtree::FindKey(root_, "c0d1")) << "the dump reenumerates the tree first";
}

TEST_F(TreeDump, TextOfATreeWithoutServersOrControllersIsTheHeaderOnly) {
    Hardware::Get().SetChildren("", {});
    const std::string text = static_cast<Schema::ModRoot&>(*root_).GetTreeText();
    const std::size_t firstLine = text.find('\n');
    ASSERT_NE(std::string::npos, firstLine);
    EXPECT_EQ("\nVELDAPI Version: 6.65.9.0-1c74e8560 2026-05-26\n\n\n", text.substr(firstLine + 1));
}

TEST(TreeText, DisplayTexts) {
    struct Row {
        std::string actual;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {TreeText::TitleCase("NUMBER_OF_DRIVES"), "Number Of Drives"},
        {TreeText::TitleCase(""), ""},
        {TreeText::TitleCase("aBC_DEF"), "Abc Def"},
        {TreeText::TitleCase("aBC\x01"
                             "def"),
         "Abc"},
        {TreeText::OperationDisplayName("OPERATION_STUB_WRITE_DRIVE"), "Stub Write Drive"},
        {TreeText::AssociationDisplayName("ASSOCIATION_DATA_DRIVE"), "Data Drive"},
        {TreeText::AttributeDisplay(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER).first,
         "Type"},
        {TreeText::AttributeDisplay(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER).second,
         "Array Controller"},
        {TreeText::AttributeDisplay("ATTR_NAME_SERIAL_NUMBER", "AB12_x").second, "AB12_x"},
        {TreeText::AttributeDisplay("ATTR_NAME_NOTE", "a<b&c/d").second, "a&lt;b&amp;c&#x2F;d"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].expected, rows[i].actual);
    }
    std::string text = "a&b<c>d\"e'f/g%h|i&amp;";
    TreeText::EscapeXml(text);
    EXPECT_EQ("a&amp;b&lt;c&gt;d&quot;e&#x27;f&#x2F;g&#x25;h&#x7C;i&amp;amp;", text);
}

// The scan steps eight bytes at a time: texts shorter and longer than a step, appended after text
// already in the buffer, with nothing to escape, one character at every place, and one more at
// the last place.
TEST(TreeText, EscapesAtEveryPlaceAroundTheScansStep) {
    const auto escaped = [](const std::string& text) {
        std::string out = "kept";
        TreeText::AppendEscapedXml(out, text);
        return out;
    };
    for (std::size_t length = 1; length <= 19; ++length) {
        const std::string plain(length, 'x');
        EXPECT_EQ("kept" + plain, escaped(plain));
        for (std::size_t at = 0; at < length; ++at) {
            SCOPED_TRACE(std::to_string(length) + " / " + std::to_string(at));
            std::string one = plain;
            one[at] = '<';
            EXPECT_EQ("kept" + plain.substr(0, at) + "&lt;" + plain.substr(at + 1), escaped(one));
            if (at + 1 == length) continue;
            std::string two = one;
            two[length - 1] = '|';
            EXPECT_EQ("kept" + plain.substr(0, at) + "&lt;" +
                          plain.substr(at + 1, length - at - 2) + "&#x7C;",
                      escaped(two));
        }
    }
}

}  // namespace
