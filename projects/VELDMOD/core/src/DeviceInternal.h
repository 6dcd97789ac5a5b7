// Internal to the definition of Core::Device, which two files share: Device.cpp (the node, its
// children, associations, operation lists and PerformOperation) and Reenumeration.cpp (the
// reenumeration policy and passes); DeviceFinder.cpp holds its searches under Device::TreeLock.
//
// Thread-safety: as Core::Device (Device.h).
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/Synchronization.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Core {

// Holds a share of the mutex for as long as it is locked, so a handle replaced meanwhile cannot
// free it under the lock. A mutex lent to this thread (Common::Synchronization::MutexLoan) is
// neither locked nor shared: its lender holds both, and helpers side by side would otherwise all
// count shares of one mutex. Nor is a mutex this thread's innermost locking TreeLock already holds:
// that lock keeps it locked and shared until after this one ends (locks end in reverse order), and
// a reread takes such nested locks on every device it touches, thousands a line.
class Device::TreeLock {
public:
    // Another tree's lock this thread holds is mostly one of a device no other thread reaches (a
    // discovery's new device, a copy being made, a device let go), so the mutex is tried first:
    // only a wait for it must keep the lock order (Common::Synchronization::LockRank).
    explicit TreeLock(const Device& device) : mutex_(device.mutex_.Get()) {
        if (mutex_ == t_innermost || Common::Synchronization::MutexLoan::Covers(mutex_)) return;
        share_ = device.mutex_;
        mutex_->LockBesideItsRank();
        outer_ = t_innermost;
        t_innermost = mutex_;
    }
    ~TreeLock() {
        if (!share_) return;
        t_innermost = outer_;
        mutex_->Unlock();
    }
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;

private:
    // The mutex of this thread's innermost TreeLock that locked one; null when none.
    [[gnu::tls_model(
        "initial-exec")]] static inline constinit thread_local const TreeMutex* t_innermost =
        nullptr;

    TreeMutex* mutex_;
    Common::shared_ptr<TreeMutex> share_;
    const TreeMutex* outer_ = nullptr;
};

namespace Internal {

// The answer of an operation or a reenumeration that cannot reach its device (no longer in a
// tree): ATTR_VALUE_STATUS_DEVICE_DELETED when it was deleted, else
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE, with its unique id and OPERATION_DEVICE_INTERFACE.
OperationReturn UnreachableEntry(Device& device, bool deleted);

}  // namespace Internal

}  // namespace Core
