#include "COMMON/src/ReuseFields.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"

namespace {

using Common::Reuse::Kind;

// Judges kept against fresh as a reuse of a command answer of AC:1 made under made.
bool Judged(std::string_view kept, std::string_view fresh, const Common::Reuse::Made& made = {}) {
    Common::Reuse::Use use(Kind::CommandAnswer, made, [] { return std::string("AC:1"); });
    return use.Serves() || use.Judge(kept, fresh);
}

// A reuse that equals a fresh read passes; one that differs is reported with the first line that
// differs, counted, and ends the process unless a test asked for counting alone.
TEST(ReuseCheck, ADifferenceIsSaidWithItsLineAndEndsTheProcess) {
    Common::Reuse::SetVerifying(true);
    EXPECT_TRUE(Judged("a\nb\n", "a\nb\n"));
    const std::uint64_t before = Common::Reuse::Differences();
    Common::Reuse::SetFatal(false);
    EXPECT_FALSE(Judged("a\nb=1\nc\n", "a\nb=2\nc\n"));
    Common::Reuse::SetFatal(true);
    EXPECT_EQ(before + 1, Common::Reuse::Differences());
    EXPECT_EXIT(Judged("kept", "fresh"), ::testing::ExitedWithCode(Common::Reuse::kExitCode),
                "reused command answer of AC:1 differs from a fresh read: kept \"kept\", fresh "
                "\"fresh\"");
    EXPECT_EXIT(Judged("a\nb=1\nc\n", "a\nb=2\nc\n"),
                ::testing::ExitedWithCode(Common::Reuse::kExitCode), "kept \"b=1\", fresh \"b=2\"");
    Common::Reuse::SetVerifying(false);
}

// With the mode off the kept value serves and nothing is computed afresh; with it on the fresh
// value is answered, and what is reused is said in the debug log either way.
TEST(ReuseCheck, TheKeptValueServesWithTheModeOffAndTheFreshOneWithItOn) {
    auto sink =
        Common::shared_ptr<Common::OutputStreamToBuffer>(new Common::OutputStreamToBuffer());
    Common::DebugLog::AddSink(Common::DebugLog::CategoryReenumeration, sink);
    int made = 0;
    const auto fresh = [&] {
        ++made;
        return 2;
    };
    const auto which = [] { return std::string("AC:3134319683"); };
    const Common::Reuse::Fields<int, 1> fields = {
        {Common::Reuse::NumberField<int, Common::Reuse::kWhole>("value")}};
    int kept = 1;
    Common::Reuse::SetFatal(false);
    EXPECT_EQ(1, Common::Reuse::Reused(Kind::ControllerReread, {}, which, kept, fresh, fields));
    EXPECT_EQ(0, made);
    Common::Reuse::SetVerifying(true);
    const std::uint64_t before = Common::Reuse::Differences(Kind::ControllerReread);
    EXPECT_EQ(2, Common::Reuse::Reused(Kind::ControllerReread, {}, which, kept, fresh, fields));
    EXPECT_EQ(1, made);
    EXPECT_EQ(before + 1, Common::Reuse::Differences(Kind::ControllerReread));
    Common::Reuse::SetVerifying(false);
    Common::Reuse::SetFatal(true);
    Common::DebugLog::ClearSinks();
    EXPECT_NE(std::string::npos, sink->GetString().find("Reused controller reread: AC:3134319683"));
}

// Without the debug log and the mode the text of what is reused is never made.
TEST(ReuseCheck, WhatIsReusedIsNamedOnlyWhenSomethingReadsIt) {
    int named = 0;
    const Common::Reuse::Use use(Kind::PageReply, {}, [&] {
        ++named;
        return std::string("GetDeviceDetails");
    });
    EXPECT_TRUE(use.Serves());
    EXPECT_EQ(0, named);
}

// A kept value of two fields, each rendering counted.
struct TwoFields {
    int a = 0;
    std::string b;
};
int g_rendered = 0;

const Common::Reuse::Fields<TwoFields, 2> kTwoFields = {{
    {"a", [](const TwoFields& x, const TwoFields& y) { return x.a == y.a; },
     [](const TwoFields& v, std::string& text) {
         ++g_rendered;
         text += v.a < 0 ? "negative" : std::to_string(v.a);
     },
     [](TwoFields& kept, const Common::Reuse::Stale& stale) {
         std::uint64_t number = static_cast<std::uint64_t>(kept.a);
         stale.Change(number);
         kept.a = static_cast<int>(number);
         return true;
     }},
    {"b", [](const TwoFields& x, const TwoFields& y) { return x.b == y.b; },
     [](const TwoFields& v, std::string& text) {
         ++g_rendered;
         text += v.b;
     },
     // Nothing to change in an empty text: a later value takes the plant.
     [](TwoFields& kept, const Common::Reuse::Stale& stale) {
         if (kept.b.empty()) return false;
         stale.Change(kept.b);
         return true;
     }},
}};

// What the tests plant: a number one more, a text marked.
class TestStale final : public Common::Reuse::Stale {
public:
    void Change(bool& flag) const override { flag = !flag; }
    void Change(std::uint64_t& number) const override { ++number; }
    void Change(std::string& text) const override { text += " (stale)"; }
    std::size_t Lose(std::size_t size) const override { return size - 1; }
};

bool JudgedFields(const TwoFields& kept, const TwoFields& fresh) {
    Common::Reuse::Use use(Kind::DriveRead, {}, [] { return std::string("drive 1"); });
    return Common::Reuse::Judge(use, kTwoFields, kept, fresh);
}

// A kept value is judged field by field: equal fields are not rendered; an unequal one is, and is
// a difference of its own, counted under its name, unless it renders alike.
TEST(ReuseCheck, AKeptValueIsJudgedFieldByField) {
    Common::Reuse::SetVerifying(true);
    Common::Reuse::SetFatal(false);
    const std::uint64_t before = Common::Reuse::Differences(Kind::DriveRead);
    const std::uint64_t a = Common::Reuse::Differences(Kind::DriveRead, "a");
    const std::uint64_t b = Common::Reuse::Differences(Kind::DriveRead, "b");
    g_rendered = 0;
    EXPECT_TRUE(JudgedFields({1, "x"}, {1, "x"}));
    EXPECT_EQ(0, g_rendered);
    EXPECT_TRUE(JudgedFields({-1, "x"}, {-2, "x"})) << "unequal values rendered alike are the same";
    EXPECT_EQ(2, g_rendered);
    EXPECT_FALSE(JudgedFields({1, "x"}, {1, "y"}));
    EXPECT_EQ(4, g_rendered) << "only the field that differs is rendered";
    EXPECT_FALSE(JudgedFields({1, "x"}, {2, "y"}));
    EXPECT_EQ(before + 3, Common::Reuse::Differences(Kind::DriveRead));
    EXPECT_EQ(a + 1, Common::Reuse::Differences(Kind::DriveRead, "a"));
    EXPECT_EQ(b + 2, Common::Reuse::Differences(Kind::DriveRead, "b"));
    EXPECT_EXIT(
        {
            Common::Reuse::SetFatal(true);
            JudgedFields({1, "x"}, {1, "y"});
        },
        ::testing::ExitedWithCode(Common::Reuse::kExitCode),
        "reused drive read of drive 1 \\(its b\\) differs from a fresh read: kept \"x\", fresh "
        "\"y\"");
    Common::Reuse::SetFatal(true);
    Common::Reuse::SetVerifying(false);
}

// A planted stale value changes each field of the kept value itself, once at each place that
// takes one of its kind while it is planted, and only in the mode; a field that holds nothing to
// change is planted in a later value the place takes.
TEST(ReuseCheck, APlantedStaleValueChangesEachFieldOnceAtEachPlace) {
    Common::Reuse::SetFatal(false);
    const TestStale stale;
    const auto taken = [&](bool verifying, std::string firstText = "x") {
        Common::Reuse::SetVerifying(verifying);
        std::vector<TwoFields> values;
        for (int time = 0; time < 2; ++time) {
            TwoFields first{1, time == 0 ? firstText : "x"}, second{1, "x"};
            Common::Reuse::Use one(Kind::HeldArray, {}, [] { return std::string("array A"); });
            if (!one.Serves()) Common::Reuse::Plant(one, kTwoFields, first);
            Common::Reuse::Use other(Kind::HeldArray, {}, [] { return std::string("array B"); });
            if (!other.Serves()) Common::Reuse::Plant(other, kTwoFields, second);
            values.push_back(first);
            values.push_back(second);
        }
        std::string text;
        for (const TwoFields& value : values) text += std::to_string(value.a) + value.b + ";";
        return text;
    };
    const std::uint64_t a = Common::Reuse::Spoiled(Kind::HeldArray, "a");
    const std::uint64_t b = Common::Reuse::Spoiled(Kind::HeldArray, "b");
    Common::Reuse::PlantStale(Kind::HeldArray, stale);
    EXPECT_EQ("1x;1x;1x;1x;", taken(false)) << "the mode off serves the kept value";
    EXPECT_EQ("2x (stale);2x (stale);1x;1x;", taken(true)) << "once at each place, not twice";
    EXPECT_EQ(a + 2, Common::Reuse::Spoiled(Kind::HeldArray, "a"));
    EXPECT_EQ(b + 2, Common::Reuse::Spoiled(Kind::HeldArray, "b"));
    EXPECT_EQ("1x;1x;1x;1x;", taken(true)) << "each place took this plant";
    Common::Reuse::ClearPlants();
    Common::Reuse::PlantStale(Kind::HeldArray, stale);
    EXPECT_EQ("2;2x (stale);1x (stale);1x;", taken(true, ""))
        << "an empty text takes the plant in the place's next value";
    Common::Reuse::ClearPlants();
    Common::Reuse::PlantStale(Kind::DriveRead, stale);
    EXPECT_EQ("1x;1x;1x;1x;", taken(true)) << "another kind's plant";
    Common::Reuse::ClearPlants();
    Common::Reuse::SetVerifying(false);
    Common::Reuse::SetFatal(true);
}

// A test's blinding of one field acts as the one-line mutants of the field's list would: dropped,
// the field is neither planted nor judged; never differing, it is planted and never counted;
// rendered alike, it is compared and found alike. Other fields and kinds are judged as ever.
TEST(ReuseCheck, ABlindedFieldIsJudgedAsItsMutantWouldBe) {
    Common::Reuse::SetVerifying(true);
    Common::Reuse::SetFatal(false);
    const TestStale stale;
    const struct {
        Common::Reuse::Blinding how;
        std::uint64_t spoiled, counted;
    } blindings[] = {{Common::Reuse::Blinding::None, 1, 1},
                     {Common::Reuse::Blinding::Dropped, 0, 0},
                     {Common::Reuse::Blinding::NeverDiffers, 1, 0},
                     {Common::Reuse::Blinding::RenderedAlike, 1, 0}};
    for (const auto& blinding : blindings) {
        SCOPED_TRACE(static_cast<int>(blinding.how));
        Common::Reuse::Blind(Kind::SummaryShare, "b", blinding.how);
        const std::uint64_t spoiled = Common::Reuse::Spoiled(Kind::SummaryShare, "b");
        const std::uint64_t counted = Common::Reuse::Differences(Kind::SummaryShare, "b");
        const std::uint64_t other = Common::Reuse::Differences(Kind::SummaryShare, "a");
        Common::Reuse::PlantStale(Kind::SummaryShare, stale);
        TwoFields kept{1, "x"};
        Common::Reuse::Use use(Kind::SummaryShare, {}, [] { return std::string("drive 2"); });
        Common::Reuse::Plant(use, kTwoFields, kept);
        Common::Reuse::Judge(use, kTwoFields, kept, TwoFields{1, "x"});
        Common::Reuse::ClearPlants();
        EXPECT_EQ(spoiled + blinding.spoiled, Common::Reuse::Spoiled(Kind::SummaryShare, "b"));
        EXPECT_EQ(counted + blinding.counted, Common::Reuse::Differences(Kind::SummaryShare, "b"));
        EXPECT_EQ(other + 1, Common::Reuse::Differences(Kind::SummaryShare, "a"));
    }
    Common::Reuse::ClearBlinds();
    Common::Reuse::SetFatal(true);
    Common::Reuse::SetVerifying(false);
}

// A difference is excused only by the kept value's own record: a change its own device made by
// itself since, or a planted fault's answer that went into it; never by another device's.
TEST(ReuseCheck, OnlyTheKeptValuesOwnRecordExcusesADifference) {
    Common::Reuse::SetVerifying(true);
    Common::Reuse::SetFatal(false);
    const auto counted = [](const Common::Reuse::Made& made) {
        const std::uint64_t before = Common::Reuse::Differences();
        Judged("kept", "fresh", made);
        return Common::Reuse::Differences() - before;
    };
    const Common::Reuse::Making making("port 3");
    const Common::Reuse::Made untouched = making.Done();
    EXPECT_EQ(1u, counted(untouched));
    Common::Reuse::NoteChangedByItself("port 4");
    EXPECT_EQ(1u, counted(making.Done())) << "another device's change";
    Common::Reuse::NoteChangedByItself("port 3");
    EXPECT_EQ(0u, counted(making.Done())) << "its own device's change";
    const Common::Reuse::Making faulted;
    Common::Reuse::NoteFaultActed();
    EXPECT_EQ(0u, counted(faulted.Done())) << "a fault acted while it was made";
    EXPECT_EQ(1u, counted(Common::Reuse::Making().Done())) << "made after the fault";
    // Made in one read of several devices: only a fault on its own device's commands, or on a
    // command of no device known, went into it.
    const struct {
        const char* faulted;
        std::uint64_t counted;
    } faults[] = {{"port 4", 1}, {"port 3", 0}, {"", 0}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.faulted);
        const Common::Reuse::Making own("port 3");
        Common::Reuse::NoteFaultActed(fault.faulted);
        EXPECT_EQ(fault.counted, counted(own.DoneOwn()));
    }
    Common::Reuse::SetFatal(true);
    Common::Reuse::SetVerifying(false);
}

// A change made outside this process excuses a difference only in a kind that may show a kept
// value for an interval (the page's tree within its interval), made before the change, of the
// device changed: a kind kept by what its validity watches (a command answer by its controller's
// counter) counts a change outside that it missed.
TEST(ReuseCheck, AChangeOutsideExcusesOnlyAnIntervalKindOfItsOwnDevice) {
    Common::Reuse::SetVerifying(true);
    Common::Reuse::SetFatal(false);
    const auto counted = [](Kind kind, const Common::Reuse::Made& made) {
        const std::uint64_t before = Common::Reuse::Differences();
        Common::Reuse::Use use(kind, made, [] { return std::string("AC:1"); });
        use.Judge("kept", "fresh");
        return Common::Reuse::Differences() - before;
    };
    const Common::Reuse::Making making("outside port 3");
    const Common::Reuse::Made made = making.Done();
    EXPECT_EQ(1u, counted(Kind::PageTreeInterval, made)) << "nothing changed outside";
    Common::Reuse::NoteChangedOutside("outside port 4");
    EXPECT_EQ(1u, counted(Kind::PageTreeInterval, made)) << "another device changed outside";
    Common::Reuse::NoteChangedOutside("outside port 3");
    EXPECT_EQ(0u, counted(Kind::PageTreeInterval, made)) << "its device changed within it";
    EXPECT_EQ(1u, counted(Kind::CommandAnswer, made)) << "a counter-kept kind";
    EXPECT_EQ(1u, counted(Kind::PageTreeInterval, Common::Reuse::Making("outside port 3").Done()))
        << "made after the change: its interval began since";
    Common::Reuse::SetFatal(true);
    Common::Reuse::SetVerifying(false);
}

// A write of device by this process on a thread of its own, under way from construction until
// Settle.
class WriteElsewhere {
public:
    explicit WriteElsewhere(const std::string& device)
        : thread_([this, device] {
              const Common::Reuse::OwnWrite write([&] { return device; });
              std::unique_lock<std::mutex> lock(mutex_);
              begun_ = true;
              changed_.notify_all();
              changed_.wait(lock, [this] { return settling_; });
          }) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return begun_; });
    }
    ~WriteElsewhere() { Settle(); }
    void Settle() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            settling_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool begun_ = false;
    bool settling_ = false;
    std::thread thread_;
};

// A write of this process's own to a device by another thread, under way when a request learnt of
// the writes elsewhere or begun since, excuses a difference of that device in what the request
// judges within it, and nothing else: not a write that settled before the request learnt of it,
// not the request's own thread's writes, not another device, not a value judged outside a request.
TEST(ReuseCheck, AnotherThreadsWriteUnderWayExcusesItsDeviceWithinTheRequest) {
    Common::Reuse::SetVerifying(true);
    Common::Reuse::SetFatal(false);
    const std::string device = "written port 3";
    const auto counted = [&](bool withinRequest, const std::string& of = {}) {
        Common::Reuse::Made made = Common::Reuse::Making(of.empty() ? device : of).Done();
        made.withinRequest = withinRequest;
        const std::uint64_t before = Common::Reuse::Differences();
        Common::Reuse::Use use(Kind::PageTreeInterval, made, [] { return std::string("AC:3"); });
        use.Judge("kept", "fresh");
        return Common::Reuse::Differences() - before;
    };
    Common::Reuse::LearnsOfWrites();
    EXPECT_EQ(1u, counted(true)) << "no write";
    {
        WriteElsewhere write(device);
        Common::Reuse::LearnsOfWrites();
        write.Settle();
        EXPECT_EQ(0u, counted(true)) << "under way when the request learnt of the writes";
    }
    Common::Reuse::LearnsOfWrites();
    EXPECT_EQ(1u, counted(true)) << "settled before the request learnt of it";
    WriteElsewhere(device).Settle();
    EXPECT_EQ(0u, counted(true)) << "begun and settled since the request learnt of the writes";
    EXPECT_EQ(1u, counted(false)) << "judged outside a request";
    EXPECT_EQ(1u, counted(true, "written port 4")) << "another device";
    Common::Reuse::LearnsOfWrites();
    {
        const Common::Reuse::OwnWrite own([&] { return device; });
        EXPECT_EQ(1u, counted(true)) << "this thread's own write";
    }
    std::uint64_t onTheWriter = 0;
    std::thread writer([&] {
        const Common::Reuse::OwnWrite write([&] { return device; });
        onTheWriter = counted(true);
    });
    writer.join();
    EXPECT_EQ(1u, onTheWriter) << "a thread that learnt of no writes elsewhere";
    Common::Reuse::SetFatal(true);
    Common::Reuse::SetVerifying(false);
}

// The devices' records are found and added without a lock, from many threads at once: each path
// has one record.
TEST(ReuseCheck, EachDeviceHasOneRecordWhateverThreadsAddIt) {
    std::vector<std::thread> threads;
    std::vector<std::vector<const Common::Reuse::Device*>> found(8);
    for (std::size_t t = 0; t < found.size(); ++t)
        threads.emplace_back([&found, t] {
            for (int d = 0; d < 64; ++d)
                found[t].push_back(Common::Reuse::DeviceOf("racing port " + std::to_string(d)));
        });
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 1; t < found.size(); ++t) EXPECT_EQ(found[0], found[t]);
    EXPECT_EQ(64u, std::set<const Common::Reuse::Device*>(found[0].begin(), found[0].end()).size());
}

// The table of what is kept (CACHES.md) has a row for each kind of reuse, named as KindName names
// it, and no row for anything else.
TEST(ReuseCheck, TheCacheTableHasARowForEachKindAndNoOther) {
    std::ifstream table(std::string(KVT_ROOT_DIR) +
                        "/projects/COMMANDMOD/core/src/cache/CACHES.md");
    ASSERT_TRUE(table.good());
    std::set<std::string> rows;
    for (std::string line; std::getline(table, line);) {
        if (line.rfind("| ", 0) != 0 || line.rfind("| kind |", 0) == 0) continue;
        const std::string cell = line.substr(2, line.find(" |", 2) - 2);
        rows.insert(cell.substr(0, cell.find(" (")));
    }
    std::set<std::string> kinds;
    for (std::size_t k = 0; k < static_cast<std::size_t>(Kind::kCount); ++k)
        kinds.insert(std::string(Common::Reuse::KindName(static_cast<Kind>(k))));
    EXPECT_EQ(kinds, rows);
}

}  // namespace
