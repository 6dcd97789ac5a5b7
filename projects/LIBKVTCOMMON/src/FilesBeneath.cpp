#include "LIBKVTCOMMON/src/FilesBeneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

int OpenBeneath(const std::string& folder, const std::string& relativePath, int& error) {
    error = 0;
    if (relativePath.find('\\') != std::string::npos ||
        relativePath.find('\0') != std::string::npos || folder.empty()) {
        error = EACCES;
        return -1;
    }
    const Descriptor base(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.Get() < 0) {
        error = errno;
        return -1;
    }
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const std::string path = relativePath.empty() ? std::string(".") : relativePath;
    long fd;
    do {
        fd = ::syscall(SYS_openat2, base.Get(), path.c_str(), &how, sizeof how);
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

}  // namespace KVTCOMMON
