// The visitor interfaces of the storage schema's device classes.
//
// Double dispatch: an operation derives from the interface of every device class it serves
// (besides Core::DeviceOperation) and implements its visit; a device class's accept answers
// Core::AcceptVisitor<Schema::Visitor<Class>>(*this, visitor), so an operation that lacks the
// interface answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE on that class. Each interface has a
// virtual destructor and one pure visit of its class; none holds state (safe from any thread).
#pragma once

#include "VELDMOD/core/src/OperationReturn.h"
#include "VELDMOD/core/src/VisitorModRoot.h"

namespace Schema {

// Forward declarations are enough here, because the interfaces below take their devices by
// reference only. An operation includes the header of a device class itself when its visit uses
// that class's members.
class Array;
class ArrayController;
class DiskExtent;
class DriveCage;
class Expander;
class ExternalArrayController;
class FailedArrayController;
class HostBusAdapter;
class LogicalDrive;
class MirrorGroup;
class NonQuorvexPhysicalDrive;
class NVMeSlot;
class ParityGroup;
class Phy;
class PhysicalDrive;
class Port;
class RemoteVolume;
class Sensor;
class SEP;
class Server;
class Slot;
class StorageEnclosure;
class StorageVolume;
class TapeDrive;
class Tasks;
class UBMBackplane;

// There is one small interface per device class instead of one wide visitor. A new device class
// needs a forward declaration and an interface here, and the operations that do not serve it stay
// unchanged.
class VisitorArray {
public:
    // The virtual destructor lets an operation be deleted through this interface. It also makes
    // the interface polymorphic, as a run-time cast from or to it requires.
    virtual ~VisitorArray() = default;
    // The visit is pure, so an operation that derives from the interface without implementing it
    // stays abstract and cannot be created. The reference is not const: a visit may change the
    // device.
    virtual Core::OperationReturn visit(Array& device) = 0;
};

// ArrayController::accept names this interface as the template argument of Core::AcceptVisitor, so
// the two have to be renamed or replaced together.
class VisitorArrayController {
public:
    virtual ~VisitorArrayController() = default;
    // An operation serving several classes overrides one visit for each, told apart by the
    // parameter type alone. A visit written with another parameter type is a new overload and
    // leaves this one pure.
    virtual Core::OperationReturn visit(ArrayController& device) = 0;
};

class VisitorDiskExtent {
public:
    virtual ~VisitorDiskExtent() = default;
    virtual Core::OperationReturn visit(DiskExtent& device) = 0;
};

class VisitorDriveCage {
public:
    virtual ~VisitorDriveCage() = default;
    virtual Core::OperationReturn visit(DriveCage& device) = 0;
};

class VisitorExpander {
public:
    virtual ~VisitorExpander() = default;
    virtual Core::OperationReturn visit(Expander& device) = 0;
};

class VisitorExternalArrayController {
public:
    virtual ~VisitorExternalArrayController() = default;
    virtual Core::OperationReturn visit(ExternalArrayController& device) = 0;
};

// This interface is unrelated to VisitorArrayController: deriving from one gives no visit for the
// other's class. An operation meant for both kinds of controller derives from both and implements
// two visits.
class VisitorFailedArrayController {
public:
    virtual ~VisitorFailedArrayController() = default;
    virtual Core::OperationReturn visit(FailedArrayController& device) = 0;
};

class VisitorHostBusAdapter {
public:
    virtual ~VisitorHostBusAdapter() = default;
    virtual Core::OperationReturn visit(HostBusAdapter& device) = 0;
};

class VisitorLogicalDrive {
public:
    virtual ~VisitorLogicalDrive() = default;
    // A visit declared in an operation hides the ones it inherits, so a call by name on the
    // operation sees only the overloads declared there. A call through this interface reaches the
    // override either way.
    virtual Core::OperationReturn visit(LogicalDrive& device) = 0;
};

class VisitorMirrorGroup {
public:
    virtual ~VisitorMirrorGroup() = default;
    virtual Core::OperationReturn visit(MirrorGroup& device) = 0;
};

class VisitorNonQuorvexPhysicalDrive {
public:
    virtual ~VisitorNonQuorvexPhysicalDrive() = default;
    virtual Core::OperationReturn visit(NonQuorvexPhysicalDrive& device) = 0;
};

class VisitorNVMeSlot {
public:
    virtual ~VisitorNVMeSlot() = default;
    virtual Core::OperationReturn visit(NVMeSlot& device) = 0;
};

class VisitorParityGroup {
public:
    virtual ~VisitorParityGroup() = default;
    virtual Core::OperationReturn visit(ParityGroup& device) = 0;
};

class VisitorPhy {
public:
    virtual ~VisitorPhy() = default;
    virtual Core::OperationReturn visit(Phy& device) = 0;
};

class VisitorPhysicalDrive {
public:
    virtual ~VisitorPhysicalDrive() = default;
    virtual Core::OperationReturn visit(PhysicalDrive& device) = 0;
};

class VisitorPort {
public:
    virtual ~VisitorPort() = default;
    virtual Core::OperationReturn visit(Port& device) = 0;
};

class VisitorRemoteVolume {
public:
    virtual ~VisitorRemoteVolume() = default;
    virtual Core::OperationReturn visit(RemoteVolume& device) = 0;
};

class VisitorSensor {
public:
    virtual ~VisitorSensor() = default;
    virtual Core::OperationReturn visit(Sensor& device) = 0;
};

class VisitorSEP {
public:
    virtual ~VisitorSEP() = default;
    virtual Core::OperationReturn visit(SEP& device) = 0;
};

class VisitorServer {
public:
    virtual ~VisitorServer() = default;
    virtual Core::OperationReturn visit(Server& device) = 0;
};

class VisitorSlot {
public:
    virtual ~VisitorSlot() = default;
    virtual Core::OperationReturn visit(Slot& device) = 0;
};

class VisitorStorageEnclosure {
public:
    virtual ~VisitorStorageEnclosure() = default;
    virtual Core::OperationReturn visit(StorageEnclosure& device) = 0;
};

class VisitorStorageVolume {
public:
    virtual ~VisitorStorageVolume() = default;
    virtual Core::OperationReturn visit(StorageVolume& device) = 0;
};

class VisitorTapeDrive {
public:
    virtual ~VisitorTapeDrive() = default;
    virtual Core::OperationReturn visit(TapeDrive& device) = 0;
};

class VisitorTasks {
public:
    virtual ~VisitorTasks() = default;
    virtual Core::OperationReturn visit(Tasks& device) = 0;
};

class VisitorUBMBackplane {
public:
    virtual ~VisitorUBMBackplane() = default;
    virtual Core::OperationReturn visit(UBMBackplane& device) = 0;
};

}  // namespace Schema
