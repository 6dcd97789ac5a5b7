// KVTCOMMON::ArrayLetterCheck: whether creating a logical drive renamed the letters of the arrays
// before its array, as both roads warn (a controller letters arrays by their lowest logical drive).
// Built on the target array before the create (afterwards the reread arrays already carry new
// letters): for each lower-numbered array it keeps that array's smallest logical-drive number (-1
// for none). Renamed(result) answers whether the created drive (the result's
// ATTR_NAME_DRIVE_NUMBER, signed) is below one of them; a result without a number renames nothing.
// Thread-safety: reads the tree once, when built.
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
