// What a run tells the frame that ran it, beside its status: a device that stayed busy past its
// retries (set by the command layer when a command's I/O control ran out of them), and a read
// whose failure leaves its device read (an optional one: what it adds is a diagnostic extra no
// write needs). Whether a write sent anything the frame learns from the command layer alone
// (WriteEffect.h). ReadsAnswered is the one answer, for every road, of whether a reread read a
// device. Constants and inline helpers only; safe from any thread.
#pragma once

#include <string_view>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/OperationReturn.h"

inline constexpr char ATTR_NAME_DEVICE_STAYED_BUSY[] = "ATTR_NAME_DEVICE_STAYED_BUSY";
inline constexpr char ATTR_NAME_OPTIONAL_READ[] = "ATTR_NAME_OPTIONAL_READ";

namespace Core {

inline void MarkDeviceStayedBusy(OperationReturn& result) {
    result.SetAttributeFromString(ATTR_NAME_DEVICE_STAYED_BUSY, "true");
}

inline bool DeviceStayedBusy(const OperationReturn& result) {
    return result.HasAttribute(ATTR_NAME_DEVICE_STAYED_BUSY);
}

inline void MarkOptionalRead(OperationReturn& result) {
    result.SetAttributeFromString(ATTR_NAME_OPTIONAL_READ, "true");
}

inline bool IsOptionalRead(const OperationReturn& result) {
    return result.HasAttribute(ATTR_NAME_OPTIONAL_READ);
}

// A reread's outcomes read the device whose ATTR_NAME_UNIQUE_ID is uniqueId (empty: every device
// they name): each of its outcomes succeeded or is an optional read.
inline bool ReadsAnswered(const OperationReturnList& outcomes, std::string_view uniqueId = {}) {
    for (const OperationReturn& outcome : outcomes) {
        if (outcome.IsSuccess() || IsOptionalRead(outcome)) continue;
        if (uniqueId.empty() || outcome.GetAttributeString(ATTR_NAME_UNIQUE_ID) == uniqueId)
            return false;
    }
    return true;
}

}  // namespace Core
