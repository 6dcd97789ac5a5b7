#include "LIBKVTSDL/src/DeviceDisplayNames.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "COMMON/src/ReuseFields.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/CapacityTexts.h"
#include "LIBKVTCOMMON/src/services/ChangeCounters.h"
#include "LIBKVTCOMMON/src/services/DisplayNames.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/TreeGeneration.h"

namespace KVTSDL_PRIVATE {

namespace {

std::string KindWord(const std::string& interface) {
    static const std::pair<const char*, const char*> kKinds[] = {
        {ATTR_VALUE_INTERFACE_SAS, "SAS HDD"},
        {ATTR_VALUE_INTERFACE_SATA, "SATA HDD"},
        {ATTR_VALUE_INTERFACE_SAS_SSD, "SAS SSD"},
        {ATTR_VALUE_INTERFACE_SATA_SSD, "SATA SSD"},
        {ATTR_VALUE_INTERFACE_NVME_SSD, "NVMe SSD"},
        {ATTR_VALUE_INTERFACE_NVME_HDD, "NVMe HDD"},
        {ATTR_VALUE_INTERFACE_SAS_4K, "SAS 4Kn HDD"},
        {ATTR_VALUE_INTERFACE_SATA_4K, "SATA 4Kn HDD"},
        {ATTR_VALUE_INTERFACE_SAS_SSD_4K, "SAS 4Kn SSD"},
        {ATTR_VALUE_INTERFACE_SATA_SSD_4K, "SATA 4Kn SSD"},
        {ATTR_VALUE_INTERFACE_NVME_SSD_4K, "NVMe 4Kn SSD"},
        {ATTR_VALUE_INTERFACE_NVME_HDD_4K, "NVMe 4Kn HDD"},
    };
    for (const auto& [value, word] : kKinds)
        if (interface == value) return word;
    return std::string();
}

// "<capacity> <kind> (SN: <serial>)" of a drive behind a non-RAID path.
std::string NonRaidDriveName(Core::Device& drive) {
    std::string capacity;
    if (drive.HasAttribute(ATTR_NAME_TOTAL_BLOCKS)) {
        std::uint64_t blocks = 0;
        std::uint64_t blockSize = 512;
        Common::ParseUInt64(blocks, drive.GetAttributeString(ATTR_NAME_TOTAL_BLOCKS));
        if (drive.HasAttribute(ATTR_NAME_BLOCK_SIZE))
            Common::ParseUInt64(blockSize, drive.GetAttributeString(ATTR_NAME_BLOCK_SIZE));
        capacity = KVTSAL::FormatDecimalCapacity(blocks * blockSize);
    }
    std::string serial;
    if (drive.HasAttribute(ATTR_NAME_SERIAL_NUMBER))
        serial = " (SN: " + Common::Trim(drive.GetAttributeString(ATTR_NAME_SERIAL_NUMBER)) + ")";
    const std::string kind = drive.HasAttribute(ATTR_NAME_INTERFACE)
                                 ? KindWord(drive.GetAttributeString(ATTR_NAME_INTERFACE))
                                 : std::string();
    return capacity + " " + kind + serial;
}

}  // namespace

std::string DeviceDisplayName(const Core::DevicePtr& device) {
    if (!device) return std::string();
    const std::string type = device->GetAttributeString(ATTR_NAME_TYPE);
    if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER || type == ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER)
        return KVTCOMMON::GetControllerDisplayName(device);
    if (type == ATTR_VALUE_TYPE_HBA) {
        if (device->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_NVME))
            return "Standard NVM Express Controller";
        const std::string marketing = device->GetAttributeString(ATTR_NAME_MARKETING_NAME);
        return marketing.empty() ? "Host Bus Adapter" : marketing;
    }
    if (type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE || type == ATTR_VALUE_TYPE_TAPE_DRIVE)
        return KVTCOMMON::GetDriveDisplayName(device);
    if (type == ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)
        return KVTCOMMON::GetEnclosureDisplayName(device);
    if (type == ATTR_VALUE_TYPE_DRIVE_CAGE)
        return device->HasAttribute(ATTR_NAME_PORT)
                   ? "Drive Cage on Port " + device->GetAttributeString(ATTR_NAME_PORT)
                   : "Drive Cage";
    if (type == ATTR_VALUE_TYPE_LOGICAL_DRIVE) return KVTCOMMON::GetLogicalDriveDisplayName(device);
    if (type == ATTR_VALUE_TYPE_ARRAY) return KVTCOMMON::GetArrayDisplayName(device);
    if (type == ATTR_VALUE_TYPE_SEP) return KVTCOMMON::GetSEPDisplayName(device);
    if (type == ATTR_VALUE_TYPE_EXPANDER) {
        const Core::DevicePtr parent =
            device->HasParent() ? device->GetParent() : Core::DevicePtr();
        const bool inEnclosure =
            parent && parent->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE);
        return inEnclosure ? "Enclosure Expander" : "Expander";
    }
    if (type == ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE) return NonRaidDriveName(*device);
    return std::string();
}

bool IsControllerOrHBA(const Core::DevicePtr& device) {
    return device && (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ||
                      device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA));
}

Core::DevicePtr OwningController(const Core::DevicePtr& device) {
    for (Core::DevicePtr at = device; at;
         at = at->HasParent() ? at->GetParent() : Core::DevicePtr())
        if (IsControllerOrHBA(at)) return at;
    return device;
}

namespace {

// The devices of a subtree by the texts of some of their attributes: for each combination of
// texts, the first device with them in the order a downward DeviceFinder search visits the
// subtree (devices no longer valid, and what lies below them, left out). A report of a thousand
// drives looks up about as many drives of one controller by number; one walk serves them all.
// Each thread keeps its own, for one subtree while no device joins or leaves a tree and this
// process sends the subtree's controller nothing but reads (its change counter).
class AssociationIndex {
public:
    // The device the search of root for the criteria would find first, or empty when the index
    // has none (the caller then searches). Call under the tree mutex.
    Core::DevicePtr Find(const Core::DevicePtr& root,
                         const Common::map<std::string, Core::AttributeValue>& criteria) {
        if (root.Get() != root_ || Core::TreeShapeChanges() != shape_ ||
            counter_.Count() != changes_) {
            byNames_.clear();
            root_ = root.Get();
            shape_ = Core::TreeShapeChanges();
            counter_ = KVTCOMMON::ControllerCounter(*root);
            changes_ = counter_.Count();
        }
        std::string names, texts;
        std::vector<std::string> textList;
        for (const auto& [name, value] : criteria) {
            names += name;
            names += '\x1f';
            textList.push_back(value.ToString());
            texts += textList.back();
            texts += '\x1f';
        }
        auto index = byNames_.find(names);
        if (index == byNames_.end()) {
            index = byNames_.emplace(names, Entries()).first;
            std::vector<std::string> keys;
            for (const auto& entry : criteria) keys.push_back(entry.first);
            Walk(root, keys, index->second);
        }
        const auto found = index->second.find(texts);
        if (found == index->second.end()) return Core::DevicePtr();
        const Core::DevicePtr device = found->second.Lock();
        // Only a device that still answers the criteria is taken.
        if (!device || !device->IsValid()) return Core::DevicePtr();
        std::size_t i = 0;
        for (const auto& entry : criteria)
            if (!device->AttributeEquals(entry.first, textList[i++])) return Core::DevicePtr();
        return device;
    }

private:
    using Entries = std::unordered_map<std::string, Common::weak_ptr<Core::Device>>;

    static void Walk(const Core::DevicePtr& device, const std::vector<std::string>& names,
                     Entries& entries) {
        if (!device || !device->IsValid()) return;
        std::string key;
        bool all = true;
        for (const std::string& name : names) {
            if (!device->HasAttribute(name)) {
                all = false;
                break;
            }
            key += device->GetAttributeString(name);
            key += '\x1f';
        }
        if (all) entries.emplace(std::move(key), device);
        for (auto child = device->ChildrenBegin(); child != device->ChildrenEnd(); ++child)
            Walk(*child, names, entries);
    }

    const Core::Device* root_ = nullptr;
    std::uint64_t shape_ = 0;
    KVTCOMMON::ControllerCounter counter_;
    std::uint64_t changes_ = 0;
    std::map<std::string, Entries> byNames_;
};

// The device an index found, as the verify mode compares it with the search's: the same device,
// shown by its id; a test's stale value loses it.
const Common::Reuse::Fields<Core::DevicePtr, 1> kAssociationIndexFields = {{
    {"device found",
     [](const Core::DevicePtr& kept, const Core::DevicePtr& fresh) {
         return kept.Get() == fresh.Get();
     },
     [](const Core::DevicePtr& found, std::string& text) {
         text += found ? found->GetAttributeString(ATTR_NAME_UNIQUE_ID) : std::string("none");
     },
     [](Core::DevicePtr& kept, const Common::Reuse::Stale&) {
         if (!kept) return false;
         kept.Reset();
         return true;
     }},
}};

}  // namespace

std::string AssociatedDeviceName(const Common::map<std::string, Core::AttributeValue>& association,
                                 const Core::DevicePtr& device) {
    if (!device) return std::string();
    // The search and the name read the tree, which the run's thread may be changing meanwhile
    // (the sections are rendered behind it).
    Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*device->GetTreeMutex());
    const Core::DevicePtr root = OwningController(device);
    if (!root) return std::string();
    thread_local AssociationIndex index;
    const auto search = [&] {
        Core::DeviceFinder finder(root);
        for (const auto& [name, value] : association) finder.AddAttribute(name, value);
        return finder.FindFirst(2);
    };
    Core::DevicePtr found = index.Find(root, association);
    if (!found) {
        found = search();
    } else {
        // The search the index stands for, compared by the devices' ids; made from the tree
        // alone, nothing excuses a difference.
        const auto idOf = [](const Core::DevicePtr& of) {
            return of ? of->GetAttributeString(ATTR_NAME_UNIQUE_ID) : std::string("none");
        };
        found = Common::Reuse::Reused(
            Common::Reuse::Kind::AssociationIndex, {}, [&] { return idOf(found); }, found, search,
            kAssociationIndexFields);
    }
    if (!found || found->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_MOD_ROOT))
        return std::string();
    return DeviceDisplayName(found);
}

std::string DeviceTypeWord(const std::string& type) {
    static const std::pair<const char*, const char*> kWords[] = {
        {ATTR_VALUE_TYPE_ARRAY, "Array"},
        {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "ArrayController"},
        {ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER, "ArrayController"},
        {ATTR_VALUE_TYPE_DISK_EXTENT, "DiskExtent"},
        {ATTR_VALUE_TYPE_DRIVE_CAGE, "DriveCage"},
        {"ATTR_VALUE_TYPE_EVENT_LOG", "EventLog"},
        {"ATTR_VALUE_TYPE_EVENT_LOG_ENTRY", "LogEntry"},
        {ATTR_VALUE_TYPE_HBA, "HBA"},
        {"ATTR_VALUE_TYPE_INITIATOR", "Initiator"},
        {ATTR_VALUE_TYPE_LOGICAL_DRIVE, "LogicalDrive"},
        {ATTR_VALUE_TYPE_MOD_ROOT, "ModRoot"},
        {ATTR_VALUE_TYPE_PHY, "PHY"},
        {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "PhysicalDrive"},
        {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE4KN", "PhysicalDrive4Kn"},
        {ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE, "NonQuorvexPhysicalDrive"},
        {ATTR_VALUE_TYPE_SEP, "SEP"},
        {ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "StorageEnclosure"},
        {"ATTR_VALUE_TYPE_STORAGE_SYSTEM", "StorageSystem"},
        {ATTR_VALUE_TYPE_TAPE_DRIVE, "TapeDrive"},
        {ATTR_VALUE_TYPE_EXPANDER, "Expander"},
    };
    for (const auto& [value, word] : kWords)
        if (type == value) return word;
    return std::string();
}

}  // namespace KVTSDL_PRIVATE
