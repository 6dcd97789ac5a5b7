// Removable drives for saving a report: the drives with a readable medium, and a report file
// written onto one of them.
//
// EnumerateRemovableDevices lists, in letter order, each removable drive whose volume can be read:
// id the letter, description "LABEL (E:\)" or "STR_REMOVABLE_WINDOWS_DRIVE|E:\" without a label.
// WriteFileToRemovableDevice writes the bytes in pieces of at most 16384 as the file name on the
// drive: 0 when all were written and the file is in place, 3 for a drive that is not a single
// upper-case letter of a removable drive, a name that is not a plain file name, or any failure;
// a failed write leaves no partial file and keeps an old one (Platform::RemovableMedia); replaced,
// when given, says whether the file took the place of one of that name.
//
// Thread-safety: as the platform's removable media service.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "browser/src/ValueTypes.h"

namespace KVTSAL {

Common::vector<RemovableDevice> EnumerateRemovableDevices();
int WriteFileToRemovableDevice(const std::string& drive, const std::string& fileName,
                               const unsigned char* data, std::uint64_t length,
                               bool* replaced = nullptr);

}  // namespace KVTSAL
