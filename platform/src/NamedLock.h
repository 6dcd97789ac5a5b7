// NamedLock: system-wide locks by name, so that a second process on the same computer can tell
// that a controller is being configured and leave it alone.
//
// TryAcquire never waits: when no holder has the lock of a name it takes it and answers a Hold,
// which keeps the lock until the Hold is destroyed; it answers null when another holder has it
// (another process, or another Hold in this process) or when the lock cannot be made at all.
// IsHeld tells, without taking it, whether any holder has the lock of a name now. A process that
// ends, however it ends, frees every lock it held.
//
// A name is a file name: it may not be empty, ".", "..", nor contain "/" or NUL. Such a name has
// no lock (TryAcquire answers null, IsHeld false).
//
// FileNamedLock is the system's: one lock file per name in one directory, held by an
// open-file-description write lock (F_OFD_SETLK) on a descriptor opened close-on-exec, so a child
// process never inherits it and the kernel drops it when the holder dies. IsHeld asks with
// F_OFD_GETLK. Lock files are never removed: removing one while another process opens it would
// let two processes hold one name through two files. MemoryNamedLock keeps the same rules inside
// one object, for tests.
//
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
