/*
 * Publishes the machine's expansion slots by walking the SMBIOS System Slots structures and
 * turning each one into a slot device under the server. The visit pulls one structure at a time
 * from the publisher, copies its fields into attributes through one shared helper, and only then
 * hands the device over. No state outlives the visit.
 */
#include "STORAGEMOD/operations/src/discovery/DiscoverSlot.h"

#include <cstdint>
#include <string>

#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/discovery/ServerSMBIOSInfoPublisher.h"
#include "STORAGEMOD/schema/src/server/Server.h"
#include "STORAGEMOD/schema/src/server/Slot.h"

namespace Operations {

namespace {

// Places in the System Slots structure.
constexpr std::size_t kSlotDesignationAt = 0x04;
constexpr std::size_t kSlotTypeAt = 0x05;
constexpr std::size_t kSlotUsageAt = 0x07;
// Slot id and segment are two-byte words (0x09 to 0x0A and 0x0D to 0x0E) and must be read with
// FieldWord; type, usage, bus and device/function are single bytes.
constexpr std::size_t kSlotIdAt = 0x09;
constexpr std::size_t kSlotSegmentAt = 0x0D;
constexpr std::size_t kSlotBusAt = 0x0F;
constexpr std::size_t kSlotDeviceFunctionAt = 0x10;
constexpr std::uint8_t kSlotUsageInUse = 4;

void SetSlotValue(Core::Device& slot, const char* name, const Core::AttributeValue& value) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(slot, Core::Attribute(name, value), false);
}

}  // namespace

DiscoverSlot::DiscoverSlot() : Core::DeviceOperation(7) {}

DiscoverSlot::~DiscoverSlot() = default;

Core::OperationReturn DiscoverSlot::visit(Schema::Server& server) {
    Core::OperationReturn result;
    const ServerSMBIOSInfoPublisher smbios;
    const std::uint8_t* cursor = nullptr;
    while (const std::uint8_t* s =
               smbios.FindStructure(ServerSMBIOSInfoPublisher::kSystemSlots, cursor)) {
        const std::string designation = smbios.FieldString(s, kSlotDesignationAt);
        Common::shared_ptr<Core::Device> slot(new Schema::Slot(designation));
        SetSlotValue(*slot, ATTR_NAME_SLOT_DESIGNATION, Core::AttributeValue(designation));
        // Only usage 4 counts as in use; any other code becomes the false text, so usage 3 reads
        // as not in use.
        SetSlotValue(*slot, ATTR_NAME_SLOT_IN_USE,
                     Core::AttributeValue(smbios.FieldByte(s, kSlotUsageAt) == kSlotUsageInUse
                                              ? ATTR_VALUE_SLOT_IN_USE_TRUE
                                              : ATTR_VALUE_SLOT_IN_USE_FALSE));
        SetSlotValue(*slot, ATTR_NAME_SLOT_TYPE,
                     Core::AttributeValue(std::uint64_t{smbios.FieldByte(s, kSlotTypeAt)}));
        SetSlotValue(*slot, ATTR_NAME_SLOT_ID,
                     Core::AttributeValue(std::uint64_t{smbios.FieldWord(s, kSlotIdAt)}));
        SetSlotValue(*slot, ATTR_NAME_SLOT_BUS,
                     Core::AttributeValue(std::uint64_t{smbios.FieldByte(s, kSlotBusAt)}));
        // The byte is published still packed, with the device in the upper five bits and the
        // function in the lower three: 0x1A appears as 26 and means device 3, function 2.
        SetSlotValue(
            *slot, ATTR_NAME_SLOT_DEVICE_FUNCTION,
            Core::AttributeValue(std::uint64_t{smbios.FieldByte(s, kSlotDeviceFunctionAt)}));
        SetSlotValue(*slot, ATTR_NAME_SLOT_SEGMENT_NUMBER,
                     Core::AttributeValue(std::uint64_t{smbios.FieldWord(s, kSlotSegmentAt)}));
        server.ReceiveDevice(slot);
    }
    return result;
}

}  // namespace Operations
