// What a write did, where the words a page or the console keeps for its operation could claim
// more: a write that sends nothing marks its result ATTR_NAME_OPERATION_NOTHING_CHANGED, holding
// the display text ("KEY|p1" form) of why: a success when what was asked already holds, a failure
// (its reason the same text) when the request was refused before anything was sent. A write whose
// words depend on what it did carries ATTR_NAME_OPERATION_DONE, the display text of that. Both
// roads show these lines in place of their own words. Constants and inline helpers only.
#pragma once

#include <string>

#include "VELDMOD/core/src/OperationReturn.h"

inline constexpr char ATTR_NAME_OPERATION_NOTHING_CHANGED[] = "ATTR_NAME_OPERATION_NOTHING_CHANGED";
inline constexpr char ATTR_NAME_OPERATION_DONE[] = "ATTR_NAME_OPERATION_DONE";

namespace Core {

// A success that sent nothing; why says what already holds.
inline OperationReturn NothingChanged(const std::string& why) {
    OperationReturn result;
    result.SetAttributeFromString(ATTR_NAME_OPERATION_NOTHING_CHANGED, why);
    return result;
}

// A failure that sent nothing, for a reason the user can act on (a failure-reason key).
inline OperationReturn RefusedBeforeSending(const char* reason) {
    OperationReturn result = OperationReturn::Failure(reason);
    result.SetAttributeFromString(ATTR_NAME_OPERATION_NOTHING_CHANGED, reason);
    return result;
}

// Records on a result what the write did (a display text).
inline void SayWhatWasDone(OperationReturn& result, const std::string& done) {
    result.SetAttributeFromString(ATTR_NAME_OPERATION_DONE, done);
}

// The result says nothing was sent (a success or a refusal).
inline bool IsNothingChanged(const OperationReturn& result) {
    return result.HasAttribute(ATTR_NAME_OPERATION_NOTHING_CHANGED);
}

// The line a success says it did (nothing changed, or what was done); empty for any other result.
inline std::string WhatWasDoneLine(const OperationReturn& result) {
    if (!result.IsSuccess()) return std::string();
    if (result.HasAttribute(ATTR_NAME_OPERATION_NOTHING_CHANGED))
        return result.GetAttributeString(ATTR_NAME_OPERATION_NOTHING_CHANGED);
    if (result.HasAttribute(ATTR_NAME_OPERATION_DONE))
        return result.GetAttributeString(ATTR_NAME_OPERATION_DONE);
    return std::string();
}

}  // namespace Core
