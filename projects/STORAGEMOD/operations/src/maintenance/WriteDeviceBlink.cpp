#include "STORAGEMOD/operations/src/maintenance/WriteDeviceBlink.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

using StructureCatalogue::CatalogueField;
using Buffer = Common::copy_ptr<SenseMaintenanceTrait::Structure>;

const StructureCatalogue::FieldPlace& DurationField() {
    return CatalogueField<"MAINTENANCE_OPERATION", "dwDuration">();
}
const StructureCatalogue::FieldPlace& ElapsedField() {
    return CatalogueField<"MAINTENANCE_OPERATION", "dwElapsed">();
}
const StructureCatalogue::FieldPlace& FlagsField() {
    return CatalogueField<"MAINTENANCE_OPERATION", "pbMaintenanceFlags">();
}
const StructureCatalogue::FieldPlace& ExtendedOffsetField() {
    return CatalogueField<"MAINTENANCE_OPERATION", "wOffsetToExtendedMaintenanceFlags">();
}
// The header fields up to the fixed length; an extended array may not lie over them.
const StructureCatalogue::FieldPlace& FixedLengthField() {
    return CatalogueField<"MAINTENANCE_OPERATION", "dwFixedStructureLength">();
}

// The interval's seconds as the text reads: blanks, one optional sign, digits up to the first
// non-digit; 32-bit arithmetic, as the firmware field holds it.
std::uint32_t IntervalSeconds(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::uint32_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        value = value * 10u + static_cast<std::uint32_t>(text[at] - '0');
    return negative ? 0u - value : value;
}

// A drive associated with a port in HBA mode.
bool IsOnHbaPort(Core::Device& drive) {
    Common::shared_ptr<Core::DeviceAssociation> ports =
        drive.GetAssociation(ASSOCIATION_PORT_DEVICE);
    if (!ports) return false;
    for (auto it = ports->DevicesBegin(); it != ports->DevicesEnd(); ++it) {
        if (*it && (*it)->AttributeEquals(ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA))
            return true;
    }
    return false;
}

bool IsMixedModeController(const Core::Device& controller) {
    return controller.IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED);
}
bool HasHbaModeLedSupport(const Core::Device& controller) {
    return controller.IsAttributeTrue(ATTR_NAME_HBA_MODE_LED_SUPPORT);
}

// Where the flag array lies in a sensed structure of size bytes.
struct FlagPlaces {
    std::uint64_t primary = 0;   // where the flags are read and written
    std::uint64_t extended = 0;  // the extended offset (0: none)
    std::uint64_t length = 0;    // one byte per drive index
    bool beyond128 = false;
};

// False when an array would lie outside the structure, or over its header (an extended offset
// below the fixed part, 0 included, on a controller above 128 drives).
bool LocateFlags(const Buffer& buffer, std::uint16_t maxDrives, FlagPlaces& places) {
    const std::uint8_t* bytes = buffer.Bytes();
    const std::uint64_t size = buffer.ByteSize();
    if (!Schema::Field::Inside(size, ExtendedOffsetField())) return false;
    places.length = maxDrives;
    places.beyond128 = maxDrives > 128;
    places.extended = Schema::Field::Read(bytes, size, ExtendedOffsetField());
    const std::uint64_t headerEnd = FixedLengthField().offset + FixedLengthField().size;
    auto fits = [&](std::uint64_t at) { return at <= size && places.length <= size - at; };
    if (places.beyond128) {
        if (places.extended < headerEnd) return false;
        places.primary = places.extended;
    } else {
        places.primary = FlagsField().offset;
        if (places.length > FlagsField().size) return false;
        if (places.extended != 0 && (places.extended < headerEnd || !fits(places.extended)))
            return false;
    }
    return fits(places.primary);
}

void ZeroBytes(Buffer& buffer, std::uint64_t at, std::uint64_t count) {
    if (at >= buffer.ByteSize()) return;
    count = std::min(count, buffer.ByteSize() - at);
    std::fill_n(buffer.Bytes() + at, static_cast<std::size_t>(count), std::uint8_t{0});
}

void PutFlags(Buffer& buffer, std::uint64_t at, const std::vector<std::uint8_t>& flags) {
    std::copy(flags.begin(), flags.end(), buffer.Bytes() + at);
}

Common::shared_ptr<Core::Capability> BlinkInstance(const char* value, bool isDefault) {
    return Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, false));
}

// Every device of type at or below root.
Schema::DeviceHandleList Below(Core::Device& root, const char* type) {
    return Schema::FindDevicesOfType(root.GetSelf(), type);
}

}  // namespace

Core::FilterReturn WriteDeviceBlinkFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    Common::shared_ptr<Core::Device> controller;
    if (device) {
        Core::DeviceFinder finder(device);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
        controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_UP);
    }
    if (!controller) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        answer.SetUnavailableComment("Parent controller not found - probably an HBA.");
        return answer;
    }
    answer = FilterOFAStatus(0).Apply(controller);
    if (!answer.IsAvailable()) return answer;
    const bool ledSupport = HasHbaModeLedSupport(*controller);
    if (!ledSupport &&
        !controller->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_QUORVEX) &&
        !controller->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_DRAVEL)) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        answer.SetUnavailableComment(
            "Top level device must be a Fennix/HBA controller or support HBA mode blinking.");
        return answer;
    }
    if (ledSupport) return answer;
    if (controller->AttributeEquals(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA)) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE);
        answer.SetUnavailableComment("Cannot blink LEDs in HBA mode");
        return answer;
    }
    if (controller->AttributeEquals(ATTR_NAME_PENDING_CONTROLLER_MODE,
                                    ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA)) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_PENDING_HBA_MODE);
        answer.SetUnavailableComment(
            "Cannot blink LEDs if the controller is scheduled to be in HBA mode after the next "
            "reboot");
        return answer;
    }
    if (!IsMixedModeController(*controller)) return answer;
    bool reachable = false;
    for (const auto& port : Schema::FindPorts(controller)) {
        if (port->AttributeEquals(ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_QUORVEX) ||
            port->AttributeEquals(ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_MIXED))
            reachable = true;
    }
    if (!reachable) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_ALL_PORTS_IN_HBA_MODE);
        answer.SetUnavailableComment("Cannot blink LEDs if all ports are in HBA mode");
        return answer;
    }
    const std::string type = device->GetAttributeString(ATTR_NAME_TYPE);
    if (type != ATTR_VALUE_TYPE_PHYSICAL_DRIVE && type != ATTR_VALUE_TYPE_STORAGE_ENCLOSURE &&
        type != ATTR_VALUE_TYPE_DRIVE_CAGE)
        return answer;
    if (!device->HasAssociation(ASSOCIATION_PORT_DEVICE)) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN_PORT_MODE);
        answer.SetUnavailableComment("Cannot determine mode for associated port.");
    } else if (IsOnHbaPort(*device)) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_PORT_IN_HBA_MODE);
        answer.SetUnavailableComment("Device is connected to HBA mode port");
    }
    return answer;
}

WriteDeviceBlink::WriteDeviceBlink() : Core::DeviceOperation(7) {}

WriteDeviceBlink::~WriteDeviceBlink() = default;

Common::shared_ptr<Core::Filter> WriteDeviceBlink::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteDeviceBlinkFilter());
}

Common::shared_ptr<Core::Capability> WriteDeviceBlink::GetCapability(
    Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> interval(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_BLINK_INTERVAL),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_TIME),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_OPEN)));
    interval->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue("86400"));
    interval->SetAttribute(ATTR_NAME_MINIMUM_VALUE, Core::AttributeValue("0"));
    interval->ReceiveCapability(BlinkInstance("0", true));
    root->ReceiveCapability(interval);
    Common::shared_ptr<Core::Capability> concatenate(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_CONCATENATE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    concatenate->ReceiveCapability(BlinkInstance(ATTR_VALUE_CONCATENATE_FALSE, true));
    concatenate->ReceiveCapability(BlinkInstance(ATTR_VALUE_CONCATENATE_TRUE, false));
    root->ReceiveCapability(concatenate);
    return root;
}

void WriteDeviceBlink::DropHBAPortDrives(Core::Device& device, const PhysicalDriveMap& in,
                                         PhysicalDriveMap& out) {
    out = PhysicalDriveMap::CopyFrom(in);
    Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(device.GetSelf());
    if (!controller || !IsMixedModeController(*controller) || HasHbaModeLedSupport(*controller))
        return;
    for (std::uint64_t i = 0; i < in.BitCapacity(); ++i) {
        if (!in.IsBitSet(i)) continue;
        const Schema::DeviceHandleList drives = Schema::FindDescendantsMatching(
            controller,
            Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)),
            Core::Attribute(ATTR_NAME_DEVICE_NUMBER, Core::AttributeValue(std::to_string(i))));
        if (drives.Begin() != drives.End() && IsOnHbaPort(**drives.Begin())) out.ClearBit(i);
    }
}

Core::OperationReturn& WriteDeviceBlink::SendBlink(Core::OperationReturn& result,
                                                   BMICDevice& transport,
                                                   const PhysicalDriveMap& selection) {
    result = Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    const std::uint32_t duration =
        IntervalSeconds(GetAttributeString(ATTR_NAME_BLINK_INTERVAL)) * 10u + 1u;
    const bool concatenate =
        GetAttributeString(ATTR_NAME_CONCATENATE) == ATTR_VALUE_CONCATENATE_TRUE;

    SenseControllerCommand<SenseMaintenanceTrait> sense;
    sense.SetBypassCache(true);
    sense.SetDoNotCache(true);
    if (!ExecuteAndReport(sense, &transport, result)) return result;

    Buffer copy = sense.GetBuffer();
    FlagPlaces places;
    if (!LocateFlags(copy, transport.GetMaxPhysicalDrives(), places)) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        return result;
    }
    std::vector<std::uint8_t> flags(copy.Bytes() + places.primary,
                                    copy.Bytes() + places.primary + places.length);
    const std::uint32_t current = static_cast<std::uint32_t>(
        Schema::Field::Read(copy.Bytes(), copy.ByteSize(), DurationField()));
    const bool stop = duration == 1;
    const bool keepDuration = stop && (concatenate || current > kFullDayTenths);
    if (!keepDuration) {
        Schema::Field::Write(copy.Bytes(), copy.ByteSize(), ElapsedField(), 0);
        Schema::Field::Write(copy.Bytes(), copy.ByteSize(), DurationField(), duration);
    }
    if (!concatenate && !keepDuration) std::fill(flags.begin(), flags.end(), std::uint8_t{0});
    const bool mark = !keepDuration;
    for (std::uint64_t i = 0; i < flags.size(); ++i) {
        if (!selection.IsBitSet(i)) continue;
        flags[i] = static_cast<std::uint8_t>(mark ? (flags[i] | 0x01) : (flags[i] & ~0x01));
    }

    if (places.beyond128) {
        ZeroBytes(copy, FlagsField().offset, FlagsField().size);
        PutFlags(copy, places.extended, flags);
    } else {
        if (places.extended != 0) {
            ZeroBytes(copy, places.extended, places.length);
            PutFlags(copy, places.extended, flags);
        }
        PutFlags(copy, places.primary, flags);
    }

    SetControllerCommand<SetMaintenanceTrait> set(copy);
    set.SetBypassCache(true);
    ExecuteAndReport(set, &transport, result);
    return result;
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::ArrayController& device) {
    PhysicalDriveMap selection(static_cast<const BMICDevice&>(device));
    const bool skipHbaPorts = !HasHbaModeLedSupport(device) && IsMixedModeController(device);
    for (const auto& found : Below(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
        auto* drive = dynamic_cast<Schema::PhysicalDrive*>(found.Get());
        if (drive == nullptr || (skipHbaPorts && IsOnHbaPort(*drive))) continue;
        selection.SetBit(drive->GetDriveMapIndex());
    }
    const std::string family = device.GetAttributeString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY);
    if (family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SAS ||
        family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_CALDRUN ||
        family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_VORTANE)
        selection.SetBit(0);
    Core::OperationReturn result;
    return SendBlink(result, device, selection);
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::Array& device) {
    PhysicalDriveMap selection(static_cast<const BMICDevice&>(device));
    selection.Or(device.GetDataDriveMap());
    selection.Or(device.GetSpareDriveMap());
    Core::OperationReturn result;
    return SendBlink(result, device, selection);
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::LogicalDrive& device) {
    // A logical drive outside any array has no drives to light: nothing is sent.
    Common::shared_ptr<Core::Device> parent = device.GetParent();
    Common::shared_ptr<Core::Device> owner = parent ? Schema::FindOwningArray(parent) : parent;
    auto* array = dynamic_cast<Schema::Array*>(owner.Get());
    if (array == nullptr) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    PhysicalDriveMap selection(static_cast<const BMICDevice&>(device));
    selection.Or(array->GetDataDriveMap());
    if (device.HasAttribute(ATTR_NAME_RAID) &&
        !device.AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_0))
        selection.Or(array->GetSpareDriveMap());
    Core::OperationReturn result;
    return SendBlink(result, device, selection);
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::DriveCage& device) {
    PhysicalDriveMap selection;
    DropHBAPortDrives(device, device.GetDriveMap(), selection);
    Core::OperationReturn result;
    return SendBlink(result, device, selection);
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::PhysicalDrive& device) {
    PhysicalDriveMap own(static_cast<const BMICDevice&>(device));
    own.SetBit(device.GetDriveMapIndex());
    PhysicalDriveMap selection;
    DropHBAPortDrives(device, own, selection);
    Core::OperationReturn result;
    return SendBlink(result, device, selection);
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::StorageEnclosure& device) {
    PhysicalDriveMap cages(static_cast<const BMICDevice&>(device));
    for (const auto& found : Below(device, ATTR_VALUE_TYPE_DRIVE_CAGE)) {
        if (auto* cage = dynamic_cast<Schema::DriveCage*>(found.Get()))
            cages.Or(cage->GetDriveMap());
    }
    PhysicalDriveMap selection;
    DropHBAPortDrives(device, cages, selection);
    Core::OperationReturn result;
    return SendBlink(result, device, selection);
}

}  // namespace Operations
