#include "LIBKVTSCL/src/core/DriveListSyntax.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/TextConversions.h"
#include "LIBKVTSCL/src/core/SharedRoutines.h"
#include "LIBKVTSCL/src/perform/DriveLists.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"

namespace KVTSCL_PRIVATE {

namespace {

using Parts = std::vector<std::string>;

Parts SplitDriveText(const std::string& text, const char* delimiter) {
    const Common::vector<std::string> fields = KVTCOMMON::SplitString(text, delimiter);
    return Parts(fields.begin(), fields.end());
}

bool HoldsPortLetter(const std::string& text) {
    return text.find('E') != std::string::npos || text.find('I') != std::string::npos;
}

bool AllDigits(const std::string& text) {
    for (const char c : text)
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    return true;
}

bool ContainsField(const Parts& keys, const std::string& field) {
    for (const std::string& key : keys)
        if (key == field) return true;
    return false;
}

// The bracket pairs' ids kept in the list and their alternates recorded; the other ids follow
// once each (compared as whole ids, so 1I:1:1 stays beside 1I:1:10).
std::string ExtractDriveAliases(const std::string& text, StringMap& aliases) {
    const std::string copy = KVTSCL_PRIVATE::IsDriveWildcard(text) ? text : Common::ToUpper(text);
    if (copy.find('[') == std::string::npos || copy.find(']') == std::string::npos) return copy;
    Parts keys;
    const Parts pieces = SplitDriveText(copy, "[");
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const Parts segments = SplitDriveText(pieces[p], "]");
        for (std::size_t s = 0; s < segments.size(); ++s) {
            const Parts fields = SplitDriveText(segments[s], ",");
            if (fields.empty() || fields[0].empty()) continue;
            if (!ContainsField(keys, fields[0])) keys.push_back(fields[0]);
            // Only the text inside a bracket pair names an alternate.
            if (p > 0 && s == 0 && segments.size() > 1 && fields.size() == 2)
                aliases[fields[0]] = fields[1];
        }
        if (segments.empty() || segments.back().empty()) continue;
        for (const std::string& field : SplitDriveText(segments.back(), ","))
            if (!field.empty() && !ContainsField(keys, field)) keys.push_back(field);
    }
    if (keys.empty()) return copy;
    return JoinStrings(keys.begin(), keys.end(), ",");
}

// The parts after the port are numbers within their maxima; a lettered port is a number and
// its letter.
bool ValidateRangeEndpoint(Parts& parts, const Parts& maxima) {
    if (parts.size() != 2 && parts.size() != 3) return false;
    for (std::size_t i = parts.size() == 3 ? 1 : 0; i < parts.size(); ++i) {
        if (!AllDigits(parts[i])) return false;
        if (parts[i].empty()) continue;
        const std::size_t maxIndex = maxima.size() - parts.size() + i;
        if (DriveIdPartValue(parts[i]) > DriveIdPartValue(maxima[maxIndex])) return false;
        if (DriveIdPartValue(parts[i]) < 1) {
            KVT_GCC12_BOGUS_RESTRICT(parts[i] = "0";)
        }
    }
    if (parts.size() == 3) {
        const std::string& port = parts[0];
        std::size_t k = port.find('E');
        if (k == std::string::npos) k = port.find('I');
        if (k != std::string::npos && !AllDigits(port.substr(0, k)) && port.size() - k > 1)
            return false;
    }
    return true;
}

std::string NextPortName(const std::string& part) {
    const int value = DriveIdPartValue(part);
    if (part.size() == 2 && part[1] == 'I' && value < 8) return std::to_string(value + 1) + "I";
    if (part == "8I") return "1E";
    if (part.size() == 2 && part[1] == 'E' && value < 12) return std::to_string(value - 7) + "E";
    return Common::Int32ToDecimal(value + 1);
}

// One odometer step from current toward end; false when the range is complete or cannot carry.
bool NextDriveIdInRange(Parts& current, const Parts& end, const Parts& maxima, std::size_t index) {
    bool complete = true;
    for (std::size_t i = 0; i < current.size(); ++i)
        if (DriveIdPartValue(current[i]) < DriveIdPartValue(end[i])) complete = false;
    if (complete) return false;
    const std::size_t maxIndex = maxima.size() - current.size() + index;
    if (DriveIdPartValue(current[index]) >= DriveIdPartValue(maxima[maxIndex])) {
        if (index == 0) return false;
        KVT_GCC12_BOGUS_RESTRICT(current[index] = "0";)
        return NextDriveIdInRange(current, end, maxima, index - 1);
    }
    current[index] = NextPortName(current[index]);
    return true;
}

int OrderValue(const std::string& part) {
    return HoldsPortLetter(part) ? DriveIdPartValue(part.substr(0, 1)) : DriveIdPartValue(part);
}

std::string DriveListError(const CLIPrinter& printer, const char* key, const std::string& element) {
    printer.PrintError(FormatString(key, {element}), std::string(), 1);
    return std::string();
}

}  // namespace

int DriveIdPartValue(const std::string& part) {
    if (part.size() == 2 && part[0] >= '1' && part[0] <= '8' && part[1] == 'I')
        return part[0] - '0';
    if (part.size() == 2 && part[0] >= '1' && part[0] <= '4' && part[1] == 'E')
        return part[0] - '0' + 8;
    return std::atoi(part.c_str());
}

std::string ParseDriveListSyntax(const std::string& text, StringMap& aliases,
                                 const CLIPrinter& printer, bool mark) {
    std::string list = ExtractDriveAliases(text, aliases);
    if (!KVTSCL_PRIVATE::IsDriveWildcard(text)) list = Common::ToUpper(list);
    Parts elements = SplitDriveText(list, ",");
    for (std::string& element : elements) {
        const Parts ends = SplitDriveText(element, "-");
        if (ends.size() == 1) continue;
        if (ends.size() > 2) return DriveListError(printer, STR_CLI_INVALID_DRIVE_SYNTAX, element);
        Parts start = SplitDriveText(ends[0], ":");
        Parts end = SplitDriveText(ends[1], ":");
        Parts maxima;
        if (start.size() == 2) {
            maxima = {"8", "70"};
        } else if (!HoldsPortLetter(ends[0])) {
            if (start[0] != end[0]) {
                printer.PrintError(LookupText(STR_CLI_DRIVE_RANGE_SAME_NUMBER), std::string(), 1);
                return std::string();
            }
            maxima = {"9", "8", "70"};
        } else {
            maxima = {"4", "8", "70"};
        }
        if (start.size() != end.size() || !ValidateRangeEndpoint(start, maxima) ||
            !ValidateRangeEndpoint(end, maxima))
            return DriveListError(printer, STR_CLI_INVALID_DRIVE_SYNTAX, element);
        for (std::size_t i = 0; i < start.size(); ++i) {
            if (OrderValue(start[i]) > OrderValue(end[i]))
                return DriveListError(printer, STR_CLI_DRIVE_RANGE_NOT_ASCENDING, element);
            if (OrderValue(start[i]) < OrderValue(end[i])) break;
        }
        const std::string suffix = mark ? "*" : "";
        std::string written = JoinStrings(start.begin(), start.end(), ":") + suffix;
        while (NextDriveIdInRange(start, end, maxima, start.size() - 1)) {
            KVT_GCC12_BOGUS_RESTRICT(written +=
                                     "," + JoinStrings(start.begin(), start.end(), ":") + suffix;)
        }
        element = written;
    }
    return JoinStrings(elements.begin(), elements.end(), ",");
}

}  // namespace KVTSCL_PRIVATE
