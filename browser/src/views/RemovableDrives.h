// Removable drives for saving a report. EnumerateRemovableDevices lists, in letter order, each
// removable drive with a readable volume: id the letter, description "LABEL (E:\)" or
// "STR_REMOVABLE_WINDOWS_DRIVE|E:\". WriteFileToRemovableDevice writes the bytes (pieces of at most
// 16384) as the file name on the drive: 0 when all were written and the file is in place, 3 for a
// drive that is not one upper-case removable letter, a name that is no plain file name, or any
// failure; a failed write leaves no partial file and keeps an old one; replaced says whether it
// took an existing file's place.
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
