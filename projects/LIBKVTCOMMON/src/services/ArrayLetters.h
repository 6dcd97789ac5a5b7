// KVTCOMMON::ArrayLetterCheck: whether creating a logical drive on an array renamed the letters of
// the arrays before it, as the page and the command line both warn. A controller numbers its
// arrays (A, B, ...) by their lowest logical drive, so a new logical drive numbered below every
// logical drive of an earlier array moves that array's letter up.
//
// Built on the array the logical drive is created on, before the create runs: for each array
// numbered below it (the next lower number first, down to 0) it keeps the smallest drive number
// of that array's logical drives (-1 for none). Renamed(result) answers whether the created drive
// (ATTR_NAME_DRIVE_NUMBER of the create's result, read as a signed number) is below one of them;
// a result without a drive number renames nothing. It must be built before the create: the
// perform frame rereads the controller afterwards, when the arrays already carry their new
// letters.
//
// Thread-safety: reads the tree once, when built; call with the tree as still as the caller
// needs it.
#pragma once

#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace KVTCOMMON {

class ArrayLetterCheck {
public:
    ArrayLetterCheck() = default;
    explicit ArrayLetterCheck(const Common::shared_ptr<Core::Device>& array);
    bool Renamed(const Core::OperationReturn& result) const;

private:
    std::vector<int> earlierSmallest_;
};

}  // namespace KVTCOMMON
