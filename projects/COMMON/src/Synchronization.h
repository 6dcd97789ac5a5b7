// Mutexes of namespace Common::Synchronization, each of one place in the lock order (LockRank and
// a step within it, written in its type): no product code declares a raw std mutex.
// Debug and sanitizer builds check every wait for one (a lock, a try excepted, a condition's
// wait, a thread's join) against the highest place the thread holds: Internal::LockOrderBroken
// ends the process saying "lock order: ...". Release builds keep no bookkeeping at all.
// ReentrantMutex and its ranked kinds nest for their holder; RankedMutex does not; both offer
// lock/unlock/try_lock for the std locks, RankedSharedMutex also the shared ones. Condition waits
// on a RankedMutex. ScopedMutexLock locks for its lifetime. MutexLoan: a thread holding re-entrant
// mutexes while helper threads do part of its work may lend them the mutexes: on a thread holding
// a loan, locking a lent mutex passes through (helpers must work on data no other helper touches).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

#include "COMMON/inc/Convertible.h"

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KVT_LOCK_ORDER_CHECKS 1
#endif
#if defined(KVT_LOCK_ORDER_CHECKS) && \
    (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
#include <sanitizer/common_interface_defs.h>
#endif

namespace Common::Synchronization {

// The lock order, outermost first: a thread that holds a lock takes only locks of later places
// (or a re-entrant one it holds already, again). A place is a rank and a step within it: a lock
// of a rank's later step may be taken under one of its earlier steps, never under one of its own
// step. A wait on a condition, a thread or a reply is a lock too: no thread waits for another
// while it holds a lock the other may need.
enum class LockRank : std::uint8_t {
    // The web server's request mutex (IPServer, handed to SocketServer's lanes): held for a main
    // lane request's whole handling; the lanes beside it (the keep-alive, the console) take none.
    Server,
    // The router mutex (HTTPHandler, step 0) around a main-lane route; under it the console's
    // bridge (CommandExecutor) and a report run's run and archive mutexes (step 1), which are
    // held over a reread. A console line waits for its executor thread under the bridge only.
    Router,
    // The tree-change event source (EventSource.cpp, step 0), then the device factory's root
    // mutex (step 1).
    EventSource,
    // A device tree's mutex (Core::Device::TreeMutex, step 0). Each tree has its own: a thread
    // holding one waits for no other tree's, but an operation on a copy may take the model root's
    // inside it (LockBesideItsRank: tried first, only a wait keeps the order). Then the locks of a
    // device's transfers that must not interleave (step 2): under its tree's, over shared state's.
    DeviceTree,
    // The leaf locks of shared state (LeafMutex, step 0): the command cache, transfer-size maps,
    // reply cache, kept rereads, texts and decodings, refusal records, login records, plan caches,
    // the verify mode's bookkeeping. Held for that state's own work only: no device call, no lock
    // of an earlier place and no device let go under one (its destructor takes its tree's lock).
    // A leaf whose state calls little out may be declared to nest under another (NestedLeafMutex,
    // step 1, and InnerLeafMutex under that, step 2): the console's session, then its executor's
    // state, then its output and the write runs; start-up's registrations, one under another.
    SharedState,
    // The simulated hardware's own mutexes, taken by a command's send under any of the above: the
    // machine's (step 0), an adapter's (1), the handles', faults' and command log's (2), memos (3).
    Hardware,
    // State that calls nothing out and takes no lock but a log's, read under any of the above
    // (TableMutex): the structure catalogue, the verify mode's device records, which the simulated
    // hardware notes under its own locks, the tree generation, the registries' tables.
    Table,
    // The logger's and the debug log's mutexes (LogMutex): innermost, nothing is taken under them.
    Log,
};

inline constexpr int kLockSteps = 4;
inline constexpr int kLockPlaces = (static_cast<int>(LockRank::Log) + 1) * kLockSteps;

// A place of the order as one number: later places are greater.
constexpr int LockPlace(LockRank rank, int step = 0) {
    return static_cast<int>(rank) * kLockSteps + step;
}

class ReentrantMutex;

namespace Internal {

#ifdef KVT_LOCK_ORDER_CHECKS
// The first holds this thread has of each place, and the places it holds (a bit each).
struct HeldPlaces {
    std::uint16_t count[kLockPlaces];
    std::uint32_t mask;
};
static_assert(kLockPlaces <= 32);
[[gnu::tls_model("initial-exec")]] inline constinit thread_local HeldPlaces t_held{};

inline const char* RankName(int place) {
    static constexpr const char* kNames[] = {"the server's",       "the router's",
                                             "the event source's", "a device tree's",
                                             "a shared state's",   "the simulated hardware's",
                                             "a table's",          "a log's"};
    return kNames[place / kLockSteps];
}

// The highest place this thread holds; -1 when none.
inline int HighestHeld() {
    const std::uint32_t mask = t_held.mask;
    return mask == 0 ? -1 : 31 - __builtin_clz(mask);
}

// Ends the process with what broke the lock order: a hang would say nothing.
[[noreturn]] inline void LockOrderBroken(const char* what, int taking, int held) {
    std::fprintf(stderr,
                 "lock order: %s %s lock (step %d) while this thread holds %s lock (step %d)\n",
                 what, RankName(taking), taking % kLockSteps, RankName(held), held % kLockSteps);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    __sanitizer_print_stack_trace();
#endif
    std::abort();
}

// Before a wait for a lock of place: the thread holds nothing of that place or a later one.
inline void CheckTaking(int place, const char* what = "taking") {
    const int held = HighestHeld();
    if (held >= place) LockOrderBroken(what, place, held);
}

inline void NoteHeld(int place) {
    if (t_held.count[place]++ == 0) t_held.mask |= std::uint32_t{1} << place;
}

// Before a lock of place that may be taken under one of its own rank: the thread holds no lock
// of a later rank.
inline void CheckTakingBeside(int place) {
    const int held = HighestHeld();
    if (held >= place - place % kLockSteps + kLockSteps) LockOrderBroken("taking", place, held);
}

inline void NoteReleased(int place) {
    if (--t_held.count[place] == 0) t_held.mask &= ~(std::uint32_t{1} << place);
}

// Before a condition's wait on a mutex of place this thread holds: once the wait lets that mutex
// go, the thread holds nothing of that place or a later one (the notifier may need it).
inline void CheckWaiting(int place) {
    NoteReleased(place);
    const int held = HighestHeld();
    NoteHeld(place);
    if (held >= place) LockOrderBroken("waiting on a condition of", place, held);
}
#else
inline void CheckTaking(int, const char* = "taking") {}
inline void NoteHeld(int) {}
inline void NoteReleased(int) {}
inline void CheckWaiting(int) {}
#endif

// The loans this thread holds (MutexLoan), innermost first; null on every thread but a helper's.
struct Loan {
    const std::vector<const ReentrantMutex*>* mutexes;
    const Loan* outer;
};
[[gnu::tls_model("initial-exec")]] inline constinit thread_local const Loan* t_loans = nullptr;

inline bool IsLentHere(const ReentrantMutex* mutex) {
    for (const Loan* loan = t_loans; loan != nullptr; loan = loan->outer)
        for (const ReentrantMutex* lent : *loan->mutexes)
            if (lent == mutex) return true;
    return false;
}

}  // namespace Internal

// A re-entrant mutex of one place (ReentrantRankedMutex gives it): waits while another thread
// holds it; nests for the holding thread, which unlocks as often as it locked.
class ReentrantMutex : public NonCopyable {
public:
    void Lock() {
        if (Internal::t_loans != nullptr && Internal::IsLentHere(this)) return;
#ifdef KVT_LOCK_ORDER_CHECKS
        // Taking it again never waits: only a first hold must keep the order.
        if (HeldHere()) {
            mutex_.lock();
            ++depth_;
            return;
        }
        Internal::CheckTaking(place_);
#endif
        mutex_.lock();
        NoteLocked();
    }
    // Lock where this thread may hold another lock of the same rank: that one is tried first (a
    // try never waits), and only a wait must keep the order, as Lock's every first hold must.
    // A lock of a later rank held ends a debug build all the same.
    void LockBesideItsRank() {
        if (Internal::t_loans != nullptr && Internal::IsLentHere(this)) return;
#ifdef KVT_LOCK_ORDER_CHECKS
        if (HeldHere()) {
            mutex_.lock();
            ++depth_;
            return;
        }
        Internal::CheckTakingBeside(place_);
        if (mutex_.try_lock()) {
            NoteLocked();
            return;
        }
        Internal::CheckTaking(place_);
#endif
        mutex_.lock();
        NoteLocked();
    }
    void Unlock() {
        if (Internal::t_loans != nullptr && Internal::IsLentHere(this)) return;
        NoteUnlocking();
        mutex_.unlock();
    }
    bool TryLock() {
        if (Internal::t_loans != nullptr && Internal::IsLentHere(this)) return true;
        if (!mutex_.try_lock()) return false;
        NoteLocked();
        return true;
    }
    void lock() {
        Lock();
    }
    void unlock() {
        Unlock();
    }
    bool try_lock() {
        return TryLock();
    }

protected:
#ifdef KVT_LOCK_ORDER_CHECKS
    explicit ReentrantMutex(int place) : place_(place) {}
#else
    explicit ReentrantMutex(int) {}
#endif

private:
    friend class MutexLoan;
#ifdef KVT_LOCK_ORDER_CHECKS
    // The holder and its depth: set by the holder alone.
    bool HeldHere() const {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    void NoteLocked() {
        if (depth_++ == 0) {
            owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
            Internal::NoteHeld(place_);
        }
    }
    void NoteUnlocking() {
        if (--depth_ == 0) {
            owner_.store(std::thread::id(), std::memory_order_relaxed);
            Internal::NoteReleased(place_);
        }
    }
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;
    const int place_;
#else
    void NoteLocked() {}
    void NoteUnlocking() {}
#endif

    std::recursive_mutex mutex_;
};

template <LockRank Rank, int Step = 0>
class ReentrantRankedMutex : public ReentrantMutex {
    static_assert(Step >= 0 && Step < kLockSteps);

public:
    static constexpr int kPlace = LockPlace(Rank, Step);
    ReentrantRankedMutex() : ReentrantMutex(kPlace) {}
};

class Condition;

// A mutex of one place, not re-entrant (taking it again while holding it ends a debug build).
template <LockRank Rank, int Step = 0>
class RankedMutex : public NonCopyable {
    static_assert(Step >= 0 && Step < kLockSteps);

public:
    static constexpr int kPlace = LockPlace(Rank, Step);
    void lock() {
        Internal::CheckTaking(kPlace);
        mutex_.lock();
        Internal::NoteHeld(kPlace);
    }
    void unlock() {
        Internal::NoteReleased(kPlace);
        mutex_.unlock();
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        Internal::NoteHeld(kPlace);
        return true;
    }
    void Lock() { lock(); }
    void Unlock() { unlock(); }

private:
    friend class Condition;
    std::mutex mutex_;
};

// A shared mutex of one place: lock/unlock for the exclusive hold, lock_shared/unlock_shared for
// the shared one (std::shared_lock); neither is re-entrant.
template <LockRank Rank, int Step = 0>
class RankedSharedMutex : public NonCopyable {
    static_assert(Step >= 0 && Step < kLockSteps);

public:
    static constexpr int kPlace = LockPlace(Rank, Step);
    void lock() {
        Internal::CheckTaking(kPlace);
        mutex_.lock();
        Internal::NoteHeld(kPlace);
    }
    void unlock() {
        Internal::NoteReleased(kPlace);
        mutex_.unlock();
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        Internal::NoteHeld(kPlace);
        return true;
    }
    void lock_shared() {
        Internal::CheckTaking(kPlace);
        mutex_.lock_shared();
        Internal::NoteHeld(kPlace);
    }
    void unlock_shared() {
        Internal::NoteReleased(kPlace);
        mutex_.unlock_shared();
    }
    bool try_lock_shared() {
        if (!mutex_.try_lock_shared()) return false;
        Internal::NoteHeld(kPlace);
        return true;
    }

private:
    std::shared_mutex mutex_;
};

// The kinds the product declares, by rank.
using ServerMutex = ReentrantRankedMutex<LockRank::Server>;
using RouterMutex = RankedMutex<LockRank::Router>;
// Taken under the router mutex: the console's bridge, a report run's run and archive mutexes.
using BesideRouterMutex = RankedMutex<LockRank::Router, 1>;
using EventSourceMutex = ReentrantRankedMutex<LockRank::EventSource>;
// Taken under the event source's: the device factory's root mutex.
using RootFactoryMutex = ReentrantRankedMutex<LockRank::EventSource, 1>;
// A device tree's (Core::Device::TreeMutex).
using TreeMutex = ReentrantRankedMutex<LockRank::DeviceTree>;
// Held around one device's transfers that must not interleave with another's (the enclosure
// firmware download): taken under the device's tree, shared state's under it.
using TransferMutex = RankedMutex<LockRank::DeviceTree, 2>;
// Likewise, shared: the operating system's device view, which a rescan rebuilds (exclusive) under
// the walks of it (shared).
using SharedTransferMutex = RankedSharedMutex<LockRank::DeviceTree, 2>;
using LeafMutex = RankedMutex<LockRank::SharedState>;
using ReentrantLeafMutex = ReentrantRankedMutex<LockRank::SharedState>;
// Declared to be taken under a LeafMutex (and what it guards takes at most an InnerLeafMutex).
using NestedLeafMutex = RankedMutex<LockRank::SharedState, 1>;
using ReentrantNestedLeafMutex = ReentrantRankedMutex<LockRank::SharedState, 1>;
// Declared to be taken under a NestedLeafMutex.
using InnerLeafMutex = RankedMutex<LockRank::SharedState, 2>;
using SharedLeafMutex = RankedSharedMutex<LockRank::SharedState>;
// The simulated hardware's: the machine's, an adapter's, the handles', faults' and command log's,
// and a memo of encoded answers or stored blocks under all of them.
using MachineMutex = RankedSharedMutex<LockRank::Hardware>;
using AdapterMutex = RankedMutex<LockRank::Hardware, 1>;
using HardwareLeafMutex = RankedMutex<LockRank::Hardware, 2>;
using HardwareMemoMutex = RankedMutex<LockRank::Hardware, 3>;
using TableMutex = RankedMutex<LockRank::Table>;
using SharedTableMutex = RankedSharedMutex<LockRank::Table>;
using LogMutex = ReentrantRankedMutex<LockRank::Log>;

// A condition to wait on under a RankedMutex (std::unique_lock of it), as std::condition_variable
// under a std::mutex: the wait counts as taking that mutex again, so a debug build ends when the
// waiting thread holds a lock of its place or a later one besides it.
class Condition : public NonCopyable {
public:
    template <class Mutex, class Predicate>
    void wait(std::unique_lock<Mutex>& lock, Predicate done) {
        Native native(lock);
        changed_.wait(native.lock, std::move(done));
    }
    template <class Mutex>
    void wait(std::unique_lock<Mutex>& lock) {
        Native native(lock);
        changed_.wait(native.lock);
    }
    // False when the time ran out with done still false.
    template <class Mutex, class Rep, class Period, class Predicate>
    bool wait_for(std::unique_lock<Mutex>& lock, const std::chrono::duration<Rep, Period>& time,
                  Predicate done) {
        Native native(lock);
        return changed_.wait_for(native.lock, time, std::move(done));
    }
    template <class Mutex, class Rep, class Period>
    std::cv_status wait_for(std::unique_lock<Mutex>& lock,
                            const std::chrono::duration<Rep, Period>& time) {
        Native native(lock);
        return changed_.wait_for(native.lock, time);
    }
    void notify_one() { changed_.notify_one(); }
    void notify_all() { changed_.notify_all(); }

private:
    // The held mutex's own std::mutex, as the wait takes it; still held when the wait ends.
    struct Native {
        template <LockRank Rank, int Step>
        explicit Native(std::unique_lock<RankedMutex<Rank, Step>>& held)
            : lock(held.mutex()->mutex_, std::adopt_lock) {
            Internal::CheckWaiting(RankedMutex<Rank, Step>::kPlace);
        }
        ~Native() { lock.release(); }
        std::unique_lock<std::mutex> lock;
    };
    std::condition_variable changed_;
};

// Before a wait for another thread that may take locks of rank and later ones on its way (a
// lane's turn, a reply): a debug build ends when this thread holds a lock of rank or a later one.
// what says the wait ("waiting for ..., as if taking").
inline void CheckWaitFor(LockRank rank, const char* what) {
    Internal::CheckTaking(LockPlace(rank), what);
}

// Joins thread: a wait for it, which may need any shared state, so a debug build ends when this
// thread holds a lock of shared state's rank or a later one.
inline void JoinThread(std::thread& thread) {
    CheckWaitFor(LockRank::SharedState, "joining a thread, as if taking");
    thread.join();
}

// Lends re-entrant mutexes that another thread holds (and keeps holding until this loan ends) to
// the constructing thread, for the loan's lifetime; loans on one thread nest and end in reverse
// order. The lent mutexes count as held by this thread meanwhile.
class MutexLoan : public NonCopyable {
public:
    explicit MutexLoan(std::vector<const ReentrantMutex*> mutexes)
        : mutexes_(std::move(mutexes)), loan_{&mutexes_, Internal::t_loans} {
        Internal::t_loans = &loan_;
#ifdef KVT_LOCK_ORDER_CHECKS
        for (const ReentrantMutex* mutex : mutexes_) Internal::NoteHeld(mutex->place_);
#endif
    }
    ~MutexLoan() override {
#ifdef KVT_LOCK_ORDER_CHECKS
        for (const ReentrantMutex* mutex : mutexes_) Internal::NoteReleased(mutex->place_);
#endif
        Internal::t_loans = loan_.outer;
    }
    // mutex is lent to this thread.
    static bool Covers(const ReentrantMutex* mutex) {
        return Internal::t_loans != nullptr && Internal::IsLentHere(mutex);
    }

private:
    std::vector<const ReentrantMutex*> mutexes_;
    Internal::Loan loan_;
};

// Locks mutex on construction and unlocks it on destruction.
template <class T>
class ScopedMutexLock : public NonCopyable {
public:
    explicit ScopedMutexLock(T& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~ScopedMutexLock() override { mutex_.Unlock(); }

private:
    T& mutex_;
};

}  // namespace Common::Synchronization
