#include "STORAGEMOD/operations/src/discovery/DiscoverLogicalDrive.h"

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/ReenumerateContext.h"

namespace Operations {

namespace {

bool StartedOnThisArray(const Common::shared_ptr<Core::ReenumerateContext>& context,
                        const Schema::Array& array) {
    return context && context->HasSetting(ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID) &&
           context->GetSetting(ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID) ==
               array.GetAttributeString(ATTR_NAME_UNIQUE_ID);
}

void HandLogicalDrive(Schema::Array& array, std::uint16_t number, const std::string& address) {
    array.ReceiveDevice(
        Common::shared_ptr<Core::Device>(new Schema::LogicalDrive(number, address)));
}

}  // namespace

DiscoverLogicalDrive::DiscoverLogicalDrive() : Core::DeviceOperation(7) {}

DiscoverLogicalDrive::~DiscoverLogicalDrive() = default;

Common::shared_ptr<Core::Filter> DiscoverLogicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverLogicalDriveFilter());
}

Core::OperationReturn DiscoverLogicalDrive::visit(Schema::Array& array) {
    auto* controller = StartedOnThisArray(GetReenumerateContext(), array)
                           ? dynamic_cast<Schema::ArrayController*>(
                                 Schema::FindOwningController(array.GetParent()).Get())
                           : nullptr;
    if (controller != nullptr) {
        LogicalDeviceTable table(static_cast<const ConcreteSCSIDevice&>(*controller));
        const LogicalDriveMap& map = array.GetLogicalDriveMap();
        for (std::uint64_t n = 0; n < map.BitCapacity() && n <= 0xFFFF; ++n) {
            if (!map.IsBitSet(n)) continue;
            const auto number = static_cast<std::uint16_t>(n);
            const auto entry = table.FindByNumber(number);
            HandLogicalDrive(array, number,
                             entry != table.NumbersEnd() ? entry->second : std::string());
        }
        return Core::OperationReturn();
    }
    // Without an owning controller the rebuild has no address table: the stored list stands.
    for (const auto& record : array.GetLogicalDevices())
        HandLogicalDrive(array, record.second, record.first);
    return Core::OperationReturn();
}

}  // namespace Operations
