// The simulated machine's files: drives/<L>/ of the machine folder, "Z:" the host's own files.
// A file's version resource is written in the file itself, as lines of text:
//   FileVersion=2.10.0.0        (required for a resource)
//   ProductVersion=2.10.0.0     CompanyName=...     InternalName=...
// machine.json "files" marks a file "in-use" (writing, replacing or deleting it is a sharing
// violation) or "denied" (every access is denied).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "installer/winhost/SimMachine.h"
#include "installer/winhost/Texts.h"

namespace WinHost {

namespace {

namespace fs = std::filesystem;

// Windows wildcard match ("*", "?"), case ignored.
bool WildcardMatch(const Text& pattern, const Text& name) {
    std::size_t p = 0, n = 0, star = Text::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == u'?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            mark = n;
        } else if (star != Text::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

std::uint32_t MissingError(const std::string& hostPath) {
    std::error_code ec;
    const fs::path parent = fs::path(hostPath).parent_path();
    return fs::is_directory(parent, ec) ? kErrorFileNotFound : kErrorPathNotFound;
}

class HostAppendFile final : public AppendFile {
public:
    HostAppendFile(SimMachine& machine, Text path, int fd)
        : machine_(machine), path_(std::move(path)), fd_(fd) {}
    ~HostAppendFile() override { ::close(fd_); }

    bool Append(const std::string& bytes) override {
        if (machine_.Fault("WriteFile", path_) != 0) return false;
        // One write(2) of an O_APPEND descriptor: the bytes land together at the end.
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    SimMachine& machine_;
    Text path_;
    int fd_;
};

}  // namespace

std::uint32_t SimMachine::GetAttributes(const Text& path, FileAttributes& out) {
    if (const std::uint32_t e = Fault("GetFileAttributes", path)) return e;
    if (HasMark(path, "denied")) return kErrorAccessDenied;
    const std::string at = HostPath(path);
    struct stat st {};
    if (at.empty() || ::stat(at.c_str(), &st) != 0)
        return at.empty() ? kErrorPathNotFound : MissingError(at);
    out.directory = S_ISDIR(st.st_mode);
    out.readOnly = (st.st_mode & S_IWUSR) == 0;
    return kErrorSuccess;
}

std::vector<Text> SimMachine::FindFiles(const Text& pattern) {
    std::vector<Text> names;
    if (Fault("FindFirstFile", pattern) != 0) return names;
    const std::size_t cut = pattern.find_last_of(u"\\/");
    const Text directory = cut == Text::npos ? Text(u".") : pattern.substr(0, cut + 1);
    const Text wanted = cut == Text::npos ? pattern : pattern.substr(cut + 1);
    const std::string at = HostPath(directory);
    std::error_code ec;
    if (at.empty() || !fs::is_directory(at, ec)) return names;
    for (const auto& entry : fs::directory_iterator(at, ec)) {
        const Text name = FromUtf8(entry.path().filename().string());
        if (WildcardMatch(wanted, name)) names.push_back(name);
    }
    // NTFS lists a directory in the order of its names, case ignored.
    std::sort(names.begin(), names.end(),
              [](const Text& a, const Text& b) { return LowerAscii(a) < LowerAscii(b); });
    return names;
}

std::uint32_t SimMachine::ReadFile(const Text& path, std::string& bytes) {
    if (const std::uint32_t e = Fault("CreateFile", path)) return e;
    if (HasMark(path, "denied")) return kErrorAccessDenied;
    const std::string at = HostPath(path);
    std::error_code ec;
    if (at.empty() || fs::is_directory(at, ec)) return kErrorAccessDenied;
    std::ifstream in(at, std::ios::binary);
    if (!in) return MissingError(at);
    // A failed read, unlike a failed open, is always the read fault.
    if (Fault("ReadFile", path) != 0) return kErrorReadFault;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return kErrorSuccess;
}

std::uint32_t SimMachine::GetFileTimes(const Text& path, std::uint64_t& size,
                                       std::int64_t& lastWriteLocal) {
    if (const std::uint32_t e = Fault("CreateFile", path)) return e;
    if (HasMark(path, "denied")) return kErrorAccessDenied;
    const std::string at = HostPath(path);
    struct stat st {};
    if (at.empty() || ::stat(at.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return at.empty() ? kErrorPathNotFound : MissingError(at);
    size = static_cast<std::uint64_t>(st.st_size);
    std::tm tm{};
    ::localtime_r(&st.st_mtime, &tm);
    lastWriteLocal = static_cast<std::int64_t>(st.st_mtime) + tm.tm_gmtoff;
    return kErrorSuccess;
}

std::optional<VersionResource> SimMachine::GetVersionResource(const Text& path) {
    if (Fault("GetFileVersionInfo", path) != 0) return std::nullopt;
    std::string bytes;
    if (ReadFile(path, bytes) != kErrorSuccess) return std::nullopt;
    std::istringstream lines(bytes);
    std::string line;
    VersionResource resource;
    bool found = false;
    auto number = [](const std::string& text, std::uint32_t& ms, std::uint32_t& ls) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) < 1) return false;
        ms = (a & 0xFFFF) << 16 | (b & 0xFFFF);
        ls = (c & 0xFFFF) << 16 | (d & 0xFFFF);
        return true;
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "FileVersion") {
            found = number(value, resource.fileVersionMs, resource.fileVersionLs);
            if (!found) break;
            if (resource.productVersionMs == 0 && resource.productVersionLs == 0) {
                resource.productVersionMs = resource.fileVersionMs;
                resource.productVersionLs = resource.fileVersionLs;
            }
        } else if (key == "ProductVersion") {
            number(value, resource.productVersionMs, resource.productVersionLs);
        } else if (key == "CompanyName") {
            resource.companyName = FromUtf8(value);
        } else if (key == "InternalName") {
            resource.internalName = FromUtf8(value);
        }
    }
    if (!found) return std::nullopt;
    return resource;
}

std::uint32_t SimMachine::CreateDirectory(const Text& path) {
    if (const std::uint32_t e = Fault("CreateDirectory", path)) return e;
    const std::string at = HostPath(path);
    if (at.empty()) return kErrorPathNotFound;
    std::error_code ec;
    if (fs::exists(at, ec)) return kErrorAlreadyExists;
    if (!fs::is_directory(fs::path(at).parent_path(), ec)) return kErrorPathNotFound;
    if (::mkdir(at.c_str(), 0755) != 0)
        return errno == EEXIST ? kErrorAlreadyExists : kErrorAccessDenied;
    return kErrorSuccess;
}

bool SimMachine::GetFreeSpace(const Text& directory, std::uint64_t& bytes) {
    if (Fault("GetDiskFreeSpaceEx", directory) != 0) return false;
    const Text full = GetFullPath(directory);
    const std::string at = HostPath(full);
    std::error_code ec;
    if (at.empty() || !fs::is_directory(at, ec)) return false;
    const auto it = freeSpace_.find(full[0]);
    if (it != freeSpace_.end()) {
        bytes = it->second;
        return true;
    }
    struct statvfs st {};
    if (::statvfs(at.c_str(), &st) != 0) return false;
    bytes = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    return true;
}

std::unique_ptr<AppendFile> SimMachine::OpenAppend(const Text& path, std::uint32_t& error) {
    error = Fault("CreateFile", path);
    if (error != 0) return nullptr;
    if (HasMark(path, "denied")) {
        error = kErrorAccessDenied;
        return nullptr;
    }
    const std::string at = HostPath(path);
    const int fd =
        at.empty() ? -1 : ::open(at.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = at.empty()                            ? kErrorPathNotFound
                : errno == ENOENT || errno == ENOTDIR ? kErrorPathNotFound
                                                      : kErrorAccessDenied;
        return nullptr;
    }
    return std::make_unique<HostAppendFile>(*this, path, fd);
}

}  // namespace WinHost

namespace WinHost {

std::uint32_t SimMachine::CopyFile(const Text& from, const Text& to, bool failIfExists) {
    if (const std::uint32_t e = Fault("CopyFile", to)) return e;
    if (HasMark(from, "denied") || HasMark(to, "denied")) return kErrorAccessDenied;
    const std::string source = HostPath(from), target = HostPath(to);
    std::error_code ec;
    if (source.empty() || !fs::is_regular_file(source, ec))
        return source.empty() ? kErrorPathNotFound : MissingError(source);
    if (target.empty() || !fs::is_directory(fs::path(target).parent_path(), ec))
        return kErrorPathNotFound;
    const bool exists = fs::exists(target, ec);
    if (exists && failIfExists) return kErrorFileExists;
    if (exists && HasMark(to, "in-use")) return kErrorSharingViolation;
    if (fs::is_directory(target, ec)) return kErrorAccessDenied;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return kErrorAccessDenied;
    Journal("CopyFile " + ToUtf8(GetFullPath(from)) + " -> " + ToUtf8(GetFullPath(to)));
    return kErrorSuccess;
}

std::uint32_t SimMachine::DeleteFile(const Text& path) {
    if (const std::uint32_t e = Fault("DeleteFile", path)) return e;
    if (HasMark(path, "denied")) return kErrorAccessDenied;
    const std::string at = HostPath(path);
    std::error_code ec;
    if (at.empty() || !fs::exists(at, ec))
        return at.empty() ? kErrorPathNotFound : MissingError(at);
    if (fs::is_directory(at, ec)) return kErrorAccessDenied;
    if (HasMark(path, "in-use")) return kErrorSharingViolation;
    if (!fs::remove(at, ec)) return kErrorAccessDenied;
    Journal("DeleteFile " + ToUtf8(GetFullPath(path)));
    return kErrorSuccess;
}

std::uint32_t SimMachine::MoveFile(const Text& from, const Text& to) {
    if (const std::uint32_t e = Fault("MoveFile", from)) return e;
    if (HasMark(from, "denied") || HasMark(to, "denied")) return kErrorAccessDenied;
    const std::string source = HostPath(from), target = HostPath(to);
    std::error_code ec;
    if (source.empty() || !fs::exists(source, ec))
        return source.empty() ? kErrorPathNotFound : MissingError(source);
    if (HasMark(from, "in-use")) return kErrorSharingViolation;
    if (target.empty() || !fs::is_directory(fs::path(target).parent_path(), ec))
        return kErrorPathNotFound;
    if (fs::exists(target, ec)) return kErrorAlreadyExists;
    fs::rename(source, target, ec);
    if (ec) return kErrorAccessDenied;
    Journal("MoveFile " + ToUtf8(GetFullPath(from)) + " -> " + ToUtf8(GetFullPath(to)));
    return kErrorSuccess;
}

std::uint32_t SimMachine::MoveFileAtReboot(const Text& from, const Text& to, bool replace) {
    if (const std::uint32_t e = Fault("MoveFileEx", from)) return e;
    const Text source = GetFullPath(from), target = to.empty() ? Text() : GetFullPath(to);
    Journal("MoveFileEx " + ToUtf8(source) + " -> " + (to.empty() ? "(delete)" : ToUtf8(target)) +
            (replace ? " replacing" : "") + " at reboot");
    RecordPendingRename(source, target);
    return kErrorSuccess;
}

std::uint32_t SimMachine::SetNormalAttributes(const Text& path) {
    if (const std::uint32_t e = Fault("SetFileAttributes", path)) return e;
    const std::string at = HostPath(path);
    std::error_code ec;
    if (at.empty() || !fs::exists(at, ec))
        return at.empty() ? kErrorPathNotFound : MissingError(at);
    fs::permissions(at, fs::perms::owner_write, fs::perm_options::add, ec);
    return kErrorSuccess;
}

}  // namespace WinHost
