// Device headings: the short text that names a device in every command-line message, prompt and
// list ("logicaldrive 2", "physicaldrive 1I:1:3", "array A", "Storage Enclosure at Port 1E, Box
// 1", "Port 1I", a controller's display name), and the display text of one attribute.
//
// - ZeroPad(text, width): width - 1 - length zeros before the text when width exceeds length + 1
//   (width 6: "7" gives "00007"), else the text; the sort keys use width 6, messages 0.
// - GetLogicalDriveTitle: "logicaldrive " + the one-based drive number (else the volume number);
//   empty without either.
// - GetPhysicalDriveTitle(device, width, withPrefix): "physicaldrive " (a shingled drive: its
//   recording word, "SMR-HM ") + port:box:bay (each part as the drive has it), a multi-actuator
//   drive's LUN right after the bay (bay 3, LUN 1: "31"); empty for a drive without box or bay.
// - GetArrayTitle: "array " + the label of the device or its nearest ancestor with one; empty
//   outside an array.
// - GetEnclosureTitle(device, withStatus): the heading of the storage enclosure holding the
//   device (its marketing name, else its product id, else "Storage Enclosure"; "Internal Drive
//   Cage" for an internal one unless named and serial-numbered), " at Port P", ", Box B",
//   " (Index I)"; with the status three blanks before, ", OK" (or ", Not OK: ...") and a line
//   end after; without it, an enclosure with a box index adds ", Box Index I". Empty outside an
//   enclosure.
// - GetEnclosureBoxTitle: the indented status line of that enclosure by box ("... at Box B, OK").
// - GetSepTitle: "Expander N" for an expander; a SEP's marketing name + " N", or "SEP" /
//   "Enclosure SEP" (below a storage enclosure) + " (Vendor ID V, Model M) N".
// - GetPortTitle: "Port " + a port's name; empty for other devices.
// - GetDeviceTitle(device, width): the heading by type (controllers and storage systems their
//   display name); the unique id when no heading applies or the heading is empty.
// - FormatAttributeForDisplay(device, name): the trimmed display text of the attribute;
//   ATTR_NAME_TOTAL_BLOCKS as the decimal capacity of blocks x block size (512 without one; a
//   product beyond 64 bits is held at the largest count); empty when the device lacks it.
//
// - DisplayTexts: FormatAttributeForDisplay for a listing of many devices that share few values
//   (ports, boxes, protocols, media, states): the text of each name and value made once and kept
//   by both (the capacity of ATTR_NAME_TOTAL_BLOCKS by the blocks and the block size), so a
//   changed value gets its own text.
//
// Thread-safety: pure functions of the tree at the time of the call; the executor's thread.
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
