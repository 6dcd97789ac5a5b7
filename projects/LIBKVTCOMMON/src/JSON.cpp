#include "LIBKVTCOMMON/src/JSON.h"

#include <algorithm>
#include <cstdint>

#include "COMMON/src/CompilerQuirks.h"
#include "LIBKVTCOMMON/src/StringTables.h"

namespace KVTCOMMON {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, unsigned char byte) {
    out += "\\u00";
    out += HexDigits[byte >> 4];
    out += HexDigits[byte & 0xF];
}

}  // namespace

std::string EscapeJSONText(const std::string& input) {
    // A reply may echo request bytes: anything that is not UTF-8 becomes U+FFFD, so the reply
    // stays valid JSON text.
    const bool ascii = std::all_of(input.begin(), input.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string sanitized = ascii ? std::string() : SanitizeUTF8(input);
    const std::string& text = ascii ? input : sanitized;
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (byte < 0x20)
                    AppendUnicodeEscape(out, byte);
                else
                    out += c;
        }
    }
    return out;
}

JSONConstant::JSONConstant(int value) : JSONConstant(static_cast<long>(value)) {}

JSONConstant::JSONConstant(long value) {
    text_ = std::to_string(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

JSONConstant::JSONConstant(const std::string& text, bool quoted, bool escapeAll) {
    SetText(text, quoted, escapeAll);
}

JSONConstant::JSONConstant(const char* text) {
    SetText(text == nullptr ? std::string() : std::string(text), true, true);
}

void JSONConstant::SetText(const std::string& text, bool quoted, bool escapeAll) {
    if (!quoted) {
        text_ = text;
        return;
    }
    std::string out = "\"";
    if (escapeAll) {
        out.reserve(text.size() * 6 + 2);
        for (const char c : text) AppendUnicodeEscape(out, static_cast<unsigned char>(c));
    } else {
        out += EscapeJSONText(text);
    }
    out += '"';
    text_ = std::move(out);
}

void JSONArray::Add(const JSONValue& value) {
    if (!text_.empty()) text_ += ',';
    text_ += value.ToString();
}

void JSONObject::Add(const JSONMember& member) {
    if (!text_.empty()) text_ += ',';
    text_ += FormatJSONMember(member.first, member.second);
}

JSONMember MakeJSONMember(std::string name, const JSONValue& value) {
    return JSONMember(name, value.ToString());
}

std::string FormatJSONMember(const std::string& name, const std::string& valueText) {
    KVT_GCC12_BOGUS_RESTRICT(return "\"" + EscapeJSONText(name) + "\" : " + valueText;)
}

}  // namespace KVTCOMMON
