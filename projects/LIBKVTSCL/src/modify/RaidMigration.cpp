// modify raid=<level>|current|? numberparitygroups=<n>|default stripsize=<KiB>|default|?
// [forced] on a logical drive: migration to another RAID level, parity group count or strip size
// through the logical drive's OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE. stripesize= is the older
// word for stripsize= and still taken, with a warning.
//
// The RAID level is checked against the levels the operation offers for this logical drive and
// the strip size against the sizes allowed below that level, before anything is sent; the drive's
// own level, strip and groups go to the operation as they are, which says nothing changed,
// whether or not the controller lists the level. A logical drive that is not OK is refused. A
// migration to RAID 0 of the array's only redundant logical drive, on a controller that does not
// rebuild onto spares predictively, releases the array's spares: that is asked first unless forced.

#include <cstddef>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/DriveModifyKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

constexpr char kMigrateOperation[] = "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE";

// The logical drives below the array that are not RAID 0.
std::size_t CountRedundantLogicalDrives(const Core::DevicePtr& array) {
    std::size_t count = 0;
    for (const Core::DevicePtr& drive :
         KVTSCL_PRIVATE::DevicesOfTypeBelow(array, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"))
        if (!drive->AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_0)) ++count;
    return count;
}

// The migration releases the array's spares: RAID 0 for the array's only redundant logical drive
// while the controller does not rebuild onto spares predictively.
bool MigrationReleasesSpares(const Core::DevicePtr& logicalDrive, const std::string& raid) {
    if (raid != "0" || logicalDrive->AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_0))
        return false;
    const Core::DevicePtr array = logicalDrive->GetParent();
    const Core::DevicePtr controller = KVTSCL_PRIVATE::FindEnclosingController(logicalDrive);
    return array && controller && array->HasAssociation("ASSOCIATION_SPARE_DRIVE") &&
           controller->AttributeEquals("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                       "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_DISABLED") &&
           CountRedundantLogicalDrives(array) == 1;
}

// The typed level, groups and strip are the logical drive's own (what it has, whatever the
// controller lists).
bool KeepsOwnLayout(const Core::DevicePtr& logicalDrive, const std::string& raid,
                    const std::string& parityGroups, const std::string& strip) {
    using namespace KVTSCL_PRIVATE;
    const std::string level = raid == "current" ? logicalDrive->GetAttributeString(ATTR_NAME_RAID)
                                                : CLIValueToAttributeValue(ATTR_NAME_RAID, raid);
    const std::string size = strip == "default"
                                 ? logicalDrive->GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB)
                                 : CLIValueToAttributeValue(ATTR_NAME_STRIPE_SIZE_KB, strip);
    return level == logicalDrive->GetAttributeString(ATTR_NAME_RAID) &&
           size == logicalDrive->GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB) &&
           (parityGroups == "default" ||
            parityGroups == logicalDrive->GetAttributeString("ATTR_NAME_PARITY_GROUP_COUNT"));
}

// The drive's own layout asked for: the operation says nothing changed, sent as the drive's own
// level alone (a level the controller does not list has no options to look the words up in).
void PerformOwnLayout(StorageUTILS& context, const Core::DevicePtr& logicalDrive) {
    const Common::shared_ptr<Core::DeviceOperation> operation =
        logicalDrive->GetOperation(kMigrateOperation);
    if (!operation) return;
    operation->ClearAttributes();
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_RAID,
                            Core::AttributeValue(logicalDrive->GetAttributeString(ATTR_NAME_RAID)));
    context.facade.PrintOperationReturn(
        KVTSCL_PRIVATE::PerformChosenOperation(logicalDrive, operation));
    operation->ClearAttributes();
}

// The typed RAID level and strip size against the options the migration offers the logical
// drive; a refusal (or a "?") prints the options. True when both may go to the operation.
bool CheckMigrationOptions(StorageUTILS& context, const Core::DevicePtr& logicalDrive,
                           const std::string& raid, const std::string& parityGroups,
                           const std::string& strip) {
    using namespace KVTSCL_PRIVATE;
    const CLIPrinter& printer = context.printer;
    const Common::shared_ptr<Core::DeviceOperation> operation =
        logicalDrive->GetOperation(kMigrateOperation);
    if (!operation) return true;  // the perform step reports it
    const std::string level = CLIValueToAttributeValue(
        ATTR_NAME_RAID,
        raid == "current" ? logicalDrive->GetAttributeString(ATTR_NAME_RAID) : raid);
    const std::string size = CLIValueToAttributeValue(
        ATTR_NAME_STRIPE_SIZE_KB,
        strip == "default" ? logicalDrive->GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB) : strip);

    const CapabilityPtr raidClass =
        FindCapabilityClass(operation->GetCapability(logicalDrive), ATTR_NAME_RAID);
    const CapabilityPtr raidOption = FindCapabilityInstance(raidClass, ATTR_NAME_RAID, level);
    if (!raidOption) {
        if (raid != "?")
            printer.PrintError(BuildInvalidValueMessage(FindEnclosingController(logicalDrive),
                                                        ATTR_NAME_RAID, raid),
                               std::string(), 1);
        printer.PrintLine(DescribeAvailableOptions(raidClass, ATTR_NAME_RAID, logicalDrive,
                                                   std::string(), std::string(), false));
        return false;
    }
    const CapabilityPtr stripClass = FindCapabilityClass(raidOption, ATTR_NAME_STRIPE_SIZE_KB);
    if (stripClass && !FindCapabilityInstance(stripClass, ATTR_NAME_STRIPE_SIZE_KB, size)) {
        if (strip != "?")
            printer.PrintError(BuildInvalidValueMessage(FindEnclosingController(logicalDrive),
                                                        ATTR_NAME_STRIPE_SIZE_KB, strip),
                               std::string(), 1);
        printer.PrintLine(DescribeAvailableOptions(stripClass, ATTR_NAME_STRIPE_SIZE_KB,
                                                   logicalDrive, level, parityGroups, false));
        return false;
    }
    return true;
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyRaidMigration(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const std::string raid = TakeParameter(context.parameters, "raid", "current");
    const std::string parityGroups =
        TakeParameter(context.parameters, "numberparitygroups", "default");
    std::string strip = TakeParameter(context.parameters, "stripesize", std::string());
    if (strip.empty())
        strip = TakeParameter(context.parameters, "stripsize", "default");
    else
        context.printer.Print(LookupText(STR_CLI_CREATE_STRIPESIZE_DEPRECATED));

    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, "ATTR_VALUE_TYPE_LOGICAL_DRIVE",
                              STR_CLI_TARGET_MUST_BE_LOGICAL_DRIVE);
    if (failed) return;
    const Core::DevicePtr logicalDrive = context.targets[0].first;

    // A logical drive that is not OK is refused before anything is asked.
    if (!logicalDrive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
        context.printer.PrintError(LookupText(STR_CLI_LOGICAL_DRIVE_STATE_PREVENTS_OPERATION),
                                   std::string(), 1);
        return;
    }
    if (MigrationReleasesSpares(logicalDrive, raid))
        context.ConfirmUnlessForced(failed, run.forced,
                                    LookupText(STR_CLI_MIGRATE_SPARES_QUESTION));
    if (failed) return;
    if (KeepsOwnLayout(logicalDrive, raid, parityGroups, strip)) {
        PerformOwnLayout(context, logicalDrive);
        return;
    }
    if (!CheckMigrationOptions(context, logicalDrive, raid, parityGroups, strip)) return;

    AttributePairs values;
    values.PushBack(Common::pair<std::string, std::string>(ATTR_NAME_RAID, raid));
    values.PushBack(
        Common::pair<std::string, std::string>("ATTR_NAME_PARITY_GROUP_COUNT", parityGroups));
    values.PushBack(Common::pair<std::string, std::string>(ATTR_NAME_STRIPE_SIZE_KB, strip));
    context.PerformWithAttributes(kMigrateOperation, values, false);
}

}  // namespace KVTSCL_PRIVATE
