// The per-controller system-wide lock: while this process configures a controller, no other may.
// Each has a Platform::NamedLock named kControllerLockPrefix + its unique id through
// EscapeLockName; devices without an id share the bare prefix. Nothing waits; an empty handle gives
// false or does nothing.
// Held locks live in a process-wide map (unload frees them). Acquire answers whether this process
// holds the lock after the call; TakeControllerLock also answers the key it took (empty when held
// already or refused), so a caller frees only what it took (ReleaseControllerLockByKey), even once
// the device is gone.
// Thread-safety: any thread; one mutex guards the map for its work and a non-waiting attempt.
#pragma once

#include <memory>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "platform/src/NamedLock.h"

namespace Core {
class Device;
}

namespace KVTCOMMON {

inline constexpr char kControllerLockPrefix[] = "KVT.lock.";

// Each blank, double quote, percent sign, asterisk, slash, colon, semicolon, less-than sign,
// greater-than sign, question mark, backslash and vertical bar replaced by "H" and the
// character's code in two upper-case hexadecimal digits; every other character (H included)
// kept.
std::string EscapeLockName(const std::string& text);

// One named lock, taken for this object.
class GlobalLock {
public:
    // Holds nothing yet.
    explicit GlobalLock(std::string name);
    // Frees the lock when held.
    virtual ~GlobalLock();
    GlobalLock(const GlobalLock&) = delete;
    GlobalLock& operator=(const GlobalLock&) = delete;

    // Takes the lock unless this object holds it already; true when it holds it. False (and
    // nothing held) when another holder has it or it cannot be made.
    bool Create();
    const std::string& GetName() const { return name_; }
    // A lock is held.
    bool IsOpen() const { return open_; }
    // This object made the lock it holds.
    bool IsCreated() const { return created_; }
    // This object owns the lock and frees it when destroyed.
    bool IsOwned() const { return owned_; }

private:
    std::string name_;
    bool open_ = false;
    bool created_ = false;
    bool owned_ = false;
    std::unique_ptr<Platform::NamedLock::Hold> hold_;
};

// The name of a device's lock: kControllerLockPrefix and its escaped ATTR_NAME_UNIQUE_ID.
std::string ControllerLockName(Core::Device& device);

bool AcquireControllerLock(Common::shared_ptr<Core::Device> device);
bool IsControllerLockHeld(Common::shared_ptr<Core::Device> device);
void ReleaseControllerLock(Common::shared_ptr<Core::Device> device);
bool IsControllerLockedElsewhere(Common::shared_ptr<Core::Device> device);
bool TakeControllerLock(Common::shared_ptr<Core::Device> device, std::string& key);
void ReleaseControllerLockByKey(const std::string& key);

}  // namespace KVTCOMMON
