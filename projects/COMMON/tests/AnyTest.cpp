#include "COMMON/inc/Any.h"
#include "COMMON/src/AttributeValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace Interface::SysMod::Command {
struct BMICRequest {
    int opcode = 0;
};
}  // namespace Interface::SysMod::Command

namespace {

TEST(AnyTest, TypeDecidesEqualityNotText) {
    Common::Any u64(std::uint64_t{5});
    Common::Any i32(5);
    EXPECT_EQ(u64.ToString(), "5");
    EXPECT_EQ(i32.ToString(), "5");
    EXPECT_FALSE(u64.Equals(i32));
    EXPECT_TRUE(u64.NotEquals(i32));
    EXPECT_TRUE(u64.Equals(Common::Any(std::uint64_t{5})));
    // Every unsigned 64-bit type is held as one type.
    EXPECT_TRUE(u64.Equals(Common::Any(5ull)));
    EXPECT_TRUE(u64.Equals(Common::Any(5ul)));
    EXPECT_EQ(Common::Any(5ull).Type(), typeid(std::uint64_t));
}

TEST(AnyTest, TextOfEachHeldType) {
    std::string target;
    struct Row {
        Common::Any value;
        std::string text;
    };
    const Row rows[] = {
        {Common::Any(std::string("abc")), "abc"},
        {Common::Any(static_cast<unsigned char>(200)), "200"},
        {Common::Any(static_cast<unsigned short>(65535)), "65535"},
        {Common::Any(4294967295u), "4294967295"},
        {Common::Any(-7), "-7"},
        {Common::Any(std::uint64_t{18446744073709551615ull}), "18446744073709551615"},
        {Common::Any(std::uint64_t{0}), "0"},
        {Common::Any(2.5), "2.500000"},
        {Common::Any(static_cast<const char*>(nullptr)), ""},
        {Common::Any("lit"), "lit"},
        {Common::Any(&target), std::to_string(static_cast<unsigned long long>(
                                   reinterpret_cast<std::uintptr_t>(&target)))},
        {Common::Any(), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.value.ToString(), row.text);
    }
}

TEST(AnyTest, EqualityRules) {
    Common::Any empty;
    EXPECT_FALSE(empty.Equals(empty));  // two empty holders are not equal
    EXPECT_EQ(empty.Type(), typeid(void));

    const double nan = std::nan("");
    EXPECT_FALSE(Common::Any(nan).Equals(Common::Any(nan)));
    EXPECT_TRUE(Common::Any(2.5).Equals(Common::Any(2.5)));

    char first[] = "same";
    char second[] = "same";
    const char* a = first;
    const char* b = second;
    EXPECT_FALSE(Common::Any(a).Equals(Common::Any(b)));  // pointers, not texts
    EXPECT_TRUE(Common::Any(a).Equals(Common::Any(a)));
    EXPECT_FALSE(Common::Any(a).Equals(Common::Any(std::string("same"))));

    Common::shared_ptr<int> object(new int(1));
    Common::Any handle(object);
    EXPECT_TRUE(handle.Equals(Common::Any(object)));
    EXPECT_FALSE(handle.Equals(Common::Any(Common::shared_ptr<int>(new int(1)))));
    EXPECT_NE(handle.ToString().find(':'), std::string::npos);
}

TEST(AnyTest, CopiesAreClones) {
    Common::Any source(std::string("one"));
    Common::Any target;
    target = source;
    source.AssignString("two");
    EXPECT_EQ(target.ToString(), "one");
    Common::Any copy(target);
    target = target;  // self-assignment keeps the value
    EXPECT_EQ(target.ToString(), "one");
    EXPECT_TRUE(copy.Equals(target));
    Common::Any::Assign(copy, static_cast<unsigned short>(3));
    EXPECT_EQ(*copy.Get<unsigned short>(), 3);
    EXPECT_EQ(copy.Get<int>(), nullptr);
}

TEST(AttributeValueTest, DefaultAndNullValues) {
    Core::AttributeValue defaultValue;
    Core::AttributeValue nullValue(static_cast<const char*>(nullptr));
    EXPECT_EQ(defaultValue.ToString(), "");
    EXPECT_EQ(nullValue.ToString(), "");
    EXPECT_TRUE(defaultValue.Equals(Core::AttributeValue()));
    EXPECT_FALSE(nullValue.Equals(nullValue));
    EXPECT_EQ(nullValue.Type(), typeid(void));
    EXPECT_TRUE(defaultValue.IsEqualTo(""));
    EXPECT_TRUE(Core::AttributeValue("ATTR_VALUE_TYPE_ARRAY")
                    .IsNotEqualTo("ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
    EXPECT_FALSE(
        Core::AttributeValue("ATTR_VALUE_TYPE_ARRAY").IsNotEqualTo("ATTR_VALUE_TYPE_ARRAY"));
}

TEST(AttributeValueTest, CharacterBuffersAreCopiedAsText) {
    char buffer[8] = "abc";
    Core::AttributeValue value(buffer);
    buffer[0] = 'x';
    EXPECT_EQ(value.ToString(), "abc");
    EXPECT_EQ(value.Type(), typeid(std::string));
    value.Assign(static_cast<char*>(buffer));  // explicit pointer form keeps the pointer
    EXPECT_EQ(value.ToString(), "xbc");
}

TEST(AttributeValueTest, ListsCompareElementByElement) {
    Core::AttributeList a{Core::AttributeValue("1"), Core::AttributeValue("1"),
                          Core::AttributeValue("2")};
    Core::AttributeList b{Core::AttributeValue("1"), Core::AttributeValue("2"),
                          Core::AttributeValue("2")};
    Core::AttributeList c{Core::AttributeValue("1"), Core::AttributeValue("1"),
                          Core::AttributeValue("2")};
    EXPECT_FALSE(Core::AttributeValue(a).Equals(Core::AttributeValue(b)));
    EXPECT_TRUE(Core::AttributeValue(a).Equals(Core::AttributeValue(c)));
    EXPECT_EQ(Core::AttributeValue(a).ToString(), "1 1 2");
    EXPECT_EQ(Core::AttributeValue(a).ToAttributeList().Size(), 3u);
    EXPECT_EQ(Core::AttributeValue("text").ToAttributeList().Size(), 0u);
}

TEST(AttributeValueTest, MapsAndPairs) {
    Core::AttributeMap map;
    map["b"] = Core::AttributeValue(std::uint64_t{2});
    map["a"] = Core::AttributeValue("1");
    Core::AttributeMap same = map;
    Core::AttributeValue held(map);
    EXPECT_TRUE(held.Equals(Core::AttributeValue(same)));
    same["a"] = Core::AttributeValue(1);
    EXPECT_FALSE(held.Equals(Core::AttributeValue(same)));
    EXPECT_EQ(held.ToString(), "");
    EXPECT_EQ(held.ToAttributeMap().Size(), 2u);
    EXPECT_EQ(Core::AttributeValue(std::uint64_t{1}).ToAttributeMap().Size(), 0u);

    Core::Attribute empty;
    EXPECT_EQ(empty.first, "");
    EXPECT_TRUE(empty.second.IsEqualTo(""));
    Core::AttributeValue pairValue(Core::Attribute("n", Core::AttributeValue("v")));
    EXPECT_TRUE(
        pairValue.Equals(Core::AttributeValue(Core::Attribute("n", Core::AttributeValue("v")))));
    EXPECT_FALSE(
        pairValue.Equals(Core::AttributeValue(Core::Attribute("n", Core::AttributeValue("w")))));
}

TEST(AttributeValueTest, TypedAccessors) {
    EXPECT_EQ(Core::AttributeValue(static_cast<unsigned short>(512)).HeldUInt16(), 512);
    EXPECT_EQ(Core::AttributeValue(512u).HeldUInt16(), 0);  // another type
    Interface::SysMod::Command::BMICRequest request;
    Core::AttributeValue value(&request);
    EXPECT_EQ(value.GetBMICRequest(), &request);
    EXPECT_EQ(Core::AttributeValue("x").GetBMICRequest(), nullptr);
    EXPECT_TRUE(Core::MatchesAttributeValue("42", Core::AttributeValue(42)));
    EXPECT_EQ(Core::AppendAttributeValueText("n=", Core::AttributeValue(2.5)), "n=2.500000");
}

}  // namespace
