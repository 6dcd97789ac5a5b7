#include "LIBKVTCOMMON/src/StringTables.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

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

// The text between the first and the last double quote when the text holds two of them, else
// the text unchanged.
std::string_view StripQuotesView(std::string_view text) {
    const std::size_t first = text.find('"');
    const std::size_t last = text.rfind('"');
    if (first == std::string_view::npos || first == last) return text;
    return text.substr(first + 1, last - first - 1);
}

// Key and text of a table-file line; false for an invalid line. Both view the line, but for a
// text with escapes, which is unescaped into scratch. A start-up reads thousands of lines: the
// usual one costs no allocation.
bool ParseJSONLine(std::string_view line, std::string_view& key, std::string_view& text,
                   std::string& scratch) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    key = StripQuotesView(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    // The [marker,"text"] form opens with its bracket; a bracket inside a text is text.
    const std::size_t open = value.find_first_not_of(" \t");
    if (open != std::string_view::npos && value[open] == '[') {
        const std::size_t close = value.rfind(']');
        if (close == std::string_view::npos || close < open) return false;
        const std::size_t comma = value.find(',', open);
        if (comma == std::string_view::npos || comma > close) return false;
        value = value.substr(comma + 1, close - comma - 1);
    }
    value = StripQuotesView(value);
    if (value.find('\\') == std::string_view::npos) {
        text = value;
    } else {
        scratch = UnescapeText(std::string(value));
        text = scratch;
    }
    return true;
}

bool IsUpdateKey(const std::string& key) {
    if (key.empty()) return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_')) return false;
    return true;
}

// Bytes below 0x20 that EscapeText leaves as they are, as \u00XX.
std::string EscapeControlBytes(std::string_view text) {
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

std::size_t UTF8SequenceLength(std::string_view text, std::size_t at) {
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

bool IsValidUTF8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = UTF8SequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// Calls take(key, text, readTo) for each entry line of a table file's text, in file order; false
// when the text has no line. A line is what ends with a line feed (a CR before it is dropped, as
// a file read in text mode gives it) or the rest of the text; lines of two bytes or fewer, with
// the line feed, are skipped. Key and text view the content itself unless the line held invalid
// UTF-8 or the text escapes: take may overwrite the content below readTo, the offset of the next
// line, moving the key before the text (each lies at or after where a packed table writes it).
template <class Take>
bool ForEachTableEntry(std::string_view content, Take&& take) {
    const std::size_t mark = content.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    content.remove_prefix(mark);
    if (content.empty()) return false;
    std::string sanitized, scratch;
    std::string_view key, text;
    for (std::size_t start = 0; start < content.size();) {
        std::size_t end = content.find('\n', start);
        const bool fed = end != std::string_view::npos;
        if (!fed) end = content.size();
        std::string_view raw = content.substr(start, end - start);
        start = end + 1;
        if (fed && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        if (raw.size() + (fed ? 1 : 0) <= 2) continue;
        if (!IsValidUTF8(raw)) {
            sanitized = SanitizeUTF8(raw);
            raw = sanitized;
        }
        if (!ParseJSONLine(raw, key, text, scratch) || key == kSentinel) continue;
        take(key, text, mark + std::min(start, content.size()));
    }
    return true;
}

// One "key":"text" member; those after the first begin with the comma and line feed.
void WriteTableEntry(Common::OutputStream& stream, bool first, std::string_view key,
                     std::string_view text) {
    stream.WriteString((first ? "\"" : ",\n\"") + EscapeControlBytes(key) + "\":\"" +
                       EscapeControlBytes(EscapeText(text)) + "\"");
}

}  // namespace

void PackedStringTable::Clear() {
    bytes_ = std::string();
    slots_ = std::vector<Slot>();
}

PackedStringTable::Entry PackedStringTable::At(std::size_t i) const {
    const Slot& slot = slots_[i];
    return {KeyOf(slot), TextOf(slot)};
}

std::optional<std::string_view> PackedStringTable::Find(std::string_view key) const {
    const auto found = std::lower_bound(
        slots_.begin(), slots_.end(), key,
        [this](const Slot& slot, std::string_view wanted) { return KeyOf(slot) < wanted; });
    if (found == slots_.end() || KeyOf(*found) != key) return std::nullopt;
    return TextOf(*found);
}

bool PackedStringTable::Load(std::string content) {
    Clear();
    slots_.reserve(static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) + 1);
    // Key and text are written over the lines already read, which are always longer unless
    // invalid bytes widened them; from a line they would overtake on, they go to a buffer aside.
    std::string aside;
    bool inPlace = true;
    std::size_t written = 0;
    constexpr std::size_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();
    const bool any = ForEachTableEntry(
        content, [&](std::string_view key, std::string_view text, std::size_t readTo) {
            const std::size_t size = key.size() + text.size();
            if (written + size > kMaxOffset) return;  // no table file is that large
            if (inPlace && written + size > readTo) {
                aside.reserve(content.size() + size);
                aside.assign(content, 0, written);
                inPlace = false;
            }
            if (inPlace) {
                // Where they are written is at or before where they are read from.
                std::memmove(content.data() + written, key.data(), key.size());
                std::memmove(content.data() + written + key.size(), text.data(), text.size());
            } else {
                aside += key;
                aside += text;
            }
            slots_.push_back({static_cast<std::uint32_t>(written),
                              static_cast<std::uint32_t>(key.size()),
                              static_cast<std::uint32_t>(text.size())});
            written += size;
        });
    if (inPlace) {
        content.resize(written);
        bytes_ = std::move(content);
    } else {
        bytes_ = std::move(aside);
    }
    // Held for the process's life: the room the lines' syntax took goes (a tenth of the English
    // tables' text).
    bytes_.shrink_to_fit();
    // Key order; of a key given twice, the later line (the larger offset) is kept.
    const char* const data = bytes_.data();
    const auto before = [data](const Slot& a, const Slot& b) {
        const int order =
            std::memcmp(data + a.keyAt, data + b.keyAt, std::min(a.keyLength, b.keyLength));
        if (order != 0) return order < 0;
        if (a.keyLength != b.keyLength) return a.keyLength < b.keyLength;
        return a.keyAt < b.keyAt;
    };
    // The files keep their keys in order but for a few lines: those alone are sorted, then merged
    // with the rest.
    std::vector<Slot> ordered, apart;
    ordered.reserve(slots_.size());
    for (const Slot& slot : slots_) {
        if (ordered.empty() || before(ordered.back(), slot))
            ordered.push_back(slot);
        else
            apart.push_back(slot);
    }
    std::sort(apart.begin(), apart.end(), before);
    std::merge(ordered.begin(), ordered.end(), apart.begin(), apart.end(), slots_.begin(), before);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (i + 1 == slots_.size() || KeyOf(slots_[i]) != KeyOf(slots_[i + 1]))
            slots_[kept++] = slots_[i];
    slots_.resize(kept);
    if (slots_.capacity() - kept > kept / 8) slots_.shrink_to_fit();
    return any;
}

StringTables& GetStringTables() {
    static StringTables* tables = new StringTables();
    return *tables;
}

void PrintOpenError(int error) {
    std::fprintf(stderr, "Error opening file. Code: %d\n", error);
}

std::string StripQuotes(const std::string& text) {
    return std::string(StripQuotesView(text));
}

std::string EscapeText(std::string_view text) {
    std::string out(text);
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

std::string SanitizeUTF8(std::string_view text) {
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
    std::string name;
    return ForEachTableEntry(content_,
                             [&](std::string_view key, std::string_view text, std::size_t) {
                                 name.assign(key);
                                 auto found = table.Find(name);
                                 if (found != table.End())
                                     found->second.assign(text);
                                 else if (addNew)
                                     table.Insert(name, std::string(text));
                             });
}

bool JSONFileHandler::Process(const PackedStringTable& base, StringTable& overlay) {
    std::string name;
    return ForEachTableEntry(content_,
                             [&](std::string_view key, std::string_view text, std::size_t) {
                                 name.assign(key);
                                 auto found = overlay.Find(name);
                                 if (found != overlay.End())
                                     found->second.assign(text);
                                 else if (base.Contains(key))
                                     overlay.Insert(name, std::string(text));
                             });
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
    bool first = true;
    for (const auto& [key, text] : table) {
        WriteTableEntry(stream, first, key, text);
        first = false;
    }
    stream.WriteText(first ? "}" : "\n}");
    return true;
}

bool WriteStringTableJSON(const PackedStringTable& base, const StringTable& overlay,
                          Common::OutputStream& stream) {
    stream.WriteText("{\n");
    bool first = true;
    auto write = [&](std::string_view key, std::string_view text) {
        WriteTableEntry(stream, first, key, text);
        first = false;
    };
    auto over = overlay.Begin();
    for (std::size_t i = 0; i < base.Size(); ++i) {
        const PackedStringTable::Entry entry = base.At(i);
        for (; over != overlay.End() && std::string_view(over->first) < entry.key; ++over)
            write(over->first, over->second);
        if (over != overlay.End() && over->first == entry.key) {
            write(entry.key, over->second);
            ++over;
        } else {
            write(entry.key, entry.text);
        }
    }
    for (; over != overlay.End(); ++over) write(over->first, over->second);
    stream.WriteText(first ? "}" : "\n}");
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

void LoadStringTable(PackedStringTable& table, const std::string& htmlRoot,
                     const std::string& fileName) {
    BeneathFile file = ReadBeneath(GetStringsFolder(htmlRoot), fileName);
    if (file.kind != BeneathKind::File) {
        PrintOpenError(file.error != 0 ? file.error : EISDIR);
        return;
    }
    table.Load(std::move(file.content));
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
