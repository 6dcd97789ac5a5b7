// Writing whole texts to a POSIX file descriptor; whether the process has a standard input.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace Platform {

// Writes all of data, going on after short writes and interrupted calls; false on an error.
inline bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The process's standard input is an open descriptor.
inline bool IsStandardInputOpen() {
    return ::fcntl(STDIN_FILENO, F_GETFD) != -1;
}

}  // namespace Platform
