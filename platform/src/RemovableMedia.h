// Removable media a report can be saved to, named as the browser knows them: a drive letter, a root
// path "E:\" and the medium's volume label. LogicalDrives answers the letters in use (bit 0 = A),
// GetDriveType a root path's kind, GetVolumeLabel the label (false without a readable medium),
// CreateNewFile a file "E:\name".
// A new file is written beside the target and replaces it only at Commit (a failure leaves neither
// a truncated old file nor a partial new one); links are not followed, a target that is not a
// regular file is refused, and destruction without Commit discards it.
// LinuxRemovableMedia lists mounted file systems on removable block devices as the letters from "E"
// on, in mount order.
// Thread-safety: services may be called from any thread; a NewFile belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

enum class DriveType { Unknown, NoRootDirectory, Removable, Fixed, Remote, CdRom, RamDisk };

class NewFile {
public:
    virtual ~NewFile() = default;
    // Bytes stored (0 on failure).
    virtual std::size_t Write(const void* data, std::size_t length) = 0;
    // Puts the written bytes in place of the target; false when that fails (nothing replaced).
    virtual bool Commit() = 0;
    // After a Commit: the target was there before, and its old content is gone.
    virtual bool Replaced() const { return false; }
};

class RemovableMedia {
public:
    virtual ~RemovableMedia() = default;
    virtual std::uint32_t LogicalDrives() = 0;
    virtual DriveType GetDriveType(const std::string& root) = 0;
    virtual bool GetVolumeLabel(const std::string& root, std::string& label) = 0;
    // Null when the file cannot be created.
    virtual std::unique_ptr<NewFile> CreateNewFile(const std::string& path) = 0;
};

// A new file named name in directory, written as described above; null when the directory cannot
// be opened (or is a link), the name is not a plain name, the target exists as something other
// than a regular file, or the temporary file cannot be created.
std::unique_ptr<NewFile> CreateFileInDirectory(const std::string& directory,
                                               const std::string& name);

// Splits "E:\name" into the letter's index (0 for A) and the name; false for any other form.
bool SplitDrivePath(const std::string& path, int& letter, std::string& name);

class LinuxRemovableMedia final : public RemovableMedia {
public:
    std::uint32_t LogicalDrives() override;
    DriveType GetDriveType(const std::string& root) override;
    bool GetVolumeLabel(const std::string& root, std::string& label) override;
    std::unique_ptr<NewFile> CreateNewFile(const std::string& path) override;

private:
    struct Mount {
        std::string device;
        std::string directory;
    };
    // The removable mounts, in mount order; letter i + 4 ("E" on) names mount i.
    std::vector<Mount> RemovableMounts();
    bool MountOf(const std::string& root, Mount& mount);
};

}  // namespace Platform
