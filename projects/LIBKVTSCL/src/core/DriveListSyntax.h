// The drive lists users type (a physical-drive target, "drives=", "spares="): ids of two parts
// (box:bay, port:id) or three (port:box:bay), ranges of two ids joined by "-", bracket pairs
// "[id,alternate]" and the wildcards all, allunassigned, alldata, allspares.
//
// ParseDriveListSyntax(text, aliases, printer, mark) answers the list as single ids joined by ","
// (upper case; a wildcard text as typed), every range written out id by id (each id of a range
// ending in "*" with mark), the alternate of each bracket pair recorded in aliases. A range counts
// its last part on, carrying into the part before at its maximum (two-part ids: box 8, bay 70;
// three-part: port 9, or 4 for a lettered port such as 1I or 2E, box 8, bay 70) and restarting
// the carried part at 0. A syntax error is printed as an error (code 1) and gives empty text:
// more than one "-" in an element, range ends of different part counts, a part that is not a
// number, a part above its maximum, a numbered-port range across ports, an end before its start.
// Single ids are not judged here (ResolveDriveList looks them up).
//
// DriveIdPartValue(part): 1I..8I are 1..8, 1E..4E are 9..12, any other text its leading digits.
//
// Thread-safety: stateless; prints through the given printer.
#pragma once

#include <string>

#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"

namespace KVTSCL_PRIVATE {

std::string ParseDriveListSyntax(const std::string& text, StringMap& aliases,
                                 const CLIPrinter& printer, bool mark);
int DriveIdPartValue(const std::string& part);

}  // namespace KVTSCL_PRIVATE
