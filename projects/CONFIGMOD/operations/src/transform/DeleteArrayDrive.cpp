// OPERATION_WRITE_DELETE_ARRAY_DRIVE (TransformOperations.h): failed or missing data drives leave
// an array's layout. Every logical drive keeps its size on the remaining drives; the plan goes
// through the VirtualArray in its replacing-failed-drives mode, so failed logical drives are
// configured anew (51h, then their label again) rather than transformed.
#include <string>

#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformationEligibility.h"
#include "CONFIGMOD/operations/src/transform/VirtualArray.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Operations {

namespace {

// A data drive that reports no capacity (gone, or failed beyond answering) or a failed status.
bool IsFailedOrMissingDrive(const Core::Device& drive) {
    return drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED) ||
           drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED_DUE_TO_PSA) ||
           Common::ParseInt64Value(drive.GetAttributeString(ATTR_NAME_TOTAL_BLOCKS)) == 0;
}

class WriteDeleteArrayDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr array) override {
        Core::FilterReturn answer;
        const auto data = array ? array->GetAssociation(ASSOCIATION_DATA_DRIVE) : nullptr;
        if (!data || data->DeviceCount() == 0) {
            ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                                    "No physical drives found");
            return answer;
        }
        return FilterSEDIssues().Apply(array);
    }
};

}  // namespace

WriteDeleteArrayDrive::WriteDeleteArrayDrive() : Core::DeviceOperation(7) {}
WriteDeleteArrayDrive::~WriteDeleteArrayDrive() = default;

Common::shared_ptr<Core::Filter> WriteDeleteArrayDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteDeleteArrayDriveFilter());
}

Common::shared_ptr<Core::Capability> WriteDeleteArrayDrive::GetCapability(
    Common::shared_ptr<Core::Device> array) {
    TransformCapability root(new Core::Capability());
    const auto data = array ? array->GetAssociation(ASSOCIATION_DATA_DRIVE) : nullptr;
    const TransformCapability drives = NewDriveIdClass(1, data ? data->DeviceCount() : 0, 0);
    if (data) {
        for (auto it = data->DevicesBegin(); it != data->DevicesEnd(); ++it) {
            const bool noCapacity =
                Common::ParseInt64Value((*it)->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS)) == 0;
            Core::CapabilitySubscriber::AddCapability(
                drives, NewTransformInstance((*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID),
                                             noCapacity, noCapacity));
        }
    }
    Core::CapabilitySubscriber::AddCapability(root, drives);
    return root;
}

Core::OperationReturn WriteDeleteArrayDrive::visit(Schema::Array& schemaArray) {
    const Core::DevicePtr array = schemaArray.GetSelf();
    const Core::DevicePtr controller = Schema::FindOwningController(array);
    if (!controller) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    PhysicalDriveMap data = PhysicalDriveMap::CopyFrom(schemaArray.GetDataDriveMap());
    const PhysicalDriveMap spares = PhysicalDriveMap::CopyFrom(schemaArray.GetSpareDriveMap());
    const bool secured = array->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED);
    for (const std::string& id : ChosenDriveIds(*this)) {
        const Core::DevicePtr drive = FindPhysicalDriveById(controller, id);
        const std::uint32_t index =
            drive ? static_cast<Schema::PhysicalDrive&>(*drive).GetDriveMapIndex() : 0;
        // Only this array's failed or missing drives leave it: the logical drives keep their
        // sizes, so a healthy drive taken out would leave them on too few drives.
        if (!drive || !data.IsBitSet(index) || !IsFailedOrMissingDrive(*drive)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            return result;
        }
        data.ClearBit(index);
    }
    VirtualArray::Lease plan(array);
    plan->SetDrives(data, spares);
    // The drives the levels consume follow the new drive count.
    const std::uint16_t count = static_cast<std::uint16_t>(data.CountSetBits());
    for (VirtualLogicalDrive& entry : *plan) {
        const std::uint16_t carrying =
            RaidDataDriveCount(count, entry.raidLevel, entry.parityGroups);
        if (carrying != 0 && carrying <= count)
            entry.faultToleranceDrives = static_cast<std::uint8_t>(count - carrying);
    }
    return plan->ApplyConfiguration(true, secured);
}

}  // namespace Operations
