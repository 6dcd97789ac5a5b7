#include "STORAGEMOD/operations/src/maintenance/Sanitize.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>

#include "COMMANDMOD/core/src/atacmds/ATACommands.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/maintenance/SendATACommand.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/LibraryConstants.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

using StructureCatalogue::CatalogueField;
using EraseTable = Common::copy_ptr<SenseDriveEraseProgressTrait::Structure>;

enum Kind { kCryptoScramble, kBlockErase, kOverwrite };

constexpr std::size_t kVendorPageBytes = 60;
constexpr std::uint8_t kVendorPageLength = 0x38;

// The controller's erase table, read afresh (a cached table would never move).
bool SenseEraseTable(BMICDevice& transport, EraseTable& table) {
    SenseControllerCommand<SenseDriveEraseProgressTrait> sense;
    sense.SetBypassCache(true);
    sense.SetDoNotCache(true);
    if (!sense.Execute(transport)) return false;
    table = sense.GetBuffer();
    return true;
}

bool OneOf(const std::string& text, std::initializer_list<const char*> values) {
    return std::any_of(values.begin(), values.end(),
                       [&](const char* value) { return text == value; });
}

}  // namespace

Sanitize::Sanitize(Schema::PhysicalDrive& physicalDrive)
    : drive(physicalDrive.GetSelf()), driveObject(&physicalDrive) {
    ReadSupport();
}

Sanitize::Sanitize(const Common::shared_ptr<Core::Device>& device)
    : drive(device), driveObject(dynamic_cast<Schema::PhysicalDrive*>(device.Get())) {
    ReadSupport();
}

Sanitize::~Sanitize() = default;

bool Sanitize::HasEraseEntries(const std::uint8_t* bytes, std::uint64_t size, bool logical) {
    // An array exists when the fixed part reaches past the start of its offset field.
    const auto& offsetField =
        logical ? CatalogueField<"ERASE_STATE", "wOffsetToLogicalDriveEraseState">()
                : CatalogueField<"ERASE_STATE", "wOffsetToPhysicalDriveEraseState">();
    return Schema::Field::Read(bytes, size,
                               CatalogueField<"ERASE_STATE", "dwFixedStructureLength">()) >
           offsetField.offset;
}

std::optional<std::uint64_t> Sanitize::EraseEntryPlace(const std::uint8_t* bytes,
                                                       std::uint64_t size, std::uint16_t index,
                                                       bool logical) {
    if (!HasEraseEntries(bytes, size, logical)) return std::nullopt;
    const std::uint64_t count =
        logical
            ? Schema::Field::Read(
                  bytes, size, CatalogueField<"ERASE_STATE", "wMaximumLogicalDevicesSupported">())
            : Schema::Field::Read(
                  bytes, size, CatalogueField<"ERASE_STATE", "wMaximumPhysicalDevicesSupported">());
    const std::uint64_t offset =
        logical
            ? Schema::Field::Read(
                  bytes, size, CatalogueField<"ERASE_STATE", "wOffsetToLogicalDriveEraseState">())
            : Schema::Field::Read(
                  bytes, size, CatalogueField<"ERASE_STATE", "wOffsetToPhysicalDriveEraseState">());
    const std::uint64_t at = offset + 2u * index;
    if (index >= count || at < offset || !Schema::Field::Inside(size, at, 2)) return std::nullopt;
    return at;
}

bool Sanitize::ClearEraseEntries(std::uint8_t* bytes, std::uint64_t size) {
    for (const bool logical : {false, true}) {
        if (!HasEraseEntries(bytes, size, logical)) continue;  // an absent array stays as read
        const std::uint64_t count =
            logical ? Schema::Field::Read(
                          bytes, size,
                          CatalogueField<"ERASE_STATE", "wMaximumLogicalDevicesSupported">())
                    : Schema::Field::Read(
                          bytes, size,
                          CatalogueField<"ERASE_STATE", "wMaximumPhysicalDevicesSupported">());
        const std::uint64_t offset =
            logical ? Schema::Field::Read(
                          bytes, size,
                          CatalogueField<"ERASE_STATE", "wOffsetToLogicalDriveEraseState">())
                    : Schema::Field::Read(
                          bytes, size,
                          CatalogueField<"ERASE_STATE", "wOffsetToPhysicalDriveEraseState">());
        if (count == 0) continue;
        if (!Schema::Field::Inside(size, offset, 2u * count)) return false;
        std::fill(bytes + offset, bytes + offset + 2u * count, std::uint8_t{0});
    }
    return true;
}

const char* Sanitize::PatternText(std::uint16_t eraseCode) {
    static const char* const kErase[] = {ATTR_VALUE_ERASE_PATTERN_1, ATTR_VALUE_ERASE_PATTERN_2,
                                         ATTR_VALUE_ERASE_PATTERN_3, ATTR_VALUE_ERASE_PATTERN_4};
    static const char* const kSanitize[] = {
        ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE, ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE,
        ATTR_VALUE_ERASE_PATTERN_OVERWRITE, ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN};
    const unsigned pattern = (eraseCode >> 5) & 0x07;
    const unsigned method = (eraseCode >> 3) & 0x03;
    if (pattern < 4) return kErase[pattern];
    if (pattern < 6) return kSanitize[method];
    if (pattern == 6) return ATTR_VALUE_ERASE_PATTERN_UNMAP;
    return nullptr;
}

std::uint16_t Sanitize::DirectPercent(std::uint16_t progress) {
    return static_cast<std::uint16_t>(static_cast<double>(progress) * 100.0 / 65536.0 + 0.5);
}

bool Sanitize::IsSata() const {
    return drive && OneOf(drive->GetAttributeString(ATTR_NAME_INTERFACE),
                          {ATTR_VALUE_INTERFACE_SATA, ATTR_VALUE_INTERFACE_SATA_SSD,
                           ATTR_VALUE_INTERFACE_SATA_4K, ATTR_VALUE_INTERFACE_SATA_SSD_4K});
}

bool Sanitize::IsSas() const {
    return drive && OneOf(drive->GetAttributeString(ATTR_NAME_INTERFACE),
                          {ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_INTERFACE_SAS_SSD,
                           ATTR_VALUE_INTERFACE_SAS_4K, ATTR_VALUE_INTERFACE_SAS_SSD_4K});
}

// ---- capability ----

void Sanitize::ReadSupport() {
    if (driveObject == nullptr) return;
    driveIndex = static_cast<std::uint16_t>(driveObject->GetDriveMapIndex());
    controller = Schema::FindOwningController(drive);
    controllerSanitize =
        controller && controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED);
    if (WriteSetCapabilityMask::SanitizeSupport.load() && controller) {
        const std::string family =
            controller->GetAttributeString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY);
        directAccess = (family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH ||
                        family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_FENWARD) &&
                       WriteSetCapabilityMask::DirectAccessSanitizeSupport.load();
    }
    if (controllerSanitize) {
        ReadControllerSupport();
        return;
    }
    if (!directAccess) return;
    const std::string protocol = drive->GetAttributeString(ATTR_NAME_PROTOCOL);
    if (protocol == ATTR_VALUE_PROTOCOL_SATA)
        ReadAtaSupport();
    else if (protocol == ATTR_VALUE_PROTOCOL_SAS)
        ReadScsiSupport();
}

void Sanitize::ReadControllerSupport() {
    Core::OperationReturn scratch;
    PhysicalDriveIdentify identify;
    ReadPhysicalDriveIdentify(scratch, controller, *driveObject, driveIndex, identify, 0);
    const auto support =
        static_cast<std::uint8_t>(IdentifyField<"bSanitizeEraseSupport">(identify));
    overwriteSupported = (support & 0x01) != 0;
    blockEraseSupported = (support & 0x02) != 0;
    cryptoScrambleSupported = (support & 0x04) != 0;
    unrestrictedSupported = (support & 0x10) != 0;
    qualifiedDrive = (support & 0x20) != 0;
    sanitizeSupported = support != 0 && (support & 0x80) == 0;
    const auto overwrite = static_cast<std::uint16_t>(IdentifyField<"wMaxOverwriteTime">(identify));
    const auto blockErase =
        static_cast<std::uint16_t>(IdentifyField<"wMaxBlockEraseTime">(identify));
    sanitizeTime = overwrite != 0 ? overwrite : blockErase;
    cryptoScrambleTime = static_cast<std::uint16_t>(IdentifyField<"wMaxCryptoEraseTime">(identify));
    const auto policy = static_cast<std::uint8_t>(IdentifyField<"bSanitizePolicy">(identify));
    freezeLockSupported = (policy & 0x01) != 0;
    antifreezeLockSupported = (policy & 0x02) != 0;
    lockState = (policy >> 2) & 0x03;
    freezeError = (policy & 0x10) != 0;
    antifreezeError = (policy & 0x20) != 0;
}

void Sanitize::DecodeVendorPage(const std::uint8_t* page, bool overwrite, bool blockErase) {
    const std::span<const std::uint8_t> bytes(page, kVendorPageBytes);
    qualifiedDrive = true;
    if (page[42] & 0x08) {
        cryptoScrambleSupported = true;
        cryptoScrambleTime = Common::GetBe16(bytes, 32);
        if (page[48] & 0x01) unrestrictedSupported = true;
    }
    if (overwrite && (page[42] & 0x02)) {
        overwriteSupported = true;
        sanitizeTime = Common::GetBe16(bytes, 28);
        if (page[46] & 0x01) unrestrictedSupported = true;
    }
    if (blockErase && (page[42] & 0x04)) {
        blockEraseSupported = true;
        sanitizeTime = Common::GetBe16(bytes, 30);
        if (page[47] & 0x01) unrestrictedSupported = true;
    }
    sanitizeSupported = cryptoScrambleSupported || overwriteSupported || blockEraseSupported;
}

void Sanitize::ReadScsiSupport() {
    const std::string interface = drive->GetAttributeString(ATTR_NAME_INTERFACE);
    std::uint8_t pages[96] = {};
    SCSIReadVPDPage list(pages, sizeof pages, 0x00);
    list.SetBypassCache(true);
    list.SetTimeout(15);
    bool listed = false;
    if (list.Execute(*driveObject)) {
        const std::size_t count = std::min<std::size_t>(
            Common::GetBe16(std::span<const std::uint8_t>(pages, sizeof pages), 2), 92);
        for (std::size_t i = 0; i < count; ++i) listed = listed || pages[4 + i] == 0xD0;
    }
    if (listed) {
        std::uint8_t page[kVendorPageBytes] = {};
        VPDPageD0 vendor(page);
        if (vendor.Execute(*driveObject) && page[3] == kVendorPageLength) {
            DecodeVendorPage(
                page, OneOf(interface, {ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_INTERFACE_SAS_4K}),
                OneOf(interface, {ATTR_VALUE_INTERFACE_SAS_SSD, ATTR_VALUE_INTERFACE_SAS_SSD_4K}));
            return;
        }
    }
    static const std::uint8_t kActions[] = {SCSISanitize::kCryptographicErase,
                                            SCSISanitize::kBlockErase, SCSISanitize::kOverwrite};
    for (const std::uint8_t action : kActions) {
        std::uint8_t reply[512] = {};
        SCSIReportSupportedOpCodes report(reply, sizeof reply, 0x48, action, 2);
        report.SetBypassCache(true);
        report.SetDoNotCache(true);
        if (!report.Execute(*driveObject) || (reply[1] & 0x07) != 3) continue;
        sanitizeSupported = true;
        if (action == SCSISanitize::kCryptographicErase) cryptoScrambleSupported = true;
        if (action == SCSISanitize::kBlockErase) blockEraseSupported = true;
        if (action == SCSISanitize::kOverwrite) overwriteSupported = true;
        if (reply[5] & 0x20) unrestrictedSupported = true;
    }
}

void Sanitize::ReadAtaSupport() {
    const std::string interface = drive->GetAttributeString(ATTR_NAME_INTERFACE);
    std::uint8_t directory[512] = {};
    ATAReadLogExt readDirectory(0x00, 0, 1, directory, sizeof directory);
    if (readDirectory.Execute(*driveObject) &&
        Common::GetLe16(std::span<const std::uint8_t>(directory, sizeof directory), 0x1A0) != 0) {
        std::uint8_t page[512] = {};
        ATAReadLogExt readPage(0xD0, 0, 1, page, sizeof page);
        if (readPage.Execute(*driveObject) && page[3] == kVendorPageLength) {
            DecodeVendorPage(page, interface == ATTR_VALUE_INTERFACE_SATA,
                             interface == ATTR_VALUE_INTERFACE_SATA_SSD);
            return;
        }
    }
    ATAIdentify identify;
    if (!identify.Execute(*driveObject)) return;
    const std::uint16_t word59 =
        Common::GetLe16(std::span<const std::uint8_t>(identify.GetData(), 512), 2 * 59);
    cryptoScrambleSupported = (word59 & 0x2000) != 0;
    overwriteSupported = (word59 & 0x4000) != 0;
    blockEraseSupported = (word59 & 0x8000) != 0;
    sanitizeSupported = cryptoScrambleSupported || overwriteSupported || blockEraseSupported;
    unrestrictedSupported = sanitizeSupported;
}

bool Sanitize::IsQualifiedDrive(const std::string& model) const {
    if (qualifiedDrive) return true;
    if (model.rfind("ZL ", 0) != 0) return IsSanitizeAllowedDriveModel(model);
    std::string name = model.substr(3);
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!name.empty() && blank(name.back())) name.pop_back();
    const auto first = std::find_if_not(name.begin(), name.end(), blank);
    return IsSanitizeAllowedDriveModel(std::string(first, name.end()));
}

// ---- start ----

void Sanitize::Start(Core::OperationReturn& result, std::uint16_t eraseCode) {
    if (controllerSanitize)
        StartControllerErase(result, eraseCode);
    else
        StartDirect(result, eraseCode);
}

void Sanitize::StartControllerErase(Core::OperationReturn& result, std::uint16_t eraseCode) {
    EraseTable table;
    std::optional<std::uint64_t> at;
    if (driveObject == nullptr || !SenseEraseTable(*driveObject, table) ||
        !(at = EraseEntryPlace(table.Bytes(), table.ByteSize(), driveIndex))) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        return;
    }
    Common::PutLe16(std::span<std::uint8_t>(table.Bytes(), table.ByteSize()), *at, eraseCode);
    SetControllerCommand<EraseDriveTrait> erase(table, 0, 0, 0);
    ExecuteAndReport(erase, driveObject, result);
}

void Sanitize::StartDirect(Core::OperationReturn& result, std::uint16_t eraseCode) {
    const unsigned pattern = (eraseCode >> 5) & 0x07;
    const unsigned method = (eraseCode >> 3) & 0x03;
    const bool unrestricted = pattern == 5;
    int kind = kOverwrite;
    if ((pattern == 4 || pattern == 5) && method == 0) kind = kCryptoScramble;
    if ((pattern == 4 || pattern == 5) && method == 1) kind = kBlockErase;
    if (directAccess && driveObject != nullptr && IsSata())
        return SendAtaSanitize(result, kind, unrestricted);
    if (directAccess && driveObject != nullptr && IsSas())
        return SendScsiSanitize(result, kind, unrestricted);
    // Nothing was sent: no request may pass for done.
    result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
}

void Sanitize::SendScsiSanitize(Core::OperationReturn& result, int kind, bool unrestricted) {
    result = Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    const std::uint8_t action = kind == kCryptoScramble ? SCSISanitize::kCryptographicErase
                                : kind == kBlockErase   ? SCSISanitize::kBlockErase
                                                        : SCSISanitize::kOverwrite;
    SCSISanitize sanitize(nullptr, 0, action, unrestricted ? 1 : 0);
    ExecuteAndReport(sanitize, driveObject, result);
}

void Sanitize::SendAtaSanitize(Core::OperationReturn& result, int kind, bool unrestricted) {
    // A drive whose operations were not evaluated yet gets a fresh one of the same class.
    Common::shared_ptr<Core::DeviceOperation> operation =
        drive->GetOperation(OPERATION_SEND_ATA_COMMAND);
    if (!operation) operation = Common::shared_ptr<Core::DeviceOperation>(new SendATACommand());
    const std::uint8_t failureMode = unrestricted ? 1 : 0;
    ATASanitizeCryptoScramble crypto(failureMode);
    ATASanitizeBlockErase blockErase(failureMode);
    ATASanitizeOverwrite overwrite(failureMode);
    ATACommand* command = kind == kCryptoScramble ? static_cast<ATACommand*>(&crypto)
                          : kind == kBlockErase   ? static_cast<ATACommand*>(&blockErase)
                                                  : static_cast<ATACommand*>(&overwrite);
    operation->SetAttribute(8, ATTR_NAME_ATA_COMMAND, Core::AttributeValue(command));
    result = drive->PerformOperation(operation);
}

// ---- progress ----

void Sanitize::ReadProgress(std::string& status, std::string& eraseStatus, std::string& pattern,
                            std::uint16_t& percent, bool probeFailure) {
    if (controllerSanitize) return ReadEraseProgress(status, eraseStatus, pattern, percent);
    if (!directAccess || driveObject == nullptr) return;
    if (IsSata()) return ReadAtaProgress(status, eraseStatus, pattern, percent, probeFailure);
    if (IsSas()) ReadScsiProgress(status, eraseStatus, pattern, percent, probeFailure);
}

void Sanitize::ReadEraseProgress(std::string& status, std::string& eraseStatus,
                                 std::string& pattern, std::uint16_t& percent) {
    status = ATTR_VALUE_STATUS_ERASE_IN_PROGRESS;
    EraseTable table;
    if (driveObject == nullptr || !SenseEraseTable(*driveObject, table)) return;
    const std::optional<std::uint64_t> at =
        EraseEntryPlace(table.Bytes(), table.ByteSize(), driveIndex);
    if (!at) return;
    const std::uint16_t code =
        Common::GetLe16(std::span<const std::uint8_t>(table.Bytes(), table.ByteSize()), *at);
    percent = (code >> 8) & 0x7F;
    eraseStatus = ATTR_VALUE_ERASE_STATUS_ERASING;
    bool fromCode = false;
    switch (code & 0x07) {
        case 1:
            status = ATTR_VALUE_STATUS_QUEUED_FOR_ERASE;
            eraseStatus = ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE;
            fromCode = true;
            break;
        case 2:
            fromCode = true;
            break;
        case 3:
            status = ATTR_VALUE_STATUS_ERASE_COMPLETED;
            eraseStatus = ATTR_VALUE_ERASE_STATUS_COMPLETED;
            break;
        case 4:
            status = ATTR_VALUE_STATUS_ERASE_FAILED;
            eraseStatus = ATTR_VALUE_ERASE_STATUS_FAILED;
            break;
        case 5:
            status = ATTR_VALUE_STATUS_ERASE_ABORTED;
            eraseStatus = ATTR_VALUE_ERASE_STATUS_ABORTED;
            break;
        default:
            break;
    }
    if (!fromCode) return;
    const char* text = PatternText(code);
    pattern = text ? text : ATTR_VALUE_ERASE_PATTERN_2;
}

void Sanitize::ReadScsiProgress(std::string& status, std::string& eraseStatus, std::string& pattern,
                                std::uint16_t& percent, bool probeFailure) {
    std::uint8_t sense[32] = {};
    SCSIRequestSense request(sense, sizeof sense);
    if (!request.Execute(*driveObject)) return;
    const std::uint8_t key = sense[2] & 0x0F;
    if (key == 2 && sense[12] == 0x04 && sense[13] == 0x1B) {
        status = ATTR_VALUE_STATUS_ERASE_IN_PROGRESS;
        eraseStatus = ATTR_VALUE_ERASE_STATUS_ERASING;
        pattern = ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN;
        percent = DirectPercent(Common::GetBe16(std::span<const std::uint8_t>(sense, 32), 16));
        return;
    }
    if (key != 3 || sense[12] != 0x31 || sense[13] != 0x03) return;
    status = ATTR_VALUE_STATUS_ERASE_FAILED;
    eraseStatus = ATTR_VALUE_ERASE_STATUS_SANITIZE_FAILED;
    if (!probeFailure) return;
    // A drive that refuses to leave failure mode failed a restricted sanitize.
    Core::OperationReturn scratch;
    SCSISanitize exit(nullptr, 0, SCSISanitize::kExitFailureMode, 0);
    ExecuteAndReport(exit, driveObject, scratch);
    if (exit.SenseKey() == 5 && exit.AdditionalSenseCode() == 0x24 &&
        exit.AdditionalSenseCodeQualifier() == 0x00)
        eraseStatus = ATTR_VALUE_ERASE_STATUS_RESTRICTED_SANITIZE_FAILED;
}

void Sanitize::ReadAtaProgress(std::string& status, std::string& eraseStatus, std::string& pattern,
                               std::uint16_t& percent, bool probeFailure) {
    ATAGetSanitizeStatus query;
    query.Execute(*driveObject);
    const std::uint16_t progress = query.GetLbaLow16();
    if (query.IsAborted()) {
        status = ATTR_VALUE_STATUS_ERASE_FAILED;
        eraseStatus = ATTR_VALUE_ERASE_STATUS_SANITIZE_FAILED;
        if (probeFailure && (progress & 0x11) == 1) {
            ATAClearFailedSanitize clear;
            clear.Execute(*driveObject);
            if (clear.IsAborted()) eraseStatus = ATTR_VALUE_ERASE_STATUS_RESTRICTED_SANITIZE_FAILED;
        }
        return;
    }
    const auto running = [&] {
        status = ATTR_VALUE_STATUS_ERASE_IN_PROGRESS;
        eraseStatus = ATTR_VALUE_ERASE_STATUS_ERASING;
        pattern = ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN;
        percent = DirectPercent(progress);
    };
    if (query.HasFixedFormatSense()) {
        if (query.CountUpperNonzero() && progress != 0xFFFF) running();
        return;
    }
    const std::uint16_t count = query.GetCountOutput();
    if (count & 0x8000) {
        status = ATTR_VALUE_STATUS_OK;
        eraseStatus = ATTR_VALUE_ERASE_STATUS_COMPLETED;
    } else if (count & 0x4000) {
        running();
    } else {
        eraseStatus = ATTR_VALUE_ERASE_STATUS_UNKNOWN;
    }
}

}  // namespace Operations
