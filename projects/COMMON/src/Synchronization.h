// Mutexes of namespace Common::Synchronization. ProcessMutex and RecursiveProcessMutex are both
// re-entrant (the holder unlocks as often as it locked; the second type stays for the locks that
// name it); both offer lock/unlock/try_lock for the std locks and condition_variable_any.
// LeafMutex guards shared state, LogMutex a log. The lock order is LockRank below, the one place
// it is written. ScopedMutexLock locks for its lifetime.
// MutexLoan: a thread holding mutexes while helper threads do part of its work may lend them the
// mutexes: on a thread holding a loan, locking a lent mutex passes through. Helpers are not
// excluded from each other by it: they must work on data no other helper touches.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "COMMON/inc/Convertible.h"

#if !defined(NDEBUG) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
#include <sanitizer/common_interface_defs.h>
#endif

namespace Common::Synchronization {

// The lock order, outermost first: a thread that holds a lock takes only locks of later ranks
// (or one it holds already, again). A wait on a condition, a thread or a reply is a lock too: no
// thread waits for another while it holds a lock the other may need.
enum class LockRank {
    // The web server's request mutex (IPServer, handed to SocketServer's lanes): held for a main
    // lane request's whole handling; the lanes beside it (the keep-alive, the console) take none.
    Server,
    // The router mutex (HTTPHandler) around a main-lane route, then inside it the dispatcher's
    // session and selection mutexes, the date mutex, the console's bridge (CommandExecutor), a
    // report run's run mutex. A console line waits for its executor thread under the bridge only.
    Router,
    // The tree-change event source (EventSource.cpp), then the device factory's root mutex.
    EventSource,
    // A device tree's mutex (Core::Device::TreeMutex). Each tree has its own: a thread holding one
    // takes no other tree's, but an operation on a copy may take the model root's inside it.
    DeviceTree,
    // The leaf locks of shared state (LeafMutex): the command cache, transfer-size maps, reply
    // cache, kept rereads, texts and decodings, refusal records, login records, plan caches, the
    // verify mode's bookkeeping. Held for that state's own work only: no device call, no lock of
    // an earlier rank under one unless this thread holds it already, which never waits (debug
    // builds abort on any other), and no device let go under one (its destructor takes its
    // tree's lock). Two leaf locks nest only where the inner one's state never calls out.
    SharedState,
    // The simulated hardware's own mutexes, taken by a command's send under any of the above.
    Hardware,
    // The logger's and the debug log's mutexes (LogMutex): innermost, nothing is taken under them.
    Log,
};

class ProcessMutex;

namespace Internal {
// The LeafMutex locks this thread holds.
inline thread_local int t_sharedStateLocks = 0;
// Ends the process with what broke the lock order: a hang would say nothing.
[[noreturn]] inline void LockOrderBroken() {
    std::fputs(
        "lock order: a lock of an earlier rank than shared state (a device tree's, the "
        "server's, the router's) taken while a LeafMutex is held\n",
        stderr);
#if !defined(NDEBUG) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
    __sanitizer_print_stack_trace();
#endif
    std::abort();
}
// Debug builds check that this thread holds no LeafMutex before it waits for an outer lock.
inline void CheckNoSharedStateHeld() {
#ifndef NDEBUG
    if (t_sharedStateLocks != 0) LockOrderBroken();
#endif
}
// The mutexes lent to this thread (MutexLoan); empty on every thread but a helper's.
inline thread_local std::vector<const ProcessMutex*> t_lentMutexes;
inline bool IsLentHere(const ProcessMutex* mutex) {
    const auto& lent = t_lentMutexes;
    return !lent.empty() && std::find(lent.begin(), lent.end(), mutex) != lent.end();
}
}  // namespace Internal

class ProcessMutex : public NonCopyable {
public:
    ProcessMutex() = default;
    // Waits while another thread holds the mutex; nests for the holding thread. Never under a
    // LeafMutex (LockRank), unless this is a log's.
    void Lock() {
        if (Internal::IsLentHere(this)) return;
        // Taking it again never waits: only a first hold must keep the order.
        if (!innermost_ && !HeldHere()) Internal::CheckNoSharedStateHeld();
        mutex_.lock();
        NoteLocked();
    }
    // Only the holding thread unlocks; the mutex is free after the last matching Unlock.
    void Unlock() {
        if (Internal::IsLentHere(this)) return;
        NoteUnlocking();
        mutex_.unlock();
    }
    bool TryLock() {
        if (Internal::IsLentHere(this)) return true;
        if (!mutex_.try_lock()) return false;
        NoteLocked();
        return true;
    }
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

protected:
    explicit ProcessMutex(bool innermost) : innermost_(innermost) {}

private:
#ifndef NDEBUG
    // The holder and its depth, for the order's check (debug builds): set by the holder alone.
    bool HeldHere() const {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    void NoteLocked() {
        if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void NoteUnlocking() {
        if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    }
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;
#else
    bool HeldHere() const {
        return false;
    }
    void NoteLocked() {}
    void NoteUnlocking() {}
#endif

    std::recursive_mutex mutex_;
    const bool innermost_ = false;
};

// Lends mutexes that another thread holds (and keeps holding until this loan ends) to the
// constructing thread, for the loan's lifetime; loans on one thread nest.
class MutexLoan : public NonCopyable {
public:
    explicit MutexLoan(std::vector<const ProcessMutex*> mutexes) : mutexes_(std::move(mutexes)) {
        auto& lent = Internal::t_lentMutexes;
        lent.insert(lent.end(), mutexes_.begin(), mutexes_.end());
    }
    ~MutexLoan() override {
        auto& lent = Internal::t_lentMutexes;
        lent.resize(lent.size() - mutexes_.size());
    }
    // mutex is lent to this thread.
    static bool Covers(const ProcessMutex* mutex) { return Internal::IsLentHere(mutex); }

private:
    std::vector<const ProcessMutex*> mutexes_;
};

class RecursiveProcessMutex : public ProcessMutex {};

// A log's mutex (LockRank::Log): may be taken under any other lock, a LeafMutex too.
class LogMutex : public ProcessMutex {
public:
    LogMutex() : ProcessMutex(true) {}
};

// A mutex of shared state (LockRank::SharedState), not re-entrant; lock/unlock/try_lock for the
// std locks and condition_variable_any. While a thread holds one, taking a ProcessMutex other
// than a log's ends a debug build.
class LeafMutex : public NonCopyable {
public:
    void lock() {
        mutex_.lock();
        ++Internal::t_sharedStateLocks;
    }
    void unlock() {
        --Internal::t_sharedStateLocks;
        mutex_.unlock();
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        ++Internal::t_sharedStateLocks;
        return true;
    }

private:
    std::mutex mutex_;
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
