#include "launcher/src/HostFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "COMMON/src/ImmediateEnd.h"
#include "VELDMOD/core/src/TreeText.h"
#include "platform/src/FileDescriptors.h"

namespace KVTLAUNCHER {

namespace {

// Writes text into the new file fd and closes it, unless keepOpen; a file not fully written is
// removed.
bool FinishPrivateFile(int fd, const std::string& path, const std::string& text, std::string& error,
                       FileIdentity* made = nullptr, bool keepOpen = false) {
    // The mode asked for at creation is reduced by the umask; 0600 is set explicitly.
    struct stat st {};
    const bool ok = ::fchmod(fd, 0600) == 0 && Platform::WriteAll(fd, text) && ::fsync(fd) == 0 &&
                    ::fstat(fd, &st) == 0;
    if (ok && made != nullptr) *made = FileIdentity{st.st_dev, st.st_ino};
    if (!ok) error = path + ": " + std::strerror(errno);
    if (!ok) ::unlink(path.c_str());
    if (!ok || !keepOpen) ::close(fd);
    return ok;
}

bool LockWholeFile(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The most a start URL file holds: one line.
constexpr std::size_t kMaxStartUrlFile = 4096;

// text is one start URL line, as a run writes it.
bool IsStartUrlText(const std::string& text) {
    return text.size() > 1 && text.rfind("http://", 0) == 0 && text.find('\n') == text.size() - 1 &&
           text.find("/kvt.htm?") != std::string::npos && text.find("#t=") != std::string::npos;
}

enum class LeftFile { Removed, Running, Other, Gone };

// What stands at path (which exists): a start URL file a kvt no longer running left is removed.
LeftFile RemoveLeftStartUrlFile(const std::string& path) {
    // Only a regular file is opened at all (opening a device may act on it).
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) != 0)
        return errno == ENOENT ? LeftFile::Gone : LeftFile::Other;
    if (!S_ISREG(seen.st_mode)) return LeftFile::Other;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? LeftFile::Gone : LeftFile::Other;
    struct stat st {};
    std::string text(kMaxStartUrlFile + 1, '\0');
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) == 0 && st.st_nlink == 1 &&
        static_cast<std::uint64_t>(st.st_size) <= kMaxStartUrlFile)
        n = ::pread(fd, text.data(), text.size(), 0);
    LeftFile found = LeftFile::Other;
    if (n > 0 && IsStartUrlText(text.substr(0, static_cast<std::size_t>(n)))) {
        // Its lock is held while the kvt that wrote it runs. Holding it, no other start removes
        // the file: it is still the one at path when the path names the same file.
        struct stat now {};
        if (!LockWholeFile(fd))
            found = LeftFile::Running;
        else if (::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
                 now.st_ino == st.st_ino && ::unlink(path.c_str()) == 0)
            found = LeftFile::Removed;
        else
            found = LeftFile::Gone;
    }
    ::close(fd);
    return found;
}

int CreateStartUrlFile(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    // Locked before anything is written: a start that finds it sees no start URL in it yet.
    if (fd >= 0 && !LockWholeFile(fd)) {
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    return fd;
}

bool UsableRuntimeFolder(const std::string& folder) {
    return !folder.empty() && folder[0] == '/';
}

// The start file the immediate end removes: written before armed is set, read by the hook alone
// (no allocation, no lock: it may run in a signal handler).
struct ImmediateEndFile {
    std::atomic<bool> armed{false};
    char path[PATH_MAX] = {};
    char folder[PATH_MAX] = {};  // empty: no folder to remove
    FileIdentity made;
};
ImmediateEndFile g_immediateEndFile;

void RemoveStartFileAtOnce() {
    ImmediateEndFile& file = g_immediateEndFile;
    if (!file.armed.exchange(false)) return;
    struct stat st {};
    if (::lstat(file.path, &st) == 0 && st.st_dev == file.made.device &&
        st.st_ino == file.made.inode)
        ::unlink(file.path);
    if (file.folder[0] != '\0') ::rmdir(file.folder);
}

}  // namespace

bool WritePrivateFile(const std::string& path, const std::string& text, std::string& error,
                      FileIdentity* made) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return FinishPrivateFile(fd, path, text, error, made);
}

void RemovePrivateFile(const std::string& path, const FileIdentity& made) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && st.st_dev == made.device && st.st_ino == made.inode)
        ::unlink(path.c_str());
}

bool WriteStartUrlFile(const std::string& path, const std::string& text, std::string& error,
                       StartUrlFile& made) {
    int fd = CreateStartUrlFile(path);
    if (fd < 0 && errno == EEXIST) {
        const LeftFile left = RemoveLeftStartUrlFile(path);
        if (left == LeftFile::Running) {
            error = path +
                    ": the start URL file of a kvt still running: end that kvt, or give "
                    "-urlfile another path";
            return false;
        }
        if (left == LeftFile::Other) {
            error = path + ": " + std::strerror(EEXIST) +
                    ", and is not a start URL file a kvt left: remove it, or give -urlfile "
                    "another path";
            return false;
        }
        fd = CreateStartUrlFile(path);
    }
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error = path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    // Before anyone can read a start URL in it: an end at once from then on removes it.
    RemoveAtImmediateEnd(path, FileIdentity{st.st_dev, st.st_ino});
    if (!FinishPrivateFile(fd, path, text, error, &made.identity, true)) {
        ForgetAtImmediateEnd();
        return false;
    }
    made.lock = fd;
    return true;
}

void RemoveStartUrlFile(const std::string& path, StartUrlFile& made) {
    ForgetAtImmediateEnd();
    RemovePrivateFile(path, made.identity);
    if (made.lock >= 0) ::close(made.lock);
    made.lock = -1;
}

std::string WriteLaunchPage(const std::string& runtimeFolder, const std::string& url,
                            std::string& error, FileIdentity* made) {
    std::string folder = runtimeFolder;
    if (!UsableRuntimeFolder(folder)) {
        char madeFolder[] = "/tmp/kvt-XXXXXX";
        if (::mkdtemp(madeFolder) == nullptr) {
            error = std::string("/tmp: ") + std::strerror(errno);
            return std::string();
        }
        folder = madeFolder;
    }
    std::string path = folder + "/kvt-launch-XXXXXX.htm";
    const int fd = ::mkostemps(path.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        error = folder + ": " + std::strerror(errno);
        if (folder != runtimeFolder) ::rmdir(folder.c_str());
        return std::string();
    }
    std::string target = url;
    TreeText::EscapeXml(target);  // as an attribute value
    const std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
        "<meta name=\"referrer\" content=\"no-referrer\">"
        "<meta http-equiv=\"refresh\" content=\"0;url=" +
        target + "\"><title>kvt</title></head><body></body></html>\n";
    if (!FinishPrivateFile(fd, path, page, error, made)) {
        if (folder != runtimeFolder) ::rmdir(folder.c_str());
        return std::string();
    }
    return path;
}

void RemoveLaunchPage(const std::string& path, const std::string& runtimeFolder) {
    if (path.empty()) return;
    ::unlink(path.c_str());
    if (UsableRuntimeFolder(runtimeFolder)) return;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) ::rmdir(path.substr(0, slash).c_str());
}

void RemoveAtImmediateEnd(const std::string& path, const FileIdentity& made,
                          const std::string& runtimeFolder) {
    ImmediateEndFile& file = g_immediateEndFile;
    file.armed = false;
    const std::size_t slash = path.rfind('/');
    const std::string folder = UsableRuntimeFolder(runtimeFolder) || slash == std::string::npos
                                   ? std::string()
                                   : path.substr(0, slash);
    if (path.size() >= sizeof file.path || folder.size() >= sizeof file.folder) return;
    std::memcpy(file.path, path.c_str(), path.size() + 1);
    std::memcpy(file.folder, folder.c_str(), folder.size() + 1);
    file.made = made;
    file.armed = true;
    // Once per process: the hook does nothing while disarmed.
    static const bool added = Common::AddImmediateEndHook(&RemoveStartFileAtOnce);
    (void)added;
}

void ForgetAtImmediateEnd() {
    g_immediateEndFile.armed = false;
}

}  // namespace KVTLAUNCHER
