// The pages' text tables: key -> UTF-8 text, read from "<parent of the HTML root>/strings/" and an
// optional updates file, written to the pages as a JSON object.
// Table file (JSON object form, UTF-8, BOM accepted), an entry per line, "KEY":"text" or
// "KEY":[3,"text"] (index ignored); lines of two bytes or fewer and without ":" are skipped,
// "STR_LAST_STRING_SENTINEL" never stored, texts unescaped (UnescapeText). Updates file (CSV in a
// code page): KEY,"text" a line, only keys of 0-9, A-Z and "_" with non-empty texts. Invalid UTF-8
// or an unmapped byte reads as U+FFFD.
// The three tables (H base, H reply, M) are process-wide and unlocked: only start-up and the router
// (under its mutex) touch them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "COMMON/inc/Containers.h"
#include "COMMON/src/Streams.h"

namespace KVTCOMMON {

using StringTable = Common::map<std::string, std::string>;

// A table read once and then only looked up and written: every key and text in one buffer and an
// index sorted by key. The English table has thousands of entries, which as a StringTable cost
// a node and two texts each, held for the process's life.
class PackedStringTable {
public:
    struct Entry {
        std::string_view key;
        std::string_view text;
    };
    bool Empty() const { return slots_.empty(); }
    std::size_t Size() const { return slots_.size(); }
    void Clear();
    // The i-th entry in key order (i below Size()).
    Entry At(std::size_t i) const;
    // The text of key, none when absent.
    std::optional<std::string_view> Find(std::string_view key) const;
    bool Contains(std::string_view key) const { return Find(key).has_value(); }
    // Replaces the table by the entries of a table file's text (JSONFileHandler's forms and rules;
    // a key given twice keeps its last text), packed into the text's own buffer. True when the
    // file had at least one line.
    bool Load(std::string content);

private:
    struct Slot {  // the text follows its key in bytes_
        std::uint32_t keyAt;
        std::uint32_t keyLength;
        std::uint32_t textLength;
    };
    std::string_view KeyOf(const Slot& slot) const {
        return std::string_view(bytes_).substr(slot.keyAt, slot.keyLength);
    }
    std::string_view TextOf(const Slot& slot) const {
        return std::string_view(bytes_).substr(slot.keyAt + slot.keyLength, slot.textLength);
    }
    std::string bytes_;
    std::vector<Slot> slots_;
};

struct StringTables {
    PackedStringTable hBase;  // "HStrings.json"
    StringTable hReply;       // what the last string-map request replaced or added over hBase
    StringTable m;            // "MStrings.json", with the language replacements read so far
};
StringTables& GetStringTables();

// The text between the first and the last double quote when the text holds two of them, else
// the text unchanged.
std::string StripQuotes(const std::string& text);
// Backslash, double quote, CR, LF and tab as \\ \" \r \n \t.
std::string EscapeText(std::string_view text);
// The reverse, as five replace-all passes (\\, \", \r, \n, \t in that order).
std::string UnescapeText(const std::string& text);
// Valid UTF-8 unchanged; every byte that does not begin a valid sequence becomes U+FFFD.
std::string SanitizeUTF8(std::string_view text);
// 8-bit text in a Windows code page (932, 936, 1251, 1252 ...) as UTF-8.
std::string CodePageToUTF8(const std::string& text, int codePage);

// Reads a table file's text.
class JSONFileHandler {
public:
    explicit JSONFileHandler(std::string content) : content_(std::move(content)) {}
    // Replaces the texts of keys the table holds; adds new keys only with addNew. True when the
    // file had at least one line.
    bool Process(StringTable& table, bool addNew);
    // Replaces the texts of keys base or overlay holds, in overlay (base stays as it is).
    bool Process(const PackedStringTable& base, StringTable& overlay);

private:
    std::string content_;
};

// Reads an updates file.
class CSVFileHandler {
public:
    explicit CSVFileHandler(std::string path) : path_(std::move(path)) {}
    CSVFileHandler(const CSVFileHandler&) = delete;
    CSVFileHandler& operator=(const CSVFileHandler&) = delete;
    ~CSVFileHandler();
    // Opens the file (closing an open one first); prints "Error opening file. Code: %d\n" to the
    // standard error when it does not open. True when open.
    bool Open(int codePage);
    // Inserts every usable entry, replacing texts of keys present. True when a line was read.
    bool Process(StringTable& table);

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    int codePage_ = 1252;
};

// The table as a JSON object: "{\n", one "\"key\":\"text\"" line per entry in key order (commas
// between), "}". Texts are escaped (EscapeText) and every other byte below 0x20, in keys and
// texts, written as \u00XX, so the object is valid JSON whatever a file held. True.
bool WriteStringTableJSON(const StringTable& table, Common::OutputStream& stream);
// The same for base with overlay's entries over it (an overlay text wins over base's).
bool WriteStringTableJSON(const PackedStringTable& base, const StringTable& overlay,
                          Common::OutputStream& stream);

// "<parent of the HTML root>/strings" (trailing separators of the root removed first).
std::string GetStringsFolder(const std::string& htmlRoot);
// Reads <strings folder>/<fileName> (beneath that folder only) into the table, adding new keys;
// a file that does not open leaves the table as it is and prints the error line.
void LoadStringTable(StringTable& table, const std::string& htmlRoot, const std::string& fileName);
// The same into a packed table, which the file's entries replace.
void LoadStringTable(PackedStringTable& table, const std::string& htmlRoot,
                     const std::string& fileName);
// Empties the three tables, then loads "HStrings.json" into H base and "MStrings.json" into M.
void ReloadStringTables(const std::string& htmlRoot);

// Prints "Error opening file. Code: %d\n" to the standard error.
void PrintOpenError(int error);

}  // namespace KVTCOMMON
