#include "LIBKVTCOMMON/src/StringTables.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "LIBKVTCOMMON/src/FilesBeneath.h"
#include "LIBKVTCOMMON/src/Paths.h"
#include "LIBKVTCOMMON/src/TextConversions.h"

namespace KVTCOMMON {

namespace {

constexpr char kSentinel[] = "STR_LAST_STRING_SENTINEL";
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The lines of a text, each with its line feed (a CR LF ending counts as a line feed, as a file
// read in text mode gives it); the last line may lack one.
Common::vector<std::string> SplitLines(const std::string& text) {
    Common::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.PushBack(text.substr(start));
            break;
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.PushBack(line + "\n");
        start = end + 1;
    }
    return lines;
}

// Key and text of a table-file line; false for an invalid line.
bool ParseJSONLine(const std::string& line, std::string& key, std::string& text) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    key = StripQuotes(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    const std::size_t open = value.find('[');
    if (open != std::string::npos) {
        const std::size_t close = value.rfind(']');
        if (close == std::string::npos || close < open) return false;
        const std::size_t comma = value.find(',', open);
        if (comma == std::string::npos || comma > close) return false;
        value = value.substr(comma + 1, close - comma - 1);
    }
    text = UnescapeText(StripQuotes(value));
    return true;
}

bool IsUpdateKey(const std::string& key) {
    if (key.empty()) return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_')) return false;
    return true;
}

// Bytes below 0x20 that EscapeText leaves as they are, as \u00XX.
std::string EscapeControlBytes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

std::size_t UTF8SequenceLength(const std::string& text, std::size_t at) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = b(at);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (b(at + 1) < low || b(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (b(at + i) < 0x80 || b(at + i) > 0xBF) return 0;
    return length;
}

}  // namespace

StringTables& GetStringTables() {
    static StringTables* tables = new StringTables();
    return *tables;
}

void PrintOpenError(int error) {
    std::fprintf(stderr, "Error opening file. Code: %d\n", error);
}

std::string StripQuotes(const std::string& text) {
    const std::size_t first = text.find('"');
    const std::size_t last = text.rfind('"');
    if (first == std::string::npos || first == last) return text;
    return text.substr(first + 1, last - first - 1);
}

std::string EscapeText(const std::string& text) {
    std::string out = text;
    ReplaceAll(out, "\\", "\\\\");
    ReplaceAll(out, "\"", "\\\"");
    ReplaceAll(out, "\r", "\\r");
    ReplaceAll(out, "\n", "\\n");
    ReplaceAll(out, "\t", "\\t");
    return out;
}

std::string UnescapeText(const std::string& text) {
    std::string out = text;
    ReplaceAll(out, "\\\\", "\\");
    ReplaceAll(out, "\\\"", "\"");
    ReplaceAll(out, "\\r", "\r");
    ReplaceAll(out, "\\n", "\n");
    ReplaceAll(out, "\\t", "\t");
    return out;
}

std::string SanitizeUTF8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = UTF8SequenceLength(text, at);
        if (length == 0) {
            out += kReplacement;
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

std::string CodePageToUTF8(const std::string& text, int codePage) {
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = ::iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return SanitizeUTF8(text);
    std::string out;
    std::string input = text;
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte the code page does not map (or a cut multi-byte character).
            out += kReplacement;
            ++in;
            --inLeft;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
    return out;
}

bool JSONFileHandler::Process(StringTable& table, bool addNew) {
    std::string content = content_;
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
    const Common::vector<std::string> lines = SplitLines(content);
    for (const std::string& raw : lines) {
        if (raw.size() <= 2) continue;
        std::string line = SanitizeUTF8(raw);
        if (line.back() == '\n') line.pop_back();
        std::string key, text;
        if (!ParseJSONLine(line, key, text) || key == kSentinel) continue;
        auto found = table.Find(key);
        if (found != table.End())
            found->second = text;
        else if (addNew)
            table.Insert(key, text);
    }
    return !lines.Empty();
}

CSVFileHandler::~CSVFileHandler() {
    if (file_ != nullptr) std::fclose(file_);
}

bool CSVFileHandler::Open(int codePage) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = std::fopen(path_.c_str(), "re");
    if (file_ == nullptr) {
        PrintOpenError(errno);
        return false;
    }
    codePage_ = codePage;
    return true;
}

bool CSVFileHandler::Process(StringTable& table) {
    if (file_ == nullptr) return false;
    std::string content;
    char buffer[8192];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
        content.append(buffer, n);
    const Common::vector<std::string> lines = SplitLines(content);
    for (const std::string& line : lines) {
        if (line.size() <= 2) continue;
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos || comma == 0 || comma == line.size() - 1) continue;
        const std::string key = StripQuotes(line.substr(0, comma));
        std::string value = StripQuotes(line.substr(comma + 1));
        if (!value.empty() && value.back() == '\n') value.pop_back();
        if (!IsUpdateKey(key) || value.empty()) continue;
        table[key] = CodePageToUTF8(UnescapeText(value), codePage_);
    }
    return !lines.Empty();
}

bool WriteStringTableJSON(const StringTable& table, Common::OutputStream& stream) {
    stream.WriteText("{\n");
    std::size_t left = table.Size();
    for (const auto& [key, text] : table) {
        --left;
        stream.WriteString("\"" + EscapeControlBytes(key) + "\":\"" +
                           EscapeControlBytes(EscapeText(text)) + (left > 0 ? "\",\n" : "\"\n"));
    }
    stream.WriteText("}");
    return true;
}

std::string GetStringsFolder(const std::string& htmlRoot) {
    return GetParentPath(StripTrailingSeparators(htmlRoot)) + "/strings";
}

void LoadStringTable(StringTable& table, const std::string& htmlRoot, const std::string& fileName) {
    const BeneathFile file = ReadBeneath(GetStringsFolder(htmlRoot), fileName);
    if (file.kind != BeneathKind::File) {
        PrintOpenError(file.error != 0 ? file.error : EISDIR);
        return;
    }
    JSONFileHandler(file.content).Process(table, true);
}

void ReloadStringTables(const std::string& htmlRoot) {
    StringTables& tables = GetStringTables();
    tables.hBase.Clear();
    tables.hReply.Clear();
    tables.m.Clear();
    LoadStringTable(tables.hBase, htmlRoot, "HStrings.json");
    LoadStringTable(tables.m, htmlRoot, "MStrings.json");
}

}  // namespace KVTCOMMON
