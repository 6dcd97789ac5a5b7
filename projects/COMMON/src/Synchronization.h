// Mutexes of namespace Common::Synchronization. ProcessMutex and RecursiveProcessMutex are both
// re-entrant (the holder unlocks as often as it locked; the second type stays for the locks that
// name it); both offer lock/unlock/try_lock for the std locks and condition_variable_any.
// ScopedMutexLock locks for its lifetime.
// Lock order, outermost first: event source, device tree, debug log (innermost).
// MutexLoan: a thread holding mutexes while helper threads do part of its work may lend them the
// mutexes: on a thread holding a loan, locking a lent mutex passes through. Helpers are not
// excluded from each other by it: they must work on data no other helper touches.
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
