// Removable media for tests: drive letters mapped to directories of the test's own (removable or
// fixed, with or without a label), a medium that can be pulled, and the sizes of every write.
//
// Thread-safety: one mutex guards the drives and the recorded writes.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/src/RemovableMedia.h"

namespace Platform {

class MemoryRemovableMedia final : public RemovableMedia {
public:
    // Drive letter (A to Z) backed by directory.
    void AddDrive(char letter, const std::string& directory, DriveType type,
                  const std::string& label);
    // The medium leaves the drive: no label, no new file; the drive keeps its type.
    void Pull(char letter);
    // Sizes passed to Write, in order, since the last call.
    std::vector<std::size_t> TakeWrites();

    std::uint32_t LogicalDrives() override;
    DriveType GetDriveType(const std::string& root) override;
    bool GetVolumeLabel(const std::string& root, std::string& label) override;
    std::unique_ptr<NewFile> CreateNewFile(const std::string& path) override;

private:
    struct Drive {
        std::string directory;
        DriveType type = DriveType::Unknown;
        std::string label;
        bool present = true;
    };
    bool Find(const std::string& root, Drive& drive);
    void Record(std::size_t length);

    std::mutex mutex_;
    std::map<int, Drive> drives_;
    std::vector<std::size_t> writes_;

    friend class RecordingFile;
};

}  // namespace Platform
