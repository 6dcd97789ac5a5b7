/*
 * Keeps named locks in two ways: as kernel locks on files, and as names in a set shared between
 * one object and its holds. For files, a name is checked, its file opened, and the open descriptor
 * handed to the hold, so the lock lasts as long as that descriptor. In memory, taking a lock
 * inserts the name and destroying the hold erases it.
 */
#include "platform/src/NamedLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Platform {

namespace {

// A write lock over the whole file, as the open-file-description commands want it (pid 0).
struct flock WholeFileWriteLock() {
    struct flock lock {};
    // A length of 0 reaches to the end of the file however far it grows, so an empty lock file can
    // be locked too.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return lock;
}

// Opens an existing regular lock file, or (create) makes it; -1 when that fails. Never follows a
// symbolic link: the directory is writable by everyone.
int OpenLockFile(const std::string& path, bool create) {
    // Taking a write lock needs a writable descriptor, while asking about one does not, so the
    // query opens read-only and leaves no file behind.
    const int flags = (create ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat info {};
    // The check is made on the opened descriptor, not the path, so it describes the very file that
    // will be locked.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class FileHold final : public NamedLock::Hold {
public:
    explicit FileHold(int fd) : fd_(fd) {}
    // Closing the only descriptor of the open file description drops its lock.
    ~FileHold() override { ::close(fd_); }

private:
    int fd_;
};

}  // namespace

bool IsValidLockName(const std::string& name) {
    // The explicit length 2 keeps the NUL in the search set; without it the string would end after
    // the slash.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

FileNamedLock::FileNamedLock(std::string directory) : directory_(std::move(directory)) {}

std::string FileNamedLock::PathOf(const std::string& name) const {
    return directory_ + "/" + name;
}

std::unique_ptr<NamedLock::Hold> FileNamedLock::TryAcquire(const std::string& name) {
    if (!IsValidLockName(name)) return nullptr;
    const int fd = OpenLockFile(PathOf(name), true);
    if (fd < 0) return nullptr;
    struct flock lock = WholeFileWriteLock();
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return nullptr;
    }
    // From here the hold owns the descriptor.
    return std::make_unique<FileHold>(fd);
}

bool FileNamedLock::IsHeld(const std::string& name) {
    if (!IsValidLockName(name)) return false;
    const int fd = OpenLockFile(PathOf(name), false);
    if (fd < 0) return false;  // no file: nobody ever held it
    struct flock lock = WholeFileWriteLock();
    // F_OFD_GETLK sets l_type to F_UNLCK when nothing conflicts. A hold of this same process
    // conflicts too, because the descriptor opened here is a separate open file description.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

class MemoryNamedLock::MemoryHold final : public NamedLock::Hold {
public:
    MemoryHold(std::shared_ptr<Held> held, std::string name)
        : held_(std::move(held)), name_(std::move(name)) {}
    ~MemoryHold() override {
        // The guard ends with this body, before held_ is released, so the mutex outlives its
        // unlocking.
        std::lock_guard<std::mutex> lock(held_->mutex);
        held_->names.erase(name_);
    }

private:
    std::shared_ptr<Held> held_;
    std::string name_;
};

MemoryNamedLock::MemoryNamedLock() : held_(std::make_shared<Held>()) {}

MemoryNamedLock::~MemoryNamedLock() = default;

std::unique_ptr<NamedLock::Hold> MemoryNamedLock::TryAcquire(const std::string& name) {
    if (!IsValidLockName(name)) return nullptr;
    std::lock_guard<std::mutex> lock(held_->mutex);
    if (!held_->names.insert(name).second) return nullptr;
    return std::make_unique<MemoryHold>(held_, name);
}

bool MemoryNamedLock::IsHeld(const std::string& name) {
    // No name check is needed: TryAcquire never inserts an invalid name.
    std::lock_guard<std::mutex> lock(held_->mutex);
    return held_->names.count(name) != 0;
}

}  // namespace Platform
