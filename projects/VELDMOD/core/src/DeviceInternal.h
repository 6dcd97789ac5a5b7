// Internal to the definition of Core::Device, which two files share: Device.cpp (the node, its
// children, associations, operation lists and PerformOperation) and Reenumeration.cpp (the
// reenumeration policy and passes); DeviceFinder.cpp holds its searches under Device::TreeLock.
//
// Thread-safety: as Core::Device (Device.h).
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/CrossCast.h"
#include "COMMON/src/Synchronization.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/HoldsNothingBetweenRuns.h"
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

// A read or discovery no reenumeration pass runs (its action mask has neither the top-down nor the
// bottom-up bits): it runs only when asked for.
inline bool RunsOnRequestOnly(const DeviceOperation& operation) {
    const int kind = operation.GetKind();
    if (kind != DeviceOperation::KIND_READ && kind != DeviceOperation::KIND_DISCOVERY) return false;
    return (operation.GetAction() &
            (DeviceOperation::PASS_TOP_DOWN | DeviceOperation::PASS_BOTTOM_UP)) == 0;
}

// A read or discovery a device makes no object of its own for until a lookup asks for it
// (GetOperation): one that runs only on request, or one of a class that holds nothing between
// runs (HoldsNothingBetweenRuns), which a pass runs through an object of its thread. Its list
// holds the class's prototype in its place, which only names it there. A prototype is shared by
// every device and thread: it is never run, given arguments or a context.
inline bool ListedByPrototype(DeviceOperation& operation) {
    if (RunsOnRequestOnly(operation)) return true;
    const int kind = operation.GetKind();
    return (kind == DeviceOperation::KIND_READ || kind == DeviceOperation::KIND_DISCOVERY) &&
           Common::CachedCrossCast<HoldsNothingBetweenRuns>(operation) != nullptr;
}

// The answer of an operation or a reenumeration that cannot reach its device (no longer in a
// tree): ATTR_VALUE_STATUS_DEVICE_DELETED when it was deleted, else
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE, with its unique id and OPERATION_DEVICE_INTERFACE.
OperationReturn UnreachableEntry(Device& device, bool deleted);

}  // namespace Internal

}  // namespace Core
