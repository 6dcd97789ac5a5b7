/*
 * Opens the path once and judges the open descriptor, not the name, so the file checked is the
 * file read even when the path is replaced meanwhile.
 */
#include "COMMON/src/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Common {

RegularFileRead ReadRegularFile(const std::string& path, std::uint64_t maxBytes) {
    RegularFileRead read;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        read.error = errno;
        return read;
    }
    struct stat info {};
    const bool stated = ::fstat(fd, &info) == 0;
    if (stated) read.everyoneMayRead = (info.st_mode & S_IROTH) != 0;
    if (!stated) {
        read.error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        read.outcome = FileReadOutcome::NotRegular;
    } else if (info.st_size <= 0) {
        read.outcome = FileReadOutcome::Empty;
    } else if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        read.outcome = FileReadOutcome::TooLarge;
    } else {
        read.outcome = FileReadOutcome::Read;
        read.bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (got < read.bytes.size()) {
            const ssize_t n = ::read(fd, read.bytes.data() + got, read.bytes.size() - got);
            // A signal came before any byte was read: the same range is asked for again.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // Cuts off the zero bytes never filled: a file of 100 bytes shortened to 60 after the
        // fstat gives 60 bytes, still with the outcome Read.
        read.bytes.resize(got);
    }
    ::close(fd);
    return read;
}

}  // namespace Common
