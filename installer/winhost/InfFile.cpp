// The setup API's reading of an INF: [sections], "key = field, field" lines, ";" comments, quoted
// fields ("" inside quotes is one quote), "\" at a line's end continuing it, and %name% replaced
// from the [Strings] section (%% is one "%").
#include <algorithm>

#include "installer/winhost/Texts.h"
#include "installer/winhost/WinHost.h"

namespace WinHost {

namespace {

Text Decode(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        Text out;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8));
        return out;
    }
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return FromUtf8(bytes.substr(3));
    return FromUtf8(bytes);
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

Text Trim(const Text& text) {
    std::size_t a = 0, b = text.size();
    while (a < b && IsBlank(text[a])) ++a;
    while (b > a && IsBlank(text[b - 1])) --b;
    return text.substr(a, b - a);
}

// One raw field: blanks around it dropped, quotes removed.
Text Unquote(const Text& raw) {
    const Text text = Trim(raw);
    Text out;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'"') {
            if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
                out.push_back(u'"');
                ++i;
            } else {
                quoted = !quoted;
            }
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

struct RawLine {
    Text key;
    bool hasKey = false;
    std::vector<Text> fields;  // raw, still quoted
};

// Splits a line (comment removed) at "=" and "," outside quotes.
RawLine SplitLine(const Text& line) {
    RawLine out;
    Text current;
    bool quoted = false;
    for (char16_t c : line) {
        if (c == u'"') quoted = !quoted;
        if (!quoted && c == u'=' && !out.hasKey && out.fields.empty()) {
            out.key = current;
            out.hasKey = true;
            current.clear();
        } else if (!quoted && c == u',') {
            out.fields.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    out.fields.push_back(current);
    return out;
}

Text Substitute(const Text& text, const InfSection* strings) {
    Text out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            out.push_back(text[i]);
            continue;
        }
        const std::size_t close = text.find(u'%', i + 1);
        if (close == Text::npos) {
            out += text.substr(i);
            break;
        }
        const Text name = text.substr(i + 1, close - i - 1);
        const InfLine* value = nullptr;
        if (strings && !name.empty())
            for (const InfLine& line : strings->lines)
                if (EqualNoCase(line.key, name)) {
                    value = &line;
                    break;
                }
        if (name.empty())
            out.push_back(u'%');
        else if (value && value->fields.size() > 1)
            out += value->fields[1];
        else
            out += text.substr(i, close - i + 1);
        i = close;
    }
    return out;
}

}  // namespace

InfFile InfFile::Parse(const std::string& bytes) {
    const Text text = Decode(bytes);
    std::vector<Text> lines;
    Text pending;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find(u'\n', start);
        if (end == Text::npos) end = text.size();
        Text line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        // Cut the comment, outside quotes.
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == u'"') quoted = !quoted;
            if (line[i] == u';' && !quoted) {
                line.erase(i);
                break;
            }
        }
        line = Trim(line);
        if (!line.empty() && line.back() == u'\\') {
            line.pop_back();
            pending += line;
            continue;
        }
        lines.push_back(pending + line);
        pending.clear();
    }
    if (!pending.empty()) lines.push_back(pending);

    std::vector<InfSection> sections;
    std::vector<std::vector<RawLine>> raw;
    std::size_t current = 0;
    bool inSection = false;
    for (const Text& line : lines) {
        if (line.empty()) continue;
        if (line.front() == u'[') {
            const std::size_t close = line.find(u']');
            const Text name = Trim(line.substr(1, close == Text::npos ? Text::npos : close - 1));
            const auto it =
                std::find_if(sections.begin(), sections.end(),
                             [&](const InfSection& s) { return EqualNoCase(s.name, name); });
            current = static_cast<std::size_t>(it - sections.begin());
            if (it == sections.end()) {
                sections.push_back({name, {}});
                raw.emplace_back();
            }
            inSection = true;
        } else if (inSection) {
            raw[current].push_back(SplitLine(line));
        }
    }
    // Strings first, so that every other section can use them.
    const auto stringsAt = std::find_if(sections.begin(), sections.end(), [](const InfSection& s) {
        return EqualNoCase(s.name, u"Strings");
    });
    auto compile = [&](std::size_t index, const InfSection* strings) {
        InfSection& section = sections[index];
        section.lines.clear();
        for (const RawLine& r : raw[index]) {
            InfLine line;
            line.key = r.hasKey ? Substitute(Unquote(r.key), strings) : Text();
            line.fields.push_back(line.key);
            for (const Text& f : r.fields) line.fields.push_back(Substitute(Unquote(f), strings));
            section.lines.push_back(std::move(line));
        }
    };
    const std::size_t stringsIndex = stringsAt == sections.end()
                                         ? sections.size()
                                         : static_cast<std::size_t>(stringsAt - sections.begin());
    if (stringsIndex < sections.size()) compile(stringsIndex, nullptr);
    const InfSection* strings = stringsIndex < sections.size() ? &sections[stringsIndex] : nullptr;
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (i != stringsIndex) compile(i, strings);
    return InfFile(std::move(sections));
}

const InfSection* InfFile::FindSection(const Text& name) const {
    for (const InfSection& s : sections_)
        if (EqualNoCase(s.name, name)) return &s;
    return nullptr;
}

const InfLine* InfFile::FindLine(const Text& section, const Text& key) const {
    const InfSection* s = FindSection(section);
    if (s == nullptr) return nullptr;
    for (const InfLine& line : s->lines)
        if (EqualNoCase(line.key, key)) return &line;
    return nullptr;
}

}  // namespace WinHost
