#include "COMMON/inc/Any.h"
#include "COMMON/src/AttributeValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

TEST(AnyTest, CopiesShareTheValueUntilOneWrites) {
    Common::Any source(std::string("shared"));
    Common::Any copy(source);
    EXPECT_TRUE(source.IsShared());
    EXPECT_EQ(std::as_const(source).Get<std::string>(), std::as_const(copy).Get<std::string>())
        << "a copy holds no value of its own";
    EXPECT_TRUE(copy.SharesValueWith(source));
    EXPECT_FALSE(Common::Any(std::string("shared")).SharesValueWith(source))
        << "an equal value of its own is not shared";
    EXPECT_FALSE(Common::Any().SharesValueWith(Common::Any())) << "empty holders share nothing";

    std::string* own = copy.Get<std::string>();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, std::as_const(source).Get<std::string>()) << "a write access unshares first";
    *own = "changed";
    EXPECT_EQ(source.ToString(), "shared");
    EXPECT_FALSE(source.IsShared());
    EXPECT_FALSE(copy.IsShared());
    EXPECT_FALSE(copy.SharesValueWith(source));
    EXPECT_EQ(copy.Get<std::string>(), own) << "an unshared value is written in place";

    // A non-const access of another type neither answers nor unshares.
    Common::Any other(source);
    EXPECT_EQ(other.Get<int>(), nullptr);
    EXPECT_TRUE(other.IsShared());
}

TEST(AnyTest, EveryWriteLeavesTheOtherHoldersAlone) {
    const std::pair<const char*, std::function<void(Common::Any&)>> writes[] = {
        {"Set", [](Common::Any& a) { a.Set(7); }},
        {"Assign", [](Common::Any& a) { Common::Any::Assign(a, 7.5); }},
        {"AssignString", [](Common::Any& a) { a.AssignString("other"); }},
        {"Reset", [](Common::Any& a) { a.Reset(); }},
        {"Get", [](Common::Any& a) { *a.Get<std::string>() += "!"; }},
        {"copy assignment", [](Common::Any& a) { a = Common::Any(1u); }},
        {"move assignment",
         [](Common::Any& a) {
             Common::Any moved(2u);
             a = std::move(moved);
         }},
    };
    for (const auto& [label, write] : writes) {
        SCOPED_TRACE(label);
        Common::Any first(std::string("kept"));
        Common::Any second(first);
        Common::Any third;
        third = second;
        write(second);
        EXPECT_EQ(first.ToString(), "kept");
        EXPECT_EQ(third.ToString(), "kept");
        EXPECT_TRUE(first.Equals(third));
        EXPECT_TRUE(first.IsShared()) << "first and third still share";
    }
}

TEST(AnyTest, MovesAndSelfAssignmentKeepTheShareCount) {
    Common::Any source(std::string("v"));
    Common::Any moved(std::move(source));
    EXPECT_FALSE(moved.IsShared());
    Common::Any copy(moved);
    copy = copy;
    copy = std::move(copy);
    EXPECT_EQ(copy.ToString(), "v");
    EXPECT_TRUE(moved.IsShared());
    copy.Reset();
    EXPECT_FALSE(moved.IsShared()) << "a reset holder no longer counts";
}

// Copies of one holder read, changed and destroyed on several threads while the original is
// read: the share count must be atomic and no write may reach a shared value.
TEST(AnyTest, CopiesOnOtherThreadsAreSafe) {
    const Common::Any original(std::string("original"));
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (std::size_t t = 0; t < failures.size(); ++t) {
        std::vector<Common::Any> copies(200, original);
        threads.emplace_back([t, &failures, copies = std::move(copies)]() mutable {
            for (std::size_t i = 0; i < copies.size(); ++i) {
                if (copies[i].ToString() != "original") ++failures[t];
                if (i % 2 == 0) *copies[i].Get<std::string>() = "thread";
                Common::Any again(copies[i]);
                copies[i].Reset();
                if (again.ToString().empty()) ++failures[t];
            }
        });
    }
    int mainFailures = 0;
    for (int i = 0; i < 1000; ++i)
        if (original.ToString() != "original") ++mainFailures;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mainFailures, 0);
    for (int count : failures) EXPECT_EQ(count, 0);
    EXPECT_FALSE(original.IsShared());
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
    // Held texts in each form, a null pointer reading as the empty text.
    const char* const pointer = "bDriveAuthentication";
    char writable[] = "wCommandStatus";
    Core::AttributeValue fromPointer, fromNull, fromWritable;
    fromPointer.Assign(pointer);
    fromNull.Assign(static_cast<const char*>(nullptr));
    fromWritable.Assign(static_cast<char*>(writable));
    const struct {
        std::string text;
        Core::AttributeValue value;
        bool matches;
    } kCases[] = {
        {"bDriveAuthentication", fromPointer, true},
        {"bDriveAuthenticatio", fromPointer, false},
        {"", fromNull, true},
        {"x", fromNull, false},
        {"wCommandStatus", fromWritable, true},
        {"a long text past the short-string buffer",
         Core::AttributeValue(std::string("a long text past the short-string buffer")), true},
        {"", Core::AttributeValue(static_cast<const char*>(nullptr)), true},
        {"1", Core::AttributeValue(2.5), false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.matches, Core::MatchesAttributeValue(c.text, c.value)) << c.text;
    EXPECT_EQ(Core::AppendAttributeValueText("n=", Core::AttributeValue(2.5)), "n=2.500000");
}

}  // namespace
