/*
 * Builds JSON as plain strings: no tree of values is kept, since a container holds just the joined
 * text of what was added to it. Texts and member names are escaped on the way in, while a value's
 * text is appended as it stands and must already be JSON. Two kinds of full escaping live here:
 * SetText with escapeAll works byte by byte, CharacterEscapedText decodes UTF-8 first and escapes
 * code points.
 */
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
    // The cleaned copy is made only for text with a byte from 0x80 up; it is a named local because
    // the reference below may bind to it.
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
                // Compared as unsigned: where char is signed, bytes from 0x80 up would be negative
                // and count as control characters.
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
    // The narrowing drops the high bits: 4294967298 is written as 2.
    text_ = std::to_string(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

JSONConstant::JSONConstant(const std::string& text, bool quoted, bool escapeAll) {
    SetText(text, quoted, escapeAll);
}

JSONConstant::JSONConstant(std::string&& text, bool quoted, bool escapeAll) {
    // Only unquoted text can take over the caller's buffer; quoted text has to be built anew.
    if (quoted)
        SetText(text, quoted, escapeAll);
    else
        text_ = std::move(text);
}

JSONConstant::JSONConstant(const char* text) {
    // A null pointer gives the empty quoted text, not the literal null.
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

void JSONObject::AddText(const std::string& name, const std::string& valueText) {
    // Appended in place: a member may hold a console line's whole output.
    if (!text_.empty()) text_ += ',';
    text_ += '"';
    text_ += EscapeJSONText(name);
    text_ += "\" : ";
    text_ += valueText;
}

JSONMember MakeJSONMember(std::string name, const JSONValue& value) {
    return JSONMember(name, value.ToString());
}

JSONConstant CharacterEscapedText(const std::string& text) {
    // A console line's output runs to hundreds of kilobytes, mostly ASCII: each character is
    // written in place as its escape, six bytes a character at most (a surrogate pair's twelve
    // stand for four bytes).
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string sanitized = ascii ? std::string() : SanitizeUTF8(text);
    const std::string& valid = ascii ? text : sanitized;
    // Sized for the worst case, so the writes through the pointer need no checks; é takes two
    // bytes, reserving twelve, and uses six.
    std::string out(valid.size() * 6 + 2, '\0');
    char* at = out.data();
    *at++ = '"';
    const auto escape = [&at](std::uint32_t unit) {
        at[0] = '\\';
        at[1] = 'u';
        at[2] = HexDigits[(unit >> 12) & 0xF];
        at[3] = HexDigits[(unit >> 8) & 0xF];
        at[4] = HexDigits[(unit >> 4) & 0xF];
        at[5] = HexDigits[unit & 0xF];
        at += 6;
    };
    for (std::size_t from = 0; from < valid.size();) {
        const auto lead = static_cast<unsigned char>(valid[from]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask strips the length bits of the lead byte: for C3 A9 it is 0x1F, leaving 3, and
        // (3 << 6) | 0x29 gives 0xE9.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(valid[from + k]) & 0x3F);
        from += length;
        if (code < 0x10000) {
            escape(code);
        } else {
            // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give d83d, its low ten bits
            // 0x200 give de00.
            escape(0xD800 + ((code - 0x10000) >> 10));
            escape(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    *at++ = '"';
    // Cuts off the unused tail, which would otherwise follow the closing quote as zero bytes.
    out.resize(static_cast<std::size_t>(at - out.data()));
    // Passed as unquoted because the quotes and escapes are already in the text; quoting would
    // escape it a second time.
    return JSONConstant(std::move(out), false, false);
}

std::string FormatJSONMember(const std::string& name, const std::string& valueText) {
    KVT_GCC12_BOGUS_RESTRICT(return "\"" + EscapeJSONText(name) + "\" : " + valueText;)
}

}  // namespace KVTCOMMON
