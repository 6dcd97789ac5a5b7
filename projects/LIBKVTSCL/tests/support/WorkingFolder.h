// kvt_test::WorkingFolder: a new folder below /tmp that is the working folder while the object
// lives, so that typed lines (and golden transcripts) name the files a test writes there without
// a path. The folder goes, with everything in it, when the object does. Write(name, bytes) puts a
// file there.
//
// Thread-safety: one test thread (the working folder is the process's).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kvt_test {

class WorkingFolder {
public:
    WorkingFolder() {
        char pattern[] = "/tmp/kvt-work-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
    }
    ~WorkingFolder() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    static void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::string folder_;
    std::filesystem::path previous_;
};

}  // namespace kvt_test
