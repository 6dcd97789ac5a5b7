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
    explicit OperationReturn(const char* status)
        : OperationReturn(std::string(status ? status : "")) {}
    OperationReturn(const OperationReturn&) = default;
    OperationReturn& operator=(const OperationReturn&) = default;
    ~OperationReturn() override = default;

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
