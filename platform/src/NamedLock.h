// NamedLock: system-wide locks by name, so a second process can tell a controller is being
// configured and leave it alone. TryAcquire never waits: it answers a Hold, which keeps the lock
// until destroyed, or null when another holder (process or Hold) has it or it cannot be made.
// IsHeld tells without taking it. A process that ends frees every lock it held.
// A name is a file name: empty, ".", "..", or one holding "/" or NUL has no lock (null, false).
// FileNamedLock: one lock file per name in one directory, held by an open-file-description write
// lock (F_OFD_SETLK, close-on-exec, so no child inherits it); IsHeld asks with F_OFD_GETLK. Lock
// files are never removed (a removal racing an open would let two processes hold one name).
// MemoryNamedLock keeps the same rules in one object, for tests.
// Thread-safety: every member may be called from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace Platform {

class NamedLock {
public:
    // One held lock; destroying it frees the lock.
    class Hold {
    public:
        virtual ~Hold() = default;
    };

    virtual ~NamedLock() = default;
    // Takes the lock of name without waiting; null when it is held or cannot be made.
    virtual std::unique_ptr<Hold> TryAcquire(const std::string& name) = 0;
    // Some holder has the lock of name now.
    virtual bool IsHeld(const std::string& name) = 0;
};

// The name is one that names a lock (see above).
bool IsValidLockName(const std::string& name);

// Where the system keeps its lock files.
inline constexpr const char* kDefaultLockDirectory = "/run/lock";

class FileNamedLock final : public NamedLock {
public:
    // Lock files live in directory, which must exist.
    explicit FileNamedLock(std::string directory = kDefaultLockDirectory);

    std::unique_ptr<Hold> TryAcquire(const std::string& name) override;
    bool IsHeld(const std::string& name) override;
    // The lock file of a name.
    std::string PathOf(const std::string& name) const;

private:
    std::string directory_;
};

class MemoryNamedLock final : public NamedLock {
public:
    MemoryNamedLock();
    ~MemoryNamedLock() override;

    std::unique_ptr<Hold> TryAcquire(const std::string& name) override;
    bool IsHeld(const std::string& name) override;

private:
    struct Held {
        std::mutex mutex;
        std::set<std::string> names;
    };
    class MemoryHold;
    // Shared with the holds, so a hold may outlive this object.
    std::shared_ptr<Held> held_;
};

}  // namespace Platform
