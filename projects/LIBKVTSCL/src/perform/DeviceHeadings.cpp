/*
 * Turns a device's attributes into the names and attribute texts that the command line prints and
 * sorts by. GetDeviceTitle reads the type and hands over to the title function for it; an empty
 * answer becomes the unique id. A nonzero width pads numbers so that a plain text comparison
 * orders them, which DeviceTitleOrder::KeyOf uses to build its sort key. DisplayTexts stands in
 * front of FormatAttributeForDisplay: it files each made text under its name and value, and
 * remembers the last few names so that a repeated value needs no key at all.
 */
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/CapacityTexts.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/PerformKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSCL_PRIVATE {

namespace {

// A marketing name equal to this says no more than the type does, so EnclosureName passes over it
// and tries the product id.
constexpr char kStorageEnclosureName[] = "Storage Enclosure";
// The names a drive title looks up, with their keys made in the build.
constexpr KnownName kPortName = "ATTR_NAME_PORT";
constexpr KnownName kBoxName = "ATTR_NAME_BOX";
constexpr KnownName kBayName = "ATTR_NAME_BAY";
constexpr KnownName kRecordingName = "ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT";

std::string TextOf(const Core::DevicePtr& device, const char* name) {
    return device->GetAttributeString(name);
}

// Appends a held value's text, zero-padded as ZeroPad pads it, without the copies a text of the
// value and ZeroPad make: a sort makes a title for every drive it meets.
void AppendPadded(std::string& out, const Core::AttributeValue& value, std::uint32_t width) {
    // A held text is used in place and only another kind of value is converted. Both strings must
    // stay alive to the end of the function, as text refers to one of them.
    const std::string* held = value.Get<std::string>();
    const std::string made = held ? std::string() : value.ToString();
    const std::string& text = held ? *held : made;
    const std::uint64_t length = text.size();
    // The test comes before the subtraction because both numbers are unsigned and would wrap.
    // Width 6 puts four zeros before "3" and gives "00003"; a text of five characters or more gets
    // none.
    if (width > length + 1) out.append(static_cast<std::size_t>(width - 1 - length), '0');
    out += text;
}

// The enclosure's name as the headings give it: behind indent, its marketing name, else its
// product id, else the catalogue's "Storage Enclosure"; an internal one is the "Internal Drive
// Cage" unless it has a model name and a serial number.
std::string EnclosureName(const Core::DevicePtr& enclosure, const std::string& indent) {
    std::string name = indent + LookupText("ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
    bool modelFound = false;
    const std::string marketing = TextOf(enclosure, "ATTR_NAME_MARKETING_NAME");
    // The marketing name counts only when it is present, not empty and not the generic one;
    // otherwise the product id is tried, and the catalogue's text stays when that is absent too.
    if (enclosure->HasAttribute("ATTR_NAME_MARKETING_NAME") && !marketing.empty() &&
        marketing != kStorageEnclosureName) {
        name = indent + marketing;
        modelFound = true;
    } else if (enclosure->HasAttribute("ATTR_NAME_PRODUCT_ID")) {
        name = indent + TextOf(enclosure, "ATTR_NAME_PRODUCT_ID");
        modelFound = true;
    }
    // This comes last so that it can replace a model name already taken: an internal enclosure
    // with a product id but no serial number still reads as the drive cage.
    if (enclosure->AttributeEquals("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_INTERNAL") &&
        !(modelFound && !TextOf(enclosure, "ATTR_NAME_SERIAL_NUMBER").empty()))
        name = indent + LookupText("ATTR_VALUE_LOCATION_INTERNAL") + " " +
               LookupText(STR_CLI_DRIVE_CAGE);
    return name;
}

// Status values other than ATTR_VALUE_STATUS_OK all give the same not-OK text. The newline belongs
// to the part, so a heading with status already ends its line.
std::string EnclosureStatusPart(const Core::DevicePtr& enclosure) {
    return ", " +
           LookupText(enclosure->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")
                          ? STR_CLI_ENCLOSURE_OK
                          : STR_CLI_ENCLOSURE_NOT_OK) +
           "\n";
}

// The storage enclosure holding device, empty when there is none.
Core::DevicePtr StorageEnclosureOf(const Core::DevicePtr& device) {
    // FindOwningEnclosure answers the device itself when its climb meets no enclosure, so the type
    // is tested once more before the answer is taken as one.
    const Core::DevicePtr enclosure = FindOwningEnclosure(device);
    return IsDeviceType(enclosure, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE") ? enclosure
                                                                        : Core::DevicePtr();
}

// Multiplies without wrapping round: b greater than max / a is exactly the case where the product
// needs more than 64 bits. With a = 2^32 the quotient is 2^32 - 1, so b = 2^32 gives the largest
// count while b = 2^32 - 1 is still multiplied. The test of a against 0 keeps the division
// defined.
std::uint64_t SaturatedProduct(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

}  // namespace

// Pads to width - 1 characters, not to width: "12" at width 6 becomes "00012". Width 0 or 1 leaves
// every text as it is, and a longer text is never cut. AppendPadded must follow the same rule, or
// titles and sort keys would pad differently.
std::string ZeroPad(const std::string& text, std::uint32_t width) {
    const std::uint64_t length = text.size();
    if (width <= length + 1) return text;
    return std::string(static_cast<std::size_t>(width - 1 - length), '0') + text;
}

// The first of the two attributes that the device has decides, so a volume number is read only
// when there is no drive number. A number formatted as "2" gives "logicaldrive 2" at width 0 and
// "logicaldrive 00002" at width 6.
std::string GetLogicalDriveTitle(Common::shared_ptr<Core::Device> device, std::uint32_t width) {
    if (!device) return std::string();
    for (const char* name : {"ATTR_NAME_DRIVE_NUMBER", "ATTR_NAME_VOLUME_NUMBER"}) {
        if (!device->HasAttribute(name)) continue;
        const std::string number =
            FormatAttributeValue(name, TextOf(device, name), TextOf(device, "ATTR_NAME_TYPE"));
        return "logicaldrive " + ZeroPad(number, width);
    }
    return std::string();
}

// Joins port, box and bay with colons: port "1I", box "1" and bay "3" give "physicaldrive 1I:1:3"
// at width 0 and "physicaldrive 0001I:00001:00003" at width 6. A drive without a port starts at
// its box.
std::string GetPhysicalDriveTitle(Common::shared_ptr<Core::Device> device, std::uint32_t width,
                                  bool withPrefix) {
    if (!device) return std::string();
    // One lookup per part: the title is made for every drive a sort or a listing meets. A drive
    // asked of itself answers UsesBoxBayAddressing by the box and bay looked up here.
    const Core::AttributeValue* box = device->FindAttribute(kBoxName.text, kBoxName.key);
    const Core::AttributeValue* bay = device->FindAttribute(kBayName.text, kBayName.key);
    // A valid physical drive must have both box and bay itself. For anything else
    // UsesBoxBayAddressing looks for a drive below the device, so box or bay may still be null
    // further down and each is tested before use.
    if (!(IsValidPhysicalDrive(*device) ? box && bay : UsesBoxBayAddressing(device, false)))
        return std::string();
    std::string title;
    if (withPrefix) {
        // Room for the prefix and the parts at once, not grown twice on the way.
        title.reserve(40);
        title = "physicaldrive ";
        if (const Core::AttributeValue* recording =
                device->FindAttribute(kRecordingName.text, kRecordingName.key)) {
            std::string made;
            const std::string_view text = ValueTextOf(recording, made);
            // A drive with a recording kind other than NONE is announced by that value's own
            // command-line word, which replaces "physicaldrive " and is not added to it. A drive
            // without the attribute keeps the plain prefix.
            if (text != "ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE")
                title = AttributeKeyToCLIWord(device, std::string(text)) + " ";
        }
    }
    if (const Core::AttributeValue* port = device->FindAttribute(kPortName.text, kPortName.key)) {
        AppendPadded(title, *port, width);
        title += ':';
    }
    if (box) {
        AppendPadded(title, *box, width);
        title += ':';
    }
    if (bay) AppendPadded(title, *bay, width);
    if (device->IsAttributeTrue("ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE") &&
        device->HasAttribute("ATTR_NAME_LUN_NUMBER") &&
        Common::StringToUInt16(TextOf(device, "ATTR_NAME_LUN_NUMBER")) != 0)
        title += ZeroPad(TextOf(device, "ATTR_NAME_LUN_NUMBER"), width);
    return title;
}

// Climbs from the device to the nearest one with an array label, the device itself included, so a
// logical drive below an array gets that array's title.
std::string GetArrayTitle(Common::shared_ptr<Core::Device> device, std::uint32_t width) {
    if (!device) return std::string();
    Core::DevicePtr current = device;
    while (current->HasParent() && !current->HasAttribute("ATTR_NAME_ARRAY_LABEL")) {
        const Core::DevicePtr parent = current->GetParent();
        if (!parent) break;
        current = parent;
    }
    // The climb also ends at the top of the tree or at a missing parent, so the label has to be
    // tested again here.
    if (!current->HasAttribute("ATTR_NAME_ARRAY_LABEL")) return std::string();
    return "array " + ZeroPad(TextOf(current, "ATTR_NAME_ARRAY_LABEL"), width);
}

// Makes two forms of one title. With status it is a whole heading line, indented by three blanks
// and ended by the status and a newline; without, it is bare text for use inside a message.
std::string GetEnclosureTitle(Common::shared_ptr<Core::Device> device, bool withStatus) {
    const Core::DevicePtr enclosure = StorageEnclosureOf(device);
    if (!enclosure) return std::string();
    std::string title = EnclosureName(enclosure, withStatus ? "   " : "");
    if (enclosure->HasAttribute("ATTR_NAME_PORT")) {
        std::string port = TextOf(enclosure, "ATTR_NAME_PORT");
        // An empty port, or one of two blanks, is shown as unknown so that the words around it do
        // not close up over a gap.
        if (port.empty() || port == "  ") port = LookupText("STR_UNKNOWN");
        title += " at " + LookupText(STR_CLI_PORT) + " " + port;
    }
    // The index is read only for an enclosure that has a box attribute; box and index are then
    // each left out when empty.
    if (enclosure->HasAttribute("ATTR_NAME_BOX")) {
        const std::string box = TextOf(enclosure, "ATTR_NAME_BOX");
        const std::string index = TextOf(enclosure, "ATTR_NAME_BOX_INDEX");
        if (!box.empty()) title += ", " + LookupText(STR_CLI_BOX) + " " + box;
        if (!index.empty()) title += " (" + LookupText(STR_CLI_INDEX) + " " + index + ")";
        if (!withStatus && !box.empty() && !index.empty())
            title += ", " + LookupText(STR_CLI_BOX_INDEX) + " " + index;
    }
    if (withStatus) title += EnclosureStatusPart(enclosure);
    return title;
}

// The heading by box alone: it names no port, and it carries the indent and status in every case.
// An empty box drops the "at" part but keeps the status.
std::string GetEnclosureBoxTitle(Common::shared_ptr<Core::Device> device) {
    const Core::DevicePtr enclosure = StorageEnclosureOf(device);
    if (!enclosure) return std::string();
    std::string title = EnclosureName(enclosure, "   ");
    const std::string box = TextOf(enclosure, "ATTR_NAME_BOX");
    if (enclosure->HasAttribute("ATTR_NAME_BOX") && !box.empty())
        title += " at " + LookupText(STR_CLI_BOX) + " " + box;
    return title + EnclosureStatusPart(enclosure);
}

// Goes from the plainest case to the fullest: anything but a SEP gets the expander word and its
// number, a SEP with a marketing name of its own gets that name and number, and only one called
// "SEP" is told apart by vendor and product ids.
std::string GetSepTitle(Common::shared_ptr<Core::Device> device) {
    if (!device) return std::string();
    // A missing number leaves the title ending in a blank but not empty, so GetDeviceTitle does
    // not fall back to the unique id for it.
    const std::string number = device->HasAttribute("ATTR_NAME_DEVICE_NUMBER")
                                   ? Common::TrimRight(TextOf(device, "ATTR_NAME_DEVICE_NUMBER"))
                                   : std::string();
    if (!IsDeviceType(device, "ATTR_VALUE_TYPE_SEP"))
        return LookupText(STR_CLI_EXPANDER) + " " + number;
    std::string name = device->HasAttribute("ATTR_NAME_MARKETING_NAME")
                           ? TextOf(device, "ATTR_NAME_MARKETING_NAME")
                           : std::string("SEP");
    if (name != "SEP") return name + " " + number;
    // IsDeviceType answers false for an empty pointer, so a SEP without a parent simply keeps the
    // name "SEP".
    if (IsDeviceType(device->GetParent(), "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"))
        name = LookupText(STR_CLI_ENCLOSURE_SEP);
    std::string ids;
    if (device->HasAttribute("ATTR_NAME_VENDOR_ID"))
        ids = Common::TrimRight(LookupText("ATTR_NAME_VENDOR_ID") + " " +
                                TextOf(device, "ATTR_NAME_VENDOR_ID")) +
              ", ";
    if (device->HasAttribute("ATTR_NAME_PRODUCT_ID"))
        ids += Common::TrimRight(LookupText("ATTR_NAME_PRODUCT_ID") + " " +
                                 TextOf(device, "ATTR_NAME_PRODUCT_ID"));
    return name + " (" + ids + ") " + number;
}

std::string GetPortTitle(Common::shared_ptr<Core::Device> device) {
    // The type test also covers an empty device, which is why there is no null test of its own.
    if (!IsDeviceType(device, "ATTR_VALUE_TYPE_PORT") ||
        !device->HasAttribute("ATTR_NAME_PORT_NAME"))
        return std::string();
    return LookupText(STR_CLI_PORT) + " " + TextOf(device, "ATTR_NAME_PORT_NAME");
}

// Chooses the title by the device's type. Width reaches only arrays, logical drives and physical
// drives; the other titles are never padded.
std::string GetDeviceTitle(Common::shared_ptr<Core::Device> device, std::uint32_t width) {
    if (!device) return std::string();
    const Core::AttributeValue* typeValue = device->FindAttribute("ATTR_NAME_TYPE");
    if (!typeValue) return TextOf(device, "ATTR_NAME_UNIQUE_ID");
    // Compared in place: a copy of the type would be made for every drive a sort or listing meets.
    const std::string* held = typeValue->Get<std::string>();
    // The view below points into the held text or into made, so made has to live as long as type
    // is compared.
    const std::string made = held ? std::string() : typeValue->ToString();
    const std::string_view type = held ? std::string_view(*held) : std::string_view(made);
    std::string title;
    if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER || type == "ATTR_VALUE_TYPE_STORAGE_SYSTEM")
        title = GetControllerDisplayName(device);
    else if (type == "ATTR_VALUE_TYPE_ARRAY")
        title = GetArrayTitle(device, width);
    else if (type == "ATTR_VALUE_TYPE_LOGICAL_DRIVE")
        title = GetLogicalDriveTitle(device, width);
    else if (type == "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")
        title = GetPhysicalDriveTitle(device, width, true);
    else if (type == "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE")
        title = GetEnclosureTitle(device, false);
    else if (type == "ATTR_VALUE_TYPE_SEP" || type == "ATTR_VALUE_TYPE_EXPANDER")
        title = GetSepTitle(device);
    else if (type == "ATTR_VALUE_TYPE_PORT")
        title = GetPortTitle(device);
    // Catches both a type without a title here and a title function that found its attributes
    // missing, such as a drive without box and bay.
    return title.empty() ? TextOf(device, "ATTR_NAME_UNIQUE_ID") : title;
}

// Makes the text afresh at each call; DisplayTexts is the way to ask for many devices. An empty
// device and an absent attribute both answer an empty text.
std::string FormatAttributeForDisplay(const Common::shared_ptr<Core::Device>& device,
                                      const std::string& name) {
    if (!device) return std::string();
    const Core::AttributeValue* value = device->FindAttribute(name);
    if (!value) return std::string();
    std::string text;
    if (name == "ATTR_NAME_TOTAL_BLOCKS") {
        const std::uint64_t blocks =
            Common::ParseUInt64Value(TextOf(device, "ATTR_NAME_TOTAL_BLOCKS"));
        const std::uint64_t blockSize =
            device->HasAttribute("ATTR_NAME_BLOCK_SIZE")
                ? Common::ParseUInt64Value(TextOf(device, "ATTR_NAME_BLOCK_SIZE"))
                : 512;
        // The product is held at the largest count so that an overlarge size does not show as a
        // small one. 2000 blocks without a block size come to 2000 x 512 = 1024000 bytes.
        text = KVTSAL::FormatDecimalCapacity(SaturatedProduct(blocks, blockSize));
    } else if (const std::string* held = value->Get<std::string>()) {
        // The display text does not depend on the device's type.
        text = FormatAttributeValue(name, *held, std::string());
    } else {
        text = FormatAttributeValue(name, value->ToString(), std::string());
    }
    return Common::Trim(text);
}

const std::string& DisplayTexts::Of(const Common::shared_ptr<Core::Device>& device,
                                    std::string_view name) {
    return Of(device, name, device ? device->FindAttribute(name) : nullptr);
}

// The value must be this device's own value of name: it makes the key, while a new text is made
// from the device by name. A value from elsewhere would file the wrong text for every later device
// with that value. The key names no device, so this holds only as long as the text depends on
// nothing but the name, the value and, for the capacity, the block size.
const std::string& DisplayTexts::Of(const Common::shared_ptr<Core::Device>& device,
                                    std::string_view name, const Core::AttributeValue* value) {
    made_.clear();
    if (!device || !value) return made_;
    // The capacity is the blocks times the block size, when there is one.
    const bool capacity = name == "ATTR_NAME_TOTAL_BLOCKS";
    // The block size belongs to the comparison and the key, as 1000 blocks of 512 bytes and 1000
    // blocks of 4096 have different capacities.
    const Core::AttributeValue* size =
        capacity ? device->FindAttribute("ATTR_NAME_BLOCK_SIZE") : nullptr;
    // A slot is found by the address of the caller's characters, which costs no text comparison.
    // The name's content is compared afterwards, because the same buffer may hold another name by
    // then; the slot is then filled anew in place.
    Last* slot = nullptr;
    for (Last& last : last_)
        if (last.name == name.data()) slot = &last;
    // The same values as the name's last ones: compared as held, no key made.
    if (slot && slot->nameText == name && Holds(slot->first, *value) &&
        (size ? Holds(slot->second, *size) : slot->second.kind == 0))
        return *slot->text;
    // A value by its kind and content: a held number by its bytes, without the text ToString
    // makes (capacities are held as numbers).
    const auto append = [this](const Core::AttributeValue& held) {
        // The kind's letter keeps equal-looking values apart: the text "7" is filed as t7, the
        // unsigned number 7 as u and its eight bytes.
        const auto bytes = [this](char kind, const auto& number) {
            key_ += kind;
            key_.append(reinterpret_cast<const char*>(&number), sizeof number);
        };
        if (const std::string* text = held.Get<std::string>()) {
            key_ += 't';
            key_ += *text;
        } else if (const std::uint64_t* number = held.Get<std::uint64_t>()) {
            bytes('u', *number);
        } else if (const std::int64_t* signedNumber = held.Get<std::int64_t>()) {
            bytes('i', *signedNumber);
        } else {
            key_ += 'o';
            key_ += held.ToString();
        }
    };
    key_.assign(name);
    key_ += '\0';
    append(*value);
    if (capacity) {
        key_ += '\0';
        // Without a block size the key ends at the NUL, so a drive lacking one and a drive stating
        // 512 have separate entries, even though their texts agree.
        if (size) {
            key_ += '+';
            append(*size);
        }
    }
    // A name not seen before takes over the slots in turn, so a ninth name replaces the first.
    // Only the shortcut is lost by that: the text is still found in texts_.
    if (!slot) {
        slot = &last_[nextLast_];
        nextLast_ = (nextLast_ + 1) % last_.size();
        slot->name = name.data();
    }
    // A reference to an element of an unordered_map survives later insertions and rehashing, and
    // nothing here erases one, so a slot can keep the address of its text.
    const auto kept = texts_.find(std::string_view(key_));
    const std::string& text =
        kept != texts_.end()
            ? kept->second
            : texts_.emplace(key_, FormatAttributeForDisplay(device, std::string(name)))
                  .first->second;
    slot->nameText.assign(name);
    MarkOf(slot->first, *value);
    // The mark must be reset when there is no block size. Left over from an earlier drive, it
    // would let a later drive with that old size and the same blocks take this text.
    if (size)
        MarkOf(slot->second, *size);
    else
        slot->second = Mark();
    slot->text = &text;
    return text;
}

// Tries the kinds in the same order as MarkOf and the key do; a new kind has to be added in all
// three. Signed numbers are compared by their bits, and the letter keeps -1 apart from the largest
// unsigned number, which has the same bits.
bool DisplayTexts::Holds(const Mark& mark, const Core::AttributeValue& held) {
    if (const std::string* text = held.Get<std::string>())
        return mark.kind == 't' && mark.text == *text;
    if (const std::uint64_t* number = held.Get<std::uint64_t>())
        return mark.kind == 'u' && mark.bits == *number;
    if (const std::int64_t* signedNumber = held.Get<std::int64_t>())
        return mark.kind == 'i' && mark.bits == static_cast<std::uint64_t>(*signedNumber);
    return mark.kind == 'o' && mark.text == held.ToString();
}

// Overwrites every part of the mark, since the slot is used again for other values; clearing the
// text keeps its storage for the next one.
void DisplayTexts::MarkOf(Mark& mark, const Core::AttributeValue& held) {
    mark.bits = 0;
    if (const std::string* text = held.Get<std::string>()) {
        mark.kind = 't';
        mark.text.assign(*text);
    } else if (const std::uint64_t* number = held.Get<std::uint64_t>()) {
        mark.kind = 'u';
        mark.bits = *number;
        mark.text.clear();
    } else if (const std::int64_t* signedNumber = held.Get<std::int64_t>()) {
        mark.kind = 'i';
        mark.bits = static_cast<std::uint64_t>(*signedNumber);
        mark.text.clear();
    } else {
        mark.kind = 'o';
        mark.text = held.ToString();
    }
}

}  // namespace KVTSCL_PRIVATE

// Sorts by controller, then array, then device. Padding makes text order follow number order: bay
// 3 as "00003" comes before bay 10 as "00010". FindArrayOfDevice answers the device itself when
// there is no array, so an unassigned drive's own title then stands twice in its key.
std::string DeviceTitleOrder::KeyOf(const Common::shared_ptr<Core::Device>& device) {
    return KVTSCL_PRIVATE::GetDeviceTitle(KVTCOMMON::FindOwningController(device), 0) + " " +
           KVTSCL_PRIVATE::GetDeviceTitle(KVTSCL_PRIVATE::FindArrayOfDevice(device), 6) + " " +
           KVTSCL_PRIVATE::GetDeviceTitle(device, 6) + " ";
}
