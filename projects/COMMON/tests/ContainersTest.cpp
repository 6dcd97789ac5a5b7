/*
 * Pins down what callers may rely on from the Common containers: stable iterators and independent
 * copies, order of iteration, what an insert or erase answers, and what happens to duplicates and
 * skipped indexes. Each test builds its own containers and shares no state with the others, so
 * they can run in any order. Contents are checked either with the container's own equality against
 * a braced list or, where that equality should not be relied on, by copying the elements into a
 * std::vector in iteration order.
 */
#include "COMMON/inc/Containers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Walks the map through its own Begin and End, so a test can check the iteration order apart from
// the map's equality. An empty map gives an empty vector.
template <class Container>
std::vector<std::string> Keys(const Container& map) {
    std::vector<std::string> keys;
    for (auto it = map.Begin(); it != map.End(); ++it) keys.push_back(it->first);
    return keys;
}

// One list goes through {1, 3}, {1, 2, 3}, {1, 2, 3, 4, 5} and, after the erase, {1, 3, 4, 5}. The
// iterator three is taken before the insert and read after it, which is what shows that it stayed
// valid.
TEST(ListTest, InsertEraseAndIteratorsStayValid) {
    Common::list<int> list;
    EXPECT_EQ(list.Begin(), list.End());
    EXPECT_EQ(list.Size(), 0u);
    list.PushBack(1);
    list.PushBack(3);
    auto three = list.Begin();
    ++three;
    auto two = list.Insert(three, 2);
    EXPECT_EQ(*two, 2);
    EXPECT_EQ(*three, 3);  // inserting moves no node
    const int more[] = {4, 5};
    // The range is half open, so more + 2 is one past the 5; inserting at End() appends in source
    // order.
    list.InsertRange(list.End(), more, more + 2);
    EXPECT_EQ(list, (Common::list<int>{1, 2, 3, 4, 5}));
    auto next = list.Erase(two);
    EXPECT_EQ(*next, 3);
    EXPECT_EQ(list.Size(), 4u);

    // Pushing 6 makes the copy five long while the source stays at four, so the two share no
    // nodes.
    Common::list<int> copy(list);
    copy.PushBack(6);
    EXPECT_EQ(list.Size(), 4u);
    copy = copy;  // self-assignment keeps the elements
    EXPECT_EQ(copy.Size(), 5u);
    copy.Clear();
    EXPECT_EQ(copy.Begin(), copy.End());
}

// The first pair has equal sizes and holds the same distinct values, so an equality that merely
// looked each value up in the other list would wrongly accept it. The second pair differs in order
// alone.
TEST(ListTest, EqualityIsPositional) {
    EXPECT_NE((Common::list<int>{1, 1, 2}), (Common::list<int>{1, 2, 2}));
    EXPECT_NE((Common::list<int>{1, 2}), (Common::list<int>{2, 1}));
    EXPECT_EQ((Common::list<int>{1, 2}), (Common::list<int>{1, 2}));
}

// An element goes only when it equals its predecessor: the 2 parts the two runs of 1, so one 1
// survives on each side of it.
TEST(ListTest, UniqueShrinksRunsOnly) {
    Common::list<int> list{1, 1, 2, 1, 1};
    list.Unique();
    EXPECT_EQ(list, (Common::list<int>{1, 2, 1}));
}

// "B" is 0x42 and "a" is 0x61, so capitals come first, and a prefix sorts before the longer key.
// Compared as signed characters, 0xC3 would be negative and come before them all.
TEST(MapTest, KeysIterateInByteOrder) {
    Common::map<std::string, int> map;
    map.Insert(Common::pair<std::string, int>("b", 1));
    map.Insert(Common::pair<std::string, int>("a", 2));
    map.Insert(Common::pair<std::string, int>("ab", 3));
    map.Insert("\xC3", 4);  // bytes above 127 sort after ASCII
    map.Insert("B", 5);
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"B", "a", "ab", "b", "\xC3"}));
}

// Unlike std::map's insert, the second one overwrites the value, 1 with 2, at the same position;
// only the flag tells the caller that the key was there already.
TEST(MapTest, InsertOfPresentKeyReplacesAndAnswersNotNew) {
    Common::map<std::string, int> map;
    auto first = map.Insert("k", 1);
    EXPECT_TRUE(first.second);
    auto second = map.Insert("k", 2);
    EXPECT_FALSE(second.second);
    EXPECT_EQ(second.first, first.first);
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_EQ(map.Find("k")->second, 2);
}

TEST(MapTest, FindEraseAndSubscript) {
    Common::map<std::string, std::string> map;
    EXPECT_EQ(map.FindAndRemember("x"), map.End());
    // A pair of C strings is accepted by a map of std::string: key and value are converted on the
    // way in.
    map.Insert(Common::pair<const char*, const char*>("x", "1"));
    EXPECT_NE(map.Find("x"), map.End());
    EXPECT_TRUE(map.Contains("x"));
    // Erase by key answers how many elements went, so an absent key is an ordinary 0.
    EXPECT_EQ(map.Erase("absent"), 0);
    EXPECT_EQ(map.Erase("x"), 1);
    EXPECT_EQ(map.Find("x"), map.End());
    EXPECT_EQ(map["y"], "");  // inserted with a default value
    EXPECT_EQ(map.Size(), 1u);

    Common::map<std::string, std::string> copy(map);
    copy["z"] = "2";
    EXPECT_EQ(map.Size(), 1u);
    map = copy;
    EXPECT_EQ(map, copy);
}

// After the erase b is at 0 and c at 1, which makes 2 the next free index; writing there grows the
// vector back to three elements.
TEST(VectorTest, IndexesFollowPushBackAndErase) {
    Common::vector<std::string> vector;
    vector.PushBack("a");
    vector.PushBack("b");
    vector.PushBack("c");
    EXPECT_EQ(vector.Size(), 3u);
    EXPECT_EQ(vector[1], "b");
    vector.Erase(vector.Begin());
    EXPECT_EQ(vector[0], "b");
    vector[2] = "d";  // the next index: stored as PushBack stores
    EXPECT_EQ(vector.Size(), 3u);
    EXPECT_EQ(vector, (Common::vector<std::string>{"b", "c", "d"}));
}

// An index past the next is stored alone, as in an index map: the indexes skipped stay unstored
// until asked for, iteration runs in index order, and the later elements move down on an erase.
TEST(VectorTest, AnIndexPastTheEndStoresOneElementUnderIt) {
    // The write leaves indexes 0, 1 and 5 stored. Size() counts the elements, 3, and not the
    // highest index plus one; it is checked again after the read to show that reading a stored
    // index adds nothing.
    Common::vector<std::string> vector{"a", "b"};
    vector[5] = "f";
    EXPECT_EQ(vector.Size(), 3u);
    EXPECT_EQ(vector[5], "f");
    EXPECT_EQ(vector.Size(), 3u);
    EXPECT_EQ(std::vector<std::string>(vector.Begin(), vector.End()),
              (std::vector<std::string>{"a", "b", "f"}));
    // PushBack stores under Size(): 3, before 5.
    vector.PushBack("d");
    EXPECT_EQ(std::vector<std::string>(vector.Begin(), vector.End()),
              (std::vector<std::string>{"a", "b", "d", "f"}));
    // A copy has to keep the gaps as well: f must still be found under 5 although four elements
    // are stored.
    const Common::vector<std::string> copy = vector;
    EXPECT_EQ(copy, vector);
    EXPECT_EQ(copy[5], "f");
    // Erasing index 1 moves 3 and 5 down to 2 and 4.
    vector.Erase(vector.Begin() + 1);
    EXPECT_EQ(vector[2], "d");
    EXPECT_EQ(vector[4], "f");
    EXPECT_EQ(vector.Size(), 3u);
    // Asking for the indexes skipped stores empty elements there; then PushBack goes on at 5.
    EXPECT_EQ(vector[1], "");
    // Indexes 0, 2 and 4 were stored; the reads of 1 and 3 close the gaps, which leaves five
    // elements under 0 to 4.
    EXPECT_EQ(vector[3], "");
    EXPECT_EQ(std::vector<std::string>(vector.Begin(), vector.End()),
              (std::vector<std::string>{"a", "", "d", "", "f"}));
    vector.PushBack("g");
    EXPECT_EQ(vector[5], "g");
    EXPECT_EQ(vector.Size(), 6u);
    EXPECT_NE(copy, vector);
}

// Equal elements need not be adjacent, and the survivors keep their order: the second 3 and the
// last 1 go, and the result is not sorted.
TEST(VectorTest, RemoveDuplicatesKeepsFirstOccurrences) {
    Common::vector<int> vector{3, 1, 3, 2, 1};
    vector.RemoveDuplicates();
    EXPECT_EQ(vector, (Common::vector<int>{3, 1, 2}));
}

// Inserting b before a shows that the order comes from the set and not from the calls.
TEST(SetTest, InsertAnswersWhetherNewAndIteratesInOrder) {
    Common::set<std::string> set;
    EXPECT_TRUE(set.Insert("b").second);
    EXPECT_TRUE(set.Insert("a").second);
    EXPECT_FALSE(set.Insert("b").second);
    std::vector<std::string> values(set.Begin(), set.End());
    EXPECT_EQ(values, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(set.Erase("a"), 1);
    EXPECT_EQ(set.Erase("a"), 0);
}

// A default pair has its members value-initialized, so even a raw pointer and an int can be read
// at once.
TEST(PairTest, DefaultsAndConversion) {
    Common::pair<const char*, int> empty;
    EXPECT_EQ(empty.first, nullptr);
    EXPECT_EQ(empty.second, 0);
    Common::pair<std::string, std::string> texts = Common::pair<const char*, const char*>("a", "b");
    EXPECT_EQ(texts.first, "a");
    EXPECT_EQ(texts.second, "b");
    EXPECT_EQ(texts.ToString(), "");
}

TEST(StringListTest, BuildsFromJoinedText) {
    struct Row {
        const char* text;
        bool allowDuplicates;
        std::vector<std::string> expected;
    };
    // The separator is "*-*". A trailing one is followed by an empty part, so "a*-*b*-*" gives
    // three; "*-*" alone gives two empty parts, the second dropped as a duplicate unless allowed.
    // Empty text gives no element at all.
    const Row rows[] = {
        {"", false, {}},
        {"a*-*b", false, {"a", "b"}},
        {"a*-*b*-*", false, {"a", "b", ""}},
        {"*-*", false, {""}},
        {"*-*", true, {"", ""}},
        {"a*-*a*-*b", false, {"a", "b"}},
        {"a*-*a*-*b", true, {"a", "a", "b"}},
        {"plain", false, {"plain"}},
    };
    for (const Row& row : rows) {
        // The trace includes the flag because some texts occur in two rows that differ in nothing
        // else.
        SCOPED_TRACE(std::string(row.text) + (row.allowDuplicates ? " dup" : ""));
        Common::StringList list(row.text, row.allowDuplicates);
        EXPECT_EQ(std::vector<std::string>(list.Begin(), list.End()), row.expected);
    }
}

// The flag given at construction decides and is off by default. With it on, InsertIfAbsent adds an
// x that is already present.
TEST(StringListTest, InsertIfAbsentHonoursTheFlag) {
    Common::StringList unique;
    unique.InsertIfAbsent("x");
    unique.InsertIfAbsent("x");
    EXPECT_EQ(unique.Size(), 1u);
    EXPECT_TRUE(unique.Contains("x"));
    EXPECT_FALSE(unique.Contains("X"));
    Common::StringList duplicates(true);
    duplicates.InsertIfAbsent("x");
    duplicates.InsertIfAbsent("x");
    EXPECT_EQ(duplicates.Size(), 2u);
}

}  // namespace
