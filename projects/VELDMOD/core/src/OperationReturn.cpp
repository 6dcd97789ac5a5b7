#include "VELDMOD/core/src/OperationReturn.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "VELDMOD/core/src/AttributeKeys.h"

namespace Core {

namespace {

// Made once: an operation makes some thousands of results, most of them successes. The name is
// the interned one and the status the shared value a source stores for its text, so a result
// starts as its one entry, without the lookups of a name and value given as texts.
const std::string& StatusName() {
    static const std::string& name = InternAttributeName(ATTR_NAME_STATUS);
    return name;
}

constexpr std::uint64_t kStatusKey = AttributeNameKeyOf(ATTR_NAME_STATUS);

const AttributeValue& SuccessStatus() {
    static const AttributeValue& success = *SharedValueText(ATTR_VALUE_STATUS_SUCCESS);
    return success;
}

// A status is nearly always a value key: the process-wide value of its text is taken then, so a
// result made per device and operation allocates no text of its own.
AttributeValue StatusValue(std::string_view status) {
    if (const AttributeValue* shared = SharedValueText(status)) return *shared;
    return AttributeValue(std::string(status));
}

}  // namespace

OperationReturn::OperationReturn() : AttributeSource(StatusName(), kStatusKey, SuccessStatus()) {}

OperationReturn::OperationReturn(const std::string& status)
    : AttributeSource(StatusName(), kStatusKey, StatusValue(status)) {}

OperationReturn::OperationReturn(const char* status)
    : AttributeSource(StatusName(), kStatusKey, StatusValue(status ? status : "")) {}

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
    // Asked of every result of every operation run. A success mostly holds the shared text of
    // its status (what a source stores for it): known by its address, without a compare.
    const AttributeValue* status = FindAttribute(ATTR_NAME_STATUS, kStatusKey);
    if (status == nullptr) return false;
    static const std::string* const successText = SuccessStatus().Get<std::string>();
    const std::string* held = status->Get<std::string>();
    if (held == successText) return true;
    return held ? *held == ATTR_VALUE_STATUS_SUCCESS
                : status->ToString() == ATTR_VALUE_STATUS_SUCCESS;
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
