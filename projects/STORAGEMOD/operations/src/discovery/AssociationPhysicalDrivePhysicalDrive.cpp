/*
 * Links an active spare to the drives it replaces, recording the link on both devices. The filter
 * from pFilterImpl decides which devices qualify: the owning adapter must report logical drives,
 * and the device must be a physical drive of the spare type. visit then searches below that
 * adapter and leaves the pairing to ActiveSparePredicate.
 */
#include "STORAGEMOD/operations/src/discovery/AssociationPhysicalDrivePhysicalDrive.h"

#include <cstdint>
#include <cstdlib>

#include "STORAGEMOD/operations/src/discovery/AssociationPredicates.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AssociationIndex.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/SharedFilter.h"

namespace Operations {

AssociationPhysicalDrivePhysicalDrive::AssociationPhysicalDrivePhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

AssociationPhysicalDrivePhysicalDrive::~AssociationPhysicalDrivePhysicalDrive() = default;

namespace {

// The adapter above device holds logical drives.
bool AdapterConfigured(const Common::shared_ptr<Core::Device>& device) {
    // No adapter, no count attribute, or a count text that strtol reads as 0 all mean not
    // configured. A count of "2" gives true, "0" or a text without leading digits gives false.
    const Common::shared_ptr<Core::Device> adapter = Schema::FindOwningAdapter(device);
    return adapter && adapter->HasAttribute(ATTR_NAME_LOGICAL_DRIVE_COUNT) &&
           std::strtol(adapter->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_COUNT).c_str(), nullptr,
                       10) != 0;
}

// AdapterConfigured for a valid physical drive, which is no adapter: within an association pass
// the drives below one parent share the answer, worked out for the first of them.
bool DriveAdapterConfigured(const Common::shared_ptr<Core::Device>& drive) {
    // Only the address is used, as the identity under which this answer is remembered; the value
    // is not read.
    static const char tag = 0;
    const Common::shared_ptr<Core::Device> parent =
        drive->IsValid() ? drive->GetParent() : Common::shared_ptr<Core::Device>();
    int* known = parent ? Core::RememberedInPass(&tag, parent.Get()) : nullptr;
    // Without a slot, for lack of a parent or because RememberedInPass gave none, the answer is
    // worked out for this drive alone.
    if (!known) return AdapterConfigured(drive);
    // The slot starts as kUnknownInPass, so a remembered 0 is told apart from a question not yet
    // asked.
    if (*known == Core::kUnknownInPass) *known = AdapterConfigured(drive) ? 1 : 0;
    return *known == 1;
}

// A refusal: reason, and the comment unless empty.
Core::FilterReturn Refusal(const char* reason, const char* comment) {
    Core::FilterReturn answer;
    answer.SetUnavailableReason(reason);
    if (*comment) answer.SetUnavailableComment(comment);
    return answer;
}

// The first failing check gives the reason, so the order matters: a device that is no drive, below
// an adapter without logical drives, is refused as CONTROLLER_NOT_CONFIGURED and not as
// NOT_APPLICABLE.
class AssociationPhysicalDrivePhysicalDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        // The refusals are the same texts for every device: made once, handed out as copies (all
        // drives but the spares are refused on every reread).
        static const Core::FilterReturn notConfigured =
            Refusal(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED, "");
        static const Core::FilterReturn notDrive =
            Refusal(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                    "Device is not a physical drive - ATTR_NAME_TYPE "
                    "== ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
        static const Core::FilterReturn notSpare =
            Refusal(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                    "Device is not a spare drive - "
                    "ATTR_NAME_DRIVE_TYPE != "
                    "ATTR_VALUE_DRIVE_TYPE_SPARE");
        static const std::uint64_t typeKey = Core::AttributeNameKey(ATTR_NAME_TYPE);
        static const std::uint64_t driveTypeKey = Core::AttributeNameKey(ATTR_NAME_DRIVE_TYPE);
        const bool drive = device && device->AttributeEquals(ATTR_NAME_TYPE, typeKey,
                                                             ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        // DriveAdapterConfigured dereferences the device, so it is reached only when the type test
        // has shown it to be non-null.
        if (!(drive ? DriveAdapterConfigured(device) : AdapterConfigured(device)))
            return notConfigured;
        if (!drive) return notDrive;
        if (!device->AttributeEquals(ATTR_NAME_DRIVE_TYPE, driveTypeKey,
                                     ATTR_VALUE_DRIVE_TYPE_SPARE))
            return notSpare;
        return Core::FilterReturn();
    }
};

}  // namespace

// The filter has no members, so one shared instance can serve every caller.
Common::shared_ptr<Core::Filter> AssociationPhysicalDrivePhysicalDrive::pFilterImpl() const {
    return Core::SharedFilter<AssociationPhysicalDrivePhysicalDriveFilter>();
}

Core::OperationReturn AssociationPhysicalDrivePhysicalDrive::visit(Core::Device& device) {
    Core::OperationReturn result;
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    // The predicate remembers the last spare by its address; a new predicate for each visit keeps
    // that memory from outliving the visit.
    ActiveSparePredicate spare(
        ASSOCIATION_ACTIVE_SPARE,
        AssociationPredicateBase::kRecordOnSource | AssociationPredicateBase::kRecordOnPartner);
    Associate(self, spare, Schema::FindOwningAdapter(self));
    return result;
}

}  // namespace Operations
