// The per-controller system-wide lock: while this process configures a controller, no other
// process on the computer (another instance of the application, or the command-line tool) may.
//
// Each controller has a named lock (Platform::NamedLock) whose name is kControllerLockPrefix
// followed by the lock key, the controller's ATTR_NAME_UNIQUE_ID passed through EscapeLockName
// (so the unique id "1:2 3" gives "KVT.lock.1H3A2H203"). Devices without a unique id all share
// the lock of the bare prefix. Nothing here ever waits for a lock.
//
// The locks this process holds are kept in a process-wide map from lock key to a GlobalLock
// (entries are added on the first acquire of a key and stay, empty while not held; destroying
// the map at unload frees every lock still held).
// - AcquireControllerLock: true when this process holds the device's lock after the call; a lock
//   held already is kept (no second lock is taken); a lock that another process holds, or that
//   cannot be made, gives false.
// - IsControllerLockHeld: this process holds the device's lock.
// - ReleaseControllerLock: frees the device's lock when this process holds it.
// - IsControllerLockedElsewhere: this process does not hold the lock and some other holder does.
// - TakeControllerLock(device, key): as AcquireControllerLock, and key becomes the device's lock
//   key when this call took the lock (empty when it was held already or could not be taken), so a
//   caller frees only what it took, with ReleaseControllerLockByKey, even once the device is gone.
// An empty handle gives false, or does nothing.
//
// Callers: the browser layer's device manager holds the lock of the selected controller from the
// listing of its operations until the selection changes or is cleared; the command-line engine
// holds the locks of the controllers a command targets until the command is done.
//
// Thread-safety: every function may be called from any thread (the request thread and the
// command-line executor thread both do). One mutex guards the map, held only for the map's own
// work and the attempt to take a lock (which never waits). A GlobalLock object is used by one
// thread at a time.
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
