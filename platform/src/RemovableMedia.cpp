/*
 * Presents mounted removable disks as drive letters and writes new files onto them. A letter is a
 * position among the removable entries of the mount table, which is read afresh on each call, so a
 * letter may mean another disk once mounts change. A new file is written under a temporary name in
 * the mount directory and takes its real name at Commit; without a successful Commit it is removed
 * again.
 */
#include "platform/src/RemovableMedia.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace Platform {

namespace {

constexpr int kFirstLetter = 4;  // "E": removable drives follow the system's own letters

// The name is used relative to an open directory, so a separator could lead out of it, and a NUL
// would cut it short in the system calls.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string::npos && name.find('\0') == std::string::npos;
}

// Owns both descriptors from construction on. The directory stays open for the object's whole life
// because the rename and the removal are made relative to it.
class DirectoryFile final : public NewFile {
public:
    DirectoryFile(int directory, std::string name, std::string temporary, int fd)
        : directory_(directory),
          name_(std::move(name)),
          temporary_(std::move(temporary)),
          fd_(fd) {}
    ~DirectoryFile() override {
        if (fd_ >= 0) ::close(fd_);
        // This must come before the directory is closed, as the temporary name is resolved through
        // it.
        if (!committed_) ::unlinkat(directory_, temporary_.c_str(), 0);
        ::close(directory_);
    }
    std::size_t Write(const void* data, std::size_t length) override {
        if (fd_ < 0) return 0;
        const ssize_t n = ::write(fd_, data, length);
        // May be less than length on a short write; an error also gives 0, so the caller has to
        // compare the count.
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    bool Commit() override {
        if (fd_ < 0 || committed_) return false;
        // The data is forced out before the rename, so the final name does not come to stand for
        // contents still unwritten.
        const bool synced = ::fsync(fd_) == 0;
        const bool closed = ::close(fd_) == 0;
        // Cleared even when syncing or closing failed: the destructor then does not close the
        // number twice, and later Write and Commit calls are refused.
        fd_ = -1;
        // The target is looked at again because it may have appeared or changed since the file was
        // created; this also records whether the rename replaces something.
        if (!synced || !closed || !TargetReplaceable(directory_, name_, replaced_)) return false;
        if (::renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) != 0)
            return false;
        committed_ = true;
        return true;
    }
    bool Replaced() const override { return committed_ && replaced_; }
    // Absent, or a regular file (a link is not followed: it is not a regular file); exists says
    // which.
    static bool TargetReplaceable(int directory, const std::string& name, bool& exists) {
        struct stat st {};
        exists = false;
        if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;
        exists = true;
        return S_ISREG(st.st_mode);
    }

private:
    int directory_;
    std::string name_;
    std::string temporary_;
    int fd_;
    bool committed_ = false;
    bool replaced_ = false;
};

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The disk of a partition device name: "sdb1" gives "sdb", "mmcblk0p1" and "nvme0n1p2" drop "pN".
std::string DiskOf(std::string name) {
    // A disk mounted without partitions is kept whole; otherwise "mmcblk0" would lose its digit.
    if (std::filesystem::exists("/sys/block/" + name)) return name;
    std::size_t end = name.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
    // The "p" is dropped only after a digit: "nvme0n1p2" becomes "nvme0n1", while "sdp1" stays
    // "sdp".
    if (end > 0 && end < name.size() && name[end - 1] == 'p' &&
        std::isdigit(static_cast<unsigned char>(name[end > 1 ? end - 2 : 0])))
        --end;
    return name.substr(0, end);
}

// Mount table fields escape blanks as octal ("\040").
std::string UnescapeOctal(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

}  // namespace

// "E:\report.txt" gives letter 4 and "report.txt"; "E:\" gives an empty name. Lower-case letters
// are refused, and the name itself is not checked here.
bool SplitDrivePath(const std::string& path, int& letter, std::string& name) {
    if (path.size() < 3 || path[0] < 'A' || path[0] > 'Z' || path[1] != ':' || path[2] != '\\')
        return false;
    letter = path[0] - 'A';
    name = path.substr(3);
    return true;
}

std::unique_ptr<NewFile> CreateFileInDirectory(const std::string& directory,
                                               const std::string& name) {
    if (!IsPlainName(name)) return nullptr;
    // Later steps go through this descriptor, so they stay in the same directory even if its path
    // is renamed meanwhile.
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return nullptr;
    bool exists = false;
    if (!DirectoryFile::TargetReplaceable(dir, name, exists)) {
        ::close(dir);
        return nullptr;
    }
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep concurrent writers apart, as in ".report.txt.812.0.part". Being
    // in the target's directory lets the rename replace the target in one step.
    const std::string temporary = "." + name + "." + std::to_string(::getpid()) + "." +
                                  std::to_string(counter.fetch_add(1)) + ".part";
    const int fd = ::openat(dir, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        ::close(dir);
        return nullptr;
    }
    return std::make_unique<DirectoryFile>(dir, name, temporary, fd);
}

std::vector<LinuxRemovableMedia::Mount> LinuxRemovableMedia::RemovableMounts() {
    std::vector<Mount> mounts;
    std::ifstream table("/proc/self/mounts");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device, directory;
        if (!(fields >> device >> directory) || device.rfind("/dev/", 0) != 0) continue;
        const std::string disk = DiskOf(device.substr(5));
        // An unreadable or absent entry yields an empty line, so a device without one under
        // /sys/block is skipped.
        if (ReadFirstLine("/sys/block/" + disk + "/removable") != "1") continue;
        mounts.push_back(Mount{device, UnescapeOctal(directory)});
        // Letters E to Z leave room for 22 mounts; further ones are ignored.
        if (mounts.size() == 26 - kFirstLetter) break;
    }
    return mounts;
}

bool LinuxRemovableMedia::MountOf(const std::string& root, Mount& mount) {
    int letter = 0;
    std::string rest;
    // Text after the root is ignored, so a longer path finds the same mount.
    if (!SplitDrivePath(root, letter, rest) || letter < kFirstLetter) return false;
    const std::vector<Mount> mounts = RemovableMounts();
    const std::size_t index = static_cast<std::size_t>(letter - kFirstLetter);
    if (index >= mounts.size()) return false;
    mount = mounts[index];
    return true;
}

std::uint32_t LinuxRemovableMedia::LogicalDrives() {
    std::uint32_t mask = 0;
    const std::size_t count = RemovableMounts().size();
    // Two mounts set bits 4 and 5, giving 0x30.
    for (std::size_t i = 0; i < count; ++i) mask |= 1u << (kFirstLetter + i);
    return mask;
}

DriveType LinuxRemovableMedia::GetDriveType(const std::string& root) {
    Mount mount;
    return MountOf(root, mount) ? DriveType::Removable : DriveType::NoRootDirectory;
}

bool LinuxRemovableMedia::GetVolumeLabel(const std::string& root, std::string& label) {
    Mount mount;
    if (!MountOf(root, mount) || !std::filesystem::is_directory(mount.directory)) return false;
    // A mounted volume without a matching label entry still answers true, with an empty label.
    label.clear();
    std::error_code error;
    const auto device = std::filesystem::canonical(mount.device, error);
    for (const auto& entry : std::filesystem::directory_iterator("/dev/disk/by-label", error)) {
        std::error_code ignored;
        // Entries here are links named after labels; both sides are resolved to the real device
        // before comparing.
        if (!error && std::filesystem::canonical(entry.path(), ignored) == device) {
            label = entry.path().filename().string();
            break;
        }
    }
    return true;
}

std::unique_ptr<NewFile> LinuxRemovableMedia::CreateNewFile(const std::string& path) {
    int letter = 0;
    std::string name;
    Mount mount;
    // The split comes first, as it guarantees the three characters passed on as the root.
    if (!SplitDrivePath(path, letter, name) || !MountOf(path.substr(0, 3), mount)) return nullptr;
    return CreateFileInDirectory(mount.directory, name);
}

}  // namespace Platform
