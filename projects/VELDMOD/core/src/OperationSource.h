// Core::OperationSource: the side of a device that offers operations and accepts visitors.
//
// accept is the device half of the double dispatch: each device class answers it with
// Core::AcceptVisitor<its visitor interface>(*this, visitor), which starts the result as
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE and, when the visiting operation implements that
// interface (Schema::VisitorArrayController for Schema::ArrayController, and so on), returns the
// interface's visit of the device instead. An operation that does not serve a class therefore
// answers "not reachable" there, never an error.
//
// Thread-safety: as the implementing device (its tree mutex guards its lists).
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/CrossCast.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Core {

using OperationList = Common::list<Common::shared_ptr<DeviceOperation>>;

class OperationSource {
public:
    // The runnable operations.
    virtual OperationList::iterator OperationsBegin() = 0;
    virtual OperationList::iterator OperationsEnd() = 0;
    // A runnable operation has that name (byte-wise comparison).
    virtual bool HasOperation(const std::string& name) = 0;
    // The first runnable operation of that name; empty when none.
    virtual Common::shared_ptr<DeviceOperation> GetOperation(const std::string& name) = 0;
    virtual ~OperationSource() = default;
    // Double dispatch to the visitor interface of the device's class.
    virtual OperationReturn accept(VisitorDevice& visitor) = 0;
};

// The accept of a device class whose visitor interface is VisitorInterface (a class with
// `OperationReturn visit(DeviceClass&)`): the interface's visit when the visitor implements it,
// otherwise a result with status ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
// Every pass asks it of every device for each of its operations: the cast is the cached one, and
// the "not reachable" answer is made only when it is the answer.
template <class VisitorInterface, class DeviceClass>
OperationReturn AcceptVisitor(DeviceClass& device, VisitorDevice& visitor) {
    if (auto* classVisitor = Common::CachedCrossCast<VisitorInterface>(visitor))
        return classVisitor->visit(device);
    return OperationReturn{std::string(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE)};
}

}  // namespace Core
