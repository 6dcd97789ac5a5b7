// What a write's result says it did, in the same keys for the page and the console.
// WhatAWriteDid(result) answers display texts in this order: a success's nothing-changed or done
// line (Core::WhatWasDoneLine); for a failure the partly-done line, logical drives it took back and
// the cache sizes left (KiB), those left with their array, the arrays a command over several
// deleted before; the controller defaults set before its last logical drive went; what a drive
// flash left it running. Logical drive numbers show from 1.
// FirmwareBanksOf(controller): running, next-start and other bank versions (empty where none).
// FirmwareBankLines(banks, flashed): the pending activation (worked) or both banks (failed; "?"
// unknown) when the next-start bank differs from the running one. Pure functions.
#pragma once

#include <string>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace KVTCOMMON {

inline constexpr char ATTR_NAME_ARRAYS_DELETED_BEFORE[] = "ATTR_NAME_ARRAYS_DELETED_BEFORE";
inline constexpr char ATTR_NAME_CACHE_SIZES_LEFT[] = "ATTR_NAME_CACHE_SIZES_LEFT";
inline constexpr char ATTR_NAME_LOGICAL_DRIVES_DELETED_BEFORE[] =
    "ATTR_NAME_LOGICAL_DRIVES_DELETED_BEFORE";

std::vector<std::string> WhatAWriteDid(const Core::OperationReturn& result);

// Records on result the controller's cache sizes (KiB) a take-back leaves as a write of the same
// command set them, when they are not those it found; false (nothing recorded) when they are, or
// when either is not known.
bool NoteCacheSizesLeft(Core::OperationReturn& result, const std::string& readBefore,
                        const std::string& writeBefore, const std::string& readNow,
                        const std::string& writeNow);

// Records on result the arrays (labels) and their logical drives (numbers from 0) that a command
// over several targets deleted before the one result answers for; nothing when none was.
void NoteDeletedBefore(Core::OperationReturn& result, const std::vector<std::string>& arrays,
                       const std::vector<std::string>& logicalDrives);

struct FirmwareBanks {
    std::string running;
    std::string next;
    std::string other;
};

FirmwareBanks FirmwareBanksOf(const Common::shared_ptr<Core::Device>& controller);

std::vector<std::string> FirmwareBankLines(const FirmwareBanks& banks, bool flashed);

// "0,2" as users count logical drives: "1, 3".
std::string LogicalDriveNumbersShown(const std::string& numbers);

}  // namespace KVTCOMMON
