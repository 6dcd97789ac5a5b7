// What a write's result says it did, for the pages and the console alike: both answer a failed
// write with the lines below (the page beside its failure reason, the console after its error,
// each in its own words for the same keys), so a user learns the same facts on either road.
//
// WhatAFailedWriteDid(result): display texts ("KEY|p1|[KEY|...]"), in this order:
// - the operation's partly-done line (ATTR_NAME_OPERATION_PARTLY_DONE, Core::MarkPartlyDone);
// - the logical drives a failed creation made and deleted again
// (ATTR_NAME_LOGICAL_DRIVES_TAKEN_BACK):
//   "STR_NOTE_LOGICAL_DRIVES_TAKEN_BACK|<numbers>";
// - those it left on the controller (ATTR_NAME_LOGICAL_DRIVES_CREATED), with the array holding
//   them (ATTR_NAME_ARRAY_LABEL of the result, "?" without one):
//   "STR_ERROR_LOGICAL_DRIVE_CREATED_WITH_ERRORS|<numbers>|<array>".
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

std::vector<std::string> WhatAFailedWriteDid(const Core::OperationReturn& result);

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
