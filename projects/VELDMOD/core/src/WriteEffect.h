// What a write did. The one write frame (KVTCOMMON::OperationPerformer) decides it from what the
// run sent: Sent, NothingChanged (a success that sent nothing) or RefusedBeforeSending (a failure
// that sent nothing), and stamps it on the result (ATTR_NAME_OPERATION_EFFECT). An operation gives
// the words only: NothingChanged(why) when what was asked already holds, RefusedBeforeSending when
// it refused the request (ATTR_NAME_OPERATION_NOTHING_CHANGED holds the "KEY|p1" text of why); a
// write whose words depend on what it did carries ATTR_NAME_OPERATION_DONE. Both roads show these
// lines in place of their own words. Constants and inline helpers only.
#pragma once

#include <optional>
#include <string>

#include "VELDMOD/core/src/OperationReturn.h"

inline constexpr char ATTR_NAME_OPERATION_NOTHING_CHANGED[] = "ATTR_NAME_OPERATION_NOTHING_CHANGED";
inline constexpr char ATTR_NAME_OPERATION_DONE[] = "ATTR_NAME_OPERATION_DONE";
inline constexpr char ATTR_NAME_OPERATION_EFFECT[] = "ATTR_NAME_OPERATION_EFFECT";
inline constexpr char ATTR_VALUE_OPERATION_EFFECT_SENT[] = "ATTR_VALUE_OPERATION_EFFECT_SENT";
inline constexpr char ATTR_VALUE_OPERATION_EFFECT_NOTHING_CHANGED[] =
    "ATTR_VALUE_OPERATION_EFFECT_NOTHING_CHANGED";
inline constexpr char ATTR_VALUE_OPERATION_EFFECT_REFUSED_BEFORE_SENDING[] =
    "ATTR_VALUE_OPERATION_EFFECT_REFUSED_BEFORE_SENDING";

namespace Core {

enum class WriteEffect { Sent, NothingChanged, RefusedBeforeSending };

// The words of a success that found what was asked in place; why says what already holds.
inline OperationReturn NothingChanged(const std::string& why) {
    OperationReturn result;
    result.SetAttributeFromString(ATTR_NAME_OPERATION_NOTHING_CHANGED, why);
    return result;
}

// The words of a request refused before anything was sent, for a reason the user can act on (a
// failure-reason key).
inline OperationReturn RefusedBeforeSending(const char* reason) {
    OperationReturn result = OperationReturn::Failure(reason);
    result.SetAttributeFromString(ATTR_NAME_OPERATION_NOTHING_CHANGED, reason);
    return result;
}

// Records on a result what the write did (a display text).
inline void SayWhatWasDone(OperationReturn& result, const std::string& done) {
    result.SetAttributeFromString(ATTR_NAME_OPERATION_DONE, done);
}

// The result's words say nothing was sent (a success or a refusal): the operation's claim, which
// the frame holds against what the run sent.
inline bool IsNothingChanged(const OperationReturn& result) {
    return result.HasAttribute(ATTR_NAME_OPERATION_NOTHING_CHANGED);
}

// The frame's verdict on the result (what the run sent): the three results, decided from what was
// sent and the status alone.
inline WriteEffect JudgeWriteEffect(bool sent, const OperationReturn& result) {
    if (sent) return WriteEffect::Sent;
    return result.IsSuccess() ? WriteEffect::NothingChanged : WriteEffect::RefusedBeforeSending;
}

inline void StampWriteEffect(OperationReturn& result, WriteEffect effect) {
    result.SetAttributeFromString(ATTR_NAME_OPERATION_EFFECT,
                                  effect == WriteEffect::Sent ? ATTR_VALUE_OPERATION_EFFECT_SENT
                                  : effect == WriteEffect::NothingChanged
                                      ? ATTR_VALUE_OPERATION_EFFECT_NOTHING_CHANGED
                                      : ATTR_VALUE_OPERATION_EFFECT_REFUSED_BEFORE_SENDING);
}

// The verdict the frame stamped; empty for a result no frame ran.
inline std::optional<WriteEffect> EffectOf(const OperationReturn& result) {
    if (!result.HasAttribute(ATTR_NAME_OPERATION_EFFECT)) return std::nullopt;
    const std::string effect = result.GetAttributeString(ATTR_NAME_OPERATION_EFFECT);
    if (effect == ATTR_VALUE_OPERATION_EFFECT_SENT) return WriteEffect::Sent;
    if (effect == ATTR_VALUE_OPERATION_EFFECT_NOTHING_CHANGED) return WriteEffect::NothingChanged;
    return WriteEffect::RefusedBeforeSending;
}

// The frame found that the run sent nothing (a success or a failure).
inline bool SentNothing(const OperationReturn& result) {
    const std::optional<WriteEffect> effect = EffectOf(result);
    return effect && *effect != WriteEffect::Sent;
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
