#include "VELDMOD/core/src/OperationReturn.h"

#include "VELDMOD/core/src/AttributeKeys.h"

namespace Core {

OperationReturn::OperationReturn() : OperationReturn(std::string(ATTR_VALUE_STATUS_SUCCESS)) {}

OperationReturn::OperationReturn(const std::string& status) {
    SetAttribute(ATTR_NAME_STATUS, AttributeValue(status));
}

bool OperationReturn::IsSuccess() const {
    return AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SUCCESS);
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
