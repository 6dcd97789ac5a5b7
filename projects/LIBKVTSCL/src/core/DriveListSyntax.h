// The drive lists users type (a physical-drive target, "drives=", "spares="): ids of two parts
// (box:bay, port:id) or three (port:box:bay), ranges "id-id", bracket pairs "[id,alternate]" and
// the wildcards all, allunassigned, alldata, allspares.
// ParseDriveListSyntax(text, aliases, printer, mark) answers single ids joined by "," (upper case;
// wildcards as typed), ranges written out id by id (each marked with mark), alternates recorded in
// aliases. A range counts its last part on, carrying at its maximum (box 8, bay 70, port 9 or 4 for
// a lettered port) and restarting at 0. A syntax error (more than one "-", ends of different part
// counts, a non-number, a part over its maximum, a numbered-port range across ports, an end before
// its start) prints an error (code 1) and gives empty text; single ids are not judged here.
// DriveIdPartValue: 1I..8I are 1..8, 1E..4E 9..12, else the leading digits. Stateless.
#pragma once

#include <string>

#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"

namespace KVTSCL_PRIVATE {

std::string ParseDriveListSyntax(const std::string& text, StringMap& aliases,
                                 const CLIPrinter& printer, bool mark);
int DriveIdPartValue(const std::string& part);

}  // namespace KVTSCL_PRIVATE
