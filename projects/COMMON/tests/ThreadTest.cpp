#include "COMMON/src/Synchronization.h"
#include "COMMON/src/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Common::Synchronization::ProcessMutex;
using Common::Synchronization::RecursiveProcessMutex;
using Common::Synchronization::ScopedMutexLock;
using Common::Synchronization::Thread;
using Common::Synchronization::Threadable;
using Common::Synchronization::ThreadGroup;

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

TEST(SynchronizationTest, RecursiveMutexKeepsOthersOutUntilTheLastUnlock) {
    RecursiveProcessMutex mutex;
    mutex.Lock();
    mutex.Lock();
    mutex.Lock();
    mutex.Unlock();
    mutex.Unlock();
    EXPECT_FALSE(OtherThreadGetsIn(mutex));
    mutex.Unlock();
    EXPECT_TRUE(OtherThreadGetsIn(mutex));
}

TEST(SynchronizationTest, ProcessMutexIsReentrantAndScoped) {
    ProcessMutex mutex;
    {
        ScopedMutexLock<ProcessMutex> outer(mutex);
        ScopedMutexLock<ProcessMutex> inner(mutex);
        EXPECT_FALSE(OtherThreadGetsIn(mutex));
    }
    EXPECT_TRUE(OtherThreadGetsIn(mutex));
    std::lock_guard<ProcessMutex> guard(mutex);  // works with the standard guards
}

TEST(SynchronizationTest, ALoanLetsOnlyItsThreadThroughAMutexTheLenderHolds) {
    ProcessMutex lent, kept;
    ScopedMutexLock<ProcessMutex> holdLent(lent);
    ScopedMutexLock<ProcessMutex> holdKept(kept);
    auto helper = std::async(std::launch::async, [&] {
        Common::Synchronization::MutexLoan loan({&lent});
        bool through = lent.TryLock();
        {
            ScopedMutexLock<ProcessMutex> nested(lent);  // would wait forever without the loan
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
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    void OnRunEnd() override { ended_.fetch_add(1); }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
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
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    std::atomic<int> ended_{0};
};

#ifndef NDEBUG
// A thread holding a shared state's lock that waits for a device tree's (or any outer) lock could
// wait on a thread that waits on it: debug builds end there, saying so, rather than hang later.
TEST(LockOrderDeathTest, AnOuterLockUnderALeafLockEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Common::Synchronization::LeafMutex leaf;
            RecursiveProcessMutex tree;
            const std::lock_guard<Common::Synchronization::LeafMutex> hold(leaf);
            ScopedMutexLock<RecursiveProcessMutex> lock(tree);
        },
        "lock order: .* taken while a LeafMutex is held");
}
#endif

// What the order allows: a leaf lock under an outer one, a log's under a leaf, an outer lock this
// thread holds again under a leaf, and an outer lock once the leaf is let go, whether by its
// guard, a condition's wait or a failed try.
TEST(LockOrderTest, TheOrderItAllowsPasses) {
    Common::Synchronization::LeafMutex leaf;
    RecursiveProcessMutex tree;
    Common::Synchronization::LogMutex log;
    {
        ScopedMutexLock<RecursiveProcessMutex> outer(tree);
        const std::lock_guard<Common::Synchronization::LeafMutex> hold(leaf);
        ScopedMutexLock<Common::Synchronization::LogMutex> inner(log);
        // Held already by this thread: taken again without a wait.
        ScopedMutexLock<RecursiveProcessMutex> again(tree);
    }
    {
        std::unique_lock<Common::Synchronization::LeafMutex> hold(leaf);
        std::condition_variable_any changed;
        bool ready = false;
        std::thread other([&] {
            // The wait lets the leaf go: this thread may take the tree's lock meanwhile.
            ScopedMutexLock<RecursiveProcessMutex> outer(tree);
            const std::lock_guard<Common::Synchronization::LeafMutex> set(leaf);
            ready = true;
            changed.notify_all();
        });
        changed.wait(hold, [&] { return ready; });
        hold.unlock();
        other.join();
        ScopedMutexLock<RecursiveProcessMutex> after(tree);
    }
    {
        const std::lock_guard<Common::Synchronization::LeafMutex> held(leaf);
        std::thread([&] {
            EXPECT_FALSE(leaf.try_lock());
            ScopedMutexLock<RecursiveProcessMutex> outer(tree);
        }).join();
    }
    ScopedMutexLock<RecursiveProcessMutex> last(tree);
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
