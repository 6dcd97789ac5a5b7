// OPERATION_WRITE_CREATE_ARRAY: a new array in the device tree only; the controller learns of it
// with the first logical drive created on it.

#include "CONFIGMOD/operations/src/create/ArrayDriveSelection.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

// The text is compared whole against six SSD interface values, so an empty or unlisted interface
// gives false. ValidateDrives is the one caller: a match there is one of three conditions, beside
// a non-caching array and a controller that supports I/O bypass, for the new array to be built
// with the bypass flag.
bool IsIoBypassInterface(const std::string& interface) {
    for (const char* ssd : {ATTR_VALUE_INTERFACE_SAS_SSD, ATTR_VALUE_INTERFACE_NVME_SSD,
                            ATTR_VALUE_INTERFACE_NVME_SSD_4K, ATTR_VALUE_INTERFACE_SAS_SSD_4K,
                            ATTR_VALUE_INTERFACE_SATA_SSD, ATTR_VALUE_INTERFACE_SATA_SSD_4K})
        if (interface == ssd) return true;
    return false;
}

// This list is narrower than the one of IsIoBypassInterface: the three 4K values there are absent
// here. A false answer makes CreateArray refuse the drive for a caching array, while the same
// drive can still join a data array.
bool IsCachingInterface(const std::string& interface) {
    for (const char* ssd : {ATTR_VALUE_INTERFACE_SAS_SSD, ATTR_VALUE_INTERFACE_SATA_SSD,
                            ATTR_VALUE_INTERFACE_NVME_SSD, ATTR_VALUE_INTERFACE_NVME_HDD})
        if (interface == ssd) return true;
    return false;
}

}  // namespace

WriteCreateArray::WriteCreateArray() : Core::DeviceOperation(7) {}
WriteCreateArray::~WriteCreateArray() = default;

Common::shared_ptr<Core::Filter> WriteCreateArray::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new FilterCreateArray(false));
}

Common::shared_ptr<Core::Capability> WriteCreateArray::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    // The owning controller may be missing: the boot connector then counts as not supported and 2
    // is passed, the same as for a controller that says no.
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(device);
    const bool bootConnector =
        controller && controller->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED);
    return PublishDriveChoiceCapability(device, 0, 0, 0, 0, false, bootConnector ? 1 : 2, false,
                                        false, false);
}

Core::OperationReturn WriteCreateArray::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // The controller learns of the array with its first logical drive: it is sent nothing.
    CreateArray(result, device, static_cast<BMICDevice*>(&device));
    return result;
}

// The work runs in three stages: the request's drives are checked one by one, the flags they
// raised are turned into one failure reason, and ValidateDrives builds the array object. The tree
// is changed after all of that, so a refused request leaves the controller's arrays and the
// drives' types as they were.
void WriteCreateArray::CreateArray(Core::OperationReturn& result,
                                   Schema::ArrayController& controller, BMICDevice* transport) {
    result = Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    const Common::shared_ptr<Core::Device> self = controller.GetSelf();
    // The adapter is the root from which drives are looked up. A controller without an owning
    // adapter is its own root, so the search below has a starting point in both cases.
    Common::shared_ptr<Core::Device> adapter = Schema::FindOwningAdapter(self);
    if (!adapter) adapter = self;
    PhysicalDriveMap map = transport ? PhysicalDriveMap(*transport) : PhysicalDriveMap(128);
    const bool managedSed = controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED);
    const bool excludePredictive = controller.AttributeEquals(
        ATTR_NAME_PREDICTIVE_SPARE_REBUILD, ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);

    // The flags are kept apart instead of failing at once because the final reason depends on
    // their combination and on how many drives had been accepted.
    std::uint32_t accepted = 0;
    std::string firstInterface, firstSmr, lastKey;
    bool sedRefused = false, mixing = false, multiActuator = false, refused = false;
    bool ineligible = false;
    bool caching = isCachingArray_;
    Core::DeviceList chosen;

    for (auto it = AttributesBegin(); it != AttributesEnd(); ++it) {
        if (sedRefused || mixing || refused || ineligible || !result.IsSuccess()) break;
        if (it->first != ACTION_ABSOLUTE || it->second.first != ATTR_NAME_UNIQUE_ID) continue;
        Common::shared_ptr<Core::Device> drive;
        // A caller that creates many arrays can lend its table of devices by unique ID, which
        // saves a tree search for each drive. The table is used just when its root is this same
        // adapter; otherwise it could miss drives or name those of another tree.
        if (knownDevices_ && knownDevices_->Root() == adapter) {
            drive = knownDevices_->Find(it->second.second.ToString());
        } else {
            Core::DeviceFinder finder(adapter);
            finder.AddAttribute(ATTR_NAME_UNIQUE_ID, it->second.second);
            drive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
        }
        if (!drive) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            continue;
        }
        // Each drive found overwrites this text, so with several drives the array receives the
        // value of the last one looked at.
        lastKey = drive->GetAttributeString(ATTR_NAME_ARRAY_DRIVE);
        const std::string interface = drive->GetAttributeString(ATTR_NAME_INTERFACE);
        const std::string smr =
            drive->GetAttributeString(ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT);
        if (drive->IsAttributeTrue(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE)) {
            multiActuator = true;
            break;
        }
        if (managedSed && (drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_DATA_LOCKED) ||
                           drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_LOCKED_OUT) ||
                           drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED)))
            sedRefused = true;
        if (caching && !IsCachingInterface(interface)) {
            refused = true;
            break;
        }
        // A drive without a device number has no place in the drive map. It is passed over without
        // raising a flag, and a request made up of such drives ends as one without drives.
        if (!drive->HasAttribute(ATTR_NAME_DEVICE_NUMBER)) continue;
        // The request may name a drive the capability never offered (a stale page, another
        // caller): it must still be a free drive that may join an array.
        if (!drive->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) ||
            !Schema::IsUnassignedDrive(drive) || !CheckDriveSEDState(drive, excludePredictive)) {
            ineligible = true;
            break;
        }
        // The reference is the first non-empty text among the accepted drives, and a later drive
        // must match it exactly. This check comes after the eligibility test, so an ineligible
        // drive does not set the reference.
        if ((!firstSmr.empty() && firstSmr != smr) ||
            (!firstInterface.empty() && firstInterface != interface)) {
            mixing = true;
            continue;
        }
        if (firstInterface.empty()) firstInterface = interface;
        if (firstSmr.empty()) firstSmr = smr;
        const std::uint64_t number =
            Common::StringToUInt16(drive->GetAttributeString(ATTR_NAME_DEVICE_NUMBER));
        // The device number is the bit index in the map. With the 128-bit map used without a
        // transport, 127 is the last number that fits and 128 makes the request ineligible.
        if (number >= map.BitCapacity()) {
            ineligible = true;
            break;
        }
        // A drive named twice is counted twice here but sets one bit, and ValidateDrives takes its
        // count from the bits. The number accepted serves just to tell whether there was any.
        ++accepted;
        map.SetBit(number);
        chosen.PushBack(drive);
    }

    const char* reason = nullptr;
    // The order of the tests decides which reason the caller sees when several flags are up. A
    // drive refused for caching gives the general drive type reason after two accepted drives, but
    // the no-drives reason when it was the first.
    if (sedRefused)
        reason = ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE_SED;
    else if (multiActuator)
        reason = ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE_MULTI_ACTUATOR;
    else if (mixing)
        reason = ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE_MIXING;
    else if (ineligible || (refused && accepted > 0))
        reason = ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE;
    else if (refused || accepted == 0)
        reason = ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE_NO_DRIVES;
    if (reason) {
        result = Core::OperationReturn::Failure(reason);
        return;
    }
    // An unknown unique ID raises no flag. When other drives were accepted before it, its argument
    // status reaches the caller from here.
    if (!result.IsSuccess()) return;

    Common::shared_ptr<Schema::Array> array;
    ValidateDrives(result, caching, map, firstInterface, adapter, transport, array);
    // ValidateDrives can return success without an array, so both are tested before the tree is
    // touched.
    if (!result.IsSuccess() || !array) return;
    controller.ReceiveDevice(array);
    if (caching)
        array->SetAttribute(ATTR_NAME_ARRAY_TYPE,
                            Core::AttributeValue(ATTR_VALUE_ARRAY_TYPE_CACHE));
    if (!lastKey.empty()) array->SetAttribute(ATTR_NAME_ARRAY_DRIVE, Core::AttributeValue(lastKey));
    // The drives change type last, once the array holds them. TakeBackEmptyArrays of the
    // array-and-RAID 0 operation does the reverse when such an array is given up.
    for (auto it = chosen.Begin(); it != chosen.End(); ++it)
        (*it)->SetAttribute(ATTR_NAME_DRIVE_TYPE, Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_DATA));
}

// Builds the array object without attaching it to the tree; the caller does that. An empty map or
// a missing controller leaves the array handle empty with a successful result.
void WriteCreateArray::ValidateDrives(Core::OperationReturn& result, bool caching,
                                      const PhysicalDriveMap& drives, const std::string& interface,
                                      Common::shared_ptr<Core::Device> controller,
                                      BMICDevice* transport,
                                      Common::shared_ptr<Schema::Array>& array) {
    result = Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    const Common::shared_ptr<Core::Device> owner = Schema::FindOwningController(controller);
    // Without an owning controller the limit is 0, so a map with a single drive is already over
    // it.
    const std::uint16_t maximum =
        owner ? Common::StringToUInt16(owner->GetAttributeString(ATTR_NAME_MAX_DRIVES_PER_ARRAY))
              : 0;
    const std::uint64_t count = drives.CountSetBits();
    if (count > maximum) {
        result = Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_EXCEEDED_MAXIMUM_PHYSICAL_DRIVES_PER_ARRAY);
        return;
    }
    if (count == 0 || !controller) return;
    // A controller's arrays are its children: they are counted there, not in its whole subtree.
    std::size_t arrays = 0;
    if (controller->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        Schema::EachArrayOf(controller, [&](const Common::shared_ptr<Core::Device>&) { ++arrays; });
    } else {
        Core::DeviceFinder finder(controller);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        arrays = found.Size();
    }
    // The new number is the count of arrays already there: with three arrays, numbered from 0, the
    // next is 3. It is kept within one byte, so 256 arrays give 0 again.
    const std::uint16_t number = static_cast<std::uint16_t>(arrays % 256);
    const bool ioBypass = !caching && IsIoBypassInterface(interface) &&
                          controller->AttributeEquals(ATTR_NAME_IO_BYPASS_SUPPORTED,
                                                      ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE);
    const PhysicalDriveMap empty = transport ? PhysicalDriveMap(*transport) : PhysicalDriveMap(128);
    array = Common::shared_ptr<Schema::Array>(
        new Schema::Array(number, transport ? LogicalDriveMap(*transport) : LogicalDriveMap(32),
                          drives, empty, empty, empty, empty, {}, 0, ioBypass ? 1 : 0));
    // The number is read back from the array itself, so the caller gets the text the array shows
    // and not the raw count.
    const std::string text = array->GetAttributeString(ATTR_NAME_ARRAY_NUMBER);
    if (!text.empty()) result.SetAttribute(ATTR_NAME_ARRAY_NUMBER, Core::AttributeValue(text));
}

bool WriteCreateArray::Undo() {
    // The history receives no create-array record here; an undo has nothing recorded to remove.
    return false;
}

bool WriteCreateArray::Redo() {
    return false;
}

}  // namespace Operations
