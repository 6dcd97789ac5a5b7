#include "COMMANDMOD/catalogue/src/TypeProxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

std::string WriteWith(const TypeProxy& proxy, const Bytes& bytes, std::uint64_t size) {
    std::string text = "stale";
    proxy.Write(bytes.data(), size, text);
    return text;
}

TEST(TypeProxy, StandardSetWritesEachType) {
    TypeProxyRegistry registry;
    RegisterStandardTypeProxies(registry);
    struct Case {
        const char* type;
        Bytes bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"BYTE", {0x01}, "0x01"},
        {"BYTE []", {0x01}, "0x01"},
        {"BYTE []", {0x01, 0xAB, 0x00}, "0x01 0xAB 0x00"},
        {"WORD", {0x34, 0x12}, "0x1234"},
        {"WORD []", {0x34, 0x12, 0xCD, 0xAB}, "0x1234 0xABCD"},
        {"WORD []", {0x34, 0x12, 0x99}, "0x1234"},  // a remainder byte is dropped
        {"WORD", {0x34}, ""},                       // too short for one element
        {"DWORD", {0x44, 0x33, 0x22, 0x11}, "0x11223344"},
        {"DWORD []", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "0x00000001 0xFFFFFFFF"},
        {"QWORD", {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}, "0x0102030405060708"},
        {"QWORD []", Bytes(16, 0), "0x0000000000000000 0x0000000000000000"},
        {"char", {'Z'}, "Z"},
        {"char []", {'A', 'B', 0, 0}, std::string("AB\0\0", 4)},
        {"char []", {'A', ' ', ' '}, "A  "},
        {"RESERVED", {0x55}, ""},
        {"RESERVED []", {0x55, 0x66}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " -> " + c.expected);
        const auto proxy = registry.Find(c.type);
        ASSERT_TRUE(proxy);
        EXPECT_EQ(c.expected, WriteWith(*proxy, c.bytes, c.bytes.size()));
    }
}

TEST(TypeProxy, SignedAndHexFormatters) {
    NumberTypeProxy<int, 1> signedProxy("INT");
    EXPECT_EQ("0xFFFFFFFE", WriteWith(signedProxy, {0xFE, 0xFF, 0xFF, 0xFF}, 4));
    HexTypeProxy hex;
    EXPECT_EQ("[unknown]", hex.GetTypeText());
    EXPECT_EQ("0x00 0x7F 0xFF", WriteWith(hex, {0x00, 0x7F, 0xFF}, 3));
    EXPECT_EQ("", WriteWith(hex, {}, 0));
}

TEST(TypeProxy, NumberParseRoundTrips) {
    TypeProxyRegistry registry;
    RegisterStandardTypeProxies(registry);
    struct Case {
        const char* type;
        std::size_t size;
        std::string text;
        Bytes expected;
    };
    const Case cases[] = {
        {"BYTE", 1, "0xAB", {0xAB}},
        {"WORD", 2, "0x1234", {0x34, 0x12}},
        {"WORD", 2, "  0X123", {0x23, 0x01}},  // odd digit count, upper-case prefix, leading blanks
        {"DWORD []", 8, "0x11223344 0x1", {0x44, 0x33, 0x22, 0x11, 0x01, 0, 0, 0}},
        {"QWORD", 8, "0x0102030405060708", {8, 7, 6, 5, 4, 3, 2, 1}},
        {"BYTE []", 3, "0x01 0xab", {0x01, 0xAB, 0xEE}},  // a missing token leaves its element
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " <- " + c.text);
        const auto proxy = registry.Find(c.type);
        ASSERT_TRUE(proxy);
        Bytes field(c.size, 0xEE);
        EXPECT_TRUE(proxy->Parse(field.data(), field.size(), c.text));
        EXPECT_EQ(c.expected, field);
        // Write of what Parse stored parses back to the same bytes.
        std::string text;
        proxy->Write(field.data(), field.size(), text);
        Bytes again(c.size, 0);
        EXPECT_TRUE(proxy->Parse(again.data(), again.size(), text));
        EXPECT_EQ(field, again);
    }
}

TEST(TypeProxy, NumberParseRejectsMalformedTextAndChangesNothing) {
    NumberArrayTypeProxy<unsigned short, 1> words("WORD []");
    const char* bad[] = {"1234", "0x", "0x12345", "0x12G4", "0x0001 0x0002 0x0003", "0x1 junk"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        Bytes field(4, 0xEE);
        EXPECT_FALSE(words.Parse(field.data(), field.size(), text));
        EXPECT_EQ(Bytes(4, 0xEE), field);
    }
}

TEST(TypeProxy, StringAndNullParse) {
    StringTypeProxy chars("char []");
    Bytes field = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_TRUE(chars.Parse(field.data(), field.size(), "AB"));
    EXPECT_EQ((Bytes{'A', 'B', 0, 'x', 'x'}), field);  // bytes after the terminator are kept
    EXPECT_TRUE(chars.Parse(field.data(), field.size(), "TOOLONGTEXT"));
    EXPECT_EQ((Bytes{'T', 'O', 'O', 'L', 0}), field);  // at most size - 1 characters
    EXPECT_TRUE(chars.Parse(field.data(), 0, "ignored"));

    NullTypeProxy reserved("RESERVED []");
    EXPECT_TRUE(reserved.Parse(field.data(), field.size(), "anything"));
    EXPECT_EQ(Bytes(5, 0), field);
}

TEST(TypeProxyRegistry, FirstRegisteredWinsAndLookupIsExact) {
    TypeProxyRegistry registry;
    auto first = Common::shared_ptr<TypeProxy>(new NullTypeProxy("BYTE"));
    EXPECT_TRUE(registry.Register(first));
    RegisterStandardTypeProxies(registry);
    EXPECT_EQ(first, registry.Find("BYTE"));
    EXPECT_FALSE(registry.Register(Common::shared_ptr<TypeProxy>(new NullTypeProxy("BYTE"))));
    EXPECT_EQ(12u, registry.Count());  // the standard twelve, "BYTE" being the first one

    EXPECT_FALSE(registry.Find("BYT"));
    EXPECT_FALSE(registry.Find("BYTE "));
    EXPECT_FALSE(registry.Find("byte"));
    EXPECT_FALSE(registry.Find(""));
    EXPECT_FALSE(registry.Register({}));

    RegisterStandardTypeProxies(registry);
    EXPECT_EQ(12u, registry.Count());
}

TEST(TypeProxyRegistry, GlobalRegistryFunctions) {
    RegisterStandardTypeProxies();
    const auto dword = FindTypeProxy("DWORD");
    ASSERT_TRUE(dword);
    RegisterTypeProxy(Common::shared_ptr<TypeProxy>(new NullTypeProxy("DWORD")));
    EXPECT_EQ(dword, FindTypeProxy("DWORD"));
    EXPECT_FALSE(FindTypeProxy("[unknown]"));
}

}  // namespace
