// A write that failed after its controller had already done part of it, and could not take that
// part back, says so in its result: what was done and what was not, as display texts. The pages
// show the line beside the failure reason. Constants and inline helpers only; safe from any
// thread.
#pragma once

#include <string>

#include "VELDMOD/core/src/OperationReturn.h"

inline constexpr char ATTR_NAME_OPERATION_PARTLY_DONE[] = "ATTR_NAME_OPERATION_PARTLY_DONE";

namespace Core {

// Marks result as partly done: done and notDone are display texts ("KEY|p1" forms).
inline void MarkPartlyDone(OperationReturn& result, const std::string& done,
                           const std::string& notDone) {
    result.SetAttributeFromString(ATTR_NAME_OPERATION_PARTLY_DONE,
                                  "STR_ERROR_WRITE_PARTLY_DONE|[" + done + "]|[" + notDone + "]");
}

// The line a partly done result carries; empty for any other.
inline std::string PartlyDoneLine(const OperationReturn& result) {
    return result.HasAttribute(ATTR_NAME_OPERATION_PARTLY_DONE)
               ? result.GetAttributeString(ATTR_NAME_OPERATION_PARTLY_DONE)
               : std::string();
}

}  // namespace Core
