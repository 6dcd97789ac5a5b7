// Registry: two things the library reads and writes in the registry's place.
//  - The machine's hardware keys (read-only; e.g. "HARDWARE\ACPI\DSDT\ZL\CELL0" on a cell-based
//    server): whether a key exists and its subkeys by index.
//  - The library's settings: text values and 32-bit values under keys, kept by the back end
//    (SettingsRegistry keeps them in one file, rewritten atomically). A value has one type: a
//    read of the other type finds nothing.
// Key paths use backslashes and compare without regard to case.
//
// Thread-safety: implementations must accept calls from several threads at once.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

class Registry {
public:
    virtual ~Registry() = default;

    // True when the hardware key exists (it can be opened for enumeration).
    virtual bool HardwareKeyExists(const std::string& path) = 0;
    // The name of subkey `index` of a hardware key: 0 with the name; kErrorNoMoreItems past the
    // last one; kErrorMoreData when the name has `maxNameChars` characters or more (the name is
    // then not given); kErrorFileNotFound when the key does not exist.
    virtual std::uint32_t EnumHardwareSubKey(const std::string& path, std::uint32_t index,
                                             std::uint32_t maxNameChars, std::string& name) = 0;

    // A setting's value; false when it is not set.
    virtual bool GetSetting(const std::string& key, const std::string& name,
                            std::string& value) = 0;
    // Stores a setting; false when it could not be kept.
    virtual bool SetSetting(const std::string& key, const std::string& name,
                            const std::string& value) = 0;
    // Removes a setting; true when it is gone afterwards.
    virtual bool DeleteSetting(const std::string& key, const std::string& name) = 0;

    // A 32-bit value; false when it is not set or is a text. The defaults keep no such values.
    virtual bool GetDwordSetting(const std::string& key, const std::string& name,
                                 std::uint32_t& value) {
        (void)key, (void)name, (void)value;
        return false;
    }
    // Stores a 32-bit value (replacing a text of that name); false when it could not be kept.
    virtual bool SetDwordSetting(const std::string& key, const std::string& name,
                                 std::uint32_t value) {
        (void)key, (void)name, (void)value;
        return false;
    }
};

}  // namespace Platform
