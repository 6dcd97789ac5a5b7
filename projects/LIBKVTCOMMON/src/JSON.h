// The JSON writer of every reply: values that hold their own serialised text.
//
// A JSONValue is its JSON text ("null" by default). A JSONConstant is a number, a text or a
// literal; a JSONArray or JSONObject holds the text of the elements or members added so far.
// Adding copies the added value's text at that moment: finish a child before adding it.
// Output is compact: the only blanks are the ones around the colon of a member ("name" : value).
// Members keep their order; a name added twice is written twice. Texts and member names are
// escaped so that any byte string gives valid JSON: backslash and quote, CR as \r, LF as \n,
// every other byte below 0x20 as \u00XX; bytes from 0x80 up pass unchanged (UTF-8 stays UTF-8).
// Plain values: copy them freely; no locks.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"

namespace KVTCOMMON {

class JSONValue {
public:
    JSONValue() : text_("null") {}
    virtual ~JSONValue() = default;
    JSONValue(const JSONValue&) = default;
    JSONValue& operator=(const JSONValue&) = default;
    // The JSON text.
    virtual std::string ToString() const { return text_; }

protected:
    std::string text_;
};

class JSONConstant : public JSONValue {
public:
    // A number: the value's low 32 bits as an unsigned decimal (-1 gives 4294967295).
    explicit JSONConstant(int value);
    explicit JSONConstant(long value);
    explicit JSONConstant(unsigned int value) : JSONConstant(static_cast<long>(value)) {}
    explicit JSONConstant(unsigned long value) : JSONConstant(static_cast<long>(value)) {}
    explicit JSONConstant(long long value) : JSONConstant(static_cast<long>(value)) {}
    explicit JSONConstant(unsigned long long value) : JSONConstant(static_cast<long>(value)) {}
    // Flags are texts: JSONConstant("true", false, false).
    JSONConstant(bool) = delete;
    // A text constant; see SetText.
    JSONConstant(const std::string& text, bool quoted, bool escapeAll);
    JSONConstant(std::string&& text, bool quoted, bool escapeAll);
    // A quoted text with every byte escaped.
    explicit JSONConstant(const char* text);

    // Not quoted: the text as it is (for true, false and ready-made JSON). Quoted with
    // escapeAll: every byte as \u00xx between quotes. Quoted: escaped (see above) between quotes.
    void SetText(const std::string& text, bool quoted, bool escapeAll);
};

class JSONArray : public JSONValue {
public:
    JSONArray() { text_.clear(); }
    // Appends value's current text, after a comma unless the array text is still empty.
    void Add(const JSONValue& value);
    std::string ToString() const override { return "[" + text_ + "]"; }
};

// A member: name and the value's JSON text.
using JSONMember = Common::pair<std::string, std::string>;

class JSONObject : public JSONValue {
public:
    JSONObject() { text_.clear(); }
    // Appends the member, after a comma unless the object text is still empty.
    void Add(const JSONMember& member) { AddText(member.first, member.second); }
    // The same for a name and a value's JSON text, copied once (a kept reply's whole text).
    void AddText(const std::string& name, const std::string& valueText);
    std::string ToString() const override { return "{" + text_ + "}"; }
    // The members' text: ToString without the braces, not copied.
    const std::string& MembersText() const { return text_; }
};

JSONMember MakeJSONMember(std::string name, const JSONValue& value);
// "\"" name "\" : " valueText, the name escaped.
std::string FormatJSONMember(const std::string& name, const std::string& valueText);
// The text escaped for use between JSON quotes (without the quotes); bytes that are not UTF-8
// become U+FFFD.
std::string EscapeJSONText(const std::string& text);
// A quoted text with every character escaped: each UTF-8 character as \uxxxx of its code point
// (a surrogate pair above U+FFFF), so a reader gets the characters back, not their bytes; bytes
// that are not UTF-8 become U+FFFD. (JSONConstant's escapeAll escapes bytes: for binary content.)
JSONConstant CharacterEscapedText(const std::string& text);

}  // namespace KVTCOMMON
