#include "STORAGEMOD/schema/src/array/Array.h"

#include <algorithm>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/CapabilityFinder.h"

namespace Schema {

namespace {

using Field::CacheConfigStatus;

// The smallest non-zero MDTS of the devices of an association into result.
void TakeSmallestMdts(const Common::shared_ptr<Core::DeviceAssociation>& association,
                      std::uint32_t& result) {
    if (!association) return;
    for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it) {
        const Common::shared_ptr<Core::Device>& drive = *it;
        if (!drive || !drive->HasAttribute(ATTR_NAME_NVME_MDTS_VALUE_KB)) continue;
        const std::uint32_t value =
            Common::StringToUInt16(drive->GetAttributeString(ATTR_NAME_NVME_MDTS_VALUE_KB));
        if (value != 0 && (result == 0 || value < result)) result = value;
    }
}

// Marks the first instance whose ATTR_NAME_STRIPE_SIZE_KB is text; false when there is none.
bool MarkInstance(const Common::shared_ptr<Core::Capability>& stripeSizes,
                  const std::string& text) {
    Core::CapabilityFinder finder(stripeSizes);
    finder.AddAttribute(ATTR_NAME_STRIPE_SIZE_KB, Core::AttributeValue(text));
    const Common::shared_ptr<Core::Capability> instance = finder.FindFirst();
    if (!instance) return false;
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        *instance, Core::Attribute(ATTR_NAME_DEFAULT_VALUE,
                                   Core::AttributeValue(ATTR_VALUE_DEFAULT_VALUE_TRUE)));
    return true;
}

}  // namespace

Array::Array(std::uint16_t arrayNumber, const LogicalDriveMap& logicalDriveMap,
             const PhysicalDriveMap& dataDriveMap, const PhysicalDriveMap& transientDriveMap,
             const PhysicalDriveMap& spareDriveMap, const PhysicalDriveMap& activeSpareMap,
             const PhysicalDriveMap& failedDriveMap, const LogicalDeviceList& logicalDevices,
             std::uint32_t spareRebuildMode, std::uint8_t accelerationMode)
    : logicalDevices_(logicalDevices),
      arrayNumber_(arrayNumber),
      logicalDriveMap_(logicalDriveMap),
      dataDriveMap_(dataDriveMap),
      transientDriveMap_(transientDriveMap),
      spareDriveMap_(spareDriveMap),
      activeSpareMap_(activeSpareMap),
      failedDriveMap_(failedDriveMap),
      spareRebuildMode_(spareRebuildMode),
      accelerationMode_(accelerationMode) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
    SetAttribute(ATTR_NAME_ARRAY_NUMBER, Core::AttributeValue(Common::UInt16ToString(arrayNumber)));
    if (spareRebuildMode == 0)
        SetAttribute(ATTR_NAME_SPARE_REBUILD_MODE,
                     Core::AttributeValue(ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED));
    else if (spareRebuildMode == 1)
        SetAttribute(ATTR_NAME_SPARE_REBUILD_MODE,
                     Core::AttributeValue(ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING));
}

Array::Array(const Array& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      DeviceOperationRegistry<Array>(),
      logicalDevices_(other.logicalDevices_),
      arrayNumber_(other.arrayNumber_),
      logicalDriveMap_(other.logicalDriveMap_),
      dataDriveMap_(other.dataDriveMap_),
      transientDriveMap_(other.transientDriveMap_),
      spareDriveMap_(other.spareDriveMap_),
      activeSpareMap_(other.activeSpareMap_),
      failedDriveMap_(other.failedDriveMap_),
      spareRebuildMode_(other.spareRebuildMode_),
      accelerationMode_(other.accelerationMode_),
      configurationChanged_(other.configurationChanged_) {}

Array::~Array() = default;

bool Array::IsSameDevice(Core::Device& other) {
    auto* array = dynamic_cast<Array*>(&other);
    if (array == nullptr) return false;
    if (array->dataDriveMap_.SameBits(dataDriveMap_)) return true;
    if (!array->logicalDriveMap_.SameBits(logicalDriveMap_)) return false;
    // Same logical drives and at least one data drive in common (a grown or shrunk array).
    return dataDriveMap_.KeepsBitsAnd(array->dataDriveMap_);
}

void Array::UpdateFrom(Common::shared_ptr<Core::Device> rediscovered) {
    auto* other = dynamic_cast<Array*>(rediscovered.Get());
    if (other == nullptr) return;
    arrayNumber_ = other->arrayNumber_;
    logicalDriveMap_ = other->logicalDriveMap_;
    dataDriveMap_ = other->dataDriveMap_;
    transientDriveMap_ = other->transientDriveMap_;
    spareDriveMap_ = other->spareDriveMap_;
    activeSpareMap_ = other->activeSpareMap_;
    failedDriveMap_ = other->failedDriveMap_;
    spareRebuildMode_ = other->spareRebuildMode_;
    logicalDevices_ = other->logicalDevices_;
    accelerationMode_ = other->accelerationMode_;
    configurationChanged_ = false;
}

std::string Array::GetIdText() {
    return AdapterIdPrefix(*this, ",A:") + Common::UInt16ToString(arrayNumber_);
}

Core::OperationReturn Array::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorArray>(*this, visitor);
}

void Array::SetSpareDriveMap(const DriveMap& map) {
    spareDriveMap_ = PhysicalDriveMap::CopyFrom(map);
}

void Array::ApplyDefaultCacheRatio(Core::OperationReturn& result) {
    SenseControllerCommand<SenseControllerCacheConfigStatusTrait> sense;
    if (!ExecuteAndReport(sense, this, result)) return;
    std::uint8_t* bytes = sense.GetBytes();
    const std::uint64_t length = sense.GetBufferSize();
    // Percentages come from the controller: never more than the whole cache.
    auto readPercent = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        Field::Read(bytes, length, CacheConfigStatus<"bDefaultPercentReadCache">()), 100));
    auto writePercent = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        Field::Read(bytes, length, CacheConfigStatus<"bDefaultPercentWriteCache">()), 100));
    if (readPercent == 0 && writePercent == 0) {
        readPercent = 10;
        writePercent = 90;
    }
    if (const Core::DevicePtr controller = FindOwningController(GetSelf())) {
        const auto limit = static_cast<std::uint32_t>(GetDirEvizuRatioPercent(controller, 2));
        if (writePercent > limit) {
            writePercent = limit;
            readPercent = 100 - limit;
        }
    }
    const std::uint64_t total = Field::Read(bytes, length, CacheConfigStatus<"wTotalMemorySize">());
    // Sizes are kept shifted down to fit 16 bits; 64-bit arithmetic keeps the scaled size whole.
    const auto shift = static_cast<unsigned>(std::min<std::uint64_t>(
        Field::Read(bytes, length, CacheConfigStatus<"bMemorySizeShiftFactor">()), 32));
    const std::uint64_t scaled = total << shift;
    const auto writeSize = static_cast<std::uint16_t>((scaled * writePercent / 100) >> shift);
    std::uint16_t readSize = 0;
    if (readPercent > 0) readSize = static_cast<std::uint16_t>(total - writeSize);
    Field::Write(bytes, length, CacheConfigStatus<"wWriteCacheSize">(), writeSize);
    Field::Write(bytes, length, CacheConfigStatus<"wReadCacheSize">(), readSize);
    SetControllerCommand<SetControllerCacheConfigStatusTrait> set(sense.GetBuffer());
    ExecuteAndReport(set, this, result);
}

std::uint32_t Array::GetMinNvmeMdtsKB() {
    std::uint32_t result = 0;
    TakeSmallestMdts(GetAssociation(ASSOCIATION_DATA_DRIVE), result);
    if (HasAssociation(ASSOCIATION_SPARE_DRIVE))
        TakeSmallestMdts(GetAssociation(ASSOCIATION_SPARE_DRIVE), result);
    return result;
}

void Array::MarkDefaultStripeSize(Common::shared_ptr<Core::Device> controller, Array& array,
                                  Common::shared_ptr<Core::Capability> stripeSizes) {
    if (!stripeSizes) return;
    const std::uint32_t mdts = array.GetMinNvmeMdtsKB();
    if (mdts == 0) {
        MarkInstance(stripeSizes, "128");
        return;
    }
    if (MarkInstance(stripeSizes, Common::UInt32ToString(mdts))) return;
    if (controller)
        MarkInstance(stripeSizes, controller->GetAttributeString(ATTR_NAME_NVME_MAX_STRIPSIZE_KB));
}

}  // namespace Schema
