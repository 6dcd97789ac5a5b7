#include "launcher/src/HostFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "VELDMOD/core/src/TreeText.h"
#include "platform/src/FileDescriptors.h"

namespace KVTLAUNCHER {

namespace {

bool FinishPrivateFile(int fd, const std::string& path, const std::string& text, std::string& error,
                       FileIdentity* made = nullptr) {
    // The mode asked for at creation is reduced by the umask; 0600 is set explicitly.
    struct stat st {};
    const bool ok = ::fchmod(fd, 0600) == 0 && Platform::WriteAll(fd, text) && ::fsync(fd) == 0 &&
                    ::fstat(fd, &st) == 0;
    if (ok && made != nullptr) *made = FileIdentity{st.st_dev, st.st_ino};
    if (!ok) error = path + ": " + std::strerror(errno);
    ::close(fd);
    if (!ok) ::unlink(path.c_str());
    return ok;
}

bool UsableRuntimeFolder(const std::string& folder) {
    return !folder.empty() && folder[0] == '/';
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

std::string WriteLaunchPage(const std::string& runtimeFolder, const std::string& url,
                            std::string& error) {
    std::string folder = runtimeFolder;
    if (!UsableRuntimeFolder(folder)) {
        char made[] = "/tmp/kvt-XXXXXX";
        if (::mkdtemp(made) == nullptr) {
            error = std::string("/tmp: ") + std::strerror(errno);
            return std::string();
        }
        folder = made;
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
    if (!FinishPrivateFile(fd, path, page, error)) {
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

}  // namespace KVTLAUNCHER
