/*
 * Publishes the detailed attributes of one physical drive, a step function per topic, out of the
 * identify data in the shared read context. The steps test capabilities on the context's
 * controllers, decode identify bits and write to the drive; some send further commands for logs,
 * wear or key identifiers. None returns a status, so a failed command shows only as attributes
 * that are not set. Several steps depend on what was stored before them, such as the interface and
 * protocol texts, so the context and those drive attributes must be filled first.
 */
#include "STORAGEMOD/operations/src/reads/physical/DriveDetails.h"

#include <algorithm>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/maintenance/Sanitize.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/operations/src/reads/physical/DriveWear.h"
#include "STORAGEMOD/operations/src/reads/physical/NVMeHealthLog.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalReadSupport.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations::PhysicalDriveSteps {

namespace {

using PhysicalRead::IdentifyText;
using PhysicalRead::Set;
using PhysicalRead::SetAlways;
using PhysicalRead::SetBoolean;

// A null device counts as lacking the capability, so the steps can ask an absent controller
// without a check of their own.
bool DetailTrue(const Core::DevicePtr& device, const char* name) {
    return device && device->IsAttributeTrue(name);
}

// Matches four exact texts, whereas NVMeData accepts any interface text that contains NVME.
bool DetailIsNVMeInterface(const std::string& text) {
    return text == ATTR_VALUE_INTERFACE_NVME_HDD || text == ATTR_VALUE_INTERFACE_NVME_HDD_4K ||
           text == ATTR_VALUE_INTERFACE_NVME_SSD || text == ATTR_VALUE_INTERFACE_NVME_SSD_4K;
}

// A foreign key identifier field sized by its own size field, never past the field's 256 bytes.
std::string DetailSizedHex(const FieldPlace& field, std::uint64_t size, const std::string& bytes) {
    // The smallest of the reported size, the field size and the bytes held decides. A device that
    // reports 300 for a field of 256 bytes gets at most 256 formatted, so the read stays inside
    // the string, and a size of 0 formats no bytes.
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>({size, field.size, bytes.size()}));
    return FormatHexBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), count, "");
}

// The port-mode texts by connector mode (3 and above: unknown).
const char* DetailPortModeText(std::uint64_t mode) {
    static const char* const kModes[4] = {ATTR_VALUE_PORT_MODE_QUORVEX, ATTR_VALUE_PORT_MODE_HBA,
                                          ATTR_VALUE_PORT_MODE_MIXED, ATTR_VALUE_PORT_MODE_UNKNOWN};
    return kModes[std::min<std::uint64_t>(mode, 3)];
}

}  // namespace

// Adds the PCIe address, health log support, log contents and transfer size limit of an NVMe
// drive. The interface attribute must already be on the drive, since a text without NVME ends the
// step before anything is published.
void NVMeData(PhysicalDriveReadContext& c) {
    Schema::PhysicalDrive& drive = c.drive;
    if (drive.GetAttributeString(ATTR_NAME_INTERFACE).find("NVME") == std::string::npos) return;
    const PhysicalDriveIdentify& id = c.identify;
    if (DetailTrue(c.controller, ATTR_NAME_ID_PHYS_DRIVE_PCIE_INFO_SUPPORTED)) {
        Set(drive, ATTR_NAME_NVME_DRIVE_PCIE_SEGMENT,
            Core::AttributeValue(static_cast<std::uint16_t>(IdentifyField<"wPCIeSegment">(id))));
        Set(drive, ATTR_NAME_NVME_DRIVE_PCIE_BUS,
            Core::AttributeValue(static_cast<std::uint8_t>(IdentifyField<"bPCIeBus">(id))));
        Set(drive, ATTR_NAME_NVME_DRIVE_PCIE_DEVICE,
            Core::AttributeValue(static_cast<std::uint8_t>(IdentifyField<"bPCIeDevice">(id))));
        Set(drive, ATTR_NAME_NVME_DRIVE_PCIE_FUNCTION,
            Core::AttributeValue(static_cast<std::uint8_t>(IdentifyField<"bPCIeFunction">(id))));
    }
    // The log bits count only while bit 0 marks the drive as present. For an absent drive both
    // support attributes are set to false, even with bits 18 and 19 set.
    const bool present = (IdentifyField<"bDeviceFlags">(id) & 0x01) != 0;
    const std::uint64_t misc = IdentifyField<"dwMiscDriveFlags">(id);
    const bool healthLog = present && (misc & (1u << 18)) != 0;
    const bool extendedLog = present && (misc & (1u << 19)) != 0;
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(DRIVE_HEALTH_LOG_SUPPORT), healthLog);
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(DRIVE_HEALTH_LOG_EXTENDED_SUPPORT), extendedLog);

    const std::uint16_t deviceNumber =
        Common::StringToUInt16(drive.GetAttributeString(ATTR_NAME_DEVICE_NUMBER));
    SensePhysicalDriveCommand<ReadNVMELogPagesTrait, 0> logs(deviceNumber);
    // The result is local, so a failed log read does not travel further than this step.
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // One reply feeds both publishers, and the support bits choose which of them read it.
    if (ExecuteAndReport(logs, &drive, result)) {
        if (healthLog) PublishNVMeHealthLog(drive, logs.GetBuffer());
        if (extendedLog) PublishNVMeExtendedHealthLog(drive, logs.GetBuffer());
    }
    // Shifting right by 10 divides by 1024: 131072 is published as 128.
    if (DetailTrue(c.controller, ATTR_NAME_NVME_MDTS_VALUE_SUPPORTED))
        Set(drive, ATTR_NAME_NVME_MDTS_VALUE_KB,
            Core::AttributeValue(std::uint64_t{IdentifyField<"dwMDTSValue">(id)} >> 10));
}

// Derives one write cache status from two flag fields, in a fixed order of precedence. Bit 21 of
// the misc flags gives unknown whatever the rest says. After that bit 7 tells whether the cache
// can be changed, and only then does bit 6 tell its state: 0xC0 is enabled, 0x80 disabled and 0x40
// not changeable.
void WriteCache(PhysicalDriveReadContext& c) {
    const std::uint64_t misc = IdentifyField<"dwMiscDriveFlags">(c.identify);
    const std::uint64_t flags = IdentifyField<"bYetMoreDeviceFlags">(c.identify);
    const char* status = (misc & (1u << 21))   ? ATTR_VALUE_DRIVE_WRITE_CACHE_STATUS_UNKNOWN
                         : !(flags & 0x80)     ? ATTR_VALUE_DRIVE_WRITE_CACHE_STATUS_NOT_CHANGEABLE
                         : (flags & 0x40) != 0 ? ATTR_VALUE_DRIVE_WRITE_CACHE_STATUS_ENABLED
                                               : ATTR_VALUE_DRIVE_WRITE_CACHE_STATUS_DISABLED;
    Set(c.drive, ATTR_NAME_DRIVE_WRITE_CACHE_STATUS, Core::AttributeValue(status));
}

// Publishes the authentication results of carrier and drive, with the carrier's versions, on
// controllers that support the check. The carrier code decides first, as it also settles what the
// drive code means.
void CarrierAuthentication(PhysicalDriveReadContext& c) {
    if (!DetailTrue(c.controller, ATTR_NAME_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT)) return;
    const std::uint64_t carrier = IdentifyField<"bVexlockAuthentication">(c.identify);
    const std::uint64_t driveCode = IdentifyField<"bDriveAuthentication">(c.identify);
    const char* carrierStatus =
        carrier == 0   ? ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_NOT_APPLICABLE_OK
        : carrier == 1 ? ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_OK
        : carrier == 2 ? ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_NO_COMMUNICATION
                       : ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_FAIL;
    // A carrier code of 0 makes the drive not applicable too, whatever its own code. Without that
    // test first, a drive code of 0 would be reported as a failure. Code 128 is the one that
    // passes; codes 0 and 1 have failure texts of their own and the rest share one.
    const char* driveStatus = carrier == 0
                                  ? ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_NOT_APPLICABLE_OK
                              : driveCode == 0 ? ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL_RESULT0
                              : driveCode == 1 ? ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL_RESULT1
                              : driveCode == 128 ? ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_OK
                                                 : ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL;
    // Both branches publish the same two values; they differ in the order in which the attributes
    // are set.
    if (carrier == 0) {
        Set(c.drive, ATTR_NAME_CARRIER_AUTHENTICATION_STATUS, Core::AttributeValue(carrierStatus));
        Set(c.drive, ATTR_NAME_DRIVE_AUTHENTICATION_STATUS, Core::AttributeValue(driveStatus));
    } else {
        Set(c.drive, ATTR_NAME_DRIVE_AUTHENTICATION_STATUS, Core::AttributeValue(driveStatus));
        Set(c.drive, ATTR_NAME_CARRIER_AUTHENTICATION_STATUS, Core::AttributeValue(carrierStatus));
    }
    Set(c.drive, ATTR_NAME_CARRIER_APPLICATION_VERSION,
        Core::AttributeValue(
            Common::UInt64ToDecimal(IdentifyField<"bVexlockApplicationVersion">(c.identify))));
    Set(c.drive, ATTR_NAME_CARRIER_BOOTLOADER_VERSION,
        Core::AttributeValue(
            Common::UInt64ToDecimal(IdentifyField<"bVexlockBootloaderVersion">(c.identify))));
}

// Finds the used endurance and the power-on hours of an SSD in one of two ways. With gas gauge
// support on the controller both come from the identify data; otherwise the drive itself is asked,
// by log pages for SAS and by the ATA readers for SATA. Both ways hand the figures to
// PublishSATAWearOutEstimate, which serves SAS and NVMe drives here as well.
void SsdWear(PhysicalDriveReadContext& c) {
    Schema::PhysicalDrive& drive = c.drive;
    double utilisation = 0;
    std::uint64_t hours = 0;
    const std::string& text = c.interfaceText;
    if (DetailTrue(c.controller, ATTR_NAME_GASGAUGE_SUPPORTED)) {
        if (text != ATTR_VALUE_INTERFACE_SATA_SSD && text != ATTR_VALUE_INTERFACE_SAS_SSD &&
            text != ATTR_VALUE_INTERFACE_NVME_SSD && text != ATTR_VALUE_INTERFACE_NVME_SSD_4K)
            return;
        const std::uint64_t extra = IdentifyField<"wExtraDeviceFlags">(c.identify);
        // Bit 10 tells whether the wear fields hold data. When it is clear, the support attribute
        // is set to false and nothing else is published.
        const bool valid = (extra & (1u << 10)) != 0;
        SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(EXINFO_SUPPORTED), valid);
        if (!valid) return;
        const std::uint64_t endurance = IdentifyField<"wPercentEnduranceUsed">(c.identify);
        // Bit 15 of the endurance field is a marker and not part of the number. When it is set, no
        // utilisation is published and the estimate below gets 0 for it.
        const bool full = (endurance & 0x8000) != 0;
        SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(EXINFO_LOG_FULL), full);
        hours = IdentifyField<"wPowerOnHours">(c.identify);
        Set(drive, ATTR_NAME_EXINFO_POWER_ON_HOURS,
            Core::AttributeValue(Common::UInt64ToDecimal(hours)));
        const bool trip = (extra & (1u << 9)) != 0;
        SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(EXINFO_HAS_SMART_TRIP_SSD_WEAROUT), trip);
        if (!full) {
            // The field counts hundredths of a percent: 1234 stands for 12.34.
            utilisation = static_cast<double>(endurance) / 100.0;
            Set(drive, ATTR_NAME_EXINFO_SSD_UTILIZATION,
                Core::AttributeValue(Common::DoubleToFixedString(utilisation)));
        }
        // Once the wear-out trip bit is set, no estimate of the remaining life is made.
        if (!trip) PublishSATAWearOutEstimate(utilisation, hours, drive);
        return;
    }
    if (text == ATTR_VALUE_INTERFACE_SAS_SSD) {
        // Zeroed first, so bytes that the command leaves unwritten read as 0. The percentage used
        // is taken from the last of the 12 bytes.
        std::uint8_t media[12] = {};
        ReadSSMLogPage ssm(media);
        if (ssm.Execute(drive)) {
            utilisation = media[11];
            Set(drive, ATTR_NAME_EXINFO_SSD_UTILIZATION,
                Core::AttributeValue(Common::DoubleToFixedString(utilisation)));
        }
        std::uint8_t scan[20] = {};
        ReadPDLogPage background(scan);
        if (background.Execute(drive)) {
            const auto minutes =
                static_cast<std::uint32_t>(Common::GetInteger(scan, 8, 4, std::endian::native));
            // The page counts minutes, which are cut to whole hours: 150 minutes give 2. The hours
            // are kept in 16 bits, the width used for the published number.
            hours = static_cast<std::uint16_t>(static_cast<std::uint64_t>(minutes / 60.0));
            Set(drive, ATTR_NAME_EXINFO_POWER_ON_HOURS,
                Core::AttributeValue(Common::UInt64ToDecimal(hours)));
        }
    } else if (text == ATTR_VALUE_INTERFACE_SATA_SSD) {
        hours = ReadATAPowerOnHours(drive);
        utilisation = ReadATAPercentageUsed(drive);
    } else {
        // Other interfaces, NVMe included, get no wear data without gas gauge support.
        return;
    }
    // Both figures start at 0 and stay there when the commands fail, so two zeros mean there is
    // nothing to estimate from. One figure other than 0 is enough to go on.
    if (utilisation != 0 || hours != 0) PublishSATAWearOutEstimate(utilisation, hours, drive);
}

// Refreshes the encryption attributes of a drive behind a controller with encryption enabled. Key
// problems are reported by presence alone, while the encrypted and volatile key attributes are
// written with either value.
void Encryption(PhysicalDriveReadContext& c) {
    if (!DetailTrue(c.controller, ATTR_NAME_ENCRYPTION_ENABLED)) return;
    Schema::PhysicalDrive& drive = c.drive;
    // The key states are only ever set to true below, so this removal is what clears them. Three
    // of the names, for needing a key, having a key and having an NVRAM key, are not set again in
    // this step.
    for (const char* name :
         {ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_NEEDS_KEY, ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_KEY,
          ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_BAD_KEY,
          ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_NVRAM_KEY,
          ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_KEY_SAVE_PENDING,
          ATTR_NAME_ENCRYPTION_UNABLE_TO_DECRYPT_KEK, ATTR_NAME_ENCRYPTION_KEK_NOT_FOUND,
          ATTR_NAME_ENCRYPTION_KEK_NOT_RETRIEVED_FROM_BRUX_CONNECTION_ISSUE})
        drive.RemoveAttribute(name);
    const std::uint64_t flags = IdentifyField<"bEncryptionFlags">(c.identify);
    const bool encrypted = (IdentifyField<"dwMiscDriveFlags">(c.identify) & 0x02) != 0;
    // The key flags count only for an encrypted drive; on another drive they are ignored.
    if (flags != 0 && encrypted) {
        const BooleanAttribute rows[] = {
            KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_ENABLED_DRIVE_HAS_BAD_KEY),
            KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_ENABLED_DRIVE_KEY_SAVE_PENDING),
            KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_UNABLE_TO_DECRYPT_KEK),
            KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_KEK_NOT_FOUND),
            KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_KEK_NOT_RETRIEVED_FROM_BRUX_CONNECTION_ISSUE)};
        // Runs parallel to rows: bits[k] selects rows[k], so a new entry belongs at the same place
        // in both. Flags of 0x24 have bits 2 and 5 set and report a bad key and a KEK that could
        // not be decrypted.
        const unsigned bits[] = {2, 4, 5, 6, 7};
        for (std::size_t k = 0; k < std::size(bits); ++k)
            if (flags & (1u << bits[k])) SetBoolean(drive, rows[k], true);
    }
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_ENCRYPTED_DRIVE), encrypted);
    if (encrypted)
        Set(drive, ATTR_NAME_ENCRYPTION_DRIVE_KEY_NAME,
            Core::AttributeValue(Common::Trim(IdentifyText<"sEncryptionKeyName">(c.identify))));
    const std::uint64_t driveFlags = IdentifyField<"wDriveEncryptionFlags">(c.identify);
    // Bit 3 tells that the data keys are volatile, and bit 4 answers the separate question of
    // their backup. Neither depends on the drive being encrypted.
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(ENCRYPTION_DATA_KEYS_VOLATILE),
               (driveFlags & 0x08) != 0);
    SetAlways(drive, ATTR_NAME_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP,
              Core::AttributeValue((driveFlags & 0x10) != 0
                                       ? ATTR_VALUE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP_TRUE
                                       : ATTR_VALUE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP_FALSE));
}

// Publishes which write buffer modes the drive supports, driven by a table of bit, name and value.
void WriteBufferModes(PhysicalDriveReadContext& c) {
    const std::uint64_t misc = IdentifyField<"dwMiscDriveFlags">(c.identify);
    const struct {
        unsigned bit;
        const char* name;
        const char* value;
    } rows[] = {
        {2, ATTR_NAME_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_D,
         ATTR_VALUE_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_D_TRUE},
        {3, ATTR_NAME_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_E,
         ATTR_VALUE_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_E_TRUE},
        {4, ATTR_NAME_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_7,
         ATTR_VALUE_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_7_TRUE},
        {5, ATTR_NAME_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_5,
         ATTR_VALUE_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_5_TRUE},
    };
    // There is no false value here: a clear bit removes the attribute, so a mode reported by an
    // earlier read does not linger. Misc flags of 0x14 have bits 2 and 4 set, which sets modes D
    // and 7 and removes E and 5.
    for (const auto& row : rows) {
        if (misc & (1u << row.bit))
            SetAlways(c.drive, row.name, Core::AttributeValue(row.value));
        else
            c.drive.RemoveAttribute(row.name);
    }
}

// Forms the short and long identifiers from 16 identify bytes, shown as 32 hex characters. Text
// made up of zeros counts as no identifier and is not published.
void UniqueIds(PhysicalDriveReadContext& c) {
    std::uint8_t id[16];
    for (std::uint64_t k = 0; k < 16; ++k)
        id[k] = PhysicalRead::IdentifyFieldByte<"bDeviceUniqueID">(c.identify, k);
    const std::string full = FormatHexBytes(id, 16, "");
    if (DetailIsNVMeInterface(c.drive.GetAttributeString(ATTR_NAME_INTERFACE))) {
        if (full != std::string(32, '0')) {
            // When the second half is zero, the identifier is only 8 bytes long and its 16
            // characters are published without the padding. Otherwise the NVMe drive gets all 32.
            const std::string text =
                full.substr(16) == std::string(16, '0') ? full.substr(0, 16) : full;
            Set(c.drive, ATTR_NAME_DRIVE_UNIQUE_ID, Core::AttributeValue(text));
        }
    } else {
        // Other drives use the first 8 bytes as their short identifier, even when the second half
        // holds data.
        const std::string text = full.substr(0, 16);
        if (text != std::string(16, '0'))
            Set(c.drive, ATTR_NAME_DRIVE_UNIQUE_ID, Core::AttributeValue(text));
    }
    if (full != std::string(32, '0')) {
        Set(c.drive, ATTR_NAME_DRIVE_UNIQUE_ID_LONG, Core::AttributeValue(full));
        // A device with more than one LUN gets the full text as its plain identifier as well. This
        // replaces the shorter one set above and so has to come after it.
        if (IdentifyField<"bMultiLUNDeviceLUNCount">(c.identify) > 1)
            Set(c.drive, ATTR_NAME_DRIVE_UNIQUE_ID, Core::AttributeValue(full));
    }
}

// Publishes the drive's connectors and compares its port mode with that of the controller ports
// behind them. The ports are found by connection number in the device tree, so they and their mode
// attributes must be in place before this step.
void Connectors(PhysicalDriveReadContext& c) {
    Schema::PhysicalDrive& drive = c.drive;
    // Limited to 3, the unknown mode, so that the test for a known mode below covers values out of
    // range too.
    const std::uint64_t mode =
        std::min<std::uint64_t>(IdentifyField<"bConnectorMode">(c.identify), 3);
    const char* modeText = DetailPortModeText(mode);
    Set(drive, ATTR_NAME_PORT_MODE, Core::AttributeValue(modeText));
    const char* phys[4] = {ATTR_NAME_DRIVE_CONNECTOR_PHY0, ATTR_NAME_DRIVE_CONNECTOR_PHY1,
                           ATTR_NAME_DRIVE_CONNECTOR_PHY2, ATTR_NAME_DRIVE_CONNECTOR_PHY3};
    std::uint8_t connectors[4];
    for (std::uint64_t k = 0; k < 4; ++k) {
        connectors[k] = PhysicalRead::IdentifyFieldByte<"bConnectorInfo">(c.identify, k);
        // The raw number is published, including 0xFF, which the loop below treats as not
        // connected.
        Set(drive, phys[k], Core::AttributeValue(connectors[k]));
    }
    // These gather over the four connectors and do not go back: one differing port makes match
    // false for good, and one port is enough for each of the others.
    bool match = true, hba = false, pendingHba = false, boot = false;
    unsigned count = 0;
    for (const std::uint8_t connector : connectors) {
        if (connector != 0xFF) {
            // Counts a connector in use even when no port is found for it.
            ++count;
            Core::DeviceFinder finder(c.controller);
            finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PORT));
            finder.AddAttribute(ATTR_NAME_PORT_CONNECTION_NUMBER,
                                Core::AttributeValue(Common::UInt8ToString(connector)));
            // Without a controller there is nowhere to search from, so the port stays null and the
            // mode checks are skipped.
            const Core::DevicePtr port = c.controller
                                             ? finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)
                                             : Core::DevicePtr();
            if (port) {
                const std::string portMode = port->GetAttributeString(ATTR_NAME_PORT_MODE);
                // A drive whose own mode is unknown is not reported as a mismatch, since there is
                // nothing to compare.
                if (portMode != modeText && mode < 3) match = false;
                if (portMode == ATTR_VALUE_PORT_MODE_HBA) hba = true;
                if (port->AttributeEquals(ATTR_NAME_PENDING_PORT_MODE,
                                          ATTR_VALUE_PENDING_PORT_MODE_HBA))
                    pendingHba = true;
                if (port->IsAttributeTrue(ATTR_NAME_PORT_IS_BOOT_CONNECTOR)) boot = true;
            }
        }
        // Written once per connector, used or not; the write after the fourth one carries the
        // verdict over them all.
        SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(DRIVE_PORTS_MATCH), match);
    }
    // A port already in HBA mode outranks one where the change is pending. With neither, the drive
    // type set elsewhere is left alone.
    if (hba)
        Set(drive, ATTR_NAME_DRIVE_TYPE, Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_HBA_MODE));
    else if (pendingHba)
        Set(drive, ATTR_NAME_DRIVE_TYPE,
            Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING));
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(DRIVE_ON_BOOT_CONNECTOR), boot);
    // Two connectors in use make the drive dual domain. With fewer, the attribute is not touched
    // here.
    if (count >= 2)
        Set(drive, ATTR_NAME_DRIVE_CONNECTOR_DUAL_DOMAIN,
            Core::AttributeValue(ATTR_VALUE_DRIVE_CONNECTOR_DUAL_DOMAIN_TRUE));
}

// Turns what the sanitize engine has found out into attributes. The engine's fields must be filled
// before the call, as they are taken here as they stand.
void SanitizeCapabilities(PhysicalDriveReadContext& c, const Sanitize& engine) {
    Schema::PhysicalDrive& drive = c.drive;
    // Under either of these two drivers nothing is published, not even that sanitize is
    // unsupported.
    if (c.controller && (c.controller->AttributeEquals(ATTR_NAME_DRIVER_NAME, "dravhba.sys") ||
                         c.controller->AttributeEquals(ATTR_NAME_DRIVER_NAME, "ostraid")))
        return;
    // An unsupported drive gets this single verdict and no attributes for methods, locks or times.
    if (!engine.sanitizeSupported) {
        SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(SANITIZE_ERASE_SUPPORTED), false);
        return;
    }
    const FieldPlace& model = Schema::Field::PhysicalDriveStatus<"sDriveModel">();
    std::string modelText;
    // The model is passed on at the full width of its field, with any padding, and is not trimmed
    // before the lookup.
    for (std::uint64_t k = 0; k < model.size; ++k)
        modelText += static_cast<char>(PhysicalRead::IdentifyByte(c.identify, model, k));
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(SANITIZE_WHITELISTED_DRIVE),
               engine.IsQualifiedDrive(modelText));
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(SANITIZE_ERASE_SUPPORTED), true);
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED),
               engine.cryptoScrambleSupported);
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(SANITIZE_METHOD_BLOCK_ERASE_SUPPORTED),
               engine.blockEraseSupported);
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(SANITIZE_METHOD_OVERWRITE_SUPPORTED),
               engine.overwriteSupported);
    SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(SANITIZE_UNRESTRICTED_SUPPORTED),
               engine.unrestrictedSupported);
    // The lock attributes are for SATA drives, behind a controller that supports at least one of
    // the two lock commands. Both drive-side answers are then published, even if the controller
    // supports just one.
    if (c.protocolText == ATTR_VALUE_PROTOCOL_SATA &&
        (DetailTrue(c.controller, ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED) ||
         DetailTrue(c.controller, ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED))) {
        SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(SANITIZE_LOCK_FREEZE_SUPPORTED),
                   engine.freezeLockSupported);
        SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(SANITIZE_LOCK_ANTIFREEZE_SUPPORTED),
                   engine.antifreezeLockSupported);
        SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(SANITIZE_LOCK_FREEZE_ERROR), engine.freezeError);
        SetBoolean(drive, KVT_BOOLEAN_ATTRIBUTE(SANITIZE_LOCK_ANTIFREEZE_ERROR),
                   engine.antifreezeError);
        Set(drive, ATTR_NAME_SANITIZE_LOCK,
            Core::AttributeValue(engine.lockState == 0   ? ATTR_VALUE_SANITIZE_LOCK_NONE
                                 : engine.lockState == 1 ? ATTR_VALUE_SANITIZE_LOCK_FREEZE
                                 : engine.lockState == 2 ? ATTR_VALUE_SANITIZE_LOCK_ANTIFREEZE
                                                         : ATTR_VALUE_SANITIZE_LOCK_UNKNOWN));
    }
    // A time of 0 means that there is no estimate.
    if (engine.sanitizeTime != 0)
        Set(drive, ATTR_NAME_SANITIZE_ESTIMATED_TIME, Core::AttributeValue(engine.sanitizeTime));
    // Both ends of the 16-bit range, 0 and 65535, are left out as not being times; 1 to 65534 are
    // published.
    if (engine.cryptoScrambleTime >= 1 && engine.cryptoScrambleTime <= 65534)
        Set(drive, ATTR_NAME_SANITIZE_CRYPTO_SCRAMBLE_ESTIMATED_TIME,
            Core::AttributeValue(engine.cryptoScrambleTime));
}

// Describes the paths to a drive twice: as a list with one map per path, and as single text
// attributes for the first four. Multipath support is asked of the array controller and long
// connector names of the adapter, and either of them may be null.
void MultiPath(PhysicalDriveReadContext& c) {
    if (!DetailTrue(c.arrayController, ATTR_NAME_MULTI_PATH_SUPPORTED)) return;
    Schema::PhysicalDrive& drive = c.drive;
    const PhysicalDriveIdentify& id = c.identify;
    const std::uint64_t present = IdentifyField<"bRedundantPathPresentMap">(id);
    const std::uint64_t failed = IdentifyField<"bRedundantPathFailureMap">(id);
    const std::uint64_t active = IdentifyField<"bActivePathNumber">(id);
    const bool longNames = DetailTrue(c.adapter, ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
    const std::string bay = Common::UInt64ToDecimal(IdentifyField<"bPhysicalBay">(id));
    // Names are packed at a fixed width per path, 2 bytes or 8 in the wide field: path 3 starts at
    // byte 6 or at byte 24. A zero byte ends a shorter name, while a name of full width has no
    // terminator, so the width must bound the loop.
    const auto nameOf = [&](std::uint64_t path, bool wide) {
        const auto& field = wide ? Schema::Field::PhysicalDriveStatus<"bLongConnectorName">()
                                 : Schema::Field::PhysicalDriveStatus<"bMultiPathPort">();
        const std::uint64_t width = wide ? 8 : 2;
        std::string name;
        for (std::uint64_t k = 0; k < width; ++k) {
            const std::uint8_t ch = PhysicalRead::IdentifyByte(id, field, path * width + k);
            if (ch == 0) break;
            name += static_cast<char>(ch);
        }
        return name;
    };
    Core::AttributeList activeEntry, others;
    unsigned total = 0;
    for (std::uint64_t path = 0; path < 8; ++path) {
        // A failed path is listed even when it is not marked present. With a present map of 0x01
        // and a failure map of 0x02, paths 0 and 1 are both listed, the second as a path failure,
        // and the total is 2.
        if (!((present | failed) & (1u << path))) continue;
        ++total;
        Core::AttributeMap entry;
        entry[ATTR_NAME_PORT] = Core::AttributeValue(Common::Trim(nameOf(path, longNames)));
        entry[ATTR_NAME_BOX] = Core::AttributeValue(
            Common::UInt8ToString(PhysicalRead::IdentifyFieldByte<"bMultiPathBox">(id, path)));
        entry[ATTR_NAME_BAY] = Core::AttributeValue(bay);
        entry[ATTR_NAME_MULTI_DOMAIN_STATUS] = Core::AttributeValue(
            (failed & (1u << path)) ? ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE
                                    : ATTR_VALUE_MULTI_DOMAIN_STATUS_OK);
        entry[ATTR_NAME_IS_PATH_ACTIVE] = Core::AttributeValue(
            path == active ? ATTR_VALUE_IS_PATH_ACTIVE_TRUE : ATTR_VALUE_IS_PATH_ACTIVE_FALSE);
        (path == active ? activeEntry : others).PushBack(Core::AttributeValue(entry));
    }
    // Puts the active path first and keeps the others in numeric order: of paths 0, 1 and 2 with 1
    // active, the list reads 1, 0, 2. If the active number matches no listed path, the list simply
    // starts with the lowest one.
    Core::AttributeList paths = activeEntry;
    for (const auto& entry : others) paths.PushBack(entry);
    Set(drive, ATTR_NAME_MULTI_DOMAIN_PATHS, Core::AttributeValue(paths));
    Set(drive, ATTR_NAME_MULTI_DOMAIN_PATH_ACTIVE_PATH,
        Core::AttributeValue(static_cast<std::uint8_t>(active)));
    Set(drive, ATTR_NAME_MULTI_DOMAIN_PATH_TOTAL_PATHS,
        Core::AttributeValue(static_cast<std::uint8_t>(total)));
    const char* names[4] = {ATTR_NAME_MULTI_DOMAIN_PATH_0, ATTR_NAME_MULTI_DOMAIN_PATH_1,
                            ATTR_NAME_MULTI_DOMAIN_PATH_2, ATTR_NAME_MULTI_DOMAIN_PATH_3};
    for (std::uint64_t k = 0; k < 4; ++k) {
        // Unlike the list, this takes present paths only, so one known just from the failure map
        // gets no text here. The narrow name is used even where long names are supported: port 1I,
        // box 1 and bay 4 give 1I:1:4.
        if (!(present & (1u << k))) continue;
        Set(drive, names[k],
            Core::AttributeValue(
                nameOf(k, false) + ":" +
                Common::UInt8ToString(PhysicalRead::IdentifyFieldByte<"bMultiPathBox">(id, k)) +
                ":" + bay));
    }
}

// Publishes the state of a self-encrypting drive from one word of feature flags and, for a
// foreign-owned drive, fetches the key identifiers with a further command.
void SelfEncryptingDrive(PhysicalDriveReadContext& c) {
    Schema::PhysicalDrive& drive = c.drive;
    const std::uint64_t f = IdentifyField<"dwDriveFeatureFlags">(c.identify);
    const auto bit = [f](unsigned n) { return (f & (std::uint64_t{1} << n)) != 0; };
    // Removed before the support test, so a drive that no longer reports the feature, or whose
    // controller does not support the information, loses both attributes.
    drive.RemoveAttribute(ATTR_NAME_DRIVE_SED_SECURITY_STATUS);
    drive.RemoveAttribute(ATTR_NAME_DRIVE_FEATURE_SED);
    if (DetailTrue(c.controller, ATTR_NAME_SED_INFO_SUPPORTED) && bit(0)) {
        Set(drive, ATTR_NAME_DRIVE_FEATURE_SED,
            Core::AttributeValue(ATTR_VALUE_DRIVE_FEATURE_SED_TRUE));
        // The security status appears only for a locked drive; there is no value for an unlocked
        // one.
        if (bit(5))
            Set(drive, ATTR_NAME_DRIVE_SED_SECURITY_STATUS,
                Core::AttributeValue(ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED));
        // Each row is written as true or false on every read that gets this far. The row for
        // needing a reset key joins two bits, as bit 16 counts only on a drive that bit 12 marks
        // as foreign.
        const struct {
            BooleanAttribute attribute;
            bool value;
        } rows[] = {
            {KVT_BOOLEAN_ATTRIBUTE(DRIVE_MANAGED_SED_IS_OFS), bit(9)},
            {KVT_BOOLEAN_ATTRIBUTE(DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED), bit(10)},
            {KVT_BOOLEAN_ATTRIBUTE(DRIVE_MANAGED_SED_IS_KWEX_OWNED), bit(11)},
            {KVT_BOOLEAN_ATTRIBUTE(DRIVE_MANAGED_SED_IS_FOREIGN_OWNED), bit(12)},
            {KVT_BOOLEAN_ATTRIBUTE(DRIVE_MANAGED_SED_IS_OPAL), bit(13)},
            {KVT_BOOLEAN_ATTRIBUTE(DRIVE_MANAGED_SED_IS_ENTERPRISE), bit(14)},
            {KVT_BOOLEAN_ATTRIBUTE(DRIVE_MANAGED_SED_IS_INCOMPATIBLE), bit(15)},
            {KVT_BOOLEAN_ATTRIBUTE(DRIVE_MANAGED_SED_IS_DATA_LOCKED), bit(19)},
            {KVT_BOOLEAN_ATTRIBUTE(DRIVE_MANAGED_SED_FOREIGN_DRIVE_NEEDS_RESET_KEY),
             bit(12) && bit(16)},
            {KVT_BOOLEAN_ATTRIBUTE(DRIVE_MANAGED_SED_IS_LOCKED_OUT), bit(17)},
            {KVT_BOOLEAN_ATTRIBUTE(DRIVE_MANAGED_SED_USED_UNDER_REMOTE), bit(18)},
        };
        for (const auto& row : rows) SetBoolean(drive, row.attribute, row.value);
        if (bit(12)) {
            // Cleared before the command is sent, so a failure leaves no identifier and not that
            // of an earlier read.
            drive.RemoveAttribute(ATTR_NAME_DRIVE_MANAGED_SED_FOREIGN_MASTER_KEY_IDENTIFIER);
            drive.RemoveAttribute(ATTR_NAME_DRIVE_MANAGED_SED_RESET_FOREIGN_MASTER_KEY_IDENTIFIER);
            const bool withReset = bit(16);
            Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
            std::string foreign, reset;
            bool read = false;
            // Bit 18 selects the extended command, whose identifiers are bytes with a size field
            // of their own and are shown as hex. The plain command returns fields that are
            // published as text.
            if (bit(18)) {
                const auto& foreignSize = CatalogueField<"SED_FOREIGN_KEY_IDENTIFIER_EXTENDED",
                                                         "dwForeignKeyIdentifierSize">();
                const auto& resetSize = CatalogueField<"SED_FOREIGN_KEY_IDENTIFIER_EXTENDED",
                                                       "dwResetForeignKeyIdentifierSize">();
                const auto& foreignId = CatalogueField<"SED_FOREIGN_KEY_IDENTIFIER_EXTENDED",
                                                       "bForeignKeyIdentifier">();
                const auto& resetId = CatalogueField<"SED_FOREIGN_KEY_IDENTIFIER_EXTENDED",
                                                     "bResetForeignKeyIdentifier">();
                SenseManagedSEDForeignKeyIdentifierExtended command(c.driveIndex);
                // The data is tested as well as the result, because the reply buffer is read
                // straight away.
                if (ExecuteAndReport(command, &drive, result) && command.GetData()) {
                    const auto& reply = command.GetBuffer();
                    foreign = DetailSizedHex(foreignId, foreignSize.Number(reply),
                                             foreignId.AllBytes(reply));
                    reset =
                        DetailSizedHex(resetId, resetSize.Number(reply), resetId.AllBytes(reply));
                    read = true;
                }
            } else {
                const auto& foreignKey =
                    CatalogueField<"SED_FOREIGN_KEY_IDENTIFIER", "sForeignKey">();
                const auto& resetKey =
                    CatalogueField<"SED_FOREIGN_KEY_IDENTIFIER", "sResetForeignKey">();
                SenseManagedSEDForeignKeyIdentifier command(c.driveIndex);
                if (ExecuteAndReport(command, &drive, result) && command.GetData()) {
                    foreign = foreignKey.Text(command.GetBuffer());
                    reset = resetKey.Text(command.GetBuffer());
                    read = true;
                }
            }
            // Stays false after a failed command, which leaves both attributes removed. The reset
            // identifier is published only when bit 16 says that a reset key is needed, though the
            // reply is read for both.
            if (read) {
                Set(drive, ATTR_NAME_DRIVE_MANAGED_SED_FOREIGN_MASTER_KEY_IDENTIFIER,
                    Core::AttributeValue(foreign));
                if (withReset)
                    Set(drive, ATTR_NAME_DRIVE_MANAGED_SED_RESET_FOREIGN_MASTER_KEY_IDENTIFIER,
                        Core::AttributeValue(reset));
            }
        }
    }
    // Stands outside the support test above, so qualification is reported for controllers without
    // SED information too.
    drive.RemoveAttribute(ATTR_NAME_DRIVE_SED_QUAL);
    // The first set bit wins, so either failure outranks a qualification in progress. With none of
    // the three bits the attribute stays removed.
    const char* qual = bit(6)   ? ATTR_VALUE_DRIVE_SED_QUAL_FAILED_LOCKING_ENABLED
                       : bit(7) ? ATTR_VALUE_DRIVE_SED_QUAL_FAILED_RANGE_LENGTH_SET
                       : bit(8) ? ATTR_VALUE_DRIVE_SED_QUAL_IN_PROGRESS
                                : nullptr;
    if (qual) Set(drive, ATTR_NAME_DRIVE_SED_QUAL, Core::AttributeValue(qual));
}

// Lists the reasons why a drive is unsupported. Both bQBXSupport and the reason field must be
// other than 0; otherwise the step leaves the attribute as it is.
void UnsupportedReasons(PhysicalDriveReadContext& c) {
    const std::uint64_t reason = IdentifyField<"wDriveUnsupportedReason">(c.identify);
    if (IdentifyField<"bQBXSupport">(c.identify) == 0 || reason == 0) return;
    Core::AttributeList reasons;
    const char* texts[] = {ATTR_VALUE_DRIVE_UNSUPPORTED_REASON_FORMAT,
                           ATTR_VALUE_DRIVE_UNSUPPORTED_REASON_SECURITY,
                           ATTR_VALUE_DRIVE_UNSUPPORTED_REASON_BACKPLANE,
                           ATTR_VALUE_DRIVE_UNSUPPORTED_REASON_CONTROLLER,
                           ATTR_VALUE_DRIVE_UNSUPPORTED_REASON_SWRAID_NVME};
    // Bit k belongs to texts[k], so the order of the table must follow the bits. A reason of 0x25
    // lists format and backplane from here, and bit 5 adds unknown below.
    for (unsigned k = 0; k < 5; ++k)
        if (reason & (1u << k)) reasons.PushBack(Core::AttributeValue(texts[k]));
    // Bits 5 to 15 have no text and share one unknown entry, however many of them are set.
    if (reason & 0xFFE0)
        reasons.PushBack(Core::AttributeValue(ATTR_VALUE_DRIVE_UNSUPPORTED_REASON_UNKNOWN));
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        c.drive, Core::Attribute(ATTR_NAME_DRIVE_UNSUPPORTED_REASON, Core::AttributeValue(reasons)),
        true);
}

}  // namespace Operations::PhysicalDriveSteps
