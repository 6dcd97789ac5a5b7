#include "platform/src/SettingsRegistry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/src/AsciiLower.h"
#include "platform/src/FileDescriptors.h"
#include "platform/src/WinErrors.h"

namespace Platform {

namespace {

constexpr char kFileName[] = "kvt-settings";

// Key paths compare without case and without leading or trailing backslashes.
std::string KeyOf(const std::string& path) {
    std::size_t first = path.find_first_not_of('\\');
    if (first == std::string::npos) return std::string();
    std::size_t last = path.find_last_not_of('\\');
    return AsciiLower(path.substr(first, last - first + 1));
}

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool Unescape(const std::string& s, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i >= s.size()) return false;
        switch (s[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            default:
                return false;
        }
    }
    return true;
}

bool MakeDirectories(const std::string& dir) {
    if (dir.empty()) return false;
    std::string part;
    for (std::size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
        if (i < dir.size()) part += dir[i];
    }
    return true;
}

}  // namespace

std::string DefaultSettingsDirectory() {
    const char* dir = std::getenv("KVT_SETTINGS_DIR");
    return dir && *dir ? std::string(dir) : std::string("/var/lib/kvt");
}

SettingsRegistry::SettingsRegistry(std::string directory) : directory_(std::move(directory)) {}

void SettingsRegistry::SetDirectory(const std::string& directory) {
    std::lock_guard<std::mutex> lock(mutex_);
    directory_ = directory;
    loaded_ = false;
    settings_.clear();
}

std::string SettingsRegistry::Directory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return directory_;
}

std::string SettingsRegistry::FilePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return directory_.empty() ? std::string() : directory_ + "/" + kFileName;
}

void SettingsRegistry::AddHardwareKey(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '\\') trimmed.pop_back();
    while (!trimmed.empty()) {
        hardwareKeys_.emplace(KeyOf(trimmed), trimmed);
        const std::size_t slash = trimmed.rfind('\\');
        if (slash == std::string::npos) break;
        trimmed.resize(slash);
    }
}

bool SettingsRegistry::HardwareKeyExists(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return hardwareKeys_.count(KeyOf(path)) != 0;
}

std::uint32_t SettingsRegistry::EnumHardwareSubKey(const std::string& path, std::uint32_t index,
                                                   std::uint32_t maxNameChars, std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string key = KeyOf(path);
    if (!hardwareKeys_.count(key)) return kErrorFileNotFound;
    const std::string prefix = key + "\\";
    std::uint32_t seen = 0;
    for (const auto& [lower, given] : hardwareKeys_) {
        if (lower.compare(0, prefix.size(), prefix) != 0 ||
            lower.find('\\', prefix.size()) != std::string::npos)
            continue;
        if (seen++ != index) continue;
        const std::string child = given.substr(given.rfind('\\') + 1);
        if (child.size() >= maxNameChars) return kErrorMoreData;
        name = child;
        return kErrorSuccess;
    }
    return kErrorNoMoreItems;
}

namespace {

// The settings of a file; a missing file has none.
SettingsRegistry::Settings ReadSettingsFile(const std::string& path) {
    SettingsRegistry::Settings settings;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t t1 = line.find('\t');
        const std::size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 == std::string::npos) continue;
        const std::size_t t3 = line.find('\t', t2 + 1);
        const bool dword = t3 != std::string::npos;
        if (dword && line.substr(t3 + 1) != "dword") continue;
        std::string key, name, value;
        if (!Unescape(line.substr(0, t1), key) ||
            !Unescape(line.substr(t1 + 1, t2 - t1 - 1), name) ||
            !Unescape(line.substr(t2 + 1, dword ? t3 - t2 - 1 : std::string::npos), value) ||
            KeyOf(key).empty()) {
            continue;
        }
        settings[{KeyOf(key), name}] = {key, value, dword};
    }
    return settings;
}

// Writes the settings through a temporary file in the same directory and renames it over the old.
bool WriteSettingsFile(const std::string& directory, const SettingsRegistry::Settings& all) {
    std::ostringstream text;
    for (const auto& [k, v] : all) {
        text << Escape(v.key) << '\t' << Escape(k.second) << '\t' << Escape(v.value);
        if (v.dword) text << "\tdword";
        text << '\n';
    }
    const std::string target = directory + "/" + kFileName;
    std::string temporary = target + ".tmp.XXXXXX";
    // mkostemp creates the file exclusively (O_EXCL) with mode 0600 under a random name.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, text.str()) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Holds <directory>/kvt-settings.lock exclusively while it lives.
class FileLock {
public:
    explicit FileLock(const std::string& directory) {
        fd_ = ::open((directory + "/" + kFileName + ".lock").c_str(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        int r;
        do {
            r = ::flock(fd_, LOCK_EX);
        } while (r != 0 && errno == EINTR);
        if (r != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace

void SettingsRegistry::LoadLocked() {
    if (loaded_) return;
    loaded_ = true;
    settings_.clear();
    if (directory_.empty()) return;
    settings_ = ReadSettingsFile(directory_ + "/" + kFileName);
}

bool SettingsRegistry::FindLocked(const std::string& key, const std::string& name,
                                  Setting& setting) {
    LoadLocked();
    const auto it = settings_.find({KeyOf(key), name});
    if (it == settings_.end()) return false;
    setting = it->second;
    return true;
}

bool SettingsRegistry::ChangeLocked(const std::function<void(Settings&)>& change) {
    if (directory_.empty()) {
        LoadLocked();
        change(settings_);
        return true;
    }
    if (!MakeDirectories(directory_)) return false;
    const FileLock lock(directory_);
    if (!lock.Held()) return false;
    Settings next = ReadSettingsFile(directory_ + "/" + kFileName);
    change(next);
    if (!WriteSettingsFile(directory_, next)) return false;
    settings_ = std::move(next);
    loaded_ = true;
    return true;
}

bool SettingsRegistry::GetSetting(const std::string& key, const std::string& name,
                                  std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Setting setting;
    if (!FindLocked(key, name, setting) || setting.dword) return false;
    value = setting.value;
    return true;
}

bool SettingsRegistry::GetDwordSetting(const std::string& key, const std::string& name,
                                       std::uint32_t& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Setting setting;
    if (!FindLocked(key, name, setting) || !setting.dword) return false;
    std::uint64_t parsed = 0;
    if (setting.value.empty() || setting.value.size() > 10) return false;
    for (char c : setting.value) {
        if (c < '0' || c > '9') return false;
        parsed = parsed * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (parsed > 0xFFFFFFFFull) return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

bool SettingsRegistry::SetSetting(const std::string& key, const std::string& name,
                                  const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (KeyOf(key).empty()) return false;
    return ChangeLocked([&](Settings& settings) {
        settings[{KeyOf(key), name}] = {key, value, false};
    });
}

bool SettingsRegistry::SetDwordSetting(const std::string& key, const std::string& name,
                                       std::uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (KeyOf(key).empty()) return false;
    return ChangeLocked([&](Settings& settings) {
        settings[{KeyOf(key), name}] = {key, std::to_string(value), true};
    });
}

bool SettingsRegistry::DeleteSetting(const std::string& key, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadLocked();
    if (settings_.count({KeyOf(key), name}) == 0 && directory_.empty()) return true;
    return ChangeLocked([&](Settings& settings) { settings.erase({KeyOf(key), name}); });
}

}  // namespace Platform
