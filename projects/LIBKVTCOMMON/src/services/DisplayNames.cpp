/*
 * Puts together the names that controllers, arrays, enclosures, drives, logical drives and SEPs
 * are shown under, from the attributes held in the device tree. Each public function answers a
 * null device first, then holds the tree mutex until its result is complete, so that the
 * attributes it joins fit together. The controller's name asks for the mode name, which may in
 * turn search the ports, and each of these takes the mutex again on the same thread. The mutex
 * must therefore allow nested locking.
 */
#include "LIBKVTCOMMON/src/services/DisplayNames.h"

#include <cstdint>
#include <limits>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/CapacityTexts.h"
#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace KVTCOMMON {

namespace {

// Holds the tree still while a name is put together.
class TreeLock {
public:
    explicit TreeLock(const Core::DevicePtr& device) : mutex_(device->GetTreeMutex()) {
        mutex_->Lock();
    }
    ~TreeLock() { mutex_->Unlock(); }
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;

private:
    // Shared ownership keeps the mutex alive until the destructor has unlocked it, even if the
    // device goes away meanwhile.
    Common::shared_ptr<Core::Device::TreeMutex> mutex_;
};

std::string Text(const Core::Device& device, const char* name) {
    return device.GetAttributeString(name);
}

// The length test comes first because the unsigned subtraction would wrap for a text shorter than
// the suffix.
bool EndsWith(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A location part, "Unknown" for its unknown value.
std::string LocationText(const Core::Device& device, const char* name, const char* unknown) {
    const std::string text = Text(device, name);
    return text == unknown ? std::string("Unknown") : text;
}

// The one-based number of a zero-based drive number text, in 16 bits.
std::string OneBased(const std::string& text) {
    // "0" gives "1". The sum is made in int and cut back to 16 bits, so "65535" gives "0".
    const auto number = static_cast<std::uint16_t>(Common::ParseUInt16Value(text) + 1);
    return Common::UInt16ToString(number);
}

struct InterfaceWord {
    const char* value;
    const char* word;
};

// GetArrayDisplayName looks an interface value up here by its text; a value without a row is shown
// as "Unknown".
constexpr InterfaceWord kInterfaceWords[] = {
    {ATTR_VALUE_INTERFACE_SAS, "SAS"},
    {ATTR_VALUE_INTERFACE_SAS_SSD, "SAS SSD"},
    {ATTR_VALUE_INTERFACE_SATA, "SATA"},
    {ATTR_VALUE_INTERFACE_SATA_SSD, "SATA SSD"},
    {ATTR_VALUE_INTERFACE_NVME_HDD, "NVMe HDD"},
    {ATTR_VALUE_INTERFACE_NVME_SSD, "NVMe SSD"},
    {ATTR_VALUE_INTERFACE_SAS_4K, "SAS 4Kn"},
    {ATTR_VALUE_INTERFACE_SAS_SSD_4K, "SAS 4Kn SSD"},
    {ATTR_VALUE_INTERFACE_SATA_4K, "SATA 4Kn"},
    {ATTR_VALUE_INTERFACE_SATA_SSD_4K, "SATA 4Kn SSD"},
    {ATTR_VALUE_INTERFACE_NVME_HDD_4K, "NVMe 4Kn HDD"},
    {ATTR_VALUE_INTERFACE_NVME_SSD_4K, "NVMe 4Kn SSD"},
};

// Joins the parts in a fixed order, from capacity to media type. A SAS SSD with 4096-byte blocks,
// the SED feature and no shingled recording gets " SAS 4Kn SED SSD" after its capacity.
std::string DriveDescription(const Core::Device& drive) {
    std::string description;
    if (drive.HasAttribute(ATTR_NAME_TOTAL_KB)) {
        const std::uint64_t kib = Common::ParseUInt64Value(Text(drive, ATTR_NAME_TOTAL_KB));
        // A count past 2^54 KiB is no real capacity; it is shown as the largest, not wrapped.
        constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
        // The quotient is 2^54 - 1, the largest count whose product still fits: 2^54 times 1024
        // would be 2^64 and wrap to 0.
        description += KVTSAL::FormatDecimalCapacity(kib > kLargest / 1024 ? kLargest : kib * 1024);
    } else {
        description += "0 GB";
    }

    if (drive.AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA))
        description += " SATA";
    else if (drive.AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SAS))
        description += " SAS";
    else if (drive.AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_NVME))
        description += " NVMe";

    const std::string blockSize = Text(drive, ATTR_NAME_BLOCK_SIZE);
    // "4096" is shown as 4Kn whatever the native size. "512" becomes 512e only when a native size
    // is present and differs, for example "4096"; without one, nothing tells that the size is
    // emulated.
    if (blockSize == "4096")
        description += " 4Kn";
    else if (blockSize == "512" && drive.HasAttribute(ATTR_NAME_NATIVE_BLOCK_SIZE) &&
             Text(drive, ATTR_NAME_NATIVE_BLOCK_SIZE) != "512")
        description += " 512e";

    if (!drive.AttributeEquals(ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT,
                               ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE)) {
        const std::string recording = Text(drive, ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT);
        description += " ";
        if (EndsWith(recording, "_DM"))
            description += "SMR-DM";
        else if (EndsWith(recording, "_HM"))
            description += "SMR-HM";
        else if (EndsWith(recording, "_HA"))
            description += "SMR-HA";
    }

    if (drive.AttributeEquals(ATTR_NAME_DRIVE_FEATURE_SED, ATTR_VALUE_DRIVE_FEATURE_SED_TRUE))
        description += " SED";

    if (drive.HasAttribute(ATTR_NAME_MEDIA_TYPE)) {
        if (drive.AttributeEquals(ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_HDD))
            description += " HDD";
        else if (drive.AttributeEquals(ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD))
            description += " SSD";
        else
            description += " Drive";
    }
    return description;
}

// Port "1I", box "1" and bay "4" give "1I:1:4"; box "0" is left out, giving "1I:4". A drive
// without a box attribute gets no location at all, even if it has a port or a bay.
std::string DriveLocation(const Core::Device& drive) {
    if (!drive.HasAttribute(ATTR_NAME_BOX)) return std::string();
    std::string location;
    std::string separator;
    if (drive.HasAttribute(ATTR_NAME_PORT)) {
        location += LocationText(drive, ATTR_NAME_PORT, "ATTR_VALUE_PORT_UNKNOWN");
        KVT_GCC12_BOGUS_RESTRICT(separator = ":";)
    }
    const std::string box = LocationText(drive, ATTR_NAME_BOX, "ATTR_VALUE_BOX_UNKNOWN");
    if (box != "0") location += separator + box;
    KVT_GCC12_BOGUS_RESTRICT(separator = ":";)
    if (drive.HasAttribute(ATTR_NAME_BAY))
        location += separator + LocationText(drive, ATTR_NAME_BAY, "ATTR_VALUE_BAY_UNKNOWN");
    return location;
}

}  // namespace

// Searches downward for ports and stops at the first one not in HBA mode. When none is found the
// answer is true, so GetControllerModeName can say "HBA Mode" for a device with no ports below it.
bool AreAllPortsInHBAMode(Common::shared_ptr<Core::Device> device) {
    if (!device) return false;
    TreeLock lock(device);
    Core::DeviceFinder finder(device);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PORT));
    Core::DeviceList ports;
    finder.FindAll(ports, Core::DeviceFinder::DIRECTION_DOWN);
    for (const Core::DevicePtr& port : ports)
        if (!port->AttributeEquals(ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA)) return false;
    return true;
}

// An empty result means that no mode is shown, and GetControllerDisplayName then adds no
// parentheses. Mixed mode support on the device hides the mode before the controller's own mode is
// looked at.
std::string GetControllerModeName(Common::shared_ptr<Core::Device> device) {
    if (!device) return std::string();
    TreeLock lock(device);
    const Core::DevicePtr controller = Schema::FindNamedControllerOrTop(device);
    if (device->AttributeEquals(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED,
                                ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE))
        return std::string();
    // A controller in HBA mode is settled here: with one port in another mode the result is empty,
    // and the tests below are not reached.
    if (controller->AttributeEquals(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA))
        return AreAllPortsInHBAMode(device) ? "HBA Mode" : std::string();
    // HBA mode support is asked of the controller found above, but the adapter type and current
    // mode of the device passed in, which need not be the same device.
    if (controller->AttributeEquals(ATTR_NAME_HBA_MODE_SUPPORTED,
                                    ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE) &&
        device->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_DRAVEL))
        return device->AttributeEquals(ATTR_NAME_CONTROLLER_MODE,
                                       ATTR_VALUE_CONTROLLER_MODE_QUORVEX)
                   ? "RAID Mode"
                   : "Unsupported Mode";
    return std::string();
}

// The name grows from left to right: base name, mode, slot, cabinet location. In RAID mode and
// slot 3, the base name is followed by " (RAID Mode) in slot 3".
std::string GetControllerDisplayName(Common::shared_ptr<Core::Device> device) {
    if (!device) return std::string();
    TreeLock lock(device);
    const bool named = device->HasAttribute(ATTR_NAME_MARKETING_NAME);
    // Devices of type HBA return from this branch without mode, slot or location. An NVMe one gets
    // the fixed name even if it has a marketing name.
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA)) {
        if (device->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_NVME))
            return "Standard NVM Express Controller";
        return named ? Text(*device, ATTR_NAME_MARKETING_NAME) : "Host Bus Adapter";
    }

    std::string name = "Fennix Controller";
    if (named)
        name = Text(*device, ATTR_NAME_MARKETING_NAME);
    else if (device->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_DRAVEL))
        name = "Dravel Controller";
    else if (device->AttributeEquals(ATTR_NAME_ADAPTER_TYPE,
                                     ATTR_VALUE_ADAPTER_TYPE_GENERIC_ARRAY_CONTROLLER))
        name = "Generic Array Controller";

    const std::string mode = GetControllerModeName(device);
    if (!mode.empty()) name += " (" + mode + ")";

    if (!device->HasAttribute(ATTR_NAME_SLOT)) return name;
    const std::string slot = Text(*device, ATTR_NAME_SLOT);
    if (slot == "ATTR_VALUE_SLOT_UNKNOWN")
        name += " in Unknown Slot";
    else if (slot == "0")
        name += " in Embedded Slot";
    else
        name += " in slot " + slot;

    // The five parts are shown together or not at all: one absent attribute leaves the name as it
    // is. The values 1 to 5 would add " (1,2,3,4,5)".
    const char* const location[] = {ATTR_NAME_CABINET, ATTR_NAME_CELL, ATTR_NAME_IO_CABINET,
                                    ATTR_NAME_IO_BAY, ATTR_NAME_IO_CHASSIS};
    for (const char* part : location)
        if (!device->HasAttribute(part)) return name;
    std::string parts;
    KVT_GCC12_BOGUS_RESTRICT(for (const char* part
                                  : location) parts +=
                             (parts.empty() ? "" : ",") + Text(*device, part);)
    return name + " (" + parts + ")";
}

std::string GetArrayDisplayName(Common::shared_ptr<Core::Device> device) {
    if (!device) return std::string();
    TreeLock lock(device);
    std::string name = "Unknown";
    const std::string interface = Text(*device, ATTR_NAME_INTERFACE);
    for (const InterfaceWord& row : kInterfaceWords)
        if (interface == row.value) name = row.word;

    // The vendor picks the cache feature's name, as in GetLogicalDriveDisplayName; the two must
    // agree, or an array and its logical drive would show different features.
    if (Schema::IsCacheArray(device))
        name += IsVantorVendorDevice(device) ? " Lumbrel Array " : " Tessivo 4.0 Array ";
    else
        name += " Array ";
    return name + Text(*device, ATTR_NAME_ARRAY_LABEL);
}

std::string GetEnclosureDisplayName(Common::shared_ptr<Core::Device> device) {
    if (!device) return std::string();
    TreeLock lock(device);
    static const std::string kGeneric = "Storage Enclosure";
    std::string name = kGeneric;
    bool marketing = false;
    // A marketing name equal to the generic text counts as none, so the product id can still
    // replace it below.
    if (device->HasAttribute(ATTR_NAME_MARKETING_NAME) &&
        Text(*device, ATTR_NAME_MARKETING_NAME) != kGeneric) {
        name = Text(*device, ATTR_NAME_MARKETING_NAME);
        marketing = true;
    }
    if (!marketing && device->HasAttribute(ATTR_NAME_PRODUCT_ID))
        name = Text(*device, ATTR_NAME_PRODUCT_ID);
    // An internal enclosure keeps its name only with both a marketing name and a non-empty serial
    // number; a name taken from the product id is replaced.
    if (device->AttributeEquals(ATTR_NAME_LOCATION, ATTR_VALUE_LOCATION_INTERNAL) &&
        !(marketing && !Text(*device, ATTR_NAME_SERIAL_NUMBER).empty()))
        name = "Internal Drive Cage";

    const std::string port = Text(*device, ATTR_NAME_PORT);
    const std::string box = Text(*device, ATTR_NAME_BOX);
    // Port "1I" and box "1" add " at Port 1I : Box 1"; the box alone adds " at Box 1".
    if (!port.empty()) name += " at Port " + port;
    if (!port.empty() && !box.empty()) return name + " : Box " + box;
    if (!box.empty()) name += " at Box " + box;
    return name;
}

std::string GetDriveDisplayName(Common::shared_ptr<Core::Device> device) {
    if (!device) return std::string();
    TreeLock lock(device);
    std::string kind = "Unknown drive name";
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_TAPE_DRIVE))
        kind = "Tape Drive ";
    else if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
        kind = "Physical Drive (" + DriveDescription(*device) + ") ";
    // The location comes last, so a tape drive at port "1I", box "1", bay "4" is "Tape Drive
    // 1I:1:4".
    return kind + DriveLocation(*device);
}

std::string GetLogicalDriveDisplayName(Common::shared_ptr<Core::Device> device) {
    if (!device) return std::string();
    TreeLock lock(device);
    std::string name = "Logical Drive " + OneBased(Text(*device, ATTR_NAME_DRIVE_NUMBER));
    // A cache drive also names the drive it serves, with the same shift by one: primary LUN "0" is
    // shown as Logical Drive 1. Without that attribute the whole suffix is left out.
    if (device->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE) &&
        device->HasAttribute(ATTR_NAME_PRIMARY_LUN)) {
        const char* feature = IsVantorVendorDevice(device) ? "Lumbrel" : "Tessivo 4.0";
        name += std::string(" (") + feature + " for Logical Drive " +
                OneBased(Text(*device, ATTR_NAME_PRIMARY_LUN)) + ")";
    }
    return name;
}

std::string GetSEPDisplayName(Common::shared_ptr<Core::Device> device) {
    if (!device) return std::string();
    TreeLock lock(device);
    if (device->HasAttribute(ATTR_NAME_MARKETING_NAME)) {
        const std::string marketing = Text(*device, ATTR_NAME_MARKETING_NAME);
        // A marketing name of just "SEP" is passed over, and the name is built from parent, vendor
        // and product instead.
        if (marketing != "SEP") return marketing;
    }
    // A SEP without a parent is named as one outside an enclosure.
    const Core::DevicePtr parent = device->GetParent();
    std::string name =
        parent && parent->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)
            ? "Enclosure SEP"
            : "SEP";
    std::string vendor;
    // The space belongs to the vendor, so an absent vendor leaves no gap after the parenthesis.
    // Vendor "V" and product "P" inside an enclosure give "Enclosure SEP (V P)".
    if (device->HasAttribute(ATTR_NAME_VENDOR_ID))
        vendor = Common::Trim(Text(*device, ATTR_NAME_VENDOR_ID)) + " ";
    const std::string product = Common::Trim(Text(*device, ATTR_NAME_PRODUCT_ID));
    return name + " (" + vendor + product + ")";
}

}  // namespace KVTCOMMON
