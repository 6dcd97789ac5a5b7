/*
 * Asks a controller for its maintenance structure and turns the flag bytes into a count and a list
 * of drive numbers, next to the light durations. The visit method does this in one pass: sense,
 * locate the flags, read the durations, walk the flags. Its findings go into the result and not
 * onto the controller's attributes. The filter is separate and decides whether the operation is
 * offered.
 */
#include "STORAGEMOD/operations/src/reads/ReadDeviceLEDInfo.h"

#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"

namespace Operations {

namespace {

constexpr std::uint16_t kFixedMaintenanceFlags = 128;

class ReadDeviceLEDInfoFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        // The verdict comes unchanged from FilterOFAStatus; no test is added here.
        FilterOFAStatus activation(0);
        return activation.Apply(device);
    }
};

void SetLedResult(Core::OperationReturn& result, const char* name, const std::string& text) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        result, Core::Attribute(name, Core::AttributeValue(text)));
}

}  // namespace

ReadDeviceLEDInfo::ReadDeviceLEDInfo() : Core::DeviceOperation(7) {}

ReadDeviceLEDInfo::~ReadDeviceLEDInfo() = default;

Common::shared_ptr<Core::Filter> ReadDeviceLEDInfo::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadDeviceLEDInfoFilter());
}

Core::OperationReturn ReadDeviceLEDInfo::visit(Schema::ArrayController& controller) {
    using StructureCatalogue::CatalogueField;
    Core::OperationReturn result;
    SenseControllerCommand<SenseMaintenanceTrait> sense;
    // The lights change on their own: always ask, and keep no copy.
    sense.SetDoNotCache(true);
    sense.SetBypassCache(true);
    if (!ExecuteAndReport(sense, &controller, result)) return result;
    const Common::copy_ptr<SenseMaintenanceTrait::Structure> reply = sense.GetBuffer();
    const std::uint8_t* bytes = reply.Bytes();
    const std::uint64_t size = reply.ByteSize();

    const std::uint16_t drives = static_cast<BMICDevice&>(controller).GetMaxPhysicalDrives();
    // Position of drive 0's flag. With 128 drives it is the fixed field; with 129 the reply names
    // the position, and the flags of drives 0 to 127 are taken from there as well.
    const std::uint64_t flagsAt =
        drives <= kFixedMaintenanceFlags
            ? CatalogueField<"MAINTENANCE_OPERATION", "pbMaintenanceFlags">().offset
            : Schema::Field::Read(
                  bytes, size,
                  CatalogueField<"MAINTENANCE_OPERATION", "wOffsetToExtendedMaintenanceFlags">());

    const auto duration = static_cast<std::uint32_t>(
        Schema::Field::Read(bytes, size, CatalogueField<"MAINTENANCE_OPERATION", "dwDuration">()));
    SetLedResult(result, ATTR_NAME_IDENTIFY_ORIGINAL_DURATION, Common::UInt64ToDecimal(duration));
    if (duration != 0)
        SetLedResult(result, ATTR_NAME_IDENTIFY_ELAPSED_DURATION,
                     Common::UInt64ToDecimal(Schema::Field::Read(
                         bytes, size, CatalogueField<"MAINTENANCE_OPERATION", "dwElapsed">())));

    std::string numbers;
    std::uint32_t count = 0;
    for (std::uint64_t index = 0; index < drives; ++index) {
        // A flag the reply does not hold counts as not set.
        const std::uint64_t at = flagsAt + index;
        // The position may come from the reply, so every index is checked against its size. With
        // flags at 590 and a size of 600, drives 0 to 9 are read and drive 10 onward is skipped.
        if (at >= size || bytes[at] == 0) continue;
        // The count before the increment decides on the comma, so drives 3 and 8 give "3,8" and a
        // count of 2.
        if (count++ != 0) numbers += ',';
        numbers += Common::UInt64ToDecimal(index);
    }
    SetLedResult(result, ATTR_NAME_NUM_DEVICES_IDENTIFYING, Common::UInt64ToDecimal(count));
    // The count is published even when it is 0.
    SetLedResult(result, ATTR_NAME_IDENTIFYING_DEVICE_NUMBERS, numbers);
    return result;
}

}  // namespace Operations
