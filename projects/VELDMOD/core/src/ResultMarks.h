// What a run tells the frame that ran it, beside its status: a device that stayed busy past its
// retries (set by the command layer when a command's I/O control ran out of them), and a run that
// wrote nothing to its controller (an array made in the tree alone, a check that only asks), so
// nothing needs reading again. Constants and inline helpers only; safe from any thread.
#pragma once

#include "VELDMOD/core/src/OperationReturn.h"

inline constexpr char ATTR_NAME_DEVICE_STAYED_BUSY[] = "ATTR_NAME_DEVICE_STAYED_BUSY";
inline constexpr char ATTR_NAME_OPERATION_WROTE_NOTHING[] = "ATTR_NAME_OPERATION_WROTE_NOTHING";

namespace Core {

inline void MarkDeviceStayedBusy(OperationReturn& result) {
    result.SetAttributeFromString(ATTR_NAME_DEVICE_STAYED_BUSY, "true");
}

inline bool DeviceStayedBusy(const OperationReturn& result) {
    return result.HasAttribute(ATTR_NAME_DEVICE_STAYED_BUSY);
}

inline void MarkWroteNothing(OperationReturn& result) {
    result.SetAttributeFromString(ATTR_NAME_OPERATION_WROTE_NOTHING, "true");
}

inline bool WroteNothing(const OperationReturn& result) {
    return result.HasAttribute(ATTR_NAME_OPERATION_WROTE_NOTHING);
}

}  // namespace Core
