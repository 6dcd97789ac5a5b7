// Mutexes of namespace Common::Synchronization.
//
// ProcessMutex and RecursiveProcessMutex are both re-entrant: the holding thread may lock again
// and must unlock as often. (RecursiveProcessMutex is kept as a separate type for the tree,
// event-source and server locks that name it.) ScopedMutexLock locks for its own lifetime.
// Both mutexes also offer lock/unlock/try_lock, so std::lock_guard, std::unique_lock and
// std::condition_variable_any work with them.
// Lock order, outermost first: event source, device tree, debug log (innermost).
//
// MutexLoan: a thread that holds mutexes and waits for helper threads doing part of its work may
// lend them the mutexes for that time: on a thread holding a loan, locking and unlocking a lent
// mutex pass through (the lender's hold covers the helper). Helpers are not excluded from each
// other by a lent mutex: they must work on data no other helper touches.
#pragma once

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "COMMON/inc/Convertible.h"

namespace Common::Synchronization {

class ProcessMutex;

namespace Internal {
// The mutexes lent to this thread (MutexLoan); empty on every thread but a helper's.
inline thread_local std::vector<const ProcessMutex*> t_lentMutexes;
inline bool IsLentHere(const ProcessMutex* mutex) {
    const auto& lent = t_lentMutexes;
    return !lent.empty() && std::find(lent.begin(), lent.end(), mutex) != lent.end();
}
}  // namespace Internal

class ProcessMutex : public NonCopyable {
public:
    // Waits while another thread holds the mutex; nests for the holding thread.
    void Lock() {
        if (!Internal::IsLentHere(this)) mutex_.lock();
    }
    // Only the holding thread unlocks; the mutex is free after the last matching Unlock.
    void Unlock() {
        if (!Internal::IsLentHere(this)) mutex_.unlock();
    }
    bool TryLock() { return Internal::IsLentHere(this) || mutex_.try_lock(); }
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

private:
    std::recursive_mutex mutex_;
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
