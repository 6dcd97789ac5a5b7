// The page's operation requests checked against what the selection offers: an operation id that
// the selected devices do not offer (one another page listed, a device that cannot do it such as
// identify on a device without an identification LED, an id that names no operation) gets a
// refusal page instead of an empty OK/Cancel page: one "ERROR" note with the reason (the
// controller in use when another process holds its lock, except for identify on a device that
// cannot blink at all) and one Dismiss button. The refusal becomes the current page, and executing
// it answers it again without running anything. A device's own refusal record is left to the
// operation's handler: its error page, or the encryption-login page on a timed-out controller.
//
// Thread-safety: none; one request at a time.
#pragma once

#include <string>

#include "browser/src/ValueTypes.h"
#include "browser/src/operations/OperationDetails.h"

namespace KVTSAL {

inline constexpr char kErrorOperationNotOffered[] = "STR_ERROR_OPERATION_NOT_OFFERED";
inline constexpr char kErrorIdentifyNotSupported[] = "STR_ERROR_IDENTIFY_NOT_SUPPORTED";

// GetOperationDetails of operationId, or its refusal.
OperationDetailsHandle GetOfferedOperationDetails(const std::string& operationId);
// The same for a page opened from a listing that gave deviceId with identity (IdentityOf): a
// device that has since gone or changed is refused (StaleDevicePage) before anything is built.
// An empty identity is not checked.
OperationDetailsHandle GetOfferedOperationDetails(const std::string& operationId,
                                                  const std::string& deviceId,
                                                  const std::string& identity);
// ExecuteOperation of the current page, or the refusal again.
OperationDetailsHandle ExecuteOfferedOperation(const NameValueList& values);

}  // namespace KVTSAL
