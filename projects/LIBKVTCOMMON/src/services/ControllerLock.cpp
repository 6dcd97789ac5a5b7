#include "LIBKVTCOMMON/src/services/ControllerLock.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "COMMON/src/Synchronization.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "platform/src/Services.h"

namespace KVTCOMMON {

namespace {

// The locks this process holds, by lock key; an empty entry holds none.
struct HeldControllerLocks {
    Common::Synchronization::LeafMutex mutex;
    std::map<std::string, std::shared_ptr<GlobalLock>> locks;
};

HeldControllerLocks& HeldLocks() {
    static HeldControllerLocks held;
    return held;
}

std::string LockKey(Core::Device& device) {
    Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*device.GetTreeMutex());
    return EscapeLockName(device.GetAttributeString(ATTR_NAME_UNIQUE_ID));
}

bool IsHeldLocked(HeldControllerLocks& held, const std::string& key) {
    const auto entry = held.locks.find(key);
    return entry != held.locks.end() && entry->second && entry->second->IsOpen();
}

bool IsHeld(const std::string& key) {
    HeldControllerLocks& held = HeldLocks();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(held.mutex);
    return IsHeldLocked(held, key);
}

}  // namespace

std::string EscapeLockName(const std::string& text) {
    static const char kEscaped[] = " \"%*/:;<>?\\|";
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (std::char_traits<char>::find(kEscaped, sizeof kEscaped - 1, c)) {
            const auto code = static_cast<unsigned char>(c);
            escaped += 'H';
            escaped += kHex[code >> 4];
            escaped += kHex[code & 15];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

GlobalLock::GlobalLock(std::string name) : name_(std::move(name)) {}

GlobalLock::~GlobalLock() {
    // Dropping the hold frees the lock.
    hold_.reset();
    open_ = created_ = owned_ = false;
}

bool GlobalLock::Create() {
    if (open_) return true;
    owned_ = false;
    hold_ = Platform::Services::GetNamedLock().TryAcquire(name_);
    if (!hold_) return false;
    open_ = created_ = owned_ = true;
    return true;
}

std::string ControllerLockName(Core::Device& device) {
    return kControllerLockPrefix + LockKey(device);
}

bool AcquireControllerLock(Common::shared_ptr<Core::Device> device) {
    std::string taken;
    return TakeControllerLock(device, taken);
}

bool TakeControllerLock(Common::shared_ptr<Core::Device> device, std::string& takenKey) {
    takenKey.clear();
    if (!device) return false;
    const std::string key = LockKey(*device);
    HeldControllerLocks& held = HeldLocks();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(held.mutex);
    std::shared_ptr<GlobalLock>& entry = held.locks[key];  // the entry stays, held or not
    if (entry && entry->IsOpen()) return true;
    // Taking the lock never waits, so it is tried under the map's mutex: two threads of this
    // process cannot both try it, and the one that failed cannot answer false while the other
    // is about to record it.
    auto fresh = std::make_shared<GlobalLock>(kControllerLockPrefix + key);
    if (!fresh->Create()) return false;  // it holds nothing
    entry = std::move(fresh);
    takenKey = key;
    return true;
}

bool IsControllerLockHeld(Common::shared_ptr<Core::Device> device) {
    return device && IsHeld(LockKey(*device));
}

void ReleaseControllerLock(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    ReleaseControllerLockByKey(LockKey(*device));
}

void ReleaseControllerLockByKey(const std::string& key) {
    std::shared_ptr<GlobalLock> released;
    {
        HeldControllerLocks& held = HeldLocks();
        std::lock_guard<Common::Synchronization::LeafMutex> lock(held.mutex);
        const auto entry = held.locks.find(key);
        if (entry == held.locks.end()) return;
        released = std::move(entry->second);  // the entry stays, empty
    }
    // Destroyed here, outside the map's mutex: that frees the lock.
}

bool IsControllerLockedElsewhere(Common::shared_ptr<Core::Device> device) {
    if (!device) return false;
    const std::string key = LockKey(*device);
    if (IsHeld(key)) return false;
    return Platform::Services::GetNamedLock().IsHeld(kControllerLockPrefix + key);
}

}  // namespace KVTCOMMON
