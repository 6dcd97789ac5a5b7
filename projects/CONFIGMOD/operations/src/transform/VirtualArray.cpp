/*
 * Plans a new layout for an array's logical drives and checks it before anything is applied. A
 * plan copies the current values of the array and its logical drives from the device tree into
 * pairs of current and planned fields; the editing methods change the planned side and lay the
 * extents out again one behind another. Validate then tests the result against RAID rules,
 * controller limits and drive space, and GetChangedInApplyOrder sorts the changed entries so that
 * no move lands on a neighbour. Plans are shared through a mutex-guarded cache keyed by the array
 * device's address, and a Lease bounds a cached plan's life.
 */
#include "CONFIGMOD/operations/src/transform/VirtualArray.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <numeric>
#include <vector>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

namespace {

// Guards the map behind VirtualArrayCache and is held just for single lookups, inserts and erases.
// Plans are built with it released, because building one walks the device tree and asks the
// controller for capabilities.
Common::Synchronization::LeafMutex g_virtualArrayMutex;
std::map<std::string, Common::shared_ptr<VirtualArray>>& VirtualArrayCache() {
    // Allocated on first use and never freed, so a lookup made while the program exits still meets
    // a live map. Callers must hold g_virtualArrayMutex for as long as they use the returned
    // reference.
    static auto* cache = new std::map<std::string, Common::shared_ptr<VirtualArray>>();
    return *cache;
}

// The key is the address of the device object and not an attribute, so two objects describing the
// same array would get separate plans.
std::string KeyOfDevice(const Core::Device* device) {
    return Common::UInt64ToString(reinterpret_cast<std::uintptr_t>(device));
}

// Gives the width of the drive maps. 128 also applies when there is no controller or when the
// controller is no BMICDevice, so the maps get a size in either case.
std::uint16_t PhysicalMaximumOf(const Core::DevicePtr& controller) {
    const auto* bmic = dynamic_cast<const BMICDevice*>(controller.Get());
    return bmic ? bmic->GetMaxPhysicalDrives() : 128;
}

std::uint16_t DriveCount(const PhysicalDriveMap& map) {
    return static_cast<std::uint16_t>(map.CountSetBits());
}

bool IsRaid50Or60(const std::string& level) {
    return level == ATTR_VALUE_RAID_50 || level == ATTR_VALUE_RAID_60;
}

// A default stripe of an offered level in blocks; 0 when the level has no default stripe (then
// it counts as not offered).
std::uint16_t DefaultStripeOf(const Common::shared_ptr<Core::Capability>& raidClass,
                              const char* level, std::uint16_t blockSize, bool& offered) {
    offered = false;
    if (!raidClass || blockSize == 0) return 0;
    const auto instance = raidClass->FindInstanceByValue(level);
    if (!instance) return 0;
    const auto stripes = instance->FindCapability(ATTR_NAME_STRIPE_SIZE_KB);
    if (!stripes) return 0;
    const std::string kb = stripes->GetDefaultValueText(ATTR_NAME_STRIPE_SIZE_KB);
    if (kb.empty()) return 0;
    offered = true;
    // Converts kilobytes to blocks of the given size: 256 KB is 256 * 1024 / 512 = 512 blocks on
    // 512-byte drives, but 64 blocks on 4096-byte drives.
    return static_cast<std::uint16_t>(Common::ParseUInt64Value(kb) * 1024 / blockSize);
}

// Works for steps that are no power of two. With a step of 256, 1000 becomes 1024 and 1024 stays.
// A step of 0 or 1 returns the value unchanged, which also keeps the modulo from dividing by zero.
std::uint64_t RoundUpTo(std::uint64_t value, std::uint64_t step) {
    if (step <= 1) return value;
    const std::uint64_t rest = value % step;
    return rest == 0 ? value : value + (step - rest);
}

void LogInvalid(const char* message) {
    Common::DebugLog::PrintfDefault("%s", message);
}

// The debug-log line of a failed check, and its failure reason for the caller (when it asks).
bool RefusePlan(const char* message, const char* key, const char** reason) {
    LogInvalid(message);
    if (reason) *reason = key;
    return false;
}

// Climbs from the logical drive to its adapter and searches down from there for the array
// controller. When it comes back empty, the entry's Validate reads the controller limits as 0 and
// so refuses the plan rather than letting it pass unchecked.
Core::DevicePtr ControllerOfEntry(const VirtualLogicalDrive& entry) {
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(entry.device);
    if (!adapter) return Core::DevicePtr();
    Core::DeviceFinder finder(adapter);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

}  // namespace

// Rounds a size up to whole cylinders of 255 heads, for tracks of 32 or 63 sectors and sizes below
// 65535 cylinders. With 32 sectors a cylinder has 8160 blocks, so 10000 blocks become 16320.
// Larger sizes and other track lengths come back as they are.
std::uint64_t CoveringUsableBlocks(std::uint64_t blocks, std::uint8_t sectorsPerTrack) {
    const std::uint64_t cylinder = std::uint64_t{255} * sectorsPerTrack;
    const bool byCylinder = (sectorsPerTrack == 32 && blocks < 65535ull * 255 * 32) ||
                            (sectorsPerTrack == 63 && blocks < 65535ull * 255 * 63);
    // Below the limit, which is itself a whole cylinder count: no overflow.
    return byCylinder ? (blocks + cylinder - 1) / cylinder * cylinder : blocks;
}

// Blocks each drive must give so that the data drives together hold the usable blocks. It answers
// 0 when the stripe or the drive count is 0, and the callers take 0 as a sign to keep the old
// size.
std::uint64_t BlocksPerDriveFor(std::uint64_t usable, std::uint64_t stripe,
                                std::uint64_t dataDrives) {
    if (stripe == 0 || dataDrives == 0) return 0;
    const std::uint64_t q = usable / stripe;
    const std::uint64_t r = usable % stripe;
    const std::uint64_t full = usable / (dataDrives * stripe);
    // If the whole stripes spread evenly, just the remainder is added: 800 blocks, stripe 128 and
    // 3 data drives give 2 * 128 + 32 = 288. Otherwise a further full stripe is taken: 1000 blocks
    // hold 7 whole stripes, which 3 does not divide, so the result is 3 * 128 = 384.
    return q % dataDrives == 0 ? full * stripe + r : (full + 1) * stripe;
}

// Looks below the controller for the physical drive with this device number. A missing controller,
// an unknown number and a drive without the attribute value all read as not exposed.
bool IsPhysicalDriveExposedToOS(const Common::shared_ptr<Core::Device>& controller,
                                std::uint64_t deviceNumber) {
    if (!controller) return false;
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    finder.AddAttribute(ATTR_NAME_DEVICE_NUMBER,
                        Core::AttributeValue(Common::UInt64ToString(deviceNumber)));
    const Core::DevicePtr drive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    return drive && drive->AttributeEquals(ATTR_NAME_DRIVE_EXPOSED_TO_OS,
                                           ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE);
}

// ---- VirtualLogicalDrive ----

VirtualLogicalDrive::VirtualLogicalDrive(const Common::shared_ptr<Core::Device>& logicalDrive)
    : device(logicalDrive) {
    const Core::DevicePtr controller = Schema::FindOwningController(logicalDrive);
    const std::uint16_t maximum = PhysicalMaximumOf(controller);
    // Both maps start empty, since a logical drive alone does not tell its drives here. The
    // VirtualArray constructor or SetDriveMap fills them, and until then the drive counts taken in
    // Validate and IsValidOffsetChange are 0.
    driveMap = PhysicalDriveMap(maximum);
    currentDriveMap = PhysicalDriveMap(maximum);
    predictiveSpareRebuild =
        controller && controller->AttributeEquals(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                                  ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);
    if (!logicalDrive) return;
    const Core::Device& d = *logicalDrive;
    number = d.GetAttributeAsUInt16(ATTR_NAME_DRIVE_NUMBER);
    const std::uint64_t sectors = d.GetAttributeAsUInt64(ATTR_NAME_SECTORS);
    // A missing or zero sector count falls back to 32, a track length that CoveringUsableBlocks
    // rounds by.
    sectorsPerTrack = sectors == 0 ? 32 : static_cast<std::uint8_t>(sectors);
    const Core::DevicePtr owner = Schema::FindOwningArray(logicalDrive);
    // The current alignment comes from the owning array and not from the logical drive, in bytes.
    // Without an owner it is 0, which StepOf turns into a step of one block.
    currentAlignment = owner ? owner->GetAttributeAsUInt64(ATTR_NAME_ALIGNMENT_SIZE) : 0;
    if (d.HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT))
        currentParityGroups =
            static_cast<std::uint8_t>(d.GetAttributeAsUInt16(ATTR_NAME_PARITY_GROUP_COUNT));
    currentBlockSize = d.GetAttributeAsUInt16(ATTR_NAME_BLOCK_SIZE);
    currentBlocksPerDrive = d.GetAttributeAsUInt64(ATTR_NAME_BLOCKS_PER_DRIVE);
    currentDataOffset = d.GetAttributeAsUInt64(ATTR_NAME_DATA_OFFSET);
    currentFaultToleranceDrives =
        static_cast<std::uint8_t>(d.GetAttributeAsUInt16(ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE));
    currentStripeSize = d.GetAttributeAsUInt16(ATTR_NAME_STRIPE_SIZE);
    currentUsableBlocks = d.GetAttributeAsUInt64(ATTR_NAME_USEABLE_BLOCKS);
    currentRaidLevel = d.GetAttributeString(ATTR_NAME_RAID);
    if (d.HasAttribute(ATTR_NAME_PARITY_SHIFT))
        currentParityShift = d.GetAttributeString(ATTR_NAME_PARITY_SHIFT);
    if (d.HasAttribute(ATTR_NAME_PARITY_DISTRIBUTION))
        currentParityDistribution = d.GetAttributeString(ATTR_NAME_PARITY_DISTRIBUTION);
    currentAcceleratorBypass = d.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR,
                                                 ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS);
    // The planned side starts as a copy of the current side, so a fresh entry reports no change
    // until an editing method touches it. A new field that IsChanged compares needs its copy here
    // as well.
    parityGroups = currentParityGroups;
    blockSize = currentBlockSize;
    blocksPerDrive = currentBlocksPerDrive;
    dataOffset = currentDataOffset;
    faultToleranceDrives = currentFaultToleranceDrives;
    stripeSize = currentStripeSize;
    usableBlocks = currentUsableBlocks;
    alignment = currentAlignment;
    raidLevel = currentRaidLevel;
    parityShift = currentParityShift;
    parityDistribution = currentParityDistribution;
    acceleratorBypass = currentAcceleratorBypass;
}

void VirtualLogicalDrive::SetDriveMap(const PhysicalDriveMap& map, std::uint16_t count) {
    // Bits are added to both maps and none are cleared, so calling this twice gives the union. As
    // both sides receive the same bits, it does not by itself make the entry count as changed.
    currentDriveMap.Or(map);
    driveMap.Or(map);
    physicalDriveCount = count;
}

bool VirtualLogicalDrive::IsChanged() const {
    // Compares each planned field with its current twin. An alignment raised by Place is enough to
    // count as a change even where offset and size stay equal; the reconfigured flag and
    // physicalDriveCount are not looked at.
    return parityGroups != currentParityGroups || blockSize != currentBlockSize ||
           blocksPerDrive != currentBlocksPerDrive || dataOffset != currentDataOffset ||
           faultToleranceDrives != currentFaultToleranceDrives || stripeSize != currentStripeSize ||
           usableBlocks != currentUsableBlocks || raidLevel != currentRaidLevel ||
           !driveMap.SameBits(currentDriveMap) || parityDistribution != currentParityDistribution ||
           parityShift != currentParityShift || acceleratorBypass != currentAcceleratorBypass ||
           alignment != currentAlignment;
}

// Refuses a start that moves up into the entry's own current extent while the number of data
// drives grows. With a current start of 1000 and 500 blocks per drive, a new start of 1200 fails
// when going from 3 to 4 data drives, but 1500 passes because the old extent ends at 1499.
bool VirtualLogicalDrive::IsValidOffsetChange() const {
    const std::uint64_t o = currentDataOffset;
    const std::uint64_t n = dataOffset;
    // Last block of the current extent. An empty extent must not subtract 1, or a start of 0 would
    // wrap around; its last block is then its start, and no new start counts as lying inside.
    const std::uint64_t oe = o + currentBlocksPerDrive - (currentBlocksPerDrive != 0 ? 1 : 0);
    const bool upIntoOwn = o < n && n <= oe;
    const std::uint16_t oldData =
        RaidDataDriveCount(DriveCount(currentDriveMap), currentRaidLevel, currentParityGroups);
    const std::uint16_t newData = RaidDataDriveCount(DriveCount(driveMap), raidLevel, parityGroups);
    return !(upIntoOwn && oldData < newData);
}

// Runs the checks from the drive count to the offset and stops at the first failure, which sets
// the reason when the caller passed a pointer for one. The count check has to come first because
// it yields dataDrives, which the size check multiplies by.
bool VirtualLogicalDrive::Validate(bool replacingFailedDrives, const char** reason) const {
    const Core::DevicePtr controller = ControllerOfEntry(*this);
    const std::uint16_t drives = DriveCount(driveMap);
    // Every level needs its own drive count (a RAID 5 of two drives is no RAID 5).
    std::uint16_t dataDrives = 0;
    if (!ValidateRaidDriveCount(raidLevel, drives, parityGroups, dataDrives) || dataDrives == 0 ||
        (IsRaid50Or60(raidLevel) && parityGroups == 0)) {
        return RefusePlan("The parity group count is not valid for this volume",
                          ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS, reason);
    }
    if (stripeSize == 0 || blockSize == 0) {
        return RefusePlan("The stripe size is not valid for this volume",
                          ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_STRIPE_SIZE, reason);
    }
    // The host's blocks must fit the blocks the drive takes on its data drives.
    if (usableBlocks > blocksPerDrive * dataDrives) {
        return RefusePlan("The size does not fit the blocks per drive",
                          ATTR_VALUE_OPERATION_FAILURE_REASON_NOT_ENOUGH_SPACE_ON_PHYSICAL_DRIVE,
                          reason);
    }
    if (raidLevel == ATTR_VALUE_RAID_5 || raidLevel == ATTR_VALUE_RAID_6 ||
        IsRaid50Or60(raidLevel)) {
        // The limit is in 512-byte sectors; the stripe is in blocks of blockSize.
        const std::uint64_t limit =
            controller ? controller->GetAttributeAsUInt64(ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE) : 0;
        // Converts the full stripe of one group to 512-byte sectors before comparing. A stripe of
        // 64 blocks of 4096 bytes is 512 sectors, so a group width of 4 gives 2048.
        const std::uint64_t fullStripe =
            RaidGroupWidth(drives, raidLevel, parityGroups) * stripeSize * blockSize / 512;
        if (fullStripe > limit) {
            return RefusePlan("Transformation not possible due to required full stripe-size limit",
                              ATTR_VALUE_OPERATION_FAILURE_REASON_MAX_STRIP_SIZE_EXCEEDED, reason);
        }
    }
    // The cache check is left out for a failed logical drive while failed drives are being
    // replaced. The other checks still apply to it.
    const bool failedSkip = replacingFailedDrives && device &&
                            device->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED);
    if (!failedSkip) {
        const std::uint64_t newData = RaidDataDriveCount(drives, raidLevel, parityGroups);
        std::uint64_t need = newData * stripeSize;
        if (stripeSize != currentStripeSize) {
            const std::uint64_t oldData = RaidDataDriveCount(DriveCount(currentDriveMap),
                                                             currentRaidLevel, currentParityGroups);
            const std::uint64_t a = std::max<std::uint64_t>(oldData * currentStripeSize, 1);
            const std::uint64_t b = std::max<std::uint64_t>(newData * stripeSize, 1);
            // When the stripe size changes, the need is the smallest amount that is a whole number
            // of both old and new full stripes. Going from 3 drives of 128 blocks (384) to 4
            // drives of 256 blocks (1024) needs 3072 blocks. The minimum of 1 on either side keeps
            // a zero count from making the result 0.
            need = std::lcm(a, b);
        }
        const std::uint64_t cache =
            controller ? controller->GetAttributeAsUInt64(ATTR_NAME_TRANSFORMATION_CACHE_SIZE) : 0;
        if (need > cache) {
            return RefusePlan("Transformation not possible due to cache size",
                              ATTR_VALUE_OPERATION_FAILURE_REASON_TRANSFORMATION_MEMORY_TOO_SMALL,
                              reason);
        }
    }
    if (!IsValidOffsetChange()) {
        return RefusePlan("Not a valid increase in offset",
                          ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_OFFSET_CHANGE, reason);
    }
    return true;
}

// ---- VirtualArray: cache ----

Common::shared_ptr<VirtualArray> VirtualArray::GetOrCreate(
    const Common::shared_ptr<Core::Device>& arrayDevice) {
    const std::string key = KeyOfDevice(arrayDevice.Get());
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(g_virtualArrayMutex);
        const auto it = VirtualArrayCache().find(key);
        if (it != VirtualArrayCache().end()) return it->second;
    }
    // Built outside the lock: it reads the device tree and the controller's capability.
    Common::shared_ptr<VirtualArray> plan(new VirtualArray(arrayDevice));
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_virtualArrayMutex);
    // Another thread may have stored a plan for this key while this one was being built. emplace
    // then keeps the stored plan, the new one is dropped, and both callers get the same object.
    const auto inserted = VirtualArrayCache().emplace(key, plan);
    return inserted.first->second;
}

void VirtualArray::Forget(const Common::shared_ptr<VirtualArray>& plan) {
    if (!plan) return;
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_virtualArrayMutex);
    const auto it = VirtualArrayCache().find(plan->GetKey());
    // The pointer comparison matters because a Lease may hold an uncached plan with the same key;
    // forgetting that one must not evict the cached plan. The caller's reference keeps the plan
    // alive through the erase, so its destructor does not run under the mutex.
    if (it != VirtualArrayCache().end() && it->second.Get() == plan.Get())
        VirtualArrayCache().erase(it);
}

bool VirtualArray::IsCached(const Common::shared_ptr<Core::Device>& arrayDevice) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_virtualArrayMutex);
    return VirtualArrayCache().count(KeyOfDevice(arrayDevice.Get())) != 0;
}

std::string VirtualArray::GetKey() const {
    return KeyOfDevice(array.Get());
}

// Takes the cached plan when none exists yet for the array, and then drops it from the cache at
// the end of the scope. With a plan already cached, the lease works on its own copy and leaves the
// cached one to its owner.
VirtualArray::Lease::Lease(const Common::shared_ptr<Core::Device>& arrayDevice) {
    const std::string key = KeyOfDevice(arrayDevice.Get());
    bool planned = false;
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(g_virtualArrayMutex);
        planned = VirtualArrayCache().count(key) != 0;
    }
    if (planned) {
        // Another scope plans on this array: this one plans alone, uncached (built outside the
        // lock, as GetOrCreate builds).
        plan_ = Common::shared_ptr<VirtualArray>(new VirtualArray(arrayDevice));
        return;
    }
    plan_ = GetOrCreate(arrayDevice);
    owner_ = true;
}

VirtualArray::Lease::~Lease() {
    if (owner_) Forget(plan_);
}

// ---- VirtualArray: construction ----

VirtualArray::VirtualArray(const Common::shared_ptr<Core::Device>& arrayDevice)
    : array(arrayDevice) {
    const Core::DevicePtr controller = Schema::FindOwningController(arrayDevice);
    const std::uint16_t maximum = PhysicalMaximumOf(controller);
    dataDrives = PhysicalDriveMap(maximum);
    currentDataDrives = PhysicalDriveMap(maximum);
    spareDrives = PhysicalDriveMap(maximum);
    if (!arrayDevice) return;
    // Must be read before the default stripes below, which are converted to blocks with it; a
    // block size of 0 makes both levels count as not offered.
    blockSize = arrayDevice->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE);
    alignment = arrayDevice->GetAttributeAsUInt32(ATTR_NAME_ALIGNMENT_SIZE);
    if (controller) {
        const auto info = controller->GetOperation(OPERATION_READ_ARRAY_CONTROLLER_INFO);
        const auto capability =
            info ? info->GetCapability(controller) : Common::shared_ptr<Core::Capability>();
        const auto raidClass = capability ? capability->FindCapability(ATTR_NAME_RAID) : capability;
        raid6DefaultStripe = DefaultStripeOf(raidClass, ATTR_VALUE_RAID_6, blockSize, raid6Offered);
        raid5DefaultStripe = DefaultStripeOf(raidClass, ATTR_VALUE_RAID_5, blockSize, raid5Offered);
    }
    risBlocksPerDrive = arrayDevice->GetAttributeAsUInt32(ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE);
    totalBlocksPerDrive =
        arrayDevice->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE);
    // A device that is not a Schema::Array keeps empty drive maps, and AddDataDrives then records
    // the new drives and alignment but lays out nothing.
    if (auto* schemaArray = dynamic_cast<Schema::Array*>(arrayDevice.Get())) {
        dataDrives.Or(schemaArray->GetDataDriveMap());
        currentDataDrives.Or(schemaArray->GetDataDriveMap());
        spareDrives.Or(schemaArray->GetSpareDriveMap());
    }
    acceleratedPath = arrayDevice->AttributeEquals(
        ATTR_NAME_ACCELERATION_MODE, ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH);
    acceleratorBypass = acceleratedPath;

    Core::DeviceList found;
    Core::DeviceFinder finder(arrayDevice);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    std::vector<Core::DevicePtr> drives(found.Begin(), found.End());
    // The rest of the class relies on this order: Place lays entries out one after another,
    // AddLogicalDrive takes the last entry as the end of the array, and GetChangedInApplyOrder
    // compares an entry with its list neighbours. The sort is stable, so equal offsets keep the
    // order in which they were found.
    std::stable_sort(drives.begin(), drives.end(),
                     [](const Core::DevicePtr& a, const Core::DevicePtr& b) {
                         return a->GetAttributeAsUInt64(ATTR_NAME_DATA_OFFSET) <
                                b->GetAttributeAsUInt64(ATTR_NAME_DATA_OFFSET);
                     });
    const std::uint16_t physicalCount =
        controller ? controller->GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_COUNT) : 0;
    for (const Core::DevicePtr& drive : drives) {
        VirtualLogicalDrive entry(drive);
        // The entry's own constructor left both maps empty. Filling current and planned alike
        // keeps the entry unchanged.
        entry.currentDriveMap.Or(currentDataDrives);
        entry.driveMap.Or(currentDataDrives);
        entry.physicalDriveCount = physicalCount;
        logicalDrives.PushBack(entry);
    }
}

// ---- VirtualArray: layout ----

std::uint64_t VirtualArray::StepOf(VirtualLogicalDrive& entry, Step form) const {
    // Turns an alignment in bytes into a step in blocks and may set the entry's planned alignment
    // on the way. Raised lifts it to the array's when the current one is smaller, Planned takes
    // what the entry already has, and Own goes back to the current one.
    std::uint64_t bytes = 0;
    switch (form) {
        case Step::Raised:
            if (entry.currentAlignment < alignment) {
                entry.alignment = alignment;
                bytes = alignment;
            } else {
                bytes = entry.currentAlignment;
            }
            break;
        case Step::Planned:
            bytes = entry.alignment;
            break;
        case Step::Own:
            entry.alignment = entry.currentAlignment;
            bytes = entry.currentAlignment;
            break;
    }
    // 262144 bytes with 512-byte blocks make a step of 512. An alignment smaller than one block
    // divides to 0 and is lifted to 1, which leaves offsets where they are.
    const std::uint64_t step = blockSize != 0 ? bytes / blockSize : 1;
    return std::max<std::uint64_t>(step, 1);
}

// Rounds the running offset up, puts the entry there and moves the offset to the first block
// behind it. Callers therefore set blocksPerDrive before the call and go through the entries in
// list order, passing the same offset along.
void VirtualArray::Place(VirtualLogicalDrive& entry, Step form, std::uint64_t& offset) const {
    offset = RoundUpTo(offset, StepOf(entry, form));
    entry.dataOffset = offset;
    offset += entry.blocksPerDrive;
}

void VirtualArray::AddDataDrives(const PhysicalDriveMap& drives, bool& growParityGroups,
                                 std::uint32_t newAlignment) {
    dataDrives.Or(drives);
    alignment = newAlignment;
    if (dataDrives.IsEmpty() || currentDataDrives.IsEmpty()) return;
    const std::uint16_t n = DriveCount(dataDrives);
    const std::uint16_t added = DriveCount(drives);
    std::uint64_t offset = 0;
    for (VirtualLogicalDrive& e : logicalDrives) {
        if (growParityGroups && IsRaid50Or60(e.raidLevel) && e.parityGroups != 0) {
            // The group size must come from the entry's map before it is replaced below. A RAID 50
            // of 6 drives in 2 groups has 3 per group, so 3 added drives make a third group.
            const auto perGroup =
                static_cast<std::uint16_t>(DriveCount(e.driveMap) / e.parityGroups);
            if (perGroup != 0)
                e.parityGroups = static_cast<std::uint8_t>(e.parityGroups + added / perGroup);
        }
        std::uint16_t d = RaidDataDriveCount(n, e.raidLevel, e.parityGroups);
        e.faultToleranceDrives = static_cast<std::uint8_t>(n - d);
        if (d != 0) {
            e.driveMap = PhysicalDriveMap::CopyFrom(dataDrives);
            // An odd number of drives cannot be mirrored in pairs, so the entry changes its level
            // and takes that level's default stripe. A RAID 10 growing from 4 to 5 drives becomes
            // RAID 6 if offered, with 3 data drives; a RAID 1 growing from 2 to 3 becomes RAID 5
            // if offered, with 2.
            if ((e.raidLevel == ATTR_VALUE_RAID_1 || e.raidLevel == ATTR_VALUE_RAID_10) && n % 2) {
                if (n >= 4 && raid6Offered) {
                    e.stripeSize = raid6DefaultStripe;
                    e.raidLevel = ATTR_VALUE_RAID_6;
                } else if (raid5Offered) {
                    e.stripeSize = raid5DefaultStripe;
                    e.raidLevel = ATTR_VALUE_RAID_5;
                }
                d = RaidDataDriveCount(n, e.raidLevel, e.parityGroups);
                e.faultToleranceDrives = static_cast<std::uint8_t>(n - d);
            }
            // A result of 0 means no size could be worked out, and the old blocks per drive stay.
            if (const std::uint64_t b = BlocksPerDriveFor(e.usableBlocks, e.stripeSize, d))
                e.blocksPerDrive = b;
        }
        Place(e, Step::Raised, offset);
    }
}

void VirtualArray::RemoveDataDrives(const PhysicalDriveMap& drives, bool& shrinkParityGroups,
                                    std::uint32_t newAlignment) {
    dataDrives.Remove(drives);
    alignment = newAlignment;
    const std::uint16_t n = DriveCount(dataDrives);
    const std::uint16_t removed = DriveCount(drives);
    std::uint64_t offset = 0;
    for (VirtualLogicalDrive& e : logicalDrives) {
        bool valid = false;
        std::uint16_t d = 0;
        if (shrinkParityGroups && IsRaid50Or60(e.raidLevel) && e.parityGroups != 0) {
            // Again the old map gives the group size: a RAID 60 of 12 drives in 3 groups has 4 per
            // group, so taking 4 drives away leaves 2 groups.
            const auto perGroup =
                static_cast<std::uint16_t>(DriveCount(e.driveMap) / e.parityGroups);
            if (perGroup != 0)
                e.parityGroups = static_cast<std::uint8_t>(e.parityGroups - removed / perGroup);
            valid = ValidateRaidDriveCount(e.raidLevel, n, e.parityGroups, d);
            e.faultToleranceDrives = static_cast<std::uint8_t>(n - d);
        } else {
            // Two drives of a RAID 10, or three of its triple form, are a single mirror set and
            // carry the other level's name. The renaming comes before the count check so that the
            // check judges the new level.
            if (e.raidLevel == ATTR_VALUE_RAID_10 && n == 2) e.raidLevel = ATTR_VALUE_RAID_1;
            if (e.raidLevel == ATTR_VALUE_RAID_10TVL && n == 3) e.raidLevel = ATTR_VALUE_RAID_1TVL;
            valid = ValidateRaidDriveCount(e.raidLevel, n, e.parityGroups, d);
            // Every level consumes the drives that carry no data (RAID 10 of 4 consumes 2).
            if (valid) e.faultToleranceDrives = static_cast<std::uint8_t>(n - d);
        }
        const std::uint64_t b = BlocksPerDriveFor(e.usableBlocks, e.stripeSize, d);
        if (valid && d != 0 && b != 0) {
            e.driveMap = PhysicalDriveMap::CopyFrom(dataDrives);
            e.blocksPerDrive = b;
            Place(e, Step::Raised, offset);
        }
    }
}

void VirtualArray::SetDrives(const PhysicalDriveMap& data, const PhysicalDriveMap& spares) {
    // Replaces the maps instead of adding to them, and leaves sizes, offsets and currentDriveMap
    // alone. The entries thus show as changed when the drives differ from the current ones.
    dataDrives = PhysicalDriveMap::CopyFrom(data);
    spareDrives = PhysicalDriveMap::CopyFrom(spares);
    for (VirtualLogicalDrive& e : logicalDrives) {
        e.driveMap = PhysicalDriveMap::CopyFrom(dataDrives);
        e.reconfigured = true;
    }
}

// Resizes one entry and places the whole list again from block 0. Entries ahead of it keep their
// planned alignment, while from the resized one onward the array's alignment applies, as those are
// the ones that move anyway. If no size results, the alignments stay.
void VirtualArray::ExtendLogicalDrive(std::uint16_t number, std::uint64_t usable) {
    std::uint64_t offset = 0;
    bool realign = false;
    for (VirtualLogicalDrive& e : logicalDrives) {
        if (e.number == number) {
            // Rounded down, a size within the last cylinder would shrink the drive.
            e.usableBlocks = CoveringUsableBlocks(usable, e.sectorsPerTrack);
            // The drive count comes from the array's planned map, so drives added to the plan
            // beforehand already count.
            const std::uint16_t d =
                RaidDataDriveCount(DriveCount(dataDrives), e.raidLevel, e.parityGroups);
            const std::uint64_t b = BlocksPerDriveFor(e.usableBlocks, e.stripeSize, d);
            if (b != 0) {
                e.blocksPerDrive = b;
                realign = true;
            }
        }
        if (realign) e.alignment = alignment;
        Place(e, Step::Planned, offset);
    }
}

void VirtualArray::MigrateLogicalDrive(std::uint16_t number, const std::string& level,
                                       std::uint8_t groups, std::uint16_t stripe,
                                       const std::string& shift, const std::string& distribution) {
    bool realign = false;
    for (VirtualLogicalDrive& e : logicalDrives) {
        if (e.number == number) {
            e.parityGroups = groups;
            e.stripeSize = stripe;
            e.raidLevel = level;
            e.parityShift = shift;
            e.parityDistribution = distribution;
            const std::uint16_t n = DriveCount(dataDrives);
            const std::uint16_t d = RaidDataDriveCount(n, level, groups);
            e.faultToleranceDrives = static_cast<std::uint8_t>(n - d);
            // The usable size stays the same and just its spread over the drives changes: 864
            // blocks with a stripe of 32 take 288 per drive on 3 data drives, but 432 on 2.
            const std::uint64_t b = BlocksPerDriveFor(e.usableBlocks, stripe, d);
            if (b != 0) {
                e.blocksPerDrive = b;
                realign = true;
            }
        }
        if (realign) e.alignment = alignment;
    }
    std::uint64_t offset = 0;
    for (VirtualLogicalDrive& e : logicalDrives) Place(e, Step::Planned, offset);
}

// Appends behind the planned end of the last entry, without checking for room; Validate does that.
// The caller's entry is filled in too, before a copy goes into the list.
void VirtualArray::AddLogicalDrive(VirtualLogicalDrive& entry, bool align) {
    std::uint64_t start = 0;
    if (!logicalDrives.Empty()) {
        const VirtualLogicalDrive& last = logicalDrives.Back();
        start = last.dataOffset + last.blocksPerDrive;
        entry.acceleratorBypass = acceleratorBypass;
        if (align) {
            entry.alignment = alignment;
            const std::uint64_t bytes = std::max<std::uint64_t>(entry.currentAlignment, alignment);
            start = RoundUpTo(start, blockSize != 0 ? bytes / blockSize : 1);
        } else {
            entry.alignment = blockSize;
        }
    } else {
        // The first logical drive decides the bypass setting for the array, and later ones take it
        // over in the branch above. It can be on only if the array itself uses the accelerated
        // path.
        acceleratorBypass = entry.currentAcceleratorBypass && acceleratedPath;
        entry.acceleratorBypass = acceleratorBypass;
        entry.alignment = blockSize;
    }
    entry.driveMap = PhysicalDriveMap::CopyFrom(dataDrives);
    entry.dataOffset = start;
    entry.reconfigured = true;
    logicalDrives.PushBack(entry);
}

void VirtualArray::RemoveLogicalDrive(std::uint16_t number) {
    for (auto it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
        if (it->number == number) {
            logicalDrives.Erase(it);
            break;
        }
    }
    RemoveGaps();
}

// Finds the first hole in the current layout and moves the entries behind it down, leaving those
// ahead of it untouched. Without a hole, the whole list is placed again from block 0.
void VirtualArray::RemoveGaps() {
    std::uint64_t previousEnd = 0;
    auto first = logicalDrives.End();
    for (auto it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
        // Space that alignment alone can explain is no hole. With a step of 256 blocks and a
        // previous end of 1000, a start at 1024 leaves 24 blocks and passes, while a start at 2048
        // leaves 1048 and counts. For an alignment below one block the wrapped value is the
        // largest possible, so nothing exceeds it.
        const std::uint64_t padding =
            (blockSize != 0 ? it->currentAlignment / blockSize : 0) - 1;  // wraps below a block
        if (it->currentDataOffset - previousEnd > padding) {
            first = it;
            break;
        }
        previousEnd = it->currentDataOffset + it->currentBlocksPerDrive;
    }
    if (first == logicalDrives.End()) {
        first = logicalDrives.Begin();
        previousEnd = 0;
    }
    std::uint64_t offset = previousEnd;
    for (auto it = first; it != logicalDrives.End(); ++it) Place(*it, Step::Raised, offset);
    // Raising the alignments can cost more blocks than the drives have. The second pass then
    // starts from the same point with each entry's current alignment, which also undoes the raised
    // values.
    if (offset > UsableBlocksPerDrive()) {
        offset = previousEnd;
        for (auto it = first; it != logicalDrives.End(); ++it) Place(*it, Step::Own, offset);
    }
}

void VirtualArray::AlignLogicalDrives() {
    std::uint64_t offset = 0;
    for (VirtualLogicalDrive& e : logicalDrives) Place(e, Step::Raised, offset);
}

// Adds up the space per drive that the entries would need at the given alignment, without changing
// the plan. An entry at offset 0 needs no rounding, and the end is not rounded either: 1000 and
// 500 blocks with a step of 256 need 1024 + 500 = 1524.
std::uint64_t VirtualArray::GetRequiredBlocks(std::uint64_t alignmentBytes) const {
    const std::uint64_t step =
        std::max<std::uint64_t>(blockSize != 0 ? alignmentBytes / blockSize : 1, 1);
    std::uint64_t sum = 0;
    for (const VirtualLogicalDrive& e : logicalDrives) {
        if (e.dataOffset != 0) sum = RoundUpTo(sum, step);
        sum += e.blocksPerDrive;
    }
    return sum;
}

// ---- VirtualArray: validation ----

bool VirtualArray::Validate(bool replacingFailedDrives, const char** reason) const {
    std::uint64_t greatestOffset = 0, end = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;
    for (const VirtualLogicalDrive& e : logicalDrives) {
        // The entry has already filled in the reason, so this adds just a log line and leaves the
        // reason as it is.
        if (!e.Validate(replacingFailedDrives, reason)) {
            LogInvalid("Logical drive is not valid");
            return false;
        }
        if (e.dataOffset >= greatestOffset) {
            greatestOffset = e.dataOffset;
            end = e.dataOffset + e.blocksPerDrive;
        }
        extents.emplace_back(e.dataOffset, e.blocksPerDrive);
    }
    // Two logical drives never share a block.
    std::sort(extents.begin(), extents.end());
    for (std::size_t i = 1; i < extents.size(); ++i) {
        if (extents[i - 1].first + extents[i - 1].second > extents[i].first) {
            return RefusePlan("Logical drives overlap",
                              ATTR_VALUE_OPERATION_FAILURE_REASON_LOGICAL_DRIVES_OVERLAP, reason);
        }
    }
    // The room check is skipped while failed drives are being replaced; the overlap check above is
    // not.
    if (!replacingFailedDrives && end > UsableBlocksPerDrive()) {
        return RefusePlan("Logical drives do not fit on array",
                          ATTR_VALUE_OPERATION_FAILURE_REASON_NOT_ENOUGH_SPACE_ON_PHYSICAL_DRIVE,
                          reason);
    }
    return true;
}

bool VirtualArray::AnyChanged() const {
    for (const VirtualLogicalDrive& e : logicalDrives)
        if (e.IsChanged()) return true;
    return false;
}

// Picks, round by round, a changed entry whose new extent is clear of its neighbours' current
// ones. If A at 0 to 100 grows to 150 and B moves from 100 to 150, A would hit B, so B goes first
// and A follows. The plan's current extents are overwritten on the way, so a second call does not
// see the same changes.
VirtualArray::Entries VirtualArray::GetChangedInApplyOrder(bool& ok) {
    ok = true;
    std::vector<std::uint16_t> pending;
    for (const VirtualLogicalDrive& e : logicalDrives)
        if (e.IsChanged()) pending.push_back(e.number);
    Entries ordered;
    while (!pending.empty()) {
        bool placed = false;
        for (auto p = pending.begin(); p != pending.end(); ++p) {
            auto e = std::find_if(logicalDrives.Begin(), logicalDrives.End(),
                                  [&](const VirtualLogicalDrive& x) { return x.number == *p; });
            if (e == logicalDrives.End()) continue;
            // The new extent must stay strictly apart from its neighbours' current extents.
            const std::uint64_t newStart = e->dataOffset;
            const std::uint64_t newEnd = e->dataOffset + e->blocksPerDrive;
            bool fits = true;
            if (e != logicalDrives.Begin()) {
                const auto previous = std::prev(e);
                fits = newStart >= previous->currentDataOffset + previous->currentBlocksPerDrive ||
                       newEnd <= previous->currentDataOffset;
            }
            const auto next = std::next(e);
            if (fits && next != logicalDrives.End())
                fits = newEnd <= next->currentDataOffset ||
                       newStart >= next->currentDataOffset + next->currentBlocksPerDrive;
            if (!fits) continue;
            // The entry now counts as moved, which can free the way for a neighbour, so the search
            // starts over from the first pending one. Each round removes one entry or ends the
            // search, so the loop ends.
            e->currentDataOffset = e->dataOffset;
            e->currentBlocksPerDrive = e->blocksPerDrive;
            ordered.PushBack(*e);
            pending.erase(p);
            placed = true;
            break;
        }
        if (!placed) {
            // No pending drive can move without landing on another's blocks.
            LogInvalid("No safe order for the logical-drive changes");
            ok = false;
            return Entries();
        }
    }
    return ordered;
}

}  // namespace Operations
