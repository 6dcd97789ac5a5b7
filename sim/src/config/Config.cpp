/*
 * Compiles a JSON description of a simulated machine into a Hardware object and its faults, or
 * into one error text. CompileConfigurationFile reads the file and passes its text to
 * CompileConfiguration, which runs a fresh Compiler under a catch for exceptions. Compiler::Run
 * parses while watching for repeated keys, then Top walks the sections in a fixed order and stops
 * at the first failure. The small helpers above them convert case, build and parse SAS addresses
 * and check ids.
 */
#include "sim/src/config/Config.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "sim/src/config/ConfigCompiler.h"

namespace sim {

namespace config {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F can have. Upper does the same.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Packs the three inputs into separate bytes after a fixed prefix, so different inputs give
// different addresses. Adapter 3, device 0x0102 and kind 1 end in 01 03 01 02.
Bytes8 MakeSasAddress(std::uint8_t adapter, std::uint16_t device, std::uint8_t kind) {
    return Bytes8{0x50,
                  0x0C,
                  0x1A,
                  0x00,
                  kind,
                  adapter,
                  static_cast<std::uint8_t>(device >> 8),
                  static_cast<std::uint8_t>(device)};
}

// Accepts exactly 16 hex digits with an optional 0x prefix, two digits per byte, first byte first.
// On a bad digit the bytes before it are already in out, so out is meaningful only when true is
// returned.
bool ParseSasAddress(const std::string& text, Bytes8& out) {
    std::string hex = text;
    if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex = hex.substr(2);
    if (hex.size() != 16) return false;
    for (std::size_t i = 0; i < 8; ++i) {
        std::uint64_t b = 0;
        if (!Reader::ParseNumber("0x" + hex.substr(2 * i, 2), b)) return false;
        out[i] = static_cast<std::uint8_t>(b);
    }
    return true;
}

// One to 32 letters, digits, hyphens or underscores; the empty string is refused.
bool ValidId(const std::string& id) {
    if (id.empty() || id.size() > 32) return false;
    return std::all_of(id.begin(), id.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

namespace {

// Follows the parse to name the first key an object repeats (the JSON library keeps the last
// value silently): its JSON pointer, or empty.
class DuplicateKeyFinder {
public:
    // Called by the parser for each event. It returns true throughout so that nothing is dropped
    // from the parsed value. Once a duplicate is found, later events are ignored and the first one
    // stays the one reported.
    bool operator()(int, json::parse_event_t event, json& parsed) {
        if (!duplicate_.empty()) return true;
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
                // Must come before the push: the new container is an element of the array now on
                // top, not of itself.
                StartElement();
                frames_.push_back(Frame{event == json::parse_event_t::array_start, {}, {}, 0});
                break;
            case json::parse_event_t::key: {
                Frame& top = frames_.back();
                top.key = parsed.get<std::string>();
                // top.key is already the repeated key, so Path ends with it.
                if (!top.keys.insert(top.key).second) duplicate_ = Path();
                break;
            }
            case json::parse_event_t::value:
                StartElement();
                break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                frames_.pop_back();
                break;
        }
        return true;
    }
    const std::string& Duplicate() const { return duplicate_; }

private:
    // One open object or array. The stack of frames mirrors the nesting at the parser's position.
    struct Frame {
        bool array;
        std::set<std::string> keys;
        std::string key;    // an object's current member
        std::size_t count;  // an array's elements so far
    };
    // A value (or a nested object or array) begins: the next element of an enclosing array.
    void StartElement() {
        if (!frames_.empty() && frames_.back().array) ++frames_.back().count;
    }
    std::string Path() const {
        std::string path;
        for (const Frame& f : frames_) {
            path += "/";
            // The count includes the element being read, so the index is one less. In
            // {"controllers": [{}, {"id": 1, "id": 2}]} the array's count is 2 at the repeat,
            // which gives /controllers/1/id.
            path += f.array ? std::to_string(f.count - 1) : f.key;
        }
        return path;
    }
    std::vector<Frame> frames_;
    std::string duplicate_;
};

}  // namespace

// Sets either hardware and faults or error. The half-built hardware of a failed walk stays in hw_
// and is not handed out.
CompiledConfiguration Compiler::Run(const std::string& text) {
    CompiledConfiguration out;
    json root;
    DuplicateKeyFinder duplicates;
    try {
        // Passed by reference because the parser's callback is a std::function, which would
        // otherwise copy the finder and leave this one empty.
        root = json::parse(text, std::ref(duplicates));
    } catch (const json::parse_error& e) {
        out.error = SyntaxError(text, e.byte, e.what());
        return out;
    }
    // Has to be decided here, since root keeps only one value per key and Top could not see the
    // repeat.
    if (!duplicates.Duplicate().empty()) {
        r_.Fail(duplicates.Duplicate(), "key given twice");
        out.error = r_.Error();
        return out;
    }
    hw_ = std::make_unique<Hardware>();
    if (Top(root)) {
        out.hardware = std::move(hw_);
        out.faults = std::move(faults_);
    } else {
        out.error = r_.Error();
    }
    return out;
}

std::string Compiler::SyntaxError(const std::string& text, std::size_t byte,
                                  const std::string& what) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    r_.Fail("", "not valid JSON at line " + std::to_string(line) + ", column " +
                    std::to_string(column) + " (" + what + ")");
    return r_.Error();
}

// Fills hw_ and faults_ section by section. On false the reason is in r_, from which Run takes it.
// The order is set here, not by the text, so it also decides which of several mistakes is
// reported.
bool Compiler::Top(const json& root) {
    if (!r_.Object(root, "",
                   {"name", "controllers", "hbas", "nvme", "others", "volumes", "cellPlatform",
                    "rom", "smbios", "faults", "comment"})) {
        return false;
    }
    if (!r_.Text(root, "", "name", hw_->name, false)) return false;
    if (!r_.Boolean(root, "", "cellPlatform", hw_->cellPlatform)) return false;
    const json* controllers = r_.Array(root, "", "controllers");
    const json* hbas = r_.Array(root, "", "hbas");
    const json* nvme = r_.Array(root, "", "nvme");
    const json* others = r_.Array(root, "", "others");
    const json* volumes = r_.Array(root, "", "volumes");
    const json* faults = r_.Array(root, "", "faults");
    // All the lists are checked before the first element is compiled.
    if (!controllers || !hbas || !nvme || !others || !volumes || !faults) return false;
    for (std::size_t i = 0; i < controllers->size(); ++i) {
        if (!ControllerAt((*controllers)[i], Reader::At("/controllers", i))) return false;
    }
    for (std::size_t i = 0; i < hbas->size(); ++i) {
        if (!HbaAt((*hbas)[i], Reader::At("/hbas", i))) return false;
    }
    for (std::size_t i = 0; i < nvme->size(); ++i) {
        if (!NvmeAt((*nvme)[i], Reader::At("/nvme", i))) return false;
    }
    for (std::size_t i = 0; i < others->size(); ++i) {
        if (!OtherAt((*others)[i], Reader::At("/others", i))) return false;
    }
    for (std::size_t i = 0; i < volumes->size(); ++i) {
        if (!VolumeAt((*volumes)[i], Reader::At("/volumes", i))) return false;
    }
    if (!Rom(root)) return false;
    if (!Smbios(root)) return false;
    for (std::size_t i = 0; i < faults->size(); ++i) {
        if (!FaultAt((*faults)[i], Reader::At("/faults", i))) return false;
    }
    return true;
}

}  // namespace config

// source is used to name the input in errors. Exceptions derived from std::exception become an
// error result, so callers have one way to see a failure.
CompiledConfiguration CompileConfiguration(const std::string& text, const std::string& source) {
    try {
        config::Compiler compiler(source);
        return compiler.Run(text);
    } catch (const std::exception& e) {
        // The JSON library's own errors (a wrong type slipping past a check) and allocation
        // failures.
        CompiledConfiguration out;
        out.error = source + ": /: cannot be read (" + e.what() + ")";
        return out;
    }
}

CompiledConfiguration CompileConfigurationFile(const std::string& path) {
    // Binary mode keeps the bytes as stored, so line ends are not translated before the parser
    // counts its positions.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        CompiledConfiguration out;
        out.error = path + ": cannot be opened";
        return out;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Only a real read error is caught here. An empty file sets the fail bit on text, not on in,
    // and is then refused by the parser as invalid JSON.
    if (in.bad()) {
        CompiledConfiguration out;
        out.error = path + ": cannot be read";
        return out;
    }
    return CompileConfiguration(text.str(), path);
}

}  // namespace sim
