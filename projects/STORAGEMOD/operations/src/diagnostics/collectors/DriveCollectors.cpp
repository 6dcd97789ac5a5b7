// The diagnostic visits of physical drives (behind a controller and not), SEPs, storage enclosures
// and tape drives: each reads its device's raw structures in a fixed order and leaves a failure
// record wherever a command was refused; the visit itself always succeeds.
#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/diagnostics/MaintenanceReadKeys.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/discovery/EnclosureVersionModels.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/DriveIdentityHelpers.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

namespace {

using DriveNode = ReadDeviceDiagnosticInfo::Node;

// These names are used on both outcomes of a command: as the structure's name when there is a
// reply to decode, and as the command's name in its failure record, so that a reader can match the
// two.
constexpr char kMnpStatistics[] = "SENSE_MNP_STATISTICS";
constexpr char kSerialErrorLog[] = "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG";
constexpr char kSpecialInquiry[] = "PASS_THROUGH_SPECIAL_INQUIRY";

using SerialErrorLogCommand = SensePhysicalDriveCommand<GetSerialSCSIPhysicalDriveErrorLogTrait, 0>;
using SpecialInquiryCommand = SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0>;

// The solid-state interfaces, in the order they are tested.
constexpr const char* kSolidStateInterfaces[] = {
    ATTR_VALUE_INTERFACE_SAS_SSD,  ATTR_VALUE_INTERFACE_SAS_SSD_4K,
    ATTR_VALUE_INTERFACE_SATA_SSD, ATTR_VALUE_INTERFACE_SATA_SSD_4K,
    ATTR_VALUE_INTERFACE_NVME_SSD, ATTR_VALUE_INTERFACE_NVME_SSD_4K};

// Decides in both drive visits whether the wear gauge is read. An interface missing from the list
// counts as not solid-state, so a new solid-state interface has to be added there before its
// drives get a wear gauge.
bool IsSolidStateDrive(const Core::Device& drive) {
    for (const char* interface : kSolidStateInterfaces)
        if (drive.AttributeEquals(ATTR_NAME_INTERFACE, interface)) return true;
    return false;
}

// A null adapter answers false, so a drive with no owning adapter still gets the direct SCSI reads
// that this test guards.
bool IsSkeldorAdapter(const Core::DevicePtr& adapter) {
    return adapter && adapter->AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                               ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR);
}

// The controller answers from what it kept of a drive it cannot reach: CHECK CONDITION, ILLEGAL
// REQUEST, MEDIUM NOT PRESENT, with the reply still filled.
bool IsCachedDataStatus(const SCSIStatus& status) {
    // All five values must match. The same status, key and code with qualifier 1, for example, is
    // an ordinary refusal, and its reply is then not decoded.
    return status.GetLowLevelStatus() == 0 && status.ScsiStatus() == 2 && status.SenseKey() == 5 &&
           status.AdditionalSenseCode() == 0x3A && status.AdditionalSenseCodeQualifier() == 0;
}

// Adds or replaces the variation in the node's attribute map and keeps the other entries. A null
// node or a null variation changes nothing, which lets callers pass the result of LastChild
// unchecked.
void SetVariation(const DriveNode& node, const char* variation) {
    if (!node || variation == nullptr) return;
    Core::AttributeMap map = node->GetValue().ToAttributeMap();
    map[ATTR_NAME_VARIATION].Assign(variation);
    // The map above is a local copy, so the node shows the variation only once the copy is stored
    // back.
    node->second = Core::AttributeValue(map);
}

// Walks all the children to reach the last one; a parent without children gives an empty node. The
// parent itself must not be null.
DriveNode LastChild(const DriveNode& parent) {
    DriveNode last;
    for (auto it = parent->ChildrenBegin(); it != parent->ChildrenEnd(); ++it) last = *it;
    return last;
}

// The failure record of a command, marked with variation when one is given.
template <class Command>
void AddFailureRecord(const Command& command, const char* name, const DriveNode& root,
                      const char* variation) {
    // The new record is found again as the last child of root, so nothing may be added to root
    // between this call and the marking below, or the variation would land on the wrong node.
    ReadDeviceDiagnosticInfo::AddCommandStatus(command, name, root);
    if (variation != nullptr) SetVariation(LastChild(root), variation);
}

// The structures of a non-Quorvex drive, from the attributes its reads published, in order.
struct DriveInfoRow {
    // The name the value is reported under.
    const char* member;
    // The attribute the value is taken from.
    const char* attribute;
};
// Row order is the order of the members in the report.
constexpr DriveInfoRow kDriveInfoRows[] = {
    {"Interface", ATTR_NAME_INTERFACE},
    {"WWID", ATTR_NAME_WWID},
    {"DriveModel", ATTR_NAME_DRIVE_MODEL},
    {"SerialNumber", ATTR_NAME_SERIAL_NUMBER},
    {"FirmwareRevision", ATTR_NAME_FIRMWARE_REVISION},
    {"TotalBlocks", ATTR_NAME_TOTAL_BLOCKS},
    {"MarketingBlocks", ATTR_NAME_MARKETING_BLOCKS},
    {"LogicalBlockSize", ATTR_NAME_BLOCK_SIZE},
    {"CurrentTemperature", ATTR_NAME_CURRENT_TEMPERATURE},
    {"SupportedLogPageList", ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST},
};
// Cut from the front of the interface value, so that ATTR_VALUE_INTERFACE_SAS would be reported as
// SAS.
constexpr char kInterfacePrefix[] = "ATTR_VALUE_INTERFACE_";

}  // namespace

// Publishes the root first, since every later step hangs its nodes below it. Command refusals end
// up as records in the tree and do not change the result, so one refused command does not stop the
// reads after it.
Core::OperationReturn ReadDeviceDiagnosticInfo::visit(Schema::PhysicalDrive& drive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Node root = PublishRoot(drive, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, result);
    const Core::DevicePtr self = drive.GetSelf();
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(drive.GetParent());
    // The drive map index, cut to 16 bits, is what tells the controller which drive each BMIC
    // command below is about.
    const auto index = static_cast<unsigned short>(drive.GetDriveMapIndex());
    // The same drive object is used through two interfaces: this one carries the BMIC commands,
    // and the SCSI one below carries the mode sense and VPD page reads.
    BMICDevice& controller = drive;
    SCSIDevice& scsi = drive;

    DecodePhysicalDriveStatus(controller, root, &index);
    if (IsSolidStateDrive(drive)) DecodeWearGauge(drive, root);

    // Monitoring statistics since factory (selector 0) and since the last reset (1), format 2.
    struct MnpStep {
        // Which counting period the command asks for.
        std::uint8_t selector;
        const char* variation;
        // Marks the decoded structure when the reply came with the cached-data status; the failure
        // record still carries the plain variation.
        const char* cachedVariation;
    };
    static constexpr MnpStep kMnpSteps[] = {
        {0, ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY, ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY_CACHED},
        {1, ATTR_VALUE_VARIATION_MNP_SINCE_RESET, ATTR_VALUE_VARIATION_MNP_SINCE_RESET_CACHED}};
    // Each period has three outcomes. Success adds the structure with the plain variation. A
    // cached-data status adds a failure record and then the structure marked as cached. Any other
    // refusal adds the failure record alone.
    for (const MnpStep& step : kMnpSteps) {
        SenseMNPStatistics statistics(index, step.selector, 2);
        const bool done = statistics.Execute(controller);
        if (!done) AddFailureRecord(statistics, kMnpStatistics, root, step.variation);
        if (done || IsCachedDataStatus(statistics)) {
            const Node node = AddStructureNode(root, kMnpStatistics);
            DecodeStructureAside(kMnpStatistics, statistics.GetBytes(), statistics.GetBufferSize(),
                                 node, self);
            SetVariation(node, done ? step.variation : step.cachedVariation);
        }
    }

    // The serial SCSI error log; a log kept from before the drive became unreachable is shown as
    // such, without a failure record.
    SerialErrorLogCommand errorLog(index);
    // The outcome is kept because it is needed twice: to choose between structure and failure
    // record, and to mark a structure that was filled from cached data.
    const bool logRead = errorLog.Execute(controller);
    if (logRead || IsCachedDataStatus(errorLog)) {
        const Node node = AddStructureNode(root, kSerialErrorLog);
        DecodeStructureAside(kSerialErrorLog, errorLog.GetBytes(), errorLog.GetBufferSize(), node,
                             self);
        if (!logRead) SetVariation(node, ATTR_VALUE_VARIATION_SERIAL_SCSI_DRIVE_LOG_CACHED);
    } else {
        AddFailureRecord(errorLog, kSerialErrorLog, root, nullptr);
    }

    // Behind an adapter of this firmware family the direct SCSI reads are left out; the two reads
    // after this block are made for every adapter.
    if (!IsSkeldorAdapter(adapter)) {
        DecodeModeSense10(scsi, root);
        DecodeVPDPage80(scsi, root);
        DecodeVPDPage83(scsi, root);
    }
    ReadExtendedDriveData(drive, root, index);
    DecodeNVMeLogPage(drive, root, index);
    return result;
}

// The drive information comes from attributes already on the device, so no BMIC command is built
// here and no failure record is added for a missing value; its row is just left out.
Core::OperationReturn ReadDeviceDiagnosticInfo::visit(Schema::NonQuorvexPhysicalDrive& drive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Node root = PublishRoot(drive, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE, result);
    const Node info = AddStructureNode(root, "PHYSICAL_DRIVE_INFO");
    for (const DriveInfoRow& row : kDriveInfoRows) {
        if (!drive.HasAttribute(row.attribute)) {
            // A drive that never said its block size has 512-byte blocks.
            if (row.attribute == ATTR_NAME_BLOCK_SIZE) AddTextMember(info, row.member, "512");
            continue;
        }
        std::string value = drive.GetAttributeString(row.attribute);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The size of the array includes the terminating zero, hence the minus one:
        // 21 characters are removed.
        if (row.attribute == ATTR_NAME_INTERFACE && value.rfind(kInterfacePrefix, 0) == 0)
            value.erase(0, sizeof(kInterfacePrefix) - 1);
        AddTextMember(info, row.member, value);
    }
    if (IsSolidStateDrive(drive)) DecodeWearGauge(drive, root);
    return result;
}

// The status is decoded first and does not depend on the revision read, which ends the visit
// early, still with success, when any part of it is unavailable.
Core::OperationReturn ReadDeviceDiagnosticInfo::visit(Schema::SEP& sep) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Node root = PublishRoot(sep, ATTR_VALUE_TYPE_SEP, result);
    const unsigned short number = sep.GetDeviceNumber();
    DecodePhysicalDriveStatus(sep, root, &number);
    if (!sep.HasOperation(Operations::MaintenanceReadKeys::OPERATION_READ_SEP_INFO)) return result;
    const auto information =
        sep.GetOperation(Operations::MaintenanceReadKeys::OPERATION_READ_SEP_INFO);
    // The order matters: the operation must exist before it is performed, and the revision
    // attribute is looked at only after it has succeeded.
    if (!information || !sep.PerformOperation(information).IsSuccess() ||
        !sep.HasAttribute(ATTR_NAME_ASIC_REVISION))
        return result;
    // Added only once there is a revision to show, so the report has no empty structure.
    const Node revisions = AddStructureNode(root, "HARDWARE_REVISIONS");
    AddTextMember(revisions, "cASICRevision", sep.GetAttributeString(ATTR_NAME_ASIC_REVISION));
    return result;
}

Core::OperationReturn ReadDeviceDiagnosticInfo::visit(Schema::StorageEnclosure& enclosure) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Node root = PublishRoot(enclosure, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, result);
    // The bus parameters are read before the search for a SEP, so they are reported for enclosures
    // without one too. The record's second value is passed ahead of its first.
    for (const Schema::StorageEnclosure::CageRecord& cage : enclosure.GetCageList())
        DecodeSenseBusParameters(enclosure, root, cage.second, cage.first);

    Core::DeviceFinder finder(enclosure.GetSelf());
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_SEP));
    Core::DeviceList seps;
    finder.FindAll(seps, Core::DeviceFinder::DIRECTION_DOWN);
    if (seps.Empty()) return result;
    // Only the first SEP found stands for the enclosure; further ones are not asked for versions.
    const Core::DevicePtr first = *seps.begin();
    if (!first || !first->HasAttribute(ATTR_NAME_PRODUCT_ID)) return result;
    // The finder returns general devices, while the version reads need a SCSI transport; a device
    // that is not one gives null here and ends the visit.
    auto* transport = dynamic_cast<SCSIDevice*>(first.Get());
    if (transport == nullptr) return result;
    const std::string model = Common::Trim(EnclosureModelName(first));
    // The trimmed model name selects one way of reading the versions, or none. There is no default
    // case, so a new source without its own case would add nothing.
    switch (SubcomponentVersionSourceOf(Common::Trim(EnclosureModelName(first)))) {
        case SubcomponentVersionSource::ReadBuffer:
            ReadBufferSubcomponentVersions(*transport, root);
            break;
        case SubcomponentVersionSource::SesPages:
            ReadSESSubcomponentVersions(*transport, root);
            break;
        case SubcomponentVersionSource::None:
            break;
    }
    return result;
}

Core::OperationReturn ReadDeviceDiagnosticInfo::visit(Schema::TapeDrive& tape) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Node root = PublishRoot(tape, ATTR_VALUE_TYPE_TAPE_DRIVE, result);
    const Core::DevicePtr controller = Schema::FindOwningController(tape.GetParent());
    const unsigned short index = tape.GetDeviceNumber();
    BMICDevice& transport = tape;

    // The status is read through the controller with the tape's device number, before and
    // independently of the inquiry.
    DecodePhysicalDriveStatus(transport, root, &index);
    SpecialInquiryCommand inquiry(index);
    if (inquiry.Execute(transport)) {
        const Node node = AddStructureNode(root, kSpecialInquiry);
        DecodeStructure(kSpecialInquiry, inquiry.GetBytes(), inquiry.GetBufferSize(), node,
                        tape.GetSelf());
    } else {
        // No cached-data case here: any refusal is the record alone.
        AddFailureRecord(inquiry, kSpecialInquiry, root, nullptr);
    }
    // As for physical drives, but without the mode sense read. The device tested here is the
    // owning controller, and a missing one again lets the page reads go ahead.
    if (!IsSkeldorAdapter(controller)) {
        DecodeVPDPage80(tape, root);
        DecodeVPDPage83(tape, root);
    }
    return result;
}

}  // namespace Operations
