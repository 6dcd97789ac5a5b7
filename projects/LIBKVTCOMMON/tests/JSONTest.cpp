#include "LIBKVTCOMMON/src/JSON.h"

#include <gtest/gtest.h>

namespace {

using namespace KVTCOMMON;

std::string Quoted(const std::string& text) {
    return JSONConstant(text, true, false).ToString();
}

TEST(JSON, ShapesAndSeparators) {
    EXPECT_EQ(JSONValue().ToString(), "null");
    EXPECT_EQ(JSONArray().ToString(), "[]");
    EXPECT_EQ(JSONObject().ToString(), "{}");

    JSONObject object;
    object.Add(MakeJSONMember("a", JSONConstant(1)));
    object.Add(MakeJSONMember("b", JSONConstant("x", true, false)));
    EXPECT_EQ(object.ToString(), "{\"a\" : 1,\"b\" : \"x\"}");

    JSONArray numbers;
    numbers.Add(JSONConstant(1));
    numbers.Add(JSONConstant(2));
    EXPECT_EQ(numbers.ToString(), "[1,2]");

    // An empty unquoted element leaves no text, so the separator rule looks at the text.
    JSONArray gaps;
    gaps.Add(JSONConstant("", false, false));
    gaps.Add(JSONConstant(1));
    gaps.Add(JSONConstant("", false, false));
    gaps.Add(JSONConstant(2));
    EXPECT_EQ(gaps.ToString(), "[1,,2]");

    JSONObject twice;
    twice.Add(MakeJSONMember("k", JSONConstant("true", false, false)));
    twice.Add(MakeJSONMember("k", JSONValue()));
    EXPECT_EQ(twice.ToString(), "{\"k\" : true,\"k\" : null}");
}

TEST(JSON, AddingCopiesTheTextOfThatMoment) {
    JSONArray rows;
    rows.Add(JSONConstant(1));
    JSONObject object;
    object.Add(MakeJSONMember("rows", rows));
    rows.Add(JSONConstant(2));
    EXPECT_EQ(object.ToString(), "{\"rows\" : [1]}");
}

TEST(JSON, NumbersAreUnsigned32Bit) {
    EXPECT_EQ(JSONConstant(0).ToString(), "0");
    EXPECT_EQ(JSONConstant(-1).ToString(), "4294967295");
    EXPECT_EQ(JSONConstant(4294967296L).ToString(), "0");
    EXPECT_EQ(JSONConstant(4294967297L).ToString(), "1");
    EXPECT_EQ(JSONConstant(7u).ToString(), "7");
}

TEST(JSON, QuotedTextEscaping) {
    EXPECT_EQ(Quoted("\\\""), "\"\\\\\\\"\"");
    EXPECT_EQ(Quoted("\r\n"), "\"\\r\\n\"");
    EXPECT_EQ(Quoted(""), "\"\"");
    // Other control bytes would make the reply unreadable: escaped, tab and NUL included.
    EXPECT_EQ(Quoted("a\tb"), "\"a\\u0009b\"");
    EXPECT_EQ(Quoted(std::string("S\0N\x1f", 4)), "\"S\\u0000N\\u001f\"");
    // UTF-8 and DEL pass unchanged.
    EXPECT_EQ(Quoted("\xc3\xa9\x7f"), "\"\xc3\xa9\x7f\"");
    EXPECT_EQ(JSONConstant("x\"y", false, true).ToString(), "x\"y");  // not quoted: as it is
}

TEST(JSON, InvalidUTF8BecomesTheReplacementCharacter) {
    // A reply echoes request bytes: whatever is not UTF-8 must not reach the page as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"\xff", "\xef\xbf\xbd"},
        {"a\xc3", "a\xef\xbf\xbd"},                                      // cut short at the end
        {"\xc3(\xe2\x82\xac", "\xef\xbf\xbd(\xe2\x82\xac"},              // bad lead, good euro sign
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                        // overlong slash
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},        // a surrogate
        {"\xf0\x9f\x98\x80\"\x80", "\xf0\x9f\x98\x80\\\"\xef\xbf\xbd"},  // escaping goes on
    };
    for (const auto& [text, escaped] : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(EscapeJSONText(text), escaped);
    }
    EXPECT_EQ(FormatJSONMember("\x80", "1"), "\"\xef\xbf\xbd\" : 1");
}

TEST(JSON, EscapeAllWritesEveryByte) {
    EXPECT_EQ(JSONConstant("A\n").ToString(), "\"\\u0041\\u000a\"");
    EXPECT_EQ(JSONConstant("").ToString(), "\"\"");
    EXPECT_EQ(JSONConstant("\xff", true, true).ToString(), "\"\\u00ff\"");
}

// Text escaped character by character reads back as the same characters, never as their bytes.
TEST(JSON, CharacterEscapesKeepUTF8Characters) {
    const std::pair<std::string, std::string> cases[] = {
        {"ok\n", "\"\\u006f\\u006b\\u000a\""},
        {"donn\xc3\xa9"
         "es",
         "\"\\u0064\\u006f\\u006e\\u006e\\u00e9\\u0065\\u0073\""},
        {"\xe2\x82\xac", "\"\\u20ac\""},
        {"\xf0\x9f\x98\x80", "\"\\ud83d\\ude00\""},
        {"\xff", "\"\\ufffd\""},
        {"", "\"\""},
    };
    for (const auto& [text, escaped] : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(CharacterEscapedText(text).ToString(), escaped);
    }
}

TEST(JSON, MemberNamesAreEscaped) {
    JSONObject object;
    object.Add(MakeJSONMember("SN\"1\n\x01", JSONConstant(1)));
    EXPECT_EQ(object.ToString(), "{\"SN\\\"1\\n\\u0001\" : 1}");
    EXPECT_EQ(FormatJSONMember("a", "[]"), "\"a\" : []");
}

}  // namespace
