// The browser pages' text tables: key -> UTF-8 text, read from the string-table files below
// "<parent of the HTML root>/strings/" and from an optional updates file, and written to the
// pages as a JSON object.
//
// Table file (JSON object form, UTF-8, a byte-order mark accepted), one entry per line:
//   "KEY":"text",          plain form
//   "KEY":[3,"text"],      indexed form (the index is ignored)
// Lines of two bytes or fewer ("{", "}", empty lines) and lines without ":" are skipped; the key
// "STR_LAST_STRING_SENTINEL" is never stored. Texts are unescaped (UnescapeText).
// Updates file (CSV form in a code page): KEY,"text" per line; only keys of 0-9, A-Z and "_" and
// non-empty texts are used; texts are unescaped, then converted to UTF-8.
// Invalid UTF-8 in a table file reads as U+FFFD, as does a byte the code page does not map.
//
// The three tables of the library (H base, H reply, M) are process-wide and not locked: only the
// start-up and the router (under its mutex) touch them.
#pragma once

#include <cstdio>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/src/Streams.h"

namespace KVTCOMMON {

using StringTable = Common::map<std::string, std::string>;

struct StringTables {
    StringTable hBase;   // "HStrings.json"
    StringTable hReply;  // rebuilt from hBase for each string-map request
    StringTable m;       // "MStrings.json", with the language replacements read so far
};
StringTables& GetStringTables();

// The text between the first and the last double quote when the text holds two of them, else
// the text unchanged.
std::string StripQuotes(const std::string& text);
// Backslash, double quote, CR, LF and tab as \\ \" \r \n \t.
std::string EscapeText(const std::string& text);
// The reverse, as five replace-all passes (\\, \", \r, \n, \t in that order).
std::string UnescapeText(const std::string& text);
// Valid UTF-8 unchanged; every byte that does not begin a valid sequence becomes U+FFFD.
std::string SanitizeUTF8(const std::string& text);
// 8-bit text in a Windows code page (932, 936, 1251, 1252 ...) as UTF-8.
std::string CodePageToUTF8(const std::string& text, int codePage);

// Reads a table file's text.
class JSONFileHandler {
public:
    explicit JSONFileHandler(std::string content) : content_(std::move(content)) {}
    // Replaces the texts of keys the table holds; adds new keys only with addNew. True when the
    // file had at least one line.
    bool Process(StringTable& table, bool addNew);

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

// "<parent of the HTML root>/strings" (trailing separators of the root removed first).
std::string GetStringsFolder(const std::string& htmlRoot);
// Reads <strings folder>/<fileName> (beneath that folder only) into the table, adding new keys;
// a file that does not open leaves the table as it is and prints the error line.
void LoadStringTable(StringTable& table, const std::string& htmlRoot, const std::string& fileName);
// Empties the three tables, then loads "HStrings.json" into H base and "MStrings.json" into M.
void ReloadStringTables(const std::string& htmlRoot);

// Prints "Error opening file. Code: %d\n" to the standard error.
void PrintOpenError(int error);

}  // namespace KVTCOMMON
