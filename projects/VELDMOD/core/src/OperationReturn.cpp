#include "VELDMOD/core/src/OperationReturn.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "VELDMOD/core/src/AttributeKeys.h"

namespace Core {

namespace {

// Made once: an operation makes some thousands of results, most of them successes (the value is
// shared by its copies, which never write it).
const std::string& StatusName() {
    static const std::string* const name = new std::string(ATTR_NAME_STATUS);
    return *name;
}

const AttributeValue& SuccessStatus() {
    static const AttributeValue* const success =
        new AttributeValue(std::string(ATTR_VALUE_STATUS_SUCCESS));
    return *success;
}

// A status is nearly always a value key: the process-wide value of its text is taken then, so a
// result made per device and operation allocates no text of its own.
AttributeValue StatusValue(std::string_view status) {
    if (const AttributeValue* shared = SharedValueText(status)) return *shared;
    return AttributeValue(std::string(status));
}

}  // namespace

OperationReturn::OperationReturn() {
    SetAttribute(StatusName(), SuccessStatus());
}

OperationReturn::OperationReturn(const std::string& status) {
    SetAttribute(StatusName(), StatusValue(status));
}

OperationReturn::OperationReturn(const char* status) {
    SetAttribute(StatusName(), StatusValue(status ? status : ""));
}

OperationReturn OperationReturn::Failure(const char* reason) {
    return WithReason(ATTR_VALUE_STATUS_FAILURE, reason);
}

OperationReturn OperationReturn::WithReason(const char* status, const char* reason) {
    OperationReturn result(status);
    if (reason != nullptr && *reason != '\0')
        result.SetAttribute(ATTR_NAME_OPERATION_FAILURE_REASON, AttributeValue(reason));
    return result;
}

OperationReturn OperationReturn::ArgumentInvalid(const std::string& argument) {
    OperationReturn result;
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, argument);
    return result;
}

OperationReturn OperationReturn::ArgumentMissing(const std::string& argument) {
    OperationReturn result;
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, argument);
    return result;
}

bool OperationReturn::IsSuccess() const {
    // Asked of every result of every operation run: the name's key is made once.
    static const std::uint64_t statusKey = AttributeNameKey(ATTR_NAME_STATUS);
    return AttributeEquals(ATTR_NAME_STATUS, statusKey, ATTR_VALUE_STATUS_SUCCESS);
}

void OperationReturn::SetArgumentStatus(const std::string& status,
                                        const std::string& argumentName) {
    if (!status.empty()) SetAttribute(ATTR_NAME_STATUS, AttributeValue(status));
    if (!argumentName.empty()) SetAttribute(ATTR_NAME_ARGUMENT_NAME, AttributeValue(argumentName));
}

std::string OperationReturn::GetStatus() const {
    return GetAttributeString(ATTR_NAME_STATUS);
}

}  // namespace Core

namespace Common {

std::string AnyTraits<Core::OperationReturnList>::ToString(const Core::OperationReturnList& v) {
    std::string text;
    bool first = true;
    for (const Core::OperationReturn& result : v) {
        if (!first) text += ' ';
        text += result.Common::Convertible::ToString();
        first = false;
    }
    return text;
}

bool AnyTraits<Core::OperationReturnList>::Equals(const Core::OperationReturnList& a,
                                                  const Core::OperationReturnList& b) {
    if (a.Size() != b.Size()) return false;
    for (const Core::OperationReturn& x : a) {
        bool found = false;
        for (const Core::OperationReturn& y : b)
            if (x.IsSuccess() == y.IsSuccess()) {
                found = true;
                break;
            }
        if (!found) return false;
    }
    return true;
}

}  // namespace Common
