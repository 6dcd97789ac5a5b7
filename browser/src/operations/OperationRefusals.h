// The page's operation requests checked against what the selection's menus offer: offered when the
// selection's list (EnumerateOperations with its exclusion sets) names it, or for the identify tool
// OPERATION_WRITE_DEVICE_BLINK on a device that can blink. Merely having an operation does not make
// it offered (the menus leave out operations no page may run).
// An operation among the device's refused writes is answered by its handler (its error page, or the
// encryption-login page on a timed-out controller). Any other id gets a refusal page: one "ERROR"
// note with the reason (the controller in use when another process holds its lock) and a Dismiss
// button, which becomes the current page.
// Thread-safety: none; one request at a time.
#pragma once

#include <string>

#include "browser/src/ValueTypes.h"
#include "browser/src/operations/OperationDetails.h"

namespace KVTSAL {

inline constexpr char kErrorOperationNotOffered[] = "STR_ERROR_OPERATION_NOT_OFFERED";
inline constexpr char kErrorIdentifyNotSupported[] = "STR_ERROR_IDENTIFY_NOT_SUPPORTED";

// GetOperationDetails of operationId (the selection becomes its targets first), or its refusal;
// refused says which.
OperationDetailsHandle GetOfferedOperationDetails(const std::string& operationId, bool& refused);
// The same for a page opened from a listing that gave deviceId with identity (IdentityOf): a
// device that has since gone or changed is refused (StaleDevicePage) before anything is built.
// An empty identity is not checked.
OperationDetailsHandle GetOfferedOperationDetails(const std::string& operationId,
                                                  const std::string& deviceId,
                                                  const std::string& identity, bool& refused);
// The page of an operation on the selection of several devices (ExecuteCombineOperation), or its
// refusal.
OperationDetailsHandle GetOfferedCombineOperationDetails(const std::string& operationId,
                                                         bool& refused);

}  // namespace KVTSAL
