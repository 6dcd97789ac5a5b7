// SettingsRegistry: the default Registry, which back ends extend. Settings live in memory and, with
// a directory, in <directory>/kvt-settings: read on first use, rewritten whole on each change
// through a flushed temporary file renamed over the old one (a crash leaves old or new, never a
// mix). Hardware keys are those added with AddHardwareKey.
// Processes may share the directory: a change takes <directory>/kvt-settings.lock, rereads the file
// under it and changes only its own setting. The temporary file has an unguessable name and is
// created exclusively; the lock file is never opened through a link.
// Format: a line per setting, "key<TAB>name<TAB>value" with backslash, tab, CR and LF written as
// \\, \t, \r, \n; a 32-bit value has a fourth part "dword". Unparsable lines are skipped.
// Thread-safety: all members may be called from several threads; one mutex guards the state.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/src/Registry.h"

namespace Platform {

class SettingsRegistry final : public Registry {
public:
    // Settings kept in `directory` (empty: in memory only).
    explicit SettingsRegistry(std::string directory = std::string());

    // Switches to another directory (empty: memory only); the settings are read from it on next
    // use.
    void SetDirectory(const std::string& directory);
    std::string Directory() const;
    // The settings file of the directory.
    std::string FilePath() const;
    // Adds a hardware key and every key above it.
    void AddHardwareKey(const std::string& path);

    bool HardwareKeyExists(const std::string& path) override;
    std::uint32_t EnumHardwareSubKey(const std::string& path, std::uint32_t index,
                                     std::uint32_t maxNameChars, std::string& name) override;
    bool GetSetting(const std::string& key, const std::string& name, std::string& value) override;
    bool SetSetting(const std::string& key, const std::string& name,
                    const std::string& value) override;
    bool DeleteSetting(const std::string& key, const std::string& name) override;
    bool GetDwordSetting(const std::string& key, const std::string& name,
                         std::uint32_t& value) override;
    bool SetDwordSetting(const std::string& key, const std::string& name,
                         std::uint32_t value) override;

    using SettingKey = std::pair<std::string, std::string>;  // lower-case key, name
    struct Setting {
        std::string key;  // as given
        std::string value;
        bool dword = false;
    };
    using Settings = std::map<SettingKey, Setting>;

private:
    void LoadLocked();
    bool FindLocked(const std::string& key, const std::string& name, Setting& setting);
    // Applies change to the settings: under the lock file to the file's current content, which
    // is then written back; in memory only without a directory.
    bool ChangeLocked(const std::function<void(Settings&)>& change);

    mutable std::mutex mutex_;
    std::string directory_;
    bool loaded_ = false;
    Settings settings_;
    std::map<std::string, std::string> hardwareKeys_;  // lower-case path -> as given
};

// The settings directory of the process: KVT_SETTINGS_DIR, else /var/lib/kvt.
std::string DefaultSettingsDirectory();

}  // namespace Platform
