#include "COMMON/src/Synchronization.h"
#include "COMMON/src/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Common::Synchronization::LeafMutex;
using Common::Synchronization::LockRank;
using Common::Synchronization::LogMutex;
using Common::Synchronization::ScopedMutexLock;
using Common::Synchronization::Thread;
using Common::Synchronization::Threadable;
using Common::Synchronization::ThreadGroup;
using Common::Synchronization::TreeMutex;

template <class Mutex>
bool OtherThreadGetsIn(Mutex& mutex) {
    return std::async(std::launch::async,
                      [&mutex] {
                          if (!mutex.TryLock()) return false;
                          mutex.Unlock();
                          return true;
                      })
        .get();
}

TEST(SynchronizationTest, AReentrantMutexKeepsOthersOutUntilTheLastUnlock) {
    TreeMutex mutex;
    mutex.Lock();
    mutex.Lock();
    mutex.Lock();
    mutex.Unlock();
    mutex.Unlock();
    EXPECT_FALSE(OtherThreadGetsIn(mutex));
    mutex.Unlock();
    EXPECT_TRUE(OtherThreadGetsIn(mutex));
    {
        ScopedMutexLock<TreeMutex> outer(mutex);
        const std::lock_guard<TreeMutex> inner(mutex);  // works with the standard guards
        EXPECT_FALSE(OtherThreadGetsIn(mutex));
    }
    EXPECT_TRUE(OtherThreadGetsIn(mutex));
}

TEST(SynchronizationTest, ALoanLetsOnlyItsThreadThroughAMutexTheLenderHolds) {
    TreeMutex lent;
    Common::Synchronization::ReentrantLeafMutex kept;
    ScopedMutexLock<TreeMutex> holdLent(lent);
    ScopedMutexLock<Common::Synchronization::ReentrantLeafMutex> holdKept(kept);
    auto helper = std::async(std::launch::async, [&] {
        Common::Synchronization::MutexLoan loan({&lent});
        bool through = lent.TryLock();
        {
            ScopedMutexLock<TreeMutex> nested(lent);  // would wait forever without the loan
            through = through && Common::Synchronization::MutexLoan::Covers(&lent);
        }
        lent.Unlock();
        return through && !kept.TryLock() && !Common::Synchronization::MutexLoan::Covers(&kept);
    });
    EXPECT_TRUE(helper.get()) << "the lent mutex passes, the other one still excludes";
    EXPECT_FALSE(OtherThreadGetsIn(lent)) << "a thread without the loan still waits";
    EXPECT_FALSE(Common::Synchronization::MutexLoan::Covers(&lent))
        << "the lender's own thread has no loan";
}

// A body that waits until released, then counts the runs that reached their end.
class Gate : public Threadable {
public:
    void Run() override {
        std::unique_lock<LeafMutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    void OnRunEnd() override { ended_.fetch_add(1); }
    void Open() {
        {
            std::lock_guard<LeafMutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    bool Ended() const { return ended_.load() != 0; }
    // Must be called before the gate goes away while detached runs may still use it.
    void WaitForEnds(int runs) const {
        while (ended_.load() < runs) std::this_thread::yield();
    }

private:
    LeafMutex mutex_;
    Common::Synchronization::Condition opened_;
    bool open_ = false;
    std::atomic<int> ended_{0};
};

#ifdef KVT_LOCK_ORDER_CHECKS
// What the order refuses, each on a thread that holds nothing else: a hang would come later, on
// a loaded machine, or never in a test; debug builds end at the first wait out of order, saying
// which places met.
TEST(LockOrderDeathTest, EveryWaitOutOfOrderEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using Common::Synchronization::NestedLeafMutex;
    using Common::Synchronization::TableMutex;
    const struct {
        const char* name;
        std::function<void()> wait;
        const char* says;
    } kRows[] = {
        {"a tree's lock under a leaf",
         [] {
             LeafMutex leaf;
             TreeMutex tree;
             const std::lock_guard<LeafMutex> hold(leaf);
             ScopedMutexLock<TreeMutex> lock(tree);
         },
         "taking a device tree's lock .* holds a shared state's lock \\(step 0\\)"},
        {"a leaf under another of its step",
         [] {
             LeafMutex first, second;
             const std::lock_guard<LeafMutex> hold(first);
             const std::lock_guard<LeafMutex> lock(second);
         },
         "taking a shared state's lock \\(step 0\\) .* holds a shared state's lock \\(step 0\\)"},
        {"a leaf it holds, again",
         [] {
             LeafMutex leaf;
             const std::lock_guard<LeafMutex> hold(leaf);
             leaf.lock();
         },
         "taking a shared state's lock"},
        {"a leaf under a nested leaf",
         [] {
             NestedLeafMutex nested;
             LeafMutex leaf;
             const std::lock_guard<NestedLeafMutex> hold(nested);
             const std::lock_guard<LeafMutex> lock(leaf);
         },
         "taking a shared state's lock \\(step 0\\) .* \\(step 1\\)"},
        {"a log's under another log's",
         [] {
             LogMutex first, second;
             ScopedMutexLock<LogMutex> hold(first);
             ScopedMutexLock<LogMutex> lock(second);
         },
         "taking a log's lock .* holds a log's lock"},
        {"a condition's wait holding a lock taken under its mutex",
         [] {
             LeafMutex leaf;
             NestedLeafMutex nested;
             Common::Synchronization::Condition changed;
             std::unique_lock<LeafMutex> lock(leaf);
             const std::lock_guard<NestedLeafMutex> hold(nested);
             changed.wait_for(lock, std::chrono::milliseconds(1));
         },
         "waiting on a condition of a shared state's lock \\(step 0\\) .* \\(step 1\\)"},
        {"a join under a table's lock",
         [] {
             TableMutex table;
             std::thread other([] {});
             const std::lock_guard<TableMutex> hold(table);
             Common::Synchronization::JoinThread(other);
         },
         "joining a thread, as if taking a shared state's lock .* holds a table's lock"},
        {"a lent tree's mutex counts as held",
         [] {
             TreeMutex lent, other;
             Common::Synchronization::MutexLoan loan({&lent});
             ScopedMutexLock<TreeMutex> through(lent);
             ScopedMutexLock<TreeMutex> lock(other);
         },
         "taking a device tree's lock \\(step 0\\) .* holds a device tree's lock"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_DEATH(row.wait(), std::string("lock order: ") + row.says);
    }
}
#endif

// What the order allows: a leaf lock under an outer one, a nested leaf under a leaf, a log's
// under a leaf, an outer lock this thread holds again under a leaf, and an outer lock once the
// leaf is let go, whether by its guard, a condition's wait or a failed try.
TEST(LockOrderTest, TheOrderItAllowsPasses) {
    LeafMutex leaf;
    Common::Synchronization::NestedLeafMutex nested;
    TreeMutex tree;
    LogMutex log;
    {
        ScopedMutexLock<TreeMutex> outer(tree);
        const std::lock_guard<LeafMutex> hold(leaf);
        const std::lock_guard<Common::Synchronization::NestedLeafMutex> inside(nested);
        ScopedMutexLock<LogMutex> inner(log);
        // Held already by this thread: taken again without a wait.
        ScopedMutexLock<TreeMutex> again(tree);
    }
    {
        std::unique_lock<LeafMutex> hold(leaf);
        Common::Synchronization::Condition changed;
        bool ready = false;
        std::thread other([&] {
            // The wait lets the leaf go: this thread may take the tree's lock meanwhile.
            ScopedMutexLock<TreeMutex> outer(tree);
            const std::lock_guard<LeafMutex> set(leaf);
            ready = true;
            changed.notify_all();
        });
        changed.wait(hold, [&] { return ready; });
        hold.unlock();
        Common::Synchronization::JoinThread(other);
    }
    {
        const std::lock_guard<LeafMutex> held(leaf);
        std::thread([&] {
            EXPECT_FALSE(leaf.try_lock());
            ScopedMutexLock<TreeMutex> outer(tree);
        }).join();
    }
    ScopedMutexLock<TreeMutex> last(tree);
}

TEST(ThreadTest, RunsBodyThenOnRunEndAndJoinsOnce) {
    Gate gate;
    gate.Open();
    Thread thread(&gate);
    EXPECT_NE(thread.GetId(), 0u);
    thread.Join();
    EXPECT_TRUE(gate.Ended());
    EXPECT_EQ(thread.GetId(), 0u);
    thread.Join();  // nothing left to wait for
}

TEST(ThreadTest, DestroyedUnjoinedThreadRunsOnDetached) {
    Gate gate;
    { Thread thread(&gate); }  // must neither wait nor abort
    EXPECT_FALSE(gate.Ended());
    gate.Open();
    gate.WaitForEnds(1);
}

TEST(ThreadTest, IdsAreNotReused) {
    Gate gate;
    gate.Open();
    Thread first(&gate);
    const std::uint32_t id = first.GetId();
    first.Join();
    Thread second(&gate);
    EXPECT_NE(second.GetId(), id);
    second.Join();
}

TEST(ThreadGroupTest, AddKeepsEveryDistinctThread) {
    Gate gate;
    gate.Open();
    ThreadGroup group;
    Thread* first = Thread::Start(&gate);
    group.Add(first);
    group.Add(first);  // the same thread is listed once
    first->Join();
    group.Add(Thread::Start(&gate));
    group.Add(Thread::Start(&gate));
    EXPECT_EQ(group.Size(), 3u);
    group.JoinAll();
    EXPECT_EQ(group.Size(), 3u);
}  // the group deletes its threads (LeakSanitizer checks)

TEST(ThreadGroupTest, ClearForgetsWithoutDeleting) {
    Gate gate;
    gate.Open();
    auto thread = std::unique_ptr<Thread>(Thread::Start(&gate));
    {
        ThreadGroup group;
        group.Add(thread.get());
        group.JoinAll();
        group.Clear();
    }
    EXPECT_EQ(thread->GetId(), 0u);  // still alive: the group did not delete it
}

TEST(ThreadGroupTest, DestroyingAGroupDoesNotWait) {
    Gate gate;
    {
        ThreadGroup group;
        group.Add(Thread::Start(&gate));
        group.Add(Thread::Start(&gate));
    }
    EXPECT_FALSE(gate.Ended());
    gate.Open();
    gate.WaitForEnds(2);
}

}  // namespace
