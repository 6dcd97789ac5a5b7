// Core::OperationReturn: the result of one operation, a value that is copied, returned and kept in
// lists. Its ATTR_NAME_STATUS holds an ATTR_VALUE_STATUS_* text; operations add whatever else they
// report (argument name, failure reason, low-level status, read results). Its text conversion is
// empty. A list of results can be held in a Core::AttributeValue.
//
// Thread-safety: no locks; a result belongs to one thread.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/Convertible.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace Core {

class OperationReturn : public AttributePublisher,
                        public AttributeSource,
                        public Common::Convertible {
public:
    // Status ATTR_VALUE_STATUS_SUCCESS.
    OperationReturn();
    // Status text as given (also when empty).
    explicit OperationReturn(const std::string& status);
    // A null status counts as the empty text.
    explicit OperationReturn(const char* status);
    OperationReturn(const OperationReturn&) = default;
    OperationReturn& operator=(const OperationReturn&) = default;
    // A result handed on (into a pass's list) takes the entries along; the one left is empty.
    OperationReturn(OperationReturn&&) = default;
    OperationReturn& operator=(OperationReturn&&) = default;
    ~OperationReturn() override = default;

    // The results operations share, one factory per decision, so a case has one status:
    // ATTR_VALUE_STATUS_FAILURE, with ATTR_NAME_OPERATION_FAILURE_REASON = reason unless it is
    // null or empty.
    static OperationReturn Failure(const char* reason = nullptr);
    // A failure of the status an operation names for its own refusals (ATTR_VALUE_STATUS_FAILED
    // for some settings), with the reason as Failure has it.
    static OperationReturn WithReason(const char* status, const char* reason);
    // ATTR_VALUE_STATUS_ARGUMENT_INVALID / ATTR_VALUE_STATUS_ARGUMENT_MISSING with
    // ATTR_NAME_ARGUMENT_NAME = argument (as SetArgumentStatus on a fresh result).
    static OperationReturn ArgumentInvalid(const std::string& argument);
    static OperationReturn ArgumentMissing(const std::string& argument);

    // Status text equals ATTR_VALUE_STATUS_SUCCESS (an absent status is not a success).
    bool IsSuccess() const;
    // Sets ATTR_NAME_STATUS, then ATTR_NAME_ARGUMENT_NAME; each is skipped when its text is empty.
    void SetArgumentStatus(const std::string& status, const std::string& argumentName);
    // The ATTR_NAME_STATUS text.
    std::string GetStatus() const;
};

using OperationReturnList = Common::list<OperationReturn>;

}  // namespace Core

namespace Common {

// A list of results prints as its elements' (empty) texts joined by blanks, and equals a list of
// as many results when each result has a partner of the same success state.
template <>
struct AnyTraits<Core::OperationReturnList> {
    static std::string ToString(const Core::OperationReturnList& v);
    static bool Equals(const Core::OperationReturnList& a, const Core::OperationReturnList& b);
};

}  // namespace Common
