#include "FLASHMOD/operations/src/drive/DeferredDriveUpdate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/src/drive/DriveFlashArguments.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

using WriteSegmentCommand = SetControllerCommand<WriteDeferredUpdateTrait>;
using QueueUpdateCommand = SetPhysicalDriveCommand<SetDeferredUpdateStatusTrait, 0>;
using SenseUpdateCommand = SensePhysicalDriveCommand<SenseDeferredUpdateStatusTrait, 0>;

constexpr std::uint32_t kDeferredDefaultMode = 7;
constexpr std::uint32_t kDeferredMaxTransfer = 0x20000;
constexpr std::uint32_t kDeferredMaxSegments = 255;  // number and count travel in one byte each
constexpr std::uint32_t kProgramPadding = 512;
constexpr std::uint32_t kProgramFixedBytes = 204;
constexpr std::uint32_t kProgramRecordBytes = 40;
constexpr std::uint32_t kQueueOnReboot = 2;
constexpr std::size_t kDriveRevisionLimit = 4;

// The drive's array controller: the first below the drive's owning adapter, the adapter included.
Core::DevicePtr DeferredUpdateController(const Core::DevicePtr& drive) {
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(drive);
    if (!adapter) return Core::DevicePtr();
    Core::DeviceFinder finder(adapter);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// The controller's status and online activation; a pending activation blocks only when asked.
Core::FilterReturn DeferredControllerCheck(const Core::DevicePtr& controller,
                                           bool blockWhenPending) {
    Core::FilterReturn answer;
    if (!controller) return answer;
    answer = FilterControllerStatus().Apply(controller);
    if (answer.IsAvailable()) answer = FilterOFAStatus(blockWhenPending ? 1 : 0).Apply(controller);
    return answer;
}

// Whether the controller's deferred-update engine takes the drive; a drive without a controller
// has no engine.
void DeferredEngineCheck(const Core::DevicePtr& controller, const Core::DevicePtr& drive,
                         Core::FilterReturn& answer) {
    if (!controller || !controller->HasAttribute(ATTR_NAME_DDFF_VERSION)) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_DDFF_VERSION_NOT_AVAILABLE);
        return;
    }
    const bool sas = drive->AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SAS);
    const bool sata = drive->AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA);
    if ((controller->AttributeEquals(ATTR_NAME_DDFF_VERSION, ATTR_VALUE_DDFF_VERSION_SAS_ONLY) &&
         !sas) ||
        (controller->AttributeEquals(ATTR_NAME_DDFF_VERSION,
                                     ATTR_VALUE_DDFF_VERSION_SAS_AND_SATA) &&
         !sas && !sata))
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_NOT_SUPPORTED_BY_DDFF);
}

// An attribute's text, or the fallback when the device or the attribute is missing.
std::string DeferredText(const Core::DevicePtr& device, const char* name, const char* fallback) {
    return device && device->HasAttribute(name) ? device->GetAttributeString(name)
                                                : std::string(fallback);
}

// The first device of the drive's port association.
Core::DevicePtr DeferredDrivePort(const Core::DevicePtr& drive) {
    if (!drive->HasAssociation(ASSOCIATION_PORT_DEVICE)) return Core::DevicePtr();
    const Common::shared_ptr<Core::DeviceAssociation> ports =
        drive->GetAssociation(ASSOCIATION_PORT_DEVICE);
    if (!ports || ports->DevicesBegin() == ports->DevicesEnd()) return Core::DevicePtr();
    return *ports->DevicesBegin();
}

// The drive itself: its type known, not in HBA use, a revision the program's fields hold.
void DeferredDriveCheck(const Core::DevicePtr& controller, const Core::DevicePtr& drive,
                        Core::FilterReturn& answer) {
    if (!drive->HasAttribute(ATTR_NAME_DRIVE_TYPE)) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_UNAVAILABLE);
        return;
    }
    const Core::DevicePtr port = DeferredDrivePort(drive);
    const std::string controllerMode =
        DeferredText(controller, ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_UNKNOWN);
    const std::string pendingControllerMode = DeferredText(
        controller, ATTR_NAME_PENDING_CONTROLLER_MODE, ATTR_VALUE_PENDING_CONTROLLER_MODE_UNKNOWN);
    const std::string portMode =
        DeferredText(port, ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_UNKNOWN);
    const std::string pendingPortMode =
        DeferredText(port, ATTR_NAME_PENDING_PORT_MODE, ATTR_VALUE_PENDING_PORT_MODE_UNKNOWN);
    const std::string type = drive->GetAttributeString(ATTR_NAME_DRIVE_TYPE);
    const bool hbaUse =
        type == ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID ||
        type == ATTR_VALUE_DRIVE_TYPE_HBA_MODE || type == ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING ||
        controllerMode == ATTR_VALUE_CONTROLLER_MODE_HBA ||
        pendingControllerMode == ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA ||
        portMode == ATTR_VALUE_PORT_MODE_HBA || pendingPortMode == ATTR_VALUE_PENDING_PORT_MODE_HBA;
    const bool unassignedOnMixedPort = type == ATTR_VALUE_DRIVE_TYPE_UNASSIGNED &&
                                       (portMode == ATTR_VALUE_PORT_MODE_MIXED ||
                                        pendingPortMode == ATTR_VALUE_PENDING_PORT_MODE_MIXED);
    if (hbaUse || unassignedOnMixedPort)
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_HBA);
    // Blanks count: the program's revision fields hold four characters.
    if (drive->HasAttribute(ATTR_NAME_FIRMWARE_REVISION) &&
        drive->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION).size() > kDriveRevisionLimit)
        answer.SetUnavailableReason(
            ATTR_VALUE_UNAVAILABLE_REASON_FW_REVISION_LENGTH_NOT_SUPPORTED_BY_DDFF);
}

// The preconditions of the status read, and with `update` those of the update: a pending online
// activation blocks only the update, and only the update looks at the drive itself.
Core::FilterReturn DeferredFilterAnswer(const Core::DevicePtr& device, bool update) {
    Core::FilterReturn answer;
    if (!device) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_APPLICABLE);
        return answer;
    }
    const Core::DevicePtr controller = DeferredUpdateController(device);
    answer = DeferredControllerCheck(controller, update);
    if (answer.IsAvailable()) DeferredEngineCheck(controller, device, answer);
    if (update && answer.IsAvailable()) DeferredDriveCheck(controller, device, answer);
    return answer;
}

// Segments of a program: its length padded to whole 512-byte blocks, in 32768-byte pieces.
std::uint64_t DeferredSegmentCount(std::uint64_t programBytes) {
    const std::uint64_t padded =
        (programBytes + kProgramPadding - 1) / kProgramPadding * kProgramPadding;
    return (padded + kDeferredSegmentBytes - 1) / kDeferredSegmentBytes;
}

// Both buffer parameters present, else the missing one named (the size when both are).
Core::OperationReturn DeferredBufferArguments(const Core::DeviceOperation& operation) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    for (const char* name : {ATTR_NAME_BUFFER_ADDRESS, ATTR_NAME_BUFFER_SIZE})
        if (!operation.HasAttribute(name))
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name);
    return result;
}

// The drive's BMIC transport, when a controller answers behind it.
BMICDevice* DeferredTransport(Schema::PhysicalDrive& drive) {
    const Core::DevicePtr self = drive.GetSelf();
    BMICDevice& transport = drive;
    if (!DeferredUpdateController(self) || transport.GetMaxPhysicalDrives() == 0) return nullptr;
    return &transport;
}

}  // namespace

// ---- the status read ------------------------------------------------------------------------

SenseDeferredUpdate::SenseDeferredUpdate() : Core::DeviceOperation(7) {}
SenseDeferredUpdate::~SenseDeferredUpdate() = default;

Common::shared_ptr<Core::Filter> SenseDeferredUpdate::pFilterImpl() const {
    class SenseDeferredUpdateFilter : public Core::Filter {
    public:
        Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
            return DeferredFilterAnswer(device, false);
        }
    };
    return Common::shared_ptr<Core::Filter>(new SenseDeferredUpdateFilter());
}

Common::shared_ptr<Core::Capability> SenseDeferredUpdate::GetCapability(
    Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    root->ReceiveCapability(OpenNumber(ATTR_NAME_BUFFER_ADDRESS, ""));
    root->ReceiveCapability(OpenNumber(ATTR_NAME_BUFFER_SIZE, ""));
    return root;
}

Core::OperationReturn SenseDeferredUpdate::visit(Schema::PhysicalDrive& device) {
    Core::OperationReturn result = DeferredBufferArguments(*this);
    if (!result.IsSuccess()) return result;
    // The reply goes into a buffer lent writable, never to an address from the request.
    const std::optional<std::span<std::uint8_t>> buffer =
        FirmwareImageRegistry::FindWritable(GetAttributeString(ATTR_NAME_BUFFER_ADDRESS));
    if (!buffer) return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_BUFFER_ADDRESS);
    if (DecimalValue(GetAttributeString(ATTR_NAME_BUFFER_SIZE)) != kDeferredStatusBytes ||
        buffer->size() < kDeferredStatusBytes)
        return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_BUFFER_SIZE);
    BMICDevice* transport = DeferredTransport(device);
    if (transport == nullptr) return Core::OperationReturn(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);

    SenseUpdateCommand command(device.GetAttributeAsUInt16(ATTR_NAME_DEVICE_NUMBER));
    // The record changes with the controller's engine: never an earlier answer.
    command.SetBypassCache(true);
    if (ExecuteAndReport(command, transport, result))
        std::memcpy(buffer->data(), command.GetBytes(),
                    static_cast<std::size_t>(
                        std::min<std::uint64_t>(kDeferredStatusBytes, command.GetBufferSize())));
    return result;
}

// ---- the drive program ----------------------------------------------------------------------

std::string PhysicalDriveWriteDeferredUpdate::PhysicalDrivePyrox::GetDriveAttribute(
    const char* name) const {
    const Core::DevicePtr& drive = GetDevice();
    return drive && drive->HasAttribute(name) ? drive->GetAttributeString(name) : std::string();
}

std::string PhysicalDriveWriteDeferredUpdate::PhysicalDrivePyrox::GetDriveModel() {
    return GetDriveAttribute(ATTR_NAME_DRIVE_MODEL);
}

std::string PhysicalDriveWriteDeferredUpdate::PhysicalDrivePyrox::GetFirmwareRevision() {
    return Common::Trim(GetDriveAttribute(ATTR_NAME_FIRMWARE_REVISION)).substr(0, 4);
}

std::string PhysicalDriveWriteDeferredUpdate::PhysicalDrivePyrox::GetSerialNumber() {
    return GetDriveAttribute(ATTR_NAME_SERIAL_NUMBER);
}

// The engine version the drive's protocol needs: SATA "0102", SAS "0101".
std::string PhysicalDriveWriteDeferredUpdate::PhysicalDrivePyrox::GetInterfaceCode() {
    const Core::DevicePtr& drive = GetDevice();
    if (!drive || !drive->HasAttribute(ATTR_NAME_INTERFACE)) return Pyrox::GetInterfaceCode();
    if (drive->AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA)) return "0102";
    if (drive->AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SAS)) return "0101";
    return Pyrox::GetInterfaceCode();
}

void PhysicalDriveWriteDeferredUpdate::PhysicalDrivePyrox::BuildInstructions(
    const std::uint8_t* data, std::uint32_t dataSize, std::uint32_t mode, bool optionFlag,
    std::uint32_t transferSize) {
    Pyrox::BuildInstructions(data, dataSize, mode, optionFlag, transferSize);
    const Core::DevicePtr& drive = GetDevice();
    if ((mode == 5 || mode == 7) && drive &&
        drive->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
        if (auto* transport = dynamic_cast<ConcreteSCSIDevice*>(drive.Get()))
            AddActivationSteps(*transport);
    }
    AddInstruction(std::make_unique<CtrlSleepInstruction>(2000));
    AddInstruction(std::make_unique<StartStopUnitInstruction>());
    AddInstruction(std::make_unique<TestUnitReadyInstruction>());
}

void PhysicalDriveWriteDeferredUpdate::PhysicalDrivePyrox::AddActivationSteps(
    SCSIDevice& transport) {
    const Core::DevicePtr& drive = GetDevice();
    // Only an SPC-4 drive states how it takes new code up; the reads decide nothing else.
    std::uint8_t inquiry[96] = {};
    ReportStandardInquiry standard(inquiry);
    Core::OperationReturn inquiryResult(ATTR_VALUE_STATUS_SUCCESS);
    if (!ExecuteAndReport(standard, &transport, inquiryResult) || inquiry[2] != 6) return;
    if (!drive->HasAttribute(ATTR_NAME_INTERFACE)) {
        AddInstruction(std::make_unique<CtrlSleepInstruction>(10000));
        AddInstruction(std::make_unique<CtrlBusDeviceResetInstruction>());
        return;
    }
    if (drive->AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA)) return;
    std::uint8_t page[64] = {};
    VPDPage86 extended(page);
    Core::OperationReturn pageResult(ATTR_VALUE_STATUS_SUCCESS);
    const int activate = ExecuteAndReport(extended, &transport, pageResult) ? page[4] >> 6 : -1;
    if (activate == 1) return;  // takes it up before the last WRITE BUFFER completes
    if (activate != 2) AddInstruction(std::make_unique<CtrlSleepInstruction>(10000));
    AddInstruction(std::make_unique<CtrlBusDeviceResetInstruction>());
}

// ---- the update -----------------------------------------------------------------------------

PhysicalDriveWriteDeferredUpdate::PhysicalDriveWriteDeferredUpdate() : Core::DeviceOperation(7) {}
PhysicalDriveWriteDeferredUpdate::~PhysicalDriveWriteDeferredUpdate() = default;

Common::shared_ptr<Core::Filter> PhysicalDriveWriteDeferredUpdate::pFilterImpl() const {
    class SenseDeferredUpdateFilter : public Core::Filter {
    public:
        Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
            return DeferredFilterAnswer(device, true);
        }
    };
    return Common::shared_ptr<Core::Filter>(new SenseDeferredUpdateFilter());
}

Common::shared_ptr<Core::Capability>
PhysicalDriveWriteDeferredUpdate::BuildDeferredTransferSizeClass() {
    Common::shared_ptr<Core::Capability> c =
        DriveFlashClass(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, ATTR_VALUE_INSTANCE_TYPE_NUMERIC,
                        ATTR_VALUE_INSTANCE_RANGE_OPEN);
    c->SetAttribute(ATTR_NAME_MAXIMUM_VALUE,
                    Core::AttributeValue(std::to_string(kDeferredMaxTransfer)));
    c->ReceiveCapability(DriveFlashInstance(std::to_string(kDeferredSegmentBytes), true));
    return c;
}

Common::shared_ptr<Core::Capability> PhysicalDriveWriteDeferredUpdate::GetCapability(
    Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    root->ReceiveCapability(OpenNumber(ATTR_NAME_BUFFER_ADDRESS, ""));
    Common::shared_ptr<Core::Capability> modes =
        DriveFlashClass(ATTR_NAME_SCSI_WRITE_BUFFER_MODE, ATTR_VALUE_INSTANCE_TYPE_STRING,
                        ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    // No 239: the engine would send its EFh WRITE BUFFERs, which no drive runs.
    for (const int mode : {5, 7, 14}) {
        Common::shared_ptr<Core::Capability> instance =
            DriveFlashInstance(std::to_string(mode), mode == kDeferredDefaultMode);
        if (mode != 5) instance->ReceiveCapability(BuildDeferredTransferSizeClass());
        instance->ReceiveCapability(
            OpenNumber(ATTR_NAME_BUFFER_SIZE, mode == 5 ? "16777215" : "4294967295"));
        modes->ReceiveCapability(instance);
    }
    root->ReceiveCapability(modes);
    return root;
}

Core::OperationReturn PhysicalDriveWriteDeferredUpdate::visit(Schema::PhysicalDrive& device) {
    Core::OperationReturn result = DeferredBufferArguments(*this);
    if (result.IsSuccess()) result = UpdateDrive(device);
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress, "%s",
                             result.IsSuccess() ? "Flash succeeded" : "Flash failed");
    return result;
}

Core::OperationReturn PhysicalDriveWriteDeferredUpdate::UpdateDrive(Schema::PhysicalDrive& drive) {
    const std::optional<std::span<const std::uint8_t>> lent =
        FirmwareImageRegistry::Find(GetAttributeString(ATTR_NAME_BUFFER_ADDRESS));
    if (!lent) return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_BUFFER_ADDRESS);
    const std::optional<long long> size = DecimalValue(GetAttributeString(ATTR_NAME_BUFFER_SIZE));
    if (!size || *size < 1 || static_cast<unsigned long long>(*size) > lent->size())
        return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_BUFFER_SIZE);
    const auto length = static_cast<std::uint32_t>(*size);

    long long mode = kDeferredDefaultMode;
    if (HasAttribute(ATTR_NAME_SCSI_WRITE_BUFFER_MODE))
        mode = DecimalValue(GetAttributeString(ATTR_NAME_SCSI_WRITE_BUFFER_MODE)).value_or(-1);
    if (mode != 5 && mode != 7 && mode != 14)
        return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_SCSI_WRITE_BUFFER_MODE);
    long long transfer = kDeferredSegmentBytes;
    if (mode != 5 && HasAttribute(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE))
        transfer =
            DecimalValue(GetAttributeString(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE)).value_or(-1);
    if (transfer < 1 || transfer > kDeferredMaxTransfer)
        return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE);

    // The fewest records the program can have already decide whether it fits 255 segments.
    const std::uint64_t pieces = mode == 5 ? 1 : (length + transfer - 1) / transfer;
    const std::uint64_t fewest = 1 + pieces + (mode == 14 ? 1 : 0) + 3;
    if (DeferredSegmentCount(kProgramFixedBytes + fewest * kProgramRecordBytes + length) >
        kDeferredMaxSegments)
        return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_BUFFER_SIZE);
    if (DeferredTransport(drive) == nullptr)
        return Core::OperationReturn(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);

    PhysicalDrivePyrox program;
    if (!program.Build(drive.GetSelf(), lent->data(), length, static_cast<std::uint32_t>(mode),
                       false, static_cast<std::uint32_t>(transfer)) ||
        DeferredSegmentCount(static_cast<std::uint64_t>(program.GetImageSize())) >
            kDeferredMaxSegments)
        return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_BUFFER_SIZE);

    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress, "Flash Started Pyrox Deferred");
    Core::OperationReturn result =
        TransferDeferredUpdate(Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS), drive, program);
    if (!result.IsSuccess())
        Pyrox::WriteDumpToDebugLog(program.Dump());
    else
        result = QueueDeferredUpdate(result, drive);
    return result;
}

Core::OperationReturn PhysicalDriveWriteDeferredUpdate::TransferDeferredUpdate(
    Core::OperationReturn result, Schema::PhysicalDrive& drive, const Pyrox& program) {
    result = Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    const std::uint16_t number = drive.GetAttributeAsUInt16(ATTR_NAME_DEVICE_NUMBER);
    const auto size = static_cast<std::uint32_t>(std::max(program.GetImageSize(), 0));
    const std::uint32_t padded = (size + kProgramPadding - 1) / kProgramPadding * kProgramPadding;
    const auto segments = static_cast<std::uint32_t>(DeferredSegmentCount(size));
    Common::DebugLog::Printf(Common::DebugLog::MaskAllButPacketDumps,
                             "size:%d padded:%d chunksize:%d chunks:%d\n", static_cast<int>(size),
                             static_cast<int>(padded), static_cast<int>(kDeferredSegmentBytes),
                             static_cast<int>(segments));
    BMICDevice* transport = DeferredTransport(drive);
    const std::uint8_t* bytes = program.GetImage();
    std::uint32_t at = 0;
    for (std::uint32_t i = 1; i <= segments && result.IsSuccess(); ++i) {
        // The last segment's bytes past the program stay zero.
        WriteSegmentCommand::Buffer segment(std::uint64_t{kDeferredSegmentBytes});
        std::memset(segment.Bytes(), 0, kDeferredSegmentBytes);
        const std::uint32_t count = std::min(size - at, kDeferredSegmentBytes);
        if (count != 0) std::memcpy(segment.Bytes(), bytes + at, count);
        const std::uint32_t parameter =
            BmicDetail::PhysicalDriveParameter(number, static_cast<std::uint8_t>(segments)) |
            (std::uint32_t{static_cast<std::uint8_t>(i)} << 8);
        WriteSegmentCommand command(segment, parameter, BmicDetail::PhysicalDriveIndexByte(number));
        ExecuteAndReport(command, transport, result);
        Common::DebugLog::Printf(Common::DebugLog::MaskAllButPacketDumps,
                                 result.IsSuccess() ? "Pyrox segment %d/%d transferred"
                                                    : "Pyrox segment %d/%d transfer FAILED",
                                 static_cast<int>(i), static_cast<int>(segments));
        at += count;
    }
    return result;
}

Core::OperationReturn PhysicalDriveWriteDeferredUpdate::QueueDeferredUpdate(
    Core::OperationReturn result, Schema::PhysicalDrive& drive) {
    result = Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    const std::uint16_t number = drive.GetAttributeAsUInt16(ATTR_NAME_DEVICE_NUMBER);
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress, "Queuing update on next reboot");
    QueueUpdateCommand::Buffer value(std::uint64_t{4});
    Common::PutLe32({value.Bytes(), 4}, 0, kQueueOnReboot);
    QueueUpdateCommand command(value, number);
    ExecuteAndReport(command, DeferredTransport(drive), result);
    return result;
}

}  // namespace Operations
