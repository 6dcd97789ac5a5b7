// Mutexes of namespace Common::Synchronization.
//
// ProcessMutex and RecursiveProcessMutex are both re-entrant: the holding thread may lock again
// and must unlock as often. (RecursiveProcessMutex is kept as a separate type for the tree,
// event-source and server locks that name it.) ScopedMutexLock locks for its own lifetime.
// Both mutexes also offer lock/unlock/try_lock, so std::lock_guard, std::unique_lock and
// std::condition_variable_any work with them.
// Lock order, outermost first: event source, reenumeration, device tree, debug log (innermost).
#pragma once

#include <mutex>

#include "COMMON/inc/Convertible.h"

namespace Common::Synchronization {

class ProcessMutex : public NonCopyable {
public:
    // Waits while another thread holds the mutex; nests for the holding thread.
    void Lock() { mutex_.lock(); }
    // Only the holding thread unlocks; the mutex is free after the last matching Unlock.
    void Unlock() { mutex_.unlock(); }
    bool TryLock() { return mutex_.try_lock(); }
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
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
