#include "LIBKVTCOMMON/src/FilesBeneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "COMMON/src/ReuseFields.h"
#include "COMMON/src/Synchronization.h"

namespace KVTCOMMON {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// The folders looked beneath, each kept open while its path names it: a lookup then costs a stat
// of the folder's path where it cost an open and a close (the web server looks beneath its folder
// for every request). A folder replaced under its path is told apart by its device and inode,
// which no other folder takes while the kept descriptor holds it.
struct KeptFolder {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    std::shared_ptr<const Descriptor> descriptor;
};

constexpr std::size_t kKeptFolders = 8;

Common::Synchronization::LeafMutex g_keptMutex;
std::vector<KeptFolder> g_kept;  // the latest last

// The folder's descriptor, or null with error set.
std::shared_ptr<const Descriptor> FolderDescriptor(const std::string& folder, int& error) {
    struct stat named {};
    if (::stat(folder.c_str(), &named) != 0) {
        error = errno;
        return nullptr;
    }
    if (!S_ISDIR(named.st_mode)) {
        error = ENOTDIR;
        return nullptr;
    }
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(g_keptMutex);
        for (const KeptFolder& kept : g_kept)
            if (kept.path == folder && kept.device == named.st_dev && kept.inode == named.st_ino)
                return kept.descriptor;
    }
    auto opened = std::make_shared<const Descriptor>(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened->Get() < 0) {
        error = errno;
        return nullptr;
    }
    struct stat held {};
    // Kept only when it is the folder the path named (not one put there since).
    if (::fstat(opened->Get(), &held) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(g_keptMutex);
        std::erase_if(g_kept, [&](const KeptFolder& kept) { return kept.path == folder; });
        if (g_kept.size() >= kKeptFolders) g_kept.erase(g_kept.begin());
        g_kept.push_back({folder, held.st_dev, held.st_ino, opened});
    }
    return opened;
}

// A folder as the kernel knows it, whatever path names it.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// The folder at path itself (a symbolic link is none), or false.
bool IdentifyFolder(const std::string& path, FolderIdentity& identity) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    identity = {st.st_dev, st.st_ino};
    return true;
}

// The paths of the folders a watch of folder covers, from the first below "/" to folder itself;
// none when folder is not absolute, is "/" or has a "." or ".." step.
std::vector<std::string> WatchedSteps(const std::string& folder) {
    std::vector<std::string> steps;
    if (folder.empty() || folder[0] != '/') return steps;
    const std::size_t end = folder.find_last_not_of('/');
    if (end == std::string::npos) return steps;  // "/" itself: looked in every time
    for (std::size_t at = 0; at <= end;) {
        const std::size_t start = folder.find_first_not_of('/', at);
        if (start == std::string::npos || start > end) break;
        std::size_t stop = folder.find('/', start);
        if (stop == std::string::npos || stop > end + 1) stop = end + 1;
        const std::string_view step(folder.data() + start, stop - start);
        if (step == "." || step == "..") return {};
        steps.push_back(folder.substr(0, stop));
        at = stop;
    }
    return steps;
}

// The names found missing directly in one folder, kept while an inotify watch says nothing in the
// folder changed (entries, attributes) and neither it nor a folder above it was moved or removed,
// and while each of these folders is still the one (device and inode) it was when the watches
// were set: a folder mounted over one of them moves nothing a watch sees, so after every change
// of the mount table (the kernel marks it on /proc/self/mountinfo) each is looked at again.
// Every watch is set before the lookups whose answers it guards, so a change after a lookup is
// queued before the next one asks.
class MissingNames {
public:
    // Whether name is known missing in folder; generation gets the state the answer holds for.
    bool Known(const std::string& folder, const std::string& name, std::uint64_t& generation) {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
        if (!watched_ || folder != folder_) {
            Watch(folder);
        } else {
            Drain();
            // A folder mounted over one of the path's tells no watch: the path names another.
            if (watch_ >= 0 && names_.contains(name) && MountsChanged() && !SameFolders())
                Watch(folder_);
        }
        generation = generation_;
        return watch_ >= 0 && names_.contains(name);
    }

    // Keeps name as missing, unless the folder may have changed since the lookup's Known.
    void Keep(const std::string& name, std::uint64_t generation) {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
        if (watch_ < 0 || generation != generation_) return;
        if (names_.size() >= kMaxNames) names_.clear();
        names_.insert(name);
    }

private:
    static constexpr std::size_t kMaxNames = 64;
    static constexpr std::uint32_t kSelf =
        IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW;
    static constexpr std::uint32_t kEntries = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

    void Forget() {
        names_.clear();
        ++generation_;
    }

    void Close() {
        if (watch_ >= 0) ::close(watch_);
        if (mounts_ >= 0) ::close(mounts_);
        watch_ = -1;
        mounts_ = -1;
    }

    // Whether the mount table may have changed since the last ask (always, when it cannot be
    // watched); the kernel marks each change once for the descriptor.
    bool MountsChanged() const {
        if (mounts_ < 0) return true;
        pollfd table{mounts_, POLLPRI, 0};
        const int ready = ::poll(&table, 1, 0);
        return ready < 0 || (ready > 0 && (table.revents & (POLLPRI | POLLERR)) != 0);
    }

    // Watches the folder and each folder above it and notes what each is; none when the path is
    // not absolute, is "/", has a "." or ".." step, or passes a symbolic link (IN_DONT_FOLLOW with
    // IN_ONLYDIR refuses it). A folder that changed while the watches were set is watched anew at
    // the next look.
    void Watch(const std::string& folder) {
        Close();
        Forget();
        folder_ = folder;
        watched_ = true;
        steps_ = WatchedSteps(folder);
        folders_.assign(steps_.size(), {});
        if (steps_.empty()) return;
        // Opened first: a mount from here on is marked.
        mounts_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (!Identify(folders_)) return Close();
        watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch_ < 0) return Close();
        for (std::size_t n = 0; n < steps_.size(); ++n) {
            const bool last = n + 1 == steps_.size();
            if (::inotify_add_watch(watch_, steps_[n].c_str(), kSelf | (last ? kEntries : 0)) < 0) {
                Close();
                return;
            }
        }
        if (!SameFolders()) {
            Close();
            watched_ = false;
        }
    }

    bool Identify(std::vector<FolderIdentity>& identities) const {
        for (std::size_t n = 0; n < steps_.size(); ++n)
            if (!IdentifyFolder(steps_[n], identities[n])) return false;
        return true;
    }

    // Whether each folder on the path is still the one the watches were set on.
    bool SameFolders() const {
        FolderIdentity now;
        for (std::size_t n = 0; n < steps_.size(); ++n)
            if (!IdentifyFolder(steps_[n], now) || now != folders_[n]) return false;
        return true;
    }

    // Reads what the kernel queued: anything forgets the names; a folder moved, removed or no
    // longer watched sets the watches again for what the path names now.
    void Drain() {
        if (watch_ < 0) return;
        alignas(inotify_event) char buffer[4096];
        bool changed = false;
        bool lost = false;
        for (;;) {
            const ssize_t n = ::read(watch_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) lost = true;
            if (n <= 0) break;
            changed = true;
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT))
                    lost = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (lost)
            Watch(folder_);
        else if (changed)
            Forget();
    }

    Common::Synchronization::LeafMutex mutex_;
    std::string folder_;
    bool watched_ = false;  // Watch ran for folder_ (watch_ is -1 when it could not watch)
    int watch_ = -1;        // the inotify descriptor
    int mounts_ = -1;       // /proc/self/mountinfo, which the kernel marks at each mount change
    std::vector<std::string> steps_;       // the watched folders' paths, folder_ last
    std::vector<FolderIdentity> folders_;  // what each was when watched
    std::uint64_t generation_ = 0;
    std::unordered_set<std::string> names_;
};

const char* KindText(BeneathKind kind) {
    switch (kind) {
        case BeneathKind::File:
            return "a file";
        case BeneathKind::Folder:
            return "a folder";
        case BeneathKind::Missing:
            return "missing";
        case BeneathKind::Refused:
            return "refused";
        case BeneathKind::Unreadable:
            return "unreadable";
    }
    return "?";
}

MissingNames& KeptMissingNames() {
    static MissingNames names;
    return names;
}

}  // namespace

int OpenBeneath(const std::string& folder, const std::string& relativePath, int& error) {
    error = 0;
    if (relativePath.find('\\') != std::string::npos ||
        relativePath.find('\0') != std::string::npos || folder.empty()) {
        error = EACCES;
        return -1;
    }
    const std::shared_ptr<const Descriptor> base = FolderDescriptor(folder, error);
    if (!base) return -1;
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const std::string path = relativePath.empty() ? std::string(".") : relativePath;
    long fd;
    do {
        fd = ::syscall(SYS_openat2, base->Get(), path.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    return static_cast<int>(fd);
}

BeneathFile ReadBeneath(const std::string& folder, const std::string& relativePath) {
    BeneathFile result;
    int error = 0;
    const Descriptor fd(OpenBeneath(folder, relativePath, error));
    result.error = error;
    if (fd.Get() < 0) {
        result.kind = error == ENOENT || error == ENOTDIR ? BeneathKind::Missing
                      : error == EXDEV || error == ELOOP || error == EACCES
                          ? BeneathKind::Refused
                          : BeneathKind::Unreadable;
        return result;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        result.error = errno;
        result.kind = BeneathKind::Unreadable;
        return result;
    }
    if (S_ISDIR(st.st_mode)) {
        result.kind = BeneathKind::Folder;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {  // no devices, pipes or sockets
        result.kind = BeneathKind::Refused;
        return result;
    }
    // Opened non-blocking so a fifo could not hold us; a regular file reads normally.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    result.modifiedTime = static_cast<long long>(st.st_mtim.tv_sec);
    // Its size, so the text is one block of that size rather than the last of a doubling series.
    if (st.st_size > 0) result.content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.error = errno;
            result.kind = BeneathKind::Unreadable;
            result.content.clear();
            return result;
        }
        if (n == 0) break;
        result.content.append(buffer, static_cast<std::size_t>(n));
    }
    result.kind = BeneathKind::File;
    return result;
}

namespace {

// What a lookup answers, as the verify mode compares the missing name kept with a lookup made.
const Common::Reuse::Fields<BeneathFile, 4> kBeneathFileFields = {{
    {"kind",
     [](const BeneathFile& kept, const BeneathFile& fresh) { return kept.kind == fresh.kind; },
     [](const BeneathFile& file, std::string& text) { text += KindText(file.kind); },
     [](BeneathFile& kept, const Common::Reuse::Stale& stale) {
         bool missing = kept.kind == BeneathKind::Missing;
         stale.Change(missing);
         kept.kind = missing ? BeneathKind::Missing : BeneathKind::File;
         return true;
     }},
    Common::Reuse::NumberField<BeneathFile, &BeneathFile::error>("error"),
    Common::Reuse::TextField<BeneathFile, &BeneathFile::content>("content"),
    Common::Reuse::NumberField<BeneathFile, &BeneathFile::modifiedTime>("modified time"),
}};

}  // namespace

BeneathFile LookBeneath(const std::string& folder, const std::string& relativePath) {
    // A name directly in the folder; other paths pass folders the watch does not see into.
    if (relativePath.empty() || relativePath == "." || relativePath == ".." ||
        relativePath.find('/') != std::string::npos)
        return ReadBeneath(folder, relativePath);
    MissingNames& kept = KeptMissingNames();
    std::uint64_t generation = 0;
    if (kept.Known(folder, relativePath, generation)) {
        Common::Reuse::Use use(Common::Reuse::Kind::MissingFile, {},
                               [&] { return folder + "/" + relativePath; });
        BeneathFile missing;
        missing.error = ENOENT;
        if (use.Serves()) return missing;
        Common::Reuse::Plant(use, kBeneathFileFields, missing);
        BeneathFile fresh = ReadBeneath(folder, relativePath);
        Common::Reuse::Judge(use, kBeneathFileFields, missing, fresh);
        return fresh;
    }
    BeneathFile file = ReadBeneath(folder, relativePath);
    if (file.kind == BeneathKind::Missing) kept.Keep(relativePath, generation);
    return file;
}

}  // namespace KVTCOMMON
