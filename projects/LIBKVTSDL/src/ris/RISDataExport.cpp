// Scanning a text report for RIS data areas and writing their events as JSON.

#include "LIBKVTSDL/src/ris/RISDataExport.h"

#include <cstdio>

#include "COMMON/src/TextHelpers.h"

namespace KVTSDL_PRIVATE {

namespace {

constexpr std::size_t kNameColumns = 40;
constexpr std::size_t kDeviceColumn = 49;  // index of column 50

// substr stops at the end of the line, so a line shorter than 40 columns is judged on the
// characters it has.
bool BlankNameColumns(const std::string& line) {
    return Common::Trim(line.substr(0, kNameColumns)).empty();
}

}  // namespace

// text_ is declared before length_ and so is already set when length_ is computed; the parameter
// has been moved from by then. A null text gives length 0, which makes ReadLine return before it
// dereferences text_.
TextReportScanner::TextReportScanner(Common::shared_ptr<std::string> text, std::uint64_t length)
    : text_(std::move(text)), length_(text_ ? std::min<std::uint64_t>(length, text_->size()) : 0) {}

// Returns true for an empty line as well; false means the end of the text. Skipping blanks is left
// to ReadNonEmptyLine.
bool TextReportScanner::ReadLine(std::string& line) {
    line.clear();
    if (position_ >= length_) return false;
    const std::string& text = *text_;
    const std::size_t feed = text.find('\n', position_);
    // A line feed at or beyond length_ does not count, so the scan never leaves the range given to
    // the constructor.
    if (feed != std::string::npos && feed < length_) {
        std::size_t end = feed;
        // Drops the carriage return of a CRLF ending; the position check keeps an empty line from
        // looking at the byte before its start.
        if (end > position_ && text[end - 1] == '\r') --end;
        line = text.substr(position_, end - position_);
        position_ = feed + 1;
        return true;
    }
    // Text after the last line feed counts as a line only from two bytes up; a single leftover
    // byte ends the scan.
    if (length_ - position_ < 2) return false;
    line = text.substr(position_, length_ - position_);
    position_ = length_;
    return true;
}

// Serves the pushed-back line before reading on. One slot is enough, because a line is pushed back
// only right after it was read here, when the slot is empty. An empty string means nothing is
// waiting, which works because only non-empty lines are pushed back.
bool TextReportScanner::ReadNonEmptyLine(std::string& line) {
    if (!pushedBack_.empty()) {
        line = std::move(pushedBack_);
        // A moved-from string has an unspecified value, so it is cleared explicitly to mark the
        // slot free.
        pushedBack_.clear();
        return true;
    }
    while (ReadLine(line)) {
        if (!line.empty()) return true;
    }
    return false;
}

// Skips lines until a controller heading and takes the text before it as the name: "Slot 1:
// Identify Controller" gives "Slot 1".
bool TextReportScanner::NextController(std::string& name) {
    static const std::string kHeading = ": Identify Controller";
    std::string line;
    while (ReadNonEmptyLine(line)) {
        const std::size_t at = line.rfind(kHeading);
        if (at == std::string::npos) continue;
        name = Common::Trim(line.substr(0, at));
        return true;
    }
    return false;
}

// Moves to the next area heading of the current controller, dropping the lines between. After
// true, the area's pairs follow for NextPair.
bool TextReportScanner::NextRISArea() {
    std::string line;
    while (ReadNonEmptyLine(line)) {
        if (line.find(": RIS Data Area") != std::string::npos) return true;
        if (line.find(": Quorvex Configuration Metadata") != std::string::npos) return true;
        if (line.find(": Identify Controller") != std::string::npos) {
            // The next controller's heading is kept for NextController; if it were consumed here,
            // that controller would be missed.
            pushedBack_ = line;
            return false;
        }
    }
    return false;
}

// Reads one name and value, and for two names also the lines that continue the value. False means
// the end of the text or a line with nothing beyond the name columns; such a line has been
// consumed.
bool TextReportScanner::NextPair(std::string& name, std::string& value) {
    std::string line;
    if (!ReadNonEmptyLine(line)) return false;
    if (line.size() <= kNameColumns) return false;
    name = Common::Trim(line.substr(0, kNameColumns));
    value = Common::Trim(line.substr(kNameColumns));
    if (name == "Device Number") {
        ReadDeviceTable(value);
    } else if (name == "RIS Hex Dump") {
        ReadHexDump(line, value);
    }
    return true;
}

// Replaces value with a comma-separated list when a device table follows. Otherwise the line just
// read is pushed back and the value from the pair's own line stands.
void TextReportScanner::ReadDeviceTable(std::string& value) {
    std::string line;
    if (!ReadNonEmptyLine(line)) return;
    // The length test comes first because compare throws when its start lies beyond the end of the
    // string.
    const bool header = line.size() > 50 && line.compare(kDeviceColumn, 6, "Device") == 0 &&
                        line.find("Status") != std::string::npos;
    if (!header) {
        pushedBack_ = line;
        return;
    }
    value.clear();
    const std::size_t statusColumn = line.find("Status");
    if (!ReadNonEmptyLine(line)) return;  // the rule line under the header
    while (ReadNonEmptyLine(line)) {
        // Text in the name columns means the next pair or heading has begun, so the table ends and
        // the line is handed back.
        if (!BlankNameColumns(line)) {
            pushedBack_ = line;
            return;
        }
        // A row too short to reach the device column contributes nothing.
        if (line.size() <= kDeviceColumn) continue;
        // The cell runs from the device column up to where the header has "Status". Rows with
        // cells "1" and "2" produce "1,2".
        const std::string device = Common::Trim(
            statusColumn > kDeviceColumn ? line.substr(kDeviceColumn, statusColumn - kDeviceColumn)
                                         : line.substr(kDeviceColumn));
        if (value.empty()) {
            value = device;
        } else {
            value += "," + device;
        }
    }
}

// Decodes the first line and its continuation lines into an image of exactly kRISImageSize bytes.
// A short dump leaves zeros at the end; a longer one has its excess ignored, though its lines are
// still consumed.
void TextReportScanner::ReadHexDump(std::string line, std::string& value) {
    std::string image(kRISImageSize, '\0');
    std::size_t write = 0;
    // Maps '0' to '9' onto 0 to 9 and lowercase 'a' to 'f' onto 10 to 15, since 'a' is 97 and 97 -
    // 87 is 10.
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - 48 : c - 87; };
    for (;;) {
        const std::string part = line.substr(kNameColumns);
        // Each byte takes two digits and a separator, and the last separator may be absent: "4a
        // 0f" has 5 characters, (5 + 1) / 3 = 2 groups, and "4a" becomes 16 * 4 + 10 = 74.
        const std::size_t groups = (part.size() + 1) / 3;
        for (std::size_t k = 0; k < groups && write < kRISImageSize; ++k) {
            const int byte = 16 * digit(part[3 * k]) + digit(part[3 * k + 1]);
            image[write++] = static_cast<char>(static_cast<unsigned char>(byte & 0xFF));
        }
        if (!ReadNonEmptyLine(line)) break;
        // The length test also guarantees that the substr at the top of the loop starts inside the
        // line.
        if (line.size() > kNameColumns && BlankNameColumns(line)) continue;
        pushedBack_ = line;
        break;
    }
    value = std::move(image);
}

RISDataExporter::RISDataExporter(Common::shared_ptr<ReportScanner> scanner)
    : scanner_(std::move(scanner)) {
    BuildEventTextTables();
}

// Needs three recognised pairs, in whatever order they come; an unknown name or a failed read ends
// it with false. Only the unknown name sets error_.
bool RISDataExporter::ReadHeader() {
    if (scanner_->failed) return false;
    int recognised = 0;
    std::string name;
    std::string value;
    while (recognised < 3) {
        if (!scanner_->NextPair(name, value)) return false;
        // The two exact names are tested before the general " Version" search, which they would
        // match too and so be stored as the application.
        if (name == "DATAREL Version") {
            header_["DATAREL_VERSION"] = value;
        } else if (name == "Diagnostic Module Version") {
            header_["VELDAPI_VERSION"] = value;
        } else if (name == "Time Generated") {
            header_["TIMESTAMP"] = value;
        } else if (const std::size_t at = name.rfind(" Version"); at != std::string::npos) {
            header_["APPLICATION_NAME"] = name.substr(0, at);
            header_["APPLICATION_VERSION"] = value;
        } else {
            error_ = "Invalid pair name received from scanner: " + name;
            return false;
        }
        ++recognised;
    }
    return true;
}

// Collects controllers until the scanner finds no more. The inner loop ends at the next controller
// heading, which the scanner holds back for the following NextController call.
bool RISDataExporter::ReadControllers() {
    std::string name;
    for (;;) {
        if (!scanner_->NextController(name)) return !scanner_->failed;
        controllers_.PushBack(name);
        // Entered before areas are read, so a controller without areas still has a list, an empty
        // one, and is exported with its name alone.
        areas_.Insert(name, Common::list<RISArea>());
        while (scanner_->NextRISArea()) {
            RISArea area;
            ReadRISArea(area);
            areas_[name].PushBack(area);
        }
    }
}

// Reads pairs until both the device list and the dump have been seen, in either order. When the
// pairs run out first it returns false, and area keeps what was filled so far.
bool RISDataExporter::ReadRISArea(RISArea& area) {
    bool devices = false;
    bool dump = false;
    std::string name;
    std::string value;
    while (!(devices && dump)) {
        if (!scanner_->NextPair(name, value)) return false;
        if (name == "Device Number") {
            area.pairs["DEVICE_NAMES"] = value;
            devices = true;
        } else if (name == "RIS Signature") {
            area.pairs["RIS_SIGNATURE"] = value;
        } else if (name == "RIS Hex Dump") {
            std::string serial;
            ReadRISEventLog(value, area.events, serial);
            area.pairs["CTRL_SERIAL_NUMBER"] = serial;
            dump = true;
        }
    }
    return true;
}

std::string RISJSONText(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
    const std::size_t size = value.size();
    // No step in the header: the loop advances by one byte or by a whole sequence, depending on
    // what it finds.
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // A well-formed multi-byte sequence passes unchanged; anything else becomes U+FFFD.
        std::size_t length = 0;
        std::uint32_t lowest = 0;
        // The lead byte sets the sequence length and the smallest code point that needs that
        // length. C0, C1 and F5 upward can never start valid UTF-8, so length stays 0 for them.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            lowest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            lowest = 0x10000;
        }
        bool valid = length != 0 && i + length <= size;
        // Takes the payload bits of the lead byte, then six from each following byte: C3 A9 gives
        // 3, then 3 * 64 + 0x29 = 0xE9.
        std::uint32_t code = length == 2 ? c & 0x1FU : length == 3 ? c & 0x0FU : c & 0x07U;
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (bytes[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (bytes[i + k] & 0x3FU);
        }
        // Rejects overlong forms, values past the Unicode limit and UTF-16 surrogates: E0 80 80
        // decodes to 0, below 0x800, and ED A0 80 to 0xD800.
        valid = valid && code >= lowest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (valid) {
            out.append(value, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Advances one byte only, so a valid character right after a bad byte is not
            // swallowed.
            ++i;
        }
    }
    return out;
}

// Builds the whole document in memory and writes it with one call. Keys are fixed text; strings
// taken from the report or the decoded events go through RISJSONText.
void RISDataExporter::WriteJSON(Common::OutputStream& stream) const {
    std::string out;
    // A header key that was never stored gives an empty string, so the property is still written.
    const auto headerValue = [this](const char* key) {
        const auto found = header_.Find(key);
        return found == header_.End() ? std::string() : RISJSONText(found->second);
    };
    out += "{\n  \"RISData\":\n  {\n    \"MetaPropertyList\":\n    [\n";
    out += "      { \"ID\" : \"Application Name\" , \"Value\" : \"" +
           headerValue("APPLICATION_NAME") + "\" },\n";
    out += "      { \"ID\" : \"Version\" , \"Value\" : \"" + headerValue("APPLICATION_VERSION") +
           "\" },\n";
    out += "      { \"ID\" : \"Diagnostic Module Version\" , \"Value\" : \"" +
           headerValue("VELDAPI_VERSION") + "\" },\n";
    out += "      { \"ID\" : \"DATAREL Version\" , \"Value\" : \"" +
           headerValue("DATAREL_VERSION") + "\" },\n";
    out += "      { \"ID\" : \"Time Generated\" , \"Value\" : \"" + headerValue("TIMESTAMP") +
           "\" }\n";
    out += "    ],\n    \"ControllerList\":\n    [\n";
    // Counts down the remaining entries so that the last one gets no comma, which JSON forbids
    // there; areaCount and eventCount work the same way.
    std::size_t controllerCount = controllers_.Size();
    for (const std::string& name : controllers_) {
        out += "      {\n        \"Name\" : \"" + RISJSONText(name) + "\"";
        const auto found = areas_.Find(name);
        if (found != areas_.End() && !found->second.Empty()) {
            out += ",\n        \"EventLogs\" :\n           [\n";
            std::size_t areaCount = found->second.Size();
            for (const RISArea& area : found->second) {
                const auto devices = area.pairs.Find("DEVICE_NAMES");
                out += "             {\n";
                out += "               \"NumEvents\" : \"" + std::to_string(area.events.Size()) +
                       "\",\n";
                out +=
                    "               \"Devices\" : \"" +
                    (devices == area.pairs.End() ? std::string() : RISJSONText(devices->second)) +
                    "\",\n";
                out += "               \"Events\" : \n                 [\n";
                std::size_t eventCount = area.events.Size();
                for (const RISEvent& event : area.events) {
                    out += "                   {\n";
                    // Ids count from one, so index 0 is "Event 1"; the cast makes the addition 64
                    // bits wide.
                    out += "                     \"ID\" : \"Event " +
                           std::to_string(static_cast<std::int64_t>(event.index) + 1) + "\",\n";
                    out += "                     \"Timestamp\" : \"" +
                           RISJSONText(event.timestamp) + "\",\n";
                    out += "                     \"Class\" : \"" + RISJSONText(event.eventClass) +
                           "\",\n";
                    out += "                     \"Subclass\" : \"" + RISJSONText(event.subclass) +
                           "\",\n";
                    out += "                     \"Summary\" : \"" + RISJSONText(event.summary) +
                           "\",\n";
                    out +=
                        "                     \"Detail\" : \"" + RISJSONText(event.detail) + "\"\n";
                    out += --eventCount == 0 ? "                   }\n" : "                   },\n";
                }
                out += "                 ]\n";
                out += --areaCount == 0 ? "             }\n" : "             },\n";
            }
            out += "           ]\n";
        } else {
            out += "\n";
        }
        out += --controllerCount == 0 ? "      }\n" : "      },\n";
    }
    out += "    ]\n  }\n}\n";
    stream.WriteString(out);
}

// Runs the steps in the order the report is laid out: the scanner only moves forward, so the
// header must be read before the controllers.
void ExportRISEventLogs(const std::string& textReport, Common::OutputStream& stream) {
    Common::shared_ptr<std::string> text(new std::string(textReport));
    Common::shared_ptr<ReportScanner> scanner(new TextReportScanner(text, text->size()));
    RISDataExporter exporter(scanner);
    if (!exporter.ReadHeader()) return;
    exporter.ReadControllers();
    exporter.WriteJSON(stream);
}

}  // namespace KVTSDL_PRIVATE
