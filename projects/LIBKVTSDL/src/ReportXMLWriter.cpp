// The XML and SSD wear gauge JSON renderings of the report tree.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "LIBKVTCOMMON/src/StringTables.h"
#include "LIBKVTSDL/src/ReportTexts.h"
#include "LIBKVTSDL/src/ReportTree.h"

namespace KVTSDL_PRIVATE {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kXmlLineEnd = "\r\n"sv;
constexpr char kReplacementChar[] = "\xEF\xBF\xBD";

// An attribute value made safe for a double-quoted XML attribute: the markup characters as
// entities, TAB, LF and CR as character references (kept through attribute normalisation), and
// any other control byte or byte outside well-formed UTF-8 as U+FFFD, so the file stays well
// formed whatever a device reports.
std::string EscapeXMLAttribute(std::string_view text) {
    const std::string valid = KVTCOMMON::SanitizeUTF8(std::string(text));
    std::string out;
    out.reserve(valid.size());
    for (const char ch : valid) {
        switch (ch) {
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
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\0':
                break;
            default:
                if (static_cast<unsigned char>(ch) < 0x20)
                    out += kReplacementChar;
                else
                    out += ch;
        }
    }
    return out;
}

// The bytes EscapeXMLAttribute may change, marked in a table: the scan runs over every value of
// the report, and one lookup per byte costs less than the six tests it stands for.
struct XMLAttributeEscapes {
    bool marked[256] = {};
    constexpr XMLAttributeEscapes() {
        for (int c = 0; c < 256; ++c) marked[c] = c < 0x20 || c > 0x7E;
        for (const char c : {'&', '<', '>', '"'}) marked[static_cast<unsigned char>(c)] = true;
    }
};
constexpr XMLAttributeEscapes kXMLAttributeEscapes;

// Whether text holds a byte EscapeXMLAttribute may change, eight bytes a step (the scan runs
// over every value of the report).
bool NeedsXMLAttributeEscape(std::string_view text) {
    const char* at = text.data();
    std::size_t left = text.size();
    for (; left >= 8; at += 8, left -= 8) {
        const std::uint64_t bytes = EightBytes::Load(at);
        if ((EightBytes::Unprintables(bytes) | EightBytes::Equal(bytes, '&') |
             EightBytes::Equal(bytes, '<') | EightBytes::Equal(bytes, '>') |
             EightBytes::Equal(bytes, '"')) != 0)
            return true;
    }
    for (; left > 0; ++at, --left)
        if (kXMLAttributeEscapes.marked[static_cast<unsigned char>(*at)]) return true;
    return false;
}

// A tag made in room the thread keeps: its pieces are copied in without a length check each (a
// tag's room is made once for all of its pieces), and the tag is written in one piece.
class TagText {
public:
    // Room for at least more bytes past those written.
    void Reserve(std::size_t more) {
        if (room_.size() - used_ < more) room_.resize(std::max(2 * room_.size(), used_ + more));
    }
    // Copies in text; Reserve made room for it.
    void Put(std::string_view text) {
        std::memcpy(room_.data() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void Put(char c) { room_[used_++] = c; }
    void PutBlanks(std::size_t count) {
        std::memset(room_.data() + used_, ' ', count);
        used_ += count;
    }
    // Copies in text, with room made for it.
    void Append(std::string_view text) {
        Reserve(text.size());
        Put(text);
    }
    void Clear() { used_ = 0; }
    void WriteTo(Common::OutputStream& stream) const { stream.Write(room_.data(), used_); }

private:
    std::string room_;
    std::size_t used_ = 0;
};

// EscapeXMLAttribute(text) appended to out: text as it is when it holds nothing to escape
// (printable ASCII without markup characters, as nearly every report value is).
void AppendXMLAttributeValue(TagText& out, std::string_view text) {
    if (NeedsXMLAttributeEscape(text))
        out.Append(EscapeXMLAttribute(text));
    else
        out.Append(text);
}

std::string JSONString(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

void WriteJSONKey(Common::OutputStream& stream, const std::string& key) {
    stream.WriteString(JSONString(key)).WriteText(" : ");
}

// The attributes of node as "key" : "value" lines, the first without a separator.
void WriteJSONMembers(Common::OutputStream& stream, const Property& node,
                      const std::string& indent) {
    bool first = true;
    node.ForEachAttribute([&](const std::string& key, std::string_view value) {
        if (!first) stream.WriteText(",\r\n");
        first = false;
        stream.WriteString(indent);
        WriteJSONKey(stream, key);
        stream.WriteString(JSONString(value));
    });
}

const char* StructureListName(const std::string& id) {
    if (id == "SSD Wear Gauge") return "SSDWearGauge";
    if (id == "Physical Drive Status") return "PhysicalDriveStatus";
    if (id == "Physical Drive Info") return "PhysicalDriveInfo";
    if (id == "Identify Controller") return "IdentifyController";
    return nullptr;
}

PropertyComposite* AsComposite(const PropertyHandle& node) {
    return dynamic_cast<PropertyComposite*>(node.Get());
}

// " key=\"" as a tag names the attribute under that interned key, made once per thread: every
// field's tag names the same few dozen keys, and one append costs less than the three it stands
// for.
const std::string& XMLAttributeOpening(std::uint32_t key) {
    thread_local std::vector<std::string> openings;
    if (key >= openings.size()) openings.resize(static_cast<std::size_t>(key) + 1);
    std::string& opening = openings[key];
    if (opening.empty()) opening.append(" "sv).append(InternedReportName(key)).append("=\""sv);
    return opening;
}

}  // namespace

void PropertyComposite::WriteXML(Common::OutputStream& stream, int depth) {
    // Each tag is made in room the thread keeps and written in one piece (the children's tags are
    // made in it after this one's start tag has gone).
    thread_local TagText tag;
    const std::size_t indent = static_cast<std::size_t>(depth) * 3;
    const std::string& name = GetName();
    tag.Clear();
    tag.Reserve(indent + 1 + name.size());
    tag.PutBlanks(indent);
    tag.Put('<');
    tag.Put(name);
    static const ReportName metaStructure("MetaStructure");
    const bool structure = metaStructure.Names(*this);
    ForEachAttributeKey([&](std::uint32_t key, std::string_view stored) {
        if (structure && InternedReportName(key) == "variation") return;
        const std::string& opening = XMLAttributeOpening(key);
        tag.Append(opening);
        if (structure && InternedReportName(key) == "id" && !AttributeView("variation").empty()) {
            std::string value(stored);
            value += " (" + GetAttribute("variation") + ")";
            AppendXMLAttributeValue(tag, value);
        } else {
            AppendXMLAttributeValue(tag, stored);
        }
        tag.Append("\""sv);
    });
    if (!HasChildren()) {
        tag.Append("/>"sv);
        tag.Append(kXmlLineEnd);
        tag.WriteTo(stream);
        return;
    }
    tag.Append(">"sv);
    tag.Append(kXmlLineEnd);
    tag.WriteTo(stream);
    if (!ReportsEnding())
        for (auto child = ChildrenBegin(); child != ChildrenEnd(); ++child)
            (*child)->Write(stream, kFormatXML, false, depth + 1);
    tag.Clear();
    tag.Reserve(indent + 2 + name.size() + 1 + kXmlLineEnd.size());
    tag.PutBlanks(indent);
    tag.Put("</"sv);
    tag.Put(name);
    tag.Put('>');
    tag.Put(kXmlLineEnd);
    tag.WriteTo(stream);
}

void PropertyComposite::WriteJSONAttributes(Common::OutputStream& stream, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 3, ' ');
    stream.WriteString(indent).WriteText("{\r\n");
    WriteJSONMembers(stream, *this, indent + "   ");
    stream.WriteText("\r\n").WriteString(indent).WriteText("}");
}

void PropertyComposite::WriteJSONMetaPropertyList(Common::OutputStream& stream, int mode, int depth,
                                                  const std::string& key) {
    const std::string lineEnd = mode == 6 ? "\r\n" : "";
    const std::string indent =
        mode == 6 ? std::string(static_cast<std::size_t>(depth) * 3, ' ') : "";
    stream.WriteText(",").WriteString(lineEnd).WriteString(indent);
    WriteJSONKey(stream, key);
    stream.WriteString(lineEnd).WriteString(indent).WriteText("[").WriteString(lineEnd);
    bool first = true;
    for (auto at = ChildrenBegin(); at != ChildrenEnd(); ++at) {
        PropertyComposite* item = AsComposite(*at);
        if (!item || item->GetName() != "MetaProperty") continue;
        if (!first) stream.WriteText(", ").WriteString(lineEnd);
        first = false;
        item->WriteJSONAttributes(stream, depth + 1);
    }
    stream.WriteString(lineEnd).WriteString(indent).WriteText("]");
}

void PropertyComposite::WriteJSONDevices(Common::OutputStream& stream, int mode, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 3, ' ');
    const std::string inner = indent + "   ";
    stream.WriteString(indent).WriteText("{\r\n");
    WriteJSONMembers(stream, *this, inner);
    int childDepth = depth + 1;
    bool listOpen = false;
    for (auto at = ChildrenBegin(); at != ChildrenEnd(); ++at) {
        PropertyComposite* node = AsComposite(*at);
        if (!node) continue;
        const std::string name = node->GetName();
        if (name == "Device") {
            if (!listOpen) {
                stream.WriteText(",\r\n").WriteString(inner);
                WriteJSONKey(stream, "DeviceList");
                stream.WriteText("\r\n").WriteString(inner).WriteText("[\r\n");
                ++childDepth;
                listOpen = true;
            } else {
                stream.WriteText(",\r\n");
            }
            node->WriteJSONDevices(stream, mode, childDepth);
        } else if (name == "MetaStructure") {
            if (const char* list = StructureListName(node->GetAttribute("id")))
                node->WriteJSONMetaPropertyList(stream, mode, childDepth, list);
        }
    }
    if (listOpen) stream.WriteText("\r\n").WriteString(inner).WriteText("]");
    stream.WriteText("\r\n").WriteString(indent).WriteText("}");
}

void PropertyComposite::WriteSSDWearJSON(Common::OutputStream& stream, int mode) {
    stream.WriteText("var SSDWearGaugeReportJSON = { \r\n   ");
    WriteJSONKey(stream, "SSDWearGaugeReport");
    stream.WriteText("\r\n   {\r\n");
    if (HasChildren()) {
        stream.WriteText("      ");
        WriteJSONKey(stream, "MetaPropertyList");
        stream.WriteText("\r\n      [\r\n");
        auto it = ChildrenBegin();
        for (bool first = true; it != ChildrenEnd() && (*it)->GetName() == "MetaProperty"; ++it) {
            if (!first) stream.WriteText(", \r\n");
            first = false;
            if (PropertyComposite* node = AsComposite(*it)) node->WriteJSONAttributes(stream, 3);
        }
        stream.WriteText("\r\n      ],\r\n      ");
        WriteJSONKey(stream, "DeviceList");
        stream.WriteText("\r\n      [\r\n");
        for (bool first = true; it != ChildrenEnd() && (*it)->GetName() == "Device"; ++it) {
            if (!first) stream.WriteText(", \r\n");
            first = false;
            if (PropertyComposite* node = AsComposite(*it)) node->WriteJSONDevices(stream, mode, 3);
        }
        stream.WriteText("\r\n      ]\r\n");
    }
    stream.WriteText("   }\r\n}");
}

}  // namespace KVTSDL_PRIVATE
