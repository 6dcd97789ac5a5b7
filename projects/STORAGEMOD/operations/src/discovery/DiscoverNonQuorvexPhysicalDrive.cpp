#include "STORAGEMOD/operations/src/discovery/DiscoverNonQuorvexPhysicalDrive.h"

#include <string>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "COMMON/inc/Containers.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/discovery/DriveIdentification.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

constexpr char kMegaRaidComment[] = "VELDAPI doesn't know how to talk to MegaRAID controllers";
constexpr char kPercComment[] = "VELDAPI doesn't know how to talk to PERC controllers";
constexpr char kHbaNotDiscoveredComment[] = "The HBA was not correctly discovered";

// "<a as two hex digits><b>" of a "CSMI:<a>:<b>" field; "00" for any other field.
std::string EnclosureDriveKey(std::uint8_t number, const std::string& text) {
    return Common::ByteToHex(number) + text;
}
std::string TargetDriveKey(const std::string& address) {
    return EnclosureDriveKey(DeviceAddress::GetCsmiAddressNumber(address),
                             DeviceAddress::GetCsmiAddressText(address));
}
std::string AttachedDriveKey(const std::string& address) {
    return EnclosureDriveKey(DeviceAddress::GetParentCsmiPortNumber(address),
                             DeviceAddress::GetParentTargetText(address));
}

class DiscoverNonQuorvexPhysicalDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) return answer;
        const auto adapter = Schema::FindOwningAdapter(device);
        if (!adapter || !adapter->HasAttribute(ATTR_NAME_MARKETING_NAME)) return answer;
        const std::string name =
            Common::ToUpper(adapter->GetAttributeString(ATTR_NAME_MARKETING_NAME));
        const char* comment = nullptr;
        if (name.find("MEGARAID") != std::string::npos)
            comment = kMegaRaidComment;
        else if (name.find("PERC") != std::string::npos)
            comment = kPercComment;
        else if (device->AttributeEquals(ATTR_NAME_SUBSYSTEM_ID, "0") ||
                 device->AttributeEquals(ATTR_NAME_DEVICE_ID, "0"))
            comment = kHbaNotDiscoveredComment;
        if (comment != nullptr) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
            answer.SetUnavailableComment(comment);
        }
        return answer;
    }
};

// Identifies a candidate by SCSI and hands it to parent when it answers; counts the placed ones.
void PlaceScsiDrive(Core::Device& parent, const std::string& address, unsigned& placed) {
    const Common::shared_ptr<Core::Device> drive(
        new Schema::NonQuorvexPhysicalDrive(address, address));
    if (!IdentifyScsiDrive(drive, false)) return;
    parent.ReceiveDevice(drive);
    ++placed;
}

// A discovery that reached none of its candidates has not seen the drives: it fails, so that the
// drives found before stay (an empty answer would remove them).
Core::OperationReturn DiscoveryOutcome(bool answered, unsigned tried, unsigned placed) {
    if (!answered || (tried > 0 && placed == 0))
        return Core::OperationReturn(ATTR_VALUE_STATUS_COMMUNICATION_ERROR);
    return Core::OperationReturn();
}

}  // namespace

DiscoverNonQuorvexPhysicalDrive::DiscoverNonQuorvexPhysicalDrive() : Core::DeviceOperation(7) {}

DiscoverNonQuorvexPhysicalDrive::~DiscoverNonQuorvexPhysicalDrive() = default;

Common::shared_ptr<Core::Filter> DiscoverNonQuorvexPhysicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverNonQuorvexPhysicalDriveFilter());
}

Core::OperationReturn DiscoverNonQuorvexPhysicalDrive::visit(Schema::HostBusAdapter& adapter) {
    const std::string& path = adapter.ConcreteSCSIDevice::GetDevicePath();
    if (!adapter.AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA))
        return DiscoverAdapterDrives(
            adapter, path,
            adapter.AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_NVME));

    PhysicalDeviceTable table(path);
    if (!table.Answered()) return DiscoveryOutcome(false, 0, 0);
    Common::set<std::string> expanders, enclosures;
    for (auto it = table.Begin(DeviceAddress::kKindExpander);
         it != table.End(DeviceAddress::kKindExpander); ++it)
        expanders.Insert(TargetDriveKey(*it));
    for (auto it = table.Begin(DeviceAddress::kKindSep); it != table.End(DeviceAddress::kKindSep);
         ++it) {
        const std::string key = AttachedDriveKey(*it);
        if (expanders.Contains(key)) enclosures.Insert(key);
    }
    const std::vector<std::string> drives(table.Begin(DeviceAddress::kKindPhysicalDrive),
                                          table.End(DeviceAddress::kKindPhysicalDrive));
    // A drive on an expander that carries a SEP sits in that enclosure and is found there.
    unsigned tried = 0, placed = 0;
    for (const std::string& address : drives) {
        if (enclosures.Contains(AttachedDriveKey(address))) continue;
        ++tried;
        PlaceScsiDrive(adapter, address, placed);
    }
    return DiscoveryOutcome(true, tried, placed);
}

Core::OperationReturn DiscoverNonQuorvexPhysicalDrive::visit(Schema::StorageEnclosure& enclosure) {
    const Schema::StorageEnclosure::AddressList drives = enclosure.GetDriveAddressList();
    unsigned placed = 0;
    for (const auto& address : drives) PlaceScsiDrive(enclosure, address, placed);
    return DiscoveryOutcome(true, static_cast<unsigned>(drives.Size()), placed);
}

Core::OperationReturn DiscoverNonQuorvexPhysicalDrive::DiscoverAdapterDrives(
    Schema::HostBusAdapter& adapter, const std::string& adapterPath, bool nvme) {
    const ChildDeviceList children(adapterPath);
    unsigned tried = 0, placed = 0;
    for (const std::string& child : children)
        DiscoverAdapterDrive(adapter, child, nvme, adapterPath, tried, placed);
    return DiscoveryOutcome(children.Answered(), tried, placed);
}

void DiscoverNonQuorvexPhysicalDrive::DiscoverAdapterDrive(Schema::HostBusAdapter& adapter,
                                                           const std::string& childAddress,
                                                           bool nvme,
                                                           const std::string& adapterPath,
                                                           unsigned& tried, unsigned& placed) {
    DeviceAddress::Fields fields;
    DeviceAddress::Split(childAddress, fields);
    const std::string& bus = fields[DeviceAddress::kBusType];
    const Common::shared_ptr<Core::Device> drive(
        new Schema::NonQuorvexPhysicalDrive(childAddress, adapterPath));
    bool place = false;
    const bool identified =
        nvme || bus == "NVME" || bus == "SCSI" || bus == "SCSIPT" || bus == "ATA";
    if (identified) ++tried;
    if (nvme || bus == "NVME") {
        place = IdentifyNvmeDrive(adapter.GetSelf(), drive, childAddress) ||
                IdentifyScsiDrive(drive, true);
    } else if (bus == "SCSI") {
        place = IdentifyScsiDrive(drive, false);
    } else if (bus == "SCSIPT" || bus == "ATA") {
        place = IdentifyAtaDrive(drive);
    }
    // "RAID" and every other bus type: the operating system's RAID disks are no drives of ours.
    if (!place) return;
    adapter.ReceiveDevice(drive);
    ++placed;
}

}  // namespace Operations
