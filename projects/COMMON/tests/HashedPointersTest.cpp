#include "COMMON/src/HashedPointers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

using Table = Common::HashedPointers<int>;

// The objects Find offers for hash, in the order it offers them.
std::vector<int*> Offered(const Table& table, std::uint32_t hash) {
    std::vector<int*> seen;
    table.Find(hash, [&](int* object, std::uint32_t tag) {
        EXPECT_EQ(static_cast<std::uint32_t>(*object), tag);
        seen.push_back(object);
        return false;
    });
    return seen;
}

// Random adds and removes over few hashes (long runs of one hash, runs wrapping past the end, the
// table growing and shrinking) find exactly what a model holds, and Find stops at the first taken.
TEST(HashedPointers, FindsWhatWasAddedAndNotRemovedThroughGrowthAndShrinking) {
    std::mt19937 random(11);
    std::vector<int> objects(3000);
    for (std::size_t i = 0; i < objects.size(); ++i) objects[i] = static_cast<int>(i);
    const std::uint32_t hashes[] = {0, 1, 63, 64, 0xFFFFFFFFu, 0x80000000u, 12345};
    Table table;
    std::map<int*, std::uint32_t> model;
    for (int step = 0; step < 20000; ++step) {
        int* object = &objects[random() % objects.size()];
        // Mostly adds for the first half, mostly removes after: the table grows, then shrinks.
        const bool add = random() % 100 < (step < 10000 ? 70u : 25u);
        if (add && !model.contains(object)) {
            const std::uint32_t hash = hashes[random() % std::size(hashes)];
            table.Add(object, hash, static_cast<std::uint32_t>(*object));
            model[object] = hash;
        } else if (!add && model.contains(object)) {
            table.Remove(object, model[object]);
            model.erase(object);
        }
        ASSERT_EQ(model.size(), table.Size());
        if (step % 997 != 0) continue;
        for (const std::uint32_t hash : hashes) {
            std::vector<int*> seen = Offered(table, hash);
            std::vector<int*> expected;
            for (const auto& [held, of] : model)
                if (of == hash) expected.push_back(held);
            std::sort(seen.begin(), seen.end());
            ASSERT_EQ(expected, seen) << "hash " << hash << " at step " << step;
        }
    }
    // Removing what is not in, or under another hash, changes nothing.
    int outsider = 0;
    table.Remove(&outsider, 0);
    ASSERT_FALSE(model.empty());
    const auto [kept, hash] = *model.begin();
    table.Remove(kept, hash + 1);
    EXPECT_EQ(model.size(), table.Size());
    EXPECT_EQ(kept,
              table.Find(hash, [kept](int* object, std::uint32_t) { return object == kept; }));
    EXPECT_EQ(nullptr, table.Find(hash + 1, [](int*, std::uint32_t) { return true; }));
    EXPECT_EQ(nullptr, Table().Find(hash, [](int*, std::uint32_t) { return true; }));
}

// A share is taken of a live object only, whatever flags its count carries.
TEST(HashedPointers, ASearchTakesSharesOfLiveObjectsOnly) {
    constexpr std::uint32_t kFlag = std::uint32_t{1} << 31;
    struct Case {
        std::uint32_t holders;
        bool taken;
        std::uint32_t after;
    };
    for (const Case& c : {Case{1, true, 2}, Case{kFlag | 3, true, kFlag | 4}, Case{0, false, 0},
                          Case{kFlag, false, kFlag}}) {
        std::atomic<std::uint32_t> holders{c.holders};
        EXPECT_EQ(c.taken, Common::TakeShareOfLive(holders, kFlag)) << c.holders;
        EXPECT_EQ(c.after, holders.load());
    }
}

}  // namespace
