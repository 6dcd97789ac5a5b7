// Device headings: the short text naming a device in every command-line message, prompt and list
// ("logicaldrive 2", "physicaldrive 1I:1:3", "array A", "Storage Enclosure at Port 1E, Box 1",
// "Port 1I", a controller's display name), and the display text of one attribute. Each title is
// empty for a device it does not apply to; GetDeviceTitle picks by type and falls back to the
// unique id. ZeroPad(text, width): width - 1 - length zeros before the text when width exceeds
// length + 1 (sort keys use 6, messages 0). FormatAttributeForDisplay: the trimmed display text;
// ATTR_NAME_TOTAL_BLOCKS as the decimal capacity of blocks x block size (512 without one, held at
// the largest count beyond 64 bits); empty when absent. DisplayTexts does the same for a listing of
// many devices, each name and value's text made once. Thread-safety: pure functions of the tree at
// the call; the executor's thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class AttributeValue;
class Device;
}  // namespace Core

namespace KVTSCL_PRIVATE {

std::string ZeroPad(const std::string& text, std::uint32_t width);
std::string GetLogicalDriveTitle(Common::shared_ptr<Core::Device> device, std::uint32_t width);
std::string GetPhysicalDriveTitle(Common::shared_ptr<Core::Device> device, std::uint32_t width,
                                  bool withPrefix);
std::string GetArrayTitle(Common::shared_ptr<Core::Device> device, std::uint32_t width);
std::string GetEnclosureTitle(Common::shared_ptr<Core::Device> device, bool withStatus);
std::string GetEnclosureBoxTitle(Common::shared_ptr<Core::Device> device);
std::string GetSepTitle(Common::shared_ptr<Core::Device> device);
std::string GetPortTitle(Common::shared_ptr<Core::Device> device);
std::string GetDeviceTitle(Common::shared_ptr<Core::Device> device, std::uint32_t width);
std::string FormatAttributeForDisplay(const Common::shared_ptr<Core::Device>& device,
                                      const std::string& name);

class DisplayTexts {
public:
    DisplayTexts() = default;
    // A copy keeps the texts, not the last ones, which point into the source's.
    DisplayTexts(const DisplayTexts& other) : texts_(other.texts_) {}
    DisplayTexts& operator=(const DisplayTexts& other) {
        if (this != &other) {
            texts_ = other.texts_;
            last_ = {};
            nextLast_ = 0;
        }
        return *this;
    }
    ~DisplayTexts() = default;

    // FormatAttributeForDisplay(device, name); valid until the next call. value, when given, is
    // the device's value of name, looked up by the caller.
    const std::string& Of(const Common::shared_ptr<Core::Device>& device, std::string_view name);
    const std::string& Of(const Common::shared_ptr<Core::Device>& device, std::string_view name,
                          const Core::AttributeValue* value);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>()(text);
        }
    };
    // By the name, a NUL and the value (for the capacity, a NUL and "+" and the block size when
    // there is one), a value as a letter for its kind and its text or bytes.
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> texts_;
    // A value as the key holds it: the kind's letter and the text, or the number's bits.
    struct Mark {
        char kind = 0;
        std::uint64_t bits = 0;
        std::string text;
    };
    // The last name, values and text of a few names (by where the caller's name is): the next
    // drive mostly has the same values, found by comparing them as held, without a key made or
    // hashed. second is the block size of a capacity (kind 0 without one).
    struct Last {
        const char* name = nullptr;
        std::string nameText;
        Mark first;
        Mark second;
        const std::string* text = nullptr;
    };
    // MarkOf makes mark hold held's kind and content; Holds answers whether it does.
    static bool Holds(const Mark& mark, const Core::AttributeValue& held);
    static void MarkOf(Mark& mark, const Core::AttributeValue& held);
    std::array<Last, 8> last_;
    std::size_t nextLast_ = 0;
    std::string key_;
    std::string made_;
};

}  // namespace KVTSCL_PRIVATE
