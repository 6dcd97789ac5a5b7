// Operations::NotYetBuilt: the answer of a storage operation that has no body of its own.
//
// The module registers all its operations at once, so the device types offer the full set. An
// operation without a body answers so that a reenumeration stays harmless and no request is taken
// for done:
// - an operation that a reenumeration pass runs (kind read, discovery or association with a
//   non-zero action mask) answers ATTR_VALUE_STATUS_SUCCESS, publishes nothing and sends no
//   command, so a pass puts no failure in its results;
// - an operation performed on request (kind on-request, or action mask 0) answers
//   ATTR_VALUE_STATUS_NOT_SUPPORTED and changes nothing.
//
// Thread-safety: stateless.
#pragma once

#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

Core::OperationReturn NotYetBuilt(const Core::DeviceOperation& operation);

}  // namespace Operations
