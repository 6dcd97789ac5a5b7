#include "CONFIGMOD/operations/src/settings/PredictiveSpareRebuild.h"

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"

namespace Operations {

namespace SpareRebuildDetail {

namespace {

constexpr std::uint64_t kPredictiveSpareRebuildBit = 0x80;

const StructureCatalogue::FieldPlace& DriveConfigurationFlags() {
    return StructureCatalogue::CatalogueField<"CONTROLLER_PARAMETERS",
                                              "bDriveConfigurationFlags">();
}

using ParametersSense = SenseControllerCommand<SenseControllerParametersTrait>;
using ParametersSet = SetControllerCommand<SetControllerParametersTrait>;
using ConfigurationSense = SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait>;
using ConfigurationSet = SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait>;

// Reads the parameters; true when the reply was read in this call.
bool SenseParameters(Schema::ArrayController& controller, ParametersSense& sense,
                     Core::OperationReturn& result) {
    sense.SetBypassCache(true);
    return ExecuteAndReport(sense, &controller, result);
}

// The reply with the bit set or cleared, sent back whole.
void SetParameters(Schema::ArrayController& controller, const ParametersSense& sense, bool on,
                   Core::OperationReturn& result) {
    if (!result.IsSuccess()) return;
    ParametersSet::Buffer copy = sense.GetBuffer();
    const std::uint64_t flags =
        Schema::Field::Read(copy.Bytes(), copy.ByteSize(), DriveConfigurationFlags());
    const std::uint64_t updated =
        on ? (flags | kPredictiveSpareRebuildBit) : (flags & ~kPredictiveSpareRebuildBit);
    if (!Schema::Field::Write(copy.Bytes(), copy.ByteSize(), DriveConfigurationFlags(), updated)) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        return;
    }
    ParametersSet set(copy);
    ExecuteAndReport(set, &controller, result);
}

bool IsOn(const ParametersSense& sense) {
    return Schema::Field::Read(sense.GetBytes(), sense.GetBufferSize(), DriveConfigurationFlags()) &
           kPredictiveSpareRebuildBit;
}

bool IsEligibleRaid0(const Core::Device& drive) {
    return drive.AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_0) &&
           drive.HasAttribute(ATTR_NAME_STATUS) &&
           !drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED) &&
           !drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_MANAGED_SED_LOCKED);
}

// One logical drive's configuration rewritten with spares as its spare map.
void RewriteSpareMap(Schema::ArrayController& controller, std::uint16_t number,
                     const PhysicalDriveMap& spares, Core::OperationReturn& result) {
    ConfigurationSense sense(number);
    sense.SetBypassCache(true);
    if (!ExecuteAndReport(sense, &controller, result)) return;
    ConfigurationSet::Buffer copy = sense.GetBuffer();
    const LogicalDriveConfigDataDriveMap data(controller, copy);
    LogicalDriveConfigSpareDriveMap spareMap(controller);
    spareMap.CopyForController(controller, spares);
    if (!data.WriteToStructure(copy) || !spareMap.WriteToStructure(copy)) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        return;
    }
    ConfigurationSet set(copy, number);
    ExecuteAndReport(set, &controller, result);
}

}  // namespace

}  // namespace SpareRebuildDetail

void ApplyRaid0SpareMaps(Schema::ArrayController& controller, Core::OperationReturn& result,
                         bool clear) {
    using namespace SpareRebuildDetail;
    const Schema::DeviceHandleList arrays =
        Schema::FindDevicesOfType(controller.GetSelf(), ATTR_VALUE_TYPE_ARRAY);
    for (auto a = arrays.Begin(); a != arrays.End(); ++a) {
        auto* array = dynamic_cast<Schema::Array*>(a->Get());
        if (!array) continue;
        PhysicalDriveMap spares = PhysicalDriveMap::CopyFrom(array->GetSpareDriveMap());
        if (clear) spares.Reset();
        const Schema::DeviceHandleList drives =
            Schema::FindDevicesOfType(*a, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
        for (auto d = drives.Begin(); d != drives.End(); ++d)
            if (*d && IsEligibleRaid0(**d))
                RewriteSpareMap(controller, Schema::GetDriveNumber(**d), spares, result);
    }
}

namespace SpareRebuildDetail {

namespace {

// From the sensed parameters to the mode asked for: the maps emptied before the controller leaves
// the mode, filled after it has entered it. Nothing when the controller is in that mode already.
bool SwitchTo(Schema::ArrayController& controller, const ParametersSense& sense, bool on,
              Core::OperationReturn& result) {
    if (IsOn(sense) == on) return false;
    if (on) {
        SetParameters(controller, sense, true, result);
        ApplyRaid0SpareMaps(controller, result, false);
    } else {
        ApplyRaid0SpareMaps(controller, result, true);
        SetParameters(controller, sense, false, result);
    }
    return true;
}

}  // namespace

}  // namespace SpareRebuildDetail

void TogglePredictiveSpareRebuild(Schema::ArrayController& controller,
                                  Core::OperationReturn& result) {
    using namespace SpareRebuildDetail;
    ParametersSense sense;
    if (!SenseParameters(controller, sense, result)) return;
    SwitchTo(controller, sense, !IsOn(sense), result);
}

bool SetPredictiveSpareRebuild(Schema::ArrayController& controller, bool on,
                               Core::OperationReturn& result) {
    using namespace SpareRebuildDetail;
    ParametersSense sense;
    if (!SenseParameters(controller, sense, result)) return false;
    return SwitchTo(controller, sense, on, result);
}

void DisablePredictiveSpareRebuild(Schema::ArrayController& controller,
                                   Core::OperationReturn& result) {
    SetPredictiveSpareRebuild(controller, false, result);
}

}  // namespace Operations
