// Reads a whole regular file named by a caller. The open never blocks, so a FIFO or a device
// named in a request cannot hold the serving thread, and only a regular file is read.
//
// Thread-safety: stateless.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Common {

enum class FileReadOutcome {
    Read,        // bytes holds what was read (fewer than the size when the read ended early)
    OpenFailed,  // open or stat failed; error holds errno
    NotRegular,  // a directory, FIFO, device or socket
    Empty,       // a regular file of no bytes
    TooLarge,    // larger than the limit; nothing read
};

struct RegularFileRead {
    FileReadOutcome outcome = FileReadOutcome::OpenFailed;
    int error = 0;
    // The file's mode lets every user read it (a file the host keeps from its users, such as a
    // password or key file, does not).
    bool everyoneMayRead = false;
    std::vector<std::uint8_t> bytes;
};

RegularFileRead ReadRegularFile(const std::string& path, std::uint64_t maxBytes);

}  // namespace Common
