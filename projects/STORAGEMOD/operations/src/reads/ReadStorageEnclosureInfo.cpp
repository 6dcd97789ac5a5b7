/*
 * Rereads a storage enclosure by clearing first and publishing second: visit drops the attributes
 * that must be proved again, finds the adapter above the enclosure and picks a branch by that
 * adapter's type attribute. The array-controller branch sends one sense command and hands its
 * reply to a chain of publishers, while the other branch sends nothing. The branches' own results
 * are dropped, so a read that fails shows up as absent attributes and not as an error. The filter
 * answers availability separately, and visit looks the adapter up again for itself.
 */
#include "STORAGEMOD/operations/src/reads/ReadStorageEnclosureInfo.h"

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/operations/src/reads/EnclosurePublishers.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

class ReadStorageEnclosureInfoFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        const auto adapter = Schema::FindOwningAdapter(device);
        // A device with no owning adapter gets the same reason as one below another adapter type;
        // the null test must come first because the second test dereferences the adapter.
        if (!adapter || !adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_IMPLEMENTED);
        return answer;
    }
};

}  // namespace

ReadStorageEnclosureInfo::ReadStorageEnclosureInfo() : Core::DeviceOperation(7) {}

ReadStorageEnclosureInfo::~ReadStorageEnclosureInfo() = default;

Common::shared_ptr<Core::Filter> ReadStorageEnclosureInfo::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadStorageEnclosureInfoFilter());
}

Core::OperationReturn ReadStorageEnclosureInfo::visit(Schema::StorageEnclosure& enclosure) {
    Core::OperationReturn result;
    // What a reread must find again; the other published attributes keep their last values.
    for (const char* name :
         {ATTR_NAME_FAN_STATUS, ATTR_NAME_POWER_SUPPLY_STATUS, ATTR_NAME_TEMPERATURE_STATUS,
          ATTR_NAME_STATUS, ATTR_NAME_LOCATION, ATTR_NAME_PORT, ATTR_NAME_BOX, ATTR_NAME_PRODUCT_ID,
          ATTR_NAME_VENDOR_ID, ATTR_NAME_FIRMWARE_REVISION, ATTR_NAME_MARKETING_NAME,
          ATTR_NAME_MULTI_DOMAIN_STATUS, ATTR_NAME_MULTI_DOMAIN_PATHS,
          ATTR_NAME_BACKPLANE_PIC_PRESENT, ATTR_NAME_BACKPLANE_PIC_APPLICATION_FW_VERSION,
          ATTR_NAME_BACKPLANE_PIC_BOOTLOADER_FW_VERSION, ATTR_NAME_BACKPLANE_PIC_IN_BOOTLOADER,
          ATTR_NAME_BACKPLANE_PIC_PRODUCT_NAME})
        enclosure.RemoveAttribute(name);
    const auto adapter = Schema::FindOwningAdapter(enclosure.GetSelf());
    if (!adapter) return result;
    if (adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        // The type attribute and the C++ class must both agree: if the attribute says array
        // controller but the object is of another class, the cast gives null and nothing is read.
        if (auto* controller = dynamic_cast<Schema::ArrayController*>(adapter.Get()))
            ReadFromArrayController(*controller, enclosure);
    } else if (adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA)) {
        if (auto* hba = dynamic_cast<Schema::HostBusAdapter*>(adapter.Get()))
            ReadFromHostBusAdapter(*hba, enclosure);
    }
    return result;
}

Core::OperationReturn ReadStorageEnclosureInfo::ReadFromArrayController(
    Schema::ArrayController& controller, Schema::StorageEnclosure& enclosure) {
    Core::OperationReturn result;
    // Without a box index there is no box to address, so this returns before any command is sent.
    if (!enclosure.HasAttribute(ATTR_NAME_BOX_INDEX)) return result;
    const auto box = static_cast<std::uint8_t>(
        Common::StringToUInt8(enclosure.GetAttributeString(ATTR_NAME_BOX_INDEX)));
    // The controller's own transport: the box is the controller's record, not a forwarded one.
    SenseControllerCommand<SenseBusParametersTrait> sense(box);
    if (!sense.Execute(controller)) return result;
    const BusParametersReply reply = sense.GetBuffer();
    // A command that succeeds is not enough, since the box itself may not have answered; stopping
    // here leaves the attributes that visit removed absent instead of filling them from an empty
    // reply.
    if (!BoxAnswers(reply)) return result;
    // The publishers from here to the backplane share this one reply, so what they set comes from
    // a single sense.
    PublishEnclosureStatus(enclosure, reply);
    PublishEnclosureLocation(enclosure, reply);
    PublishMultiDomainPaths(enclosure, reply);
    PublishEnclosureIdentity(enclosure, reply);
    PublishBackplaneInfo(enclosure, reply, controller.GetSelf());
    // Last: it looks up the product id the identity has just set.
    PublishEnclosureModelName(enclosure.GetSelf());
    return result;
}

Core::OperationReturn ReadStorageEnclosureInfo::ReadFromHostBusAdapter(Schema::HostBusAdapter&,
                                                                       Schema::StorageEnclosure&) {
    return Core::OperationReturn();
}

}  // namespace Operations
