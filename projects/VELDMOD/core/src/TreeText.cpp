/*
 * Turns a device tree into readable text: small helpers shape names and values, and a recursive
 * walk appends each device's lines to one growing string. The walk starts in
 * ModRoot::WriteTreeText, which locks the tree, reenumerates it, finds the servers, controllers
 * and adapters, and hands each one to AppendDeviceSection. Display names come from per-thread
 * tables, so repeated names cost one lookup and no lock. When a stream is given, PassOn empties
 * the string into it during the walk, so the string then holds just the part not yet written.
 */
#include "VELDMOD/core/src/TreeText.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/LibraryOptions.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace TreeText {

namespace {

// Searches on from the cut, so a match that the cut itself forms across it stays: taking "ab" out
// of "aabb" leaves "ab".
void RemoveAll(std::string& text, const std::string& part) {
    // An empty part is found at every position and erases nothing, so without this return the loop
    // would never end.
    if (part.empty()) return;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

}  // namespace

namespace {

// The characters EscapeXml replaces, marked in a table: a scan for any of several characters with
// std::string::find_first_of searches the set once per character of the text.
struct EscapedCharacters {
    // Indexed by the byte's unsigned value, 0 to 255, so a lookup needs no range check.
    bool marked[256] = {};
    constexpr EscapedCharacters() {
        for (const char c : {'&', '<', '>', '"', '\'', '/', '%', '|'})
            marked[static_cast<unsigned char>(c)] = true;
    }
    // Eight bytes to a test: nearly every text holds nothing to escape, and one branch per eight
    // bytes costs less than one per byte; the bytes of the eight that hit are then tested alone.
    std::size_t Next(std::string_view text, std::size_t from) const {
        // Plain char may be signed; a byte of 0x80 or above would then index before the table.
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        // from may equal the text's size, as it does after an escaped last character: both loops
        // are then skipped and the answer is npos.
        std::size_t at = from;
        // Stops at the start of the first block with a hit, or where fewer than eight bytes are
        // left. With 11 bytes and a hit at 9, block 0 to 7 is clear, at becomes 8, and the loop
        // below finds 9.
        for (; at + 8 <= text.size(); at += 8)
            if ((marked[bytes[at]] | marked[bytes[at + 1]] | marked[bytes[at + 2]] |
                 marked[bytes[at + 3]] | marked[bytes[at + 4]] | marked[bytes[at + 5]] |
                 marked[bytes[at + 6]] | marked[bytes[at + 7]]) != 0)
                break;
        for (; at < text.size(); ++at)
            if (marked[bytes[at]]) return at;
        return std::string_view::npos;
    }
};
constexpr EscapedCharacters kEscapedCharacters;

}  // namespace

namespace {

// Appends text from its first character to escape, at, escaped.
void AppendEscapedFrom(std::string& out, std::string_view text, std::size_t at) {
    // The start of the run not yet copied. For "a<b/" with at 1, "a" and "&lt;" go out and start
    // is 2; Next finds 3, "b" and "&#x2F;" go out and start is 4, the size, so the last append
    // adds nothing.
    std::size_t start = 0;
    for (; at != std::string_view::npos; at = kEscapedCharacters.Next(text, start)) {
        out.append(text, start, at - start);
        switch (text[at]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#x27;";
                break;
            case '/':
                out += "&#x2F;";
                break;
            case '%':
                out += "&#x25;";
                break;
            // Reached by '|' alone, since Next stops at marked characters and the other seven have
            // a case. A character newly marked in the table needs its own case here, or it would
            // come out as a bar.
            default:
                out += "&#x7C;";
                break;
        }
        // Must move before the loop's next search, which begins at start; otherwise the same
        // character would be found again.
        start = at + 1;
    }
    out.append(text, start, std::string_view::npos);
}

}  // namespace

// Not to be applied twice to the same text: the ampersand of an entity is escaped too, so "&lt;"
// would become "&amp;lt;".
void EscapeXml(std::string& text) {
    // One pass over the runs between the characters to escape; a text without any stays as it is.
    const std::size_t at = kEscapedCharacters.Next(text, 0);
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(text.size() + 16);
    AppendEscapedFrom(out, text, at);
    text.swap(out);
}

// text must not be a view into out: appending can move out's buffer while later runs are still to
// be copied from text.
void AppendEscapedXml(std::string& out, std::string_view text) {
    const std::size_t at = kEscapedCharacters.Next(text, 0);
    if (at == std::string_view::npos) {
        out.append(text);
        return;
    }
    AppendEscapedFrom(out, text, at);
}

std::string TitleCase(const std::string& text) {
    std::string blanked = text;
    std::replace(blanked.begin(), blanked.end(), '_', ' ');
    std::string out;
    out.reserve(blanked.size());
    for (std::size_t i = 0; i < blanked.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(blanked[i]);
        // The first character is taken before the printable test below, so a text that starts with
        // a non-printable character is not cut to nothing.
        if (i == 0) {
            out += static_cast<char>(std::toupper(c));
            continue;
        }
        if (!std::isprint(c)) break;
        // Looks at the blanked text, so a letter after an underscore keeps its case: "READ_CACHE"
        // gives "Read Cache", but "read_cache" gives "Read cache".
        out += blanked[i - 1] == ' ' ? static_cast<char>(c) : static_cast<char>(std::tolower(c));
    }
    return out;
}

std::string OperationDisplayName(const std::string& operationName) {
    std::string name = operationName;
    RemoveAll(name, "OPERATION_");
    return TitleCase(name);
}

std::string AssociationDisplayName(const std::string& associationName) {
    std::string name = associationName;
    RemoveAll(name, "ASSOCIATION_");
    return TitleCase(name);
}

namespace {

// What the display of an attribute takes from its name alone: the title and the prefix its
// enumerated values carry. A dump shows the same few hundred names for every device, so each
// thread keeps them (attribute names are the library's keys, a bounded set; an entry never moves,
// so a reference stays valid while later names are added).
struct NameTexts {
    std::string title;
    std::string valuePrefix;
};

// The reference points into the calling thread's own table, from which nothing is erased, so it
// lasts as long as that thread.
const NameTexts& TextsOfName(const std::string& name) {
    thread_local std::unordered_map<std::string, NameTexts> known;
    const auto found = known.find(name);
    if (found != known.end()) return found->second;
    std::string displayName = name;
    RemoveAll(displayName, "ATTR_NAME_");
    // The name ATTR_NAME_STATUS gives the title "Status" and the prefix "ATTR_VALUE_STATUS_". The
    // closing underscore belongs to the prefix, so removing it leaves the bare value.
    std::string prefix = name + "_";
    // The search resumes 11 characters on, the length of the "ATTR_VALUE_" just put in.
    for (std::size_t at = prefix.find("ATTR_NAME_"); at != std::string::npos;
         at = prefix.find("ATTR_NAME_", at + 11))
        prefix.replace(at, 10, "ATTR_VALUE_");
    return known.emplace(name, NameTexts{TitleCase(displayName), std::move(prefix)}).first->second;
}

// With the prefix "ATTR_VALUE_STATUS_", the value "ATTR_VALUE_STATUS_NOT_READY" becomes "Not
// Ready". The prefix may stand anywhere in the value; free text without it keeps its case and
// underscores.
std::string DisplayValueText(const NameTexts& texts, const std::string& valueText) {
    std::string value = valueText;
    EscapeXml(value);
    if (value.find(texts.valuePrefix) != std::string::npos) {
        RemoveAll(value, texts.valuePrefix);
        value = TitleCase(value);
    }
    return value;
}

}  // namespace

std::pair<std::string, std::string> AttributeDisplay(const std::string& name,
                                                     const std::string& valueText) {
    const NameTexts& texts = TextsOfName(name);
    return {texts.title, DisplayValueText(texts, valueText)};
}

namespace {

using Common::shared_ptr;
using Core::Device;

std::string Repeat(char c, std::size_t count) {
    return std::string(count, c);
}

// Appends every part to out (in place of chains of +, which g++ 12 misreports under -O2).
template <class... Parts>
void Append(std::string& out, const Parts&... parts) {
    (out.append(parts), ...);
}

// The display value of an attribute of those name texts; a list shows its elements' display
// values joined by ", ".
std::string DisplayValue(const NameTexts& texts, const Core::AttributeValue& value) {
    // Elements are converted one by one, before joining, so that an element carrying the prefix
    // does not cause its plain neighbours to be title-cased as well. An empty list gives an empty
    // text.
    if (const Core::AttributeList* list = value.Get<Core::AttributeList>()) {
        std::string joined;
        bool first = true;
        for (const Core::AttributeValue& element : *list) {
            if (!first) joined.append(", ");
            first = false;
            joined.append(DisplayValueText(texts, element.ToString()));
        }
        return joined;
    }
    return DisplayValueText(texts, value.ToString());
}

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the caller's own structure; localtime would return one shared between threads.
    localtime_r(&now, &local);
    char text[64] = {};
    // Day of the month padded with a blank: the 24-character form "Wed Jun  3 21:49:08 2026".
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
    return text;
}

// OperationDisplayName and AssociationDisplayName as a dump asks for them: the same few dozen
// names for every device, so each thread keeps them (an entry never moves).
const std::string& KnownDisplayName(const std::string& name, bool association) {
    // One table for operations and one for associations, because the same name can have a
    // different text in each.
    thread_local std::unordered_map<std::string, std::string> known[2];
    auto& names = known[association ? 1 : 0];
    const auto found = names.find(name);
    if (found != names.end()) return found->second;
    return names
        .emplace(name, association ? AssociationDisplayName(name) : OperationDisplayName(name))
        .first->second;
}

void AppendOperationsSection(std::string& out, const shared_ptr<Device>& device,
                             const std::string& label) {
    if (device->OperationsBegin() != device->OperationsEnd()) {
        Append(out, "\n\t", label, device->GetAttributeString(ATTR_NAME_TYPE),
               " Supported Operations\n\t", Repeat('-', 50), "\n");
        std::vector<std::string> names;
        // The names are copied out to be sorted, as the device keeps its own order; they sort by
        // raw name, not by the text shown. Each operation is then looked up again by its name.
        for (auto it = device->OperationsBegin(); it != device->OperationsEnd(); ++it)
            names.push_back((*it)->GetNameText());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            Append(out, "\t\t", KnownDisplayName(name, false), "\n");
            shared_ptr<Core::DeviceOperation> operation = device->GetOperation(name);
            // An operation that is not found, has no capability or has an empty capability text
            // still gets its name line, without the dotted rule.
            shared_ptr<Core::Capability> capability =
                operation ? operation->GetCapability(device) : shared_ptr<Core::Capability>();
            const std::string text = capability ? capability->ToText(3) : std::string();
            if (!text.empty()) Append(out, "\t\t", Repeat('.', 63), "\n", text, "\n");
        }
        out.append("\n");
    }
    // Independent of the block above: refusals are listed even when the device offers nothing, and
    // in the device's order rather than sorted.
    if (device->UnavailableOperationsBegin() != device->UnavailableOperationsEnd()) {
        Append(out, "\tUnsupported Operations\n\t", Repeat('-', 50), "\n");
        for (auto it = device->UnavailableOperationsBegin();
             it != device->UnavailableOperationsEnd(); ++it) {
            const Core::AttributeSource& record = **it;
            Append(out, "\t\t",
                   KnownDisplayName(record.GetAttributeString(ATTR_NAME_OPERATION_NAME), false),
                   " :\t",
                   AttributeDisplay(ATTR_NAME_UNAVAILABLE_REASON,
                                    record.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON))
                       .second,
                   "\n");
            const std::string comment =
                record.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT);
            if (!comment.empty()) Append(out, "\t\t\tComment: ", comment, "\n");
        }
        out.append("\n\n");
    }
}

// Where a dump written in pieces goes (null: the text is kept whole), and how much of the text
// is written at a time.
constexpr std::size_t kTreeTextPiece = 64 * 1024;

// Called after a child's section, not after each line, so out can grow well past 64 KiB before it
// is written. What stays below the limit is left for the caller to write at the end.
void PassOn(std::string& out, Common::OutputStream* stream) {
    if (stream == nullptr || out.size() < kTreeTextPiece) return;
    stream->Write(out.data(), out.size());
    out.clear();
}

// name and slot stay those of the server or controller at the top of the section, all the way
// down; kind describes the device at hand and becomes "Controller" for everything below the top.
// Headings of deeper devices therefore name the section's top device, not their direct parent.
void AppendDeviceSection(std::string& out, Common::OutputStream* stream,
                         const shared_ptr<Device>& device, const std::string& name,
                         const std::string& slot, const std::string& kind) {
    // A device without attributes shows neither operations nor associations, but its children are
    // still walked.
    if (device->AttributeCount() > 0) {
        for (auto it = device->AttributesBegin(); it != device->AttributesEnd(); ++it) {
            const NameTexts& texts = TextsOfName(it->first);
            Append(out, "\t", texts.title, " : ", DisplayValue(texts, it->second), "\n");
        }
        out.append("\n");
        std::string label;
        Append(label, name, " ", slot, " ", kind, " Device: ");
        AppendOperationsSection(out, device, label);
        out.append("\n");
        if (device->AssociationsBegin() != device->AssociationsEnd()) {
            Append(out, "\tDevice Associations\n\t", Repeat('-', 38), "\n");
            for (auto it = device->AssociationsBegin(); it != device->AssociationsEnd(); ++it) {
                Append(out, "\t\t", KnownDisplayName((*it)->GetName(), true), "\n");
                for (auto partner = (*it)->DevicesBegin(); partner != (*it)->DevicesEnd();
                     ++partner)
                    Append(out, "\t\t\t", (*partner)->GetAttributeString(ATTR_NAME_UNIQUE_ID),
                           "\n");
            }
            out.append("\n");
        }
    }
    out.append("\n");
    // The copy holds its own references, so the loop does not depend on the device's child list
    // staying unchanged during the recursion.
    const std::vector<shared_ptr<Device>> children(device->ChildrenBegin(), device->ChildrenEnd());
    for (const auto& child : children) {
        Append(out, kind, ": ", name, " Slot ", slot,
               "\tDevice: ", child->GetAttributeString(ATTR_NAME_TYPE), " \n", Repeat('=', 64),
               "\n\n");
        AppendDeviceSection(out, stream, child, name, slot, "Controller");
        PassOn(out, stream);
    }
    out.append("\n");
}

void AppendServerSection(std::string& out, Common::OutputStream* stream,
                         const shared_ptr<Device>& server) {
    const std::string product = server->GetAttributeString(ATTR_NAME_PRODUCT_NAME);
    Append(out, "Server:    ", product, " \n", Repeat('=', 64), "\n\n", "Server Attributes\n",
           Repeat('-', 21), "\n");
    // A server has no slot to show, so the headings of its children have nothing after "Slot".
    AppendDeviceSection(out, stream, server, product, "", "Server");
    out.append("\n\n");
}

void AppendControllerSection(std::string& out, Common::OutputStream* stream,
                             const shared_ptr<Device>& controller) {
    const std::string marketingName = controller->GetAttributeString(ATTR_NAME_MARKETING_NAME);
    const std::string slot = controller->GetAttributeString(ATTR_NAME_SLOT);
    std::string heading;
    Append(heading, "Controller:    ", marketingName, "\tSlot:", slot);
    Append(out, "\n", Repeat('=', 80), "\n", heading, "\n\n", "Controller Attributes\n",
           Repeat('-', 47), "\n");
    AppendDeviceSection(out, stream, controller, marketingName, slot, "Controller");
    // Comes after the whole subtree and outside the attribute test in AppendDeviceSection, so a
    // controller's operations stand here under its heading even when it has no attributes.
    AppendOperationsSection(out, controller, heading);
}

Core::DeviceList FindByType(const shared_ptr<Device>& root, const char* type) {
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    return found;
}

}  // namespace

}  // namespace TreeText

namespace Schema {

std::string ModRoot::GetTreeText() {
    std::string text;
    // Without a stream PassOn never empties the text, so it comes back whole.
    WriteTreeText(text, nullptr, nullptr);
    return text;
}

void ModRoot::WriteTreeText(Common::OutputStream& out, Core::Device::ReenumeratePredicate* policy) {
    std::string text;
    WriteTreeText(text, &out, policy);
    // Writes what remained below the piece size, or just the opening lines when the tree had no
    // root device. The tree lock is already released here, unlike for the pieces written during
    // the walk.
    out.Write(text.data(), text.size());
}

void ModRoot::WriteTreeText(std::string& text, Common::OutputStream* stream,
                            Core::Device::ReenumeratePredicate* policy) {
    using namespace TreeText;
    // The whole walk holds the tree still.
    const Common::shared_ptr<TreeMutex> mutex = GetTreeMutex();
    // Held until the function returns, including while PassOn writes, so a slow stream keeps
    // others off the tree. The mutex pointer is declared first and so outlives the lock.
    Common::Synchronization::ScopedMutexLock<TreeMutex> treeLock(*mutex);
    {
        // Reenumeration comes before the searches below, so they find the devices of the renewed
        // tree. A null policy means a default predicate, which lives just for this call.
        Core::Device::ReenumeratePredicate everything;
        Reenumerate(policy != nullptr ? *policy : everything);
    }
    Append(text, "Date captured: ", LocalTimeText(), "\n", "\n");
    Append(text, "VELDAPI Version: ", Core::GetLibraryVersionWithTag(), " ",
           std::string(Core::GetBuildDate()), "\n", "\n\n");
    const Common::shared_ptr<Core::Device> self = GetSelf();
    if (!self) return;
    // A controller or adapter that stands below a server appears twice: inside the server's
    // section and again in its own. A type with no device adds nothing.
    for (const auto& server : FindByType(self, ATTR_VALUE_TYPE_SERVER))
        AppendServerSection(text, stream, server);
    for (const auto& controller : FindByType(self, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        AppendControllerSection(text, stream, controller);
    for (const auto& adapter : FindByType(self, ATTR_VALUE_TYPE_HBA))
        AppendControllerSection(text, stream, adapter);
}

}  // namespace Schema
