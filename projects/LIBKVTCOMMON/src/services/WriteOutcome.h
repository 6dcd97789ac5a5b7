// What a write's result says it did, for the pages and the console alike: both answer a write
// with the lines below (the page beside its failure reason or its success note, the console after
// its error or its confirmation, each in its own words for the same keys), so a user learns the
// same facts on either road.
//
// WhatAWriteDid(result): display texts ("KEY|p1|[KEY|...]"), in this order, for what the result
// carries (up to the arrays deleted before only for a failed result):
// - the operation's partly-done line (ATTR_NAME_OPERATION_PARTLY_DONE, Core::MarkPartlyDone);
// - the logical drives a failed creation made and deleted again
//   (ATTR_NAME_LOGICAL_DRIVES_TAKEN_BACK):
//   "STR_NOTE_LOGICAL_DRIVES_TAKEN_BACK|<numbers>" ("the configuration is as it was"), or
//   "STR_NOTE_LOGICAL_DRIVES_TAKEN_BACK_SETTINGS_LEFT|<numbers>" when a setting stays changed
//   (the cache sizes below, or the defaults the deletion of the controller's last logical drive
//   set);
// - the controller's cache sizes a take-back left changed (ATTR_NAME_CACHE_SIZES_LEFT, set by
//   NoteCacheSizesLeft): "STR_NOTE_CACHE_SIZES_LEFT|<read>|<write>|<read before>|<write
//   before>" (KiB);
// - those it left on the controller (ATTR_NAME_LOGICAL_DRIVES_CREATED), with the array holding
//   them (ATTR_NAME_ARRAY_LABEL of the result, "?" without one):
//   "STR_ERROR_LOGICAL_DRIVE_CREATED_WITH_ERRORS|<numbers>|<array>";
// - the arrays a command over several targets had deleted before this one failed
//   (ATTR_NAME_ARRAYS_DELETED_BEFORE, their labels comma-separated) with their logical drives
//   (ATTR_NAME_LOGICAL_DRIVES_DELETED_BEFORE): "STR_NOTE_ARRAYS_DELETED_BEFORE_FAILURE|<labels>|
//   <numbers>" (NoteDeletedBefore sets both);
// - the controller's settings set to their defaults before its last logical drive went
//   (ATTR_NAME_CONTROLLER_DEFAULTS_APPLIED: a delete that worked, or a creation whose take-back
//   deleted that drive; a delete that failed says it in its partly-done line):
//   "STR_NOTE_CONTROLLER_DEFAULTS_SET";
// - what a drive flash left the drive running (ATTR_NAME_DRIVE_FIRMWARE_BEFORE, _AFTER,
//   _DEFERRED): "STR_NOTE_DRIVE_FIRMWARE_TAKEN|<after>" when it reports another revision now,
//   "STR_NOTE_DRIVE_FIRMWARE_DEFERRED|<after>" when it holds the image for a later activation,
//   "STR_NOTE_DRIVE_FIRMWARE_NOT_TAKEN|<after>" when it reports the revision it had,
//   "STR_NOTE_DRIVE_FIRMWARE_UNKNOWN|<before>" when it could not be read after the flash.
// Numbers are the operation's (from 0) shown as users count them (from 1), comma-separated.
// Nothing for a result that carries none of these.
//
// FirmwareBanksOf(controller): the firmware versions of a controller as its last read tells them:
// the one running (ATTR_NAME_FIRMWARE_VERSION), the one in the ROM bank it starts from next
// (ATTR_NAME_FIRMWARE_VERSION_PENDING) and the one in its other bank
// (ATTR_NAME_INACTIVE_FIRMWARE_REVISION); empty texts where it has none.
//
// FirmwareBankLines(banks, flashed): what the banks hold once a flash has run: when the bank the
// controller starts from next holds another version than the one running, after a flash that
// worked "STR_NOTE_FIRMWARE_PENDING_ACTIVATION|<next>", after one that failed
// "STR_NOTE_FIRMWARE_BANKS|<next>|<other>" ("?" for a version not known). Nothing when the
// versions agree or are not known.
//
// Thread-safety: pure functions of their arguments.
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
