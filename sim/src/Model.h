// The simulated hardware's state: adapters (RAID controllers, CSMI host bus adapters, NVMe
// devices) and behind them drives, enclosures and the controllers' firmware state (identity,
// parameters, logical drives with their block stores). The configuration loader (Config.h)
// builds it; the device emulations read and change it; the machine (Machine.h) owns it.
//
// Logical drives keep their LOGICAL_DRIVE_CONFIG image as the firmware would: sensing returns it,
// setting replaces it, and everything else (drive set, size, arrays) is derived from it, so a
// configuration written by the library means exactly what it says.
//
// Thread-safety: none of its own; the machine's lock guards the whole model.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/src/controller/FirmwareImage.h"
#include "sim/src/device/BlockStore.h"
#include "sim/src/device/DriveSanitize.h"

namespace sim {

using Bytes8 = std::array<std::uint8_t, 8>;
using Bytes16 = std::array<std::uint8_t, 16>;

enum class DriveKind : std::uint8_t { SasHdd, SasSsd, SataHdd, SataSsd, NvmeSsd };

inline bool IsSata(DriveKind k) {
    return k == DriveKind::SataHdd || k == DriveKind::SataSsd;
}
inline bool IsSsd(DriveKind k) {
    return k == DriveKind::SasSsd || k == DriveKind::SataSsd || k == DriveKind::NvmeSsd;
}

struct PciIdentity {
    std::uint16_t vendor = 0, device = 0, subvendor = 0, subdevice = 0;
    std::uint16_t segment = 0;
    std::uint8_t bus = 0, deviceNumber = 0, function = 0;
};

struct DriverInfo {
    std::string service;  // service name as configured (the system compares it exactly)
    std::string name;     // driver (file) name
    std::string version;  // dotted version
    std::string
        fileVersion;  // FileVersion of the driver file's version resource (empty: the version)
};

// What a CSMI controller-status query answers: 1 OK, 2 failed (with a code), 3 offline, 4 off.
struct AdapterState {
    std::uint32_t status = 1;
    std::uint16_t failureCode = 0;
};

// One path (domain) to a box or device: its connector, the box it reaches there, whether it failed.
struct DevicePath {
    std::string port;
    std::uint8_t box = 0;
    bool failed = false;
    bool operator==(const DevicePath&) const = default;
};

// A drive's identify answer as last built, with what it was built from (ControllerFirmware.cpp).
struct KeptIdentify;

// A drive program a controller keeps for one drive until the next reboot runs it: the 32768-byte
// segments of 36h as they came, whether 37h queued it, and the 156-byte record 27h answers (the
// program's status and request blocks; empty before any program).
struct DeferredUpdate {
    std::vector<std::uint8_t> program;
    std::uint8_t segments = 0;  // the count the segments announced
    std::uint8_t received = 0;  // segments taken, in order from 1
    bool queued = false;
    std::vector<std::uint8_t> record;
};

// A secret as the firmware keeps it: a salt and the salted hash, never the text.
struct PasswordHash {
    std::uint64_t salt = 0;
    std::uint64_t hash = 0;
    // The hash of the first `field` bytes of text (zero-padded) with salt.
    static PasswordHash Of(std::string_view text, std::uint64_t salt, std::size_t field = 16);
    // The field's bytes (16 for a password) hash to this.
    bool Matches(const std::uint8_t* bytes, std::size_t field = 16) const;
};

// A physical drive, behind a RAID controller (by bay) or a host bus adapter (by phy).
struct Drive {
    std::string location;  // as configured: "1I:1:3", "phy 2", "exp1 phy 5"
    std::string port;      // RAID: connector name ("1I")
    std::uint8_t box = 0, bay = 0;
    DriveKind kind = DriveKind::SasHdd;
    std::uint64_t blocks = 0;
    std::uint32_t blockSize = 512;
    std::uint32_t rpm = 0;  // 0 for solid state
    std::string vendor, model, serial, firmware;
    Bytes8 sasAddress{};  // also the drive's world-wide name
    bool failed = false;
    bool predictiveFailure = false;  // identify wExtraDeviceFlags 0x600
    // Its RAID information (RIS) masks it from the host: identify dwMiscDriveFlags bit 7, until a
    // 6Eh clear-RIS (action 2) for its index.
    bool risMasked = false;
    std::uint8_t temperature = 30;
    std::uint16_t index = 0;  // controller drive index (RAID)
    std::uint8_t phy = 0;     // phy it hangs on (HBA or expander); IDE: the channel
    std::uint32_t powerOnHours = 1200;
    std::uint32_t extraPowerOnMinutes = 0;  // minutes past the whole hours (SCSI page 15h)
    // Monitoring statistics written back by F3h, per set (0 since factory, 1 since reset); an
    // empty set reads as the counters the drive computes. A0h writes reset or erase both.
    std::array<std::vector<std::uint8_t>, 2> mnpStatistics;
    std::uint8_t percentageUsed = 0;  // solid state: endurance used (SCSI page 11h, ATA statistics)
    std::uint8_t luns = 1;            // actuators (RAID): 2 or more make a multi-actuator drive
    std::uint32_t smrFlags =
        0;  // shingled recording: 0x800 host aware, 0x1000 host managed, 0x2000 drive managed
    std::uint32_t reservedBlocks = 0;        // identify dwReservedBlocks (RIS area)
    std::uint8_t physicalBlockExponent = 0;  // physical block = block x 2^exponent (512e: 3)
    std::uint32_t featureFlags = 0;          // identify dwDriveFeatureFlags (SED kinds ...)
    std::uint8_t failureReason = 1;          // bLastFailureReason of a failed drive (0x25 hot-plug)
    // The serial error log's (A6h) wEntryCount and dwErrorsLogged when configured: a log that
    // has wrapped or counts more errors than it holds (its entries stay empty).
    std::optional<std::uint16_t> errorLogEntries;
    std::optional<std::uint32_t> errorsLogged;
    BlockStore media;
    std::vector<std::uint8_t>
        firmwareImage;  // what microcode downloads left in the drive, reassembled
    std::vector<std::uint8_t> pendingSense;  // last CHECK CONDITION's sense, until REQUEST SENSE
    // Sanitize as the controller's identify data (15h) reports it.
    std::uint8_t sanitizeSupport = 0;  // bSanitizeEraseSupport
    std::uint16_t overwriteTime = 0, blockEraseTime = 0, cryptoEraseTime = 0;
    std::uint8_t sanitizePolicy = 0;  // bSanitizePolicy
    DriveSanitize sanitize;           // what the drive itself answers
    // The controller's configuration record on the drive (RIS), as 15h reports it; the record
    // itself lies in `media`.
    std::uint8_t qbxSupport = 0;         // bQBXSupport: 0 supported, 1-7 why not
    std::uint64_t risStart = 0;          // qwRISStartingLBA
    std::uint32_t risBlocks = 0;         // dwRISSize
    bool risPlaced = false;              // risStart / risBlocks configured for the drive
    std::uint8_t extendedDataOemId = 0;  // bExtendedDriveDataOEMID: 1 when 84h has its SKU
    // What its device identification page (VPD 83h) carries: "naa" (the logical unit's NAA),
    // "naa+port" (and the target port's NAA), "scsi-name", "eui64", or "none" (page not listed).
    std::string designators = "naa";
    // Its paths when it has more than its own port (path 0 first) and the active one; each
    // path's port is also its long connector name.
    std::vector<DevicePath> paths;
    std::uint8_t activePath = 0;
    // Controller encryption as 15h reports it (bEncryptionFlags, dwMiscDriveFlags bit 1, the key's
    // name).
    bool encrypted = false;
    std::uint8_t encryptionFlags = 0;
    std::string keyName;
    std::uint16_t driveEncryptionFlags = 0;  // wDriveEncryptionFlags: bit 3 volatile keys (22h)
    // NVMe: where it sits on PCIe and its largest transfer (dwMDTSValue, bytes).
    std::uint16_t pcieSegment = 0;
    std::uint8_t pcieBus = 0, pcieDevice = 0, pcieFunction = 0;
    std::uint32_t mdtsBytes = 0;
    // Health: the NVMe critical warning bits, the SCSI wear-out trip (informational exception
    // 5Dh/73h) and the power cycles its logs count.
    std::uint8_t criticalWarning = 0;
    bool smartTrip = false;
    std::uint32_t powerCycles = 42;
    // MODE SENSE(10) of every page: pages in descending code order, and each with its
    // parameters-savable bit (byte 0 bit 7) set.
    bool modePagesDescending = false;
    bool modePagesSavable = false;
    // A foreign-owned self-encrypting drive's key identifiers (E8h sub-commands 3 and 7); secret:
    // the command log never records them.
    std::string foreignKeyId, resetForeignKeyId;
    // The standard INQUIRY's VERSION (6: SPC-4) and the extended INQUIRY page's ACTIVATE
    // MICROCODE field (0-3: 1 before the last WRITE BUFFER completes, 2 after a hard reset).
    std::uint8_t inquiryVersion = 6;
    std::uint8_t activateMicrocode = 0;
    DeferredUpdate deferred;
    // Replaced, never changed, when the answer is built anew; a copy of the drive may share it.
    std::shared_ptr<const KeptIdentify> keptIdentify;
};

// Decoded from a logical drive's LOGICAL_DRIVE_CONFIG image.
struct LogicalGeometry {
    std::vector<std::uint16_t> dataDrives;   // drive indexes of the data-drive map
    std::vector<std::uint16_t> spareDrives;  // drive indexes of the spare map
    std::uint64_t blocks = 0;
    std::uint32_t blockSize = 512;
    std::uint64_t dataOffset = 0;
    std::uint64_t blocksPerDrive = 0;
    std::uint8_t faultTolerance = 0;
    std::uint16_t stripBlocks = 0;
};

// The SSD cache a logical drive is the cache unit of: its primary logical drive and what the
// cache-unit reads (C1h unit byte 1: sub-command 0 settings, 1 statistics) answer.
struct SsdCacheUnit {
    std::uint16_t primary = 0;     // the logical drive it caches
    std::uint8_t state = 1;        // bCacheState: 1 good, 16 destroyed ...
    std::uint32_t dirtyLines = 0;  // dwDirtyCacheLines
    std::uint32_t startingDirtyLines = 0;
    std::uint8_t algorithm = 1;    // 1 hashing, 2 hashing 2, 3 regional, 4 simple
    std::uint8_t writePolicy = 2;  // 1 read-only, 2 write-through, 3 write-back
    std::uint8_t requestedWritePolicy = 2;
    std::uint8_t writePolicyReason = 0;  // 0 OK, 1 DDR unsafe, 4 cache unit degraded ...
    std::uint32_t lineBlocks = 128;      // cache line size in 512-byte blocks
    // Outstanding command limits per unit (C0h sub-command 5; 0: the firmware's own).
    std::uint8_t maxWriteCommands = 0;
    std::uint8_t maxReadCommands = 0;
};

struct LogicalDrive {
    std::uint16_t number = 0;
    std::vector<std::uint8_t> config;  // LOGICAL_DRIVE_CONFIG as last set (fixed part)
    LogicalGeometry geometry;          // derived from `config`
    std::string label;
    std::uint32_t labelIdentifier = 0;       // bytes 0-3 of the last 57h (the 10h identifier)
    Bytes16 volumeId{};                      // unique volume identifier (NAA 6)
    bool exposed = true;                     // the operating system shows it as a disk
    bool external = false;                   // reported as an external logical device
    std::uint8_t boxIndex = 0;               // external: the box of the external array (LUN byte 2)
    std::uint8_t unitStatus = 0;             // LOGICAL_DRIVE_STATUS bUnitStatus
    std::uint8_t redundantCablingFlags = 0;  // LOGICAL_DRIVE_STATUS bRedundantCablingFlags
    // A transformation under way (bConfigurationFlags bit 1): the drives of the configuration
    // before it, which the original-configuration sense (55h) reports; empty: the current ones.
    std::vector<std::uint16_t> originalDrives;
    // An online change (54h) running or queued: the configuration and layout before it, which
    // 55h answers and whose blocks stay taken until the job ends; bExpandFailure of the status.
    std::vector<std::uint8_t> originalConfig;
    std::optional<LogicalGeometry> originalGeometry;
    std::uint8_t expandFailure = 0;
    // bMediaExchanged of the status: its failed drives were exchanged; Accept Media Exchange (E0h)
    // brings it back.
    std::uint8_t mediaExchanged = 0;
    // The job queued for it on the controller rebuilds replaced drives (status 5) rather than
    // changing the layout (status 10).
    bool rebuildJob = false;
    // MIRROR DRIVE PAIR INFO entries by drive index; empty: computed from the RAID level.
    std::map<std::uint16_t, std::uint16_t> pairedDrives;
    BlockStore data;

    // What the status read (12h) reports beyond the unit status; drives by controller index.
    std::uint64_t blocksLeft = 0;  // to rebuild or expand; beyond 32 bits the 64-bit field
    std::vector<std::uint16_t> replacementDrives;  // being rebuilt or waiting for it
    std::vector<std::uint16_t> failedDrives;
    std::vector<std::uint16_t> activeSpares;
    std::map<std::uint16_t, std::uint16_t> spareToReplace;  // active spare -> the drive it replaces
    std::optional<std::uint16_t> rebuildingDrive;           // none: FFh / FFFFh
    std::map<std::uint16_t, std::uint8_t> rebuildPercent;   // beyond 128 drives only
    std::uint8_t spareStatus = 0;                           // bSpareStatus
    std::uint8_t encryptionFlags = 0;                       // bEncryptionFlags (bit 1 key wait)
    // bAdditionalEncryptionFlags (22h): bit 0 volatile keys, bit 1 backed up on the key server,
    // bits 2-4 the volatile-key action under way (0 none).
    std::uint8_t additionalEncryptionFlags = 0;
    // While it waits for its key (bEncryptionFlags bit 1): the foreign key that releases it (17h),
    // the hash of its 32-byte name field; none: only a key rescan (18h) does.
    std::optional<PasswordHash> foreignKeyName;
    std::map<std::uint16_t, std::uint16_t> remapCounts;  // drive -> blocks remapped on it
    std::uint8_t cacheFailure = 0;                       // bCacheFailure
    std::uint8_t unitFlags = 0;                          // bUnitFlags
    std::uint8_t managedSedVolumeFlags = 0;              // bManagedSEDVolumeFlags
    std::uint32_t keyGeneration = 0;                     // rekeys of its data key (10h type 2)
    // What the configuration read (50h) reports beyond the configuration as last set: the drive
    // type mixing rule when given (else the configuration's own byte).
    std::optional<std::uint8_t> driveTypeMix;
    // Its entries of the surface status (70h).
    std::uint32_t surfacePassTime = 0, surfacePassCount = 0, surfaceBlocksReassigned = 0;
    std::uint32_t scanCompletionDate = 0xFFFFFFFF;  // year << 16 | month << 8 | day; FFFFFFFFh none
    std::uint32_t scanCompletionSeconds = 0;        // since midnight
    std::uint16_t surfaceFlags = 0;                 // status flags (bit 3 parity init applies ...)
    std::uint8_t parityInitPercent = 100;
    // Its erase code (E5h): status bits 0-2, pattern 5-7, percentage 8-14.
    std::uint16_t eraseCode = 0;
    // Set when it is the cache unit of an SSD cache.
    std::optional<SsdCacheUnit> ssdCache;
};

// An enclosure (drive cage or expander card) with its enclosure processor's state.
struct Enclosure {
    enum class Health : std::uint8_t {
        Ok,
        Degraded,
        Failed
    };  // fans; temperature: ok, warning, critical
    std::string port;
    std::uint8_t box = 0;
    std::uint8_t bays = 0;
    // Where the controller answers it: the bus parameters' box index (parameter low byte) and bay
    // offset (byte 1). Its bays are bayOffset + 1 to bayOffset + bays of its port and box, so
    // several cages can share one box.
    std::uint8_t boxIndex = 0;
    std::uint8_t bayOffset = 0;
    // Its paths when it has more than its own port (path 0: port and box), the active one.
    std::vector<DevicePath> paths;
    std::uint8_t activePath = 0;
    bool sep = false;
    bool expanderCard = false;  // the SEP of an expander behind a host bus adapter
    std::uint8_t fans = 0;
    std::uint8_t powerSupplies = 2;
    std::uint8_t temperature = 25;  // degrees Celsius
    Health fanHealth = Health::Ok;
    Health temperatureHealth = Health::Ok;
    std::uint8_t failedPowerSupplies = 0;
    bool moduleBlock = false;    // 65h appends the fan and power-supply module block
    std::uint16_t sepIndex = 0;  // controller index of its first SEP (non-disk device)
    std::uint8_t sepCount = 1;   // SEPs of the box: indexes sepIndex on, SasOfSep addresses
    bool ubm = false;            // its SEPs manage a UBM backplane (identify flag bit 20)
    bool expander = false;       // a controller's cage with an SAS expander (answers SMP)
    Bytes8 expanderSasAddress{};
    Bytes8 sasAddress{};
    std::string vendor, model, serial, firmware;
    std::uint8_t configurationMode = 0;  // as stored in its NVRAM (vendor 26h/27h)
    std::uint8_t currentConfigurationMode = 0;
    std::uint32_t generation = 1;             // SES generation code
    std::vector<std::uint8_t> firmwareImage;  // what WRITE BUFFER downloads left, reassembled
    bool inquiryValid = true;                 // 65h bInquiryValid
    // 65h bSEPDeviceTypes (16 at most); empty: 1 with two or more power supplies, else 3.
    std::vector<std::uint8_t> sepTypes;
    // The backplane microcontroller (trevoBackplaneInfo) and UBM controller (ubmBackplaneInfo)
    // 65h reports; either set only when configured.
    struct PicBackplane {
        std::uint8_t application = 0, bootloader = 0;
        bool inBootloader = false;
        std::string product;
    };
    struct UbmBackplane {
        std::uint8_t major = 0, minor = 0;
        std::uint16_t vendorId = 0;
        std::uint32_t managerCode = 0;
        std::string partNumber, product;
        std::uint8_t programmingCaps = 0;
    };
    std::optional<PicBackplane> pic;
    std::optional<UbmBackplane> ubmBackplane;
    // Firmware activation (WRITE BUFFER 0Fh; a download in mode 5, or in mode 7 once the image is
    // whole): the SEP restarts and is gone from its controller (reports, identify data, commands)
    // for restartMs of clock time, or for good when neverReturns, and then runs the version of the
    // image it holds (a simulator image, raw or as S-record text). sRecordFirmware: it takes
    // S-record text only, each piece starting with a record; shiftsAddress: a restart at revision
    // 1.42 or lower adds 8 to the last byte of its SAS address; refuseDownloadFrom: it refuses
    // every download piece at or after that offset (5/2Ch, the piece's offset in INFORMATION).
    std::uint32_t restartMs = 20000;
    bool neverReturns = false;
    bool sRecordFirmware = false;
    bool shiftsAddress = false;
    std::optional<std::uint32_t> refuseDownloadFrom;
    std::optional<std::chrono::steady_clock::time_point> restartingUntil;
    bool activityPaused = false;  // behind a host bus adapter: CSMI pause (37h) until resume (38h)
    // Whether it is restarting now (EnclosureServices.cpp).
    bool Restarting() const;

    bool HasSep(std::uint16_t index) const {
        return sep && index >= sepIndex && index - sepIndex < sepCount && !Restarting();
    }
    // SAS address of SEP k of the box (the first one's is sasAddress).
    Bytes8 SasOfSep(std::uint16_t index) const {
        Bytes8 a = sasAddress;
        a[6] = static_cast<std::uint8_t>(a[6] + (index - sepIndex));
        return a;
    }
    // Whether bay `bay` of port and box is one of its own.
    bool Holds(const std::string& atPort, std::uint8_t atBox, std::uint8_t bay) const {
        return atPort == port && atBox == box && bay > bayOffset && bay - bayOffset <= bays;
    }
};

// One event the controller queues for notify-on-event (BMIC D0h).
struct ControllerEvent {
    std::uint16_t eventClass = 11;  // 11: a line of console text
    std::uint16_t subClass = 0;
    std::uint16_t detail = 0;
    std::string message;
};

// A connector port with what the subsystem information (66h) reports of it.
struct Port {
    std::string name;  // "1I", "2E", "CN0"
    bool external = false;
    std::string shortName;           // two-character name; empty: the name's first two
    std::uint8_t phys = 4;           // controller phys of the port
    std::uint8_t connection = 0xFF;  // connection number; FFh: its position in its group
    std::uint8_t mode = 0;           // current mode: 0 RAID, 1 HBA, 2 mixed
    std::uint8_t modeSupport = 0;    // bConnModeSupport (bit per mode)
    std::uint8_t rateLimit = 0;      // SAS link-rate code of the PHY rate limit
    std::uint8_t pcieCurrent = 0, pciePending = 0;
    bool boot = false;
    // The managed cable of an external port (dwCableState 0: none).
    std::uint32_t cableState = 0;
    std::string cablePart, cableRevision, cableSerial;
    std::uint16_t cableLength = 0;
    // Its pending mode (64h bConnectorMode at its connection number); FFh: none set.
    std::uint8_t pendingMode = 0xFF;
    // The backplane discovery protocol of its connector (83h at its connection number): the codes
    // in use, after the next reboot and by default, the management found (FFh: SGPIO when an
    // enclosure with a SEP hangs on it, else none), the link widths now and after the next reboot,
    // and the protocols the connector allows (page 0Eh/07h bAllowedProtocols).
    std::uint8_t protocol = 0, nextProtocol = 0, defaultProtocol = 0;
    std::uint8_t foundProtocol = 0xFF;
    std::uint8_t linkWidth = 0, nextLinkWidth = 0;
    std::uint8_t allowedProtocols = 0x87;
};

enum class ControllerProtocol : std::uint8_t { Ciss, Pqi, Sis };

struct ScsiAddress {
    std::uint8_t bus = 0, target = 0, lun = 0;
};

// A device the controller's physical report lists besides drives and SEPs.
struct ReportedDevice {
    enum class Kind : std::uint8_t { Tape, Expander, ExternalController, Sep, Other };
    Kind kind = Kind::Tape;
    std::uint16_t index = 0;      // controller index (bus and target of its LUN address)
    std::uint8_t number = 0;      // external controller: its entry number (LUN byte 0)
    std::uint8_t deviceType = 0;  // Other: the raw device type
    bool masked = false;          // addressing bits set (not a device reported here)
    Bytes8 sasAddress{};          // the identifier the extended report gives (zero: none)
    // Tape: what it answers to INQUIRY (peripheral type 01h) and where it sits.
    std::string vendor, model, serial, firmware;
    // A tape's microcode downloads, reassembled; an activated simulator image for its model
    // becomes its firmware (WRITE BUFFER as a drive takes it).
    std::vector<std::uint8_t> firmwareImage;
    std::string port;                     // connector name; empty: "??" (unknown)
    std::uint8_t box = 0xFF, bay = 0xFF;  // FFh: unknown
    // Tape in boot-recovery mode: the standard inquiry the controller passes through (92h) reads
    // peripheral type 05h with "DR-" in its vendor-specific bytes.
    bool bootRecovery = false;
    // Tape that can switch boot-recovery mode (MODE SELECT(6), vendor page 3Eh byte 6 bit 0):
    // while off its 92h inquiry reads peripheral type 01h with the "DR-" marker.
    bool bootRecoverySupported = false;
    // Expander and SEP: the box index of the cage it serves; FFh for one that hangs on the
    // controller itself.
    std::uint8_t boxIndex = 0xFF;
    // Expander: its paths when it has more than its own port (path 0 first) and the active one.
    std::vector<DevicePath> paths;
    std::uint8_t activePath = 0;
    // External controller: the remote enclosure box in its LUN (byte 3, 0-63); the designators its
    // device-identification page (VPD 83h) carries, in order: 8-byte NAA names (its own, then
    // its enclosure's), and a vendor-specific designator (empty: none). It identifies itself (15h)
    // with vendor, model, firmware, port, paths and sasAddress as a tape does.
    std::uint8_t remoteBox = 0;
    std::vector<Bytes8> naaDesignators;
    std::vector<std::uint8_t> vendorDesignator;
};

// A field of a reply that the configuration or a test fixes, whatever the firmware state says:
// the field of a catalogued structure by its catalogue name (element `index` of an array field),
// written as a number or, into a char field, as text (the rest filled with zeros).
struct FieldOverride {
    std::string structure;  // catalogue structure name, e.g. "IDENTIFY_CONTROLLER"
    std::string field;  // catalogue field name, e.g. "dwFixedStructureLength"; "list.member" names
                        // a member of element `index` of a nested-structure array
    std::uint64_t index = 0;
    std::optional<std::uint64_t> number;
    std::optional<std::string> text;
};

// A feature page (61h) that the configuration or a test changes: left out of the reply, or
// answered in the layout of `structure` with its fields changed and, when `length` is set, that
// wPageLength (the page's data is cut or zero-padded to it). A page the firmware does not answer
// on its own is added when the override names its structure or its length.
struct FeaturePageOverride {
    std::uint8_t page = 0;
    std::uint8_t subPage = 0;
    bool absent = false;
    std::string structure;                // empty: the structure the firmware answers it with
    std::optional<std::uint16_t> length;  // wPageLength: data bytes after the 4-byte header
    std::vector<FieldOverride> fields;    // fields of the page's structure (`structure` unused)

    // Sets a numeric field of the page (replacing an earlier value of that field and element).
    FeaturePageOverride& SetField(const std::string& field, std::uint64_t value,
                                  std::uint64_t index = 0) {
        for (FieldOverride& f : fields) {
            if (f.field == field && f.index == index) {
                f.number = value;
                f.text.reset();
                return *this;
            }
        }
        fields.push_back(FieldOverride{std::string(), field, index, value, std::nullopt});
        return *this;
    }
};

// The overrides of one controller's replies: the BMIC rows answering a fixed structure apply that
// structure's field overrides after building their reply (ControllerFirmware.h), the feature-page
// sense the page overrides (Page, SetField, RemovePage). Tests change them through Machine::Modify.
// A structure or field the catalogue does not know counts as an encoding fault when applied.
struct ReplyOverrides {
    std::vector<FieldOverride> fields;
    std::vector<FeaturePageOverride> featurePages;

    // Sets a numeric field (replacing an earlier override of that field and element).
    void SetField(const std::string& structure, const std::string& field, std::uint64_t value,
                  std::uint64_t index = 0) {
        FieldOverride& f = Find(structure, field, index);
        f.number = value;
        f.text.reset();
    }
    // Sets a char field to text.
    void SetText(const std::string& structure, const std::string& field, const std::string& text) {
        FieldOverride& f = Find(structure, field, 0);
        f.text = text;
        f.number.reset();
    }
    // The override of a feature page, made (changing nothing yet) when there is none.
    FeaturePageOverride& Page(std::uint8_t page, std::uint8_t subPage) {
        for (FeaturePageOverride& p : featurePages) {
            if (p.page == page && p.subPage == subPage) return p;
        }
        featurePages.push_back(FeaturePageOverride{page, subPage, false, {}, std::nullopt, {}});
        return featurePages.back();
    }
    // The page is left out of the reply.
    void RemovePage(std::uint8_t page, std::uint8_t subPage) { Page(page, subPage).absent = true; }
    const FeaturePageOverride* FindPage(std::uint8_t page, std::uint8_t subPage) const {
        for (const FeaturePageOverride& p : featurePages) {
            if (p.page == page && p.subPage == subPage) return &p;
        }
        return nullptr;
    }
    void Clear() {
        fields.clear();
        featurePages.clear();
    }

private:
    FieldOverride& Find(const std::string& structure, const std::string& field,
                        std::uint64_t index) {
        for (FieldOverride& f : fields) {
            if (f.structure == structure && f.field == field && f.index == index) return f;
        }
        fields.push_back(FieldOverride{structure, field, index, std::nullopt, std::nullopt});
        return fields.back();
    }
};

// Controller-based encryption as the firmware reports it (the encryption reads, 1Eh, and the
// identify and feature-page flags): states and counters only. No password, key or recovery answer
// is held; the recovery question is the one text.
// One entry of the role attributes (1Eh read 02h).
struct EncryptionRole {
    std::uint8_t value = 0;  // bRoleValue
    std::string name;        // bRoleType, at most 15 bytes
    std::uint32_t services = 0;
};

struct EncryptionState {
    bool enabled = false;
    bool localKeyManagement = true;  // keys kept on the controller (standalone), else a key manager
    bool cryptoOfficerPasswordSet = false;
    bool userPasswordSet = false;
    bool bootPasswordSet = false;
    bool locked = false;  // waiting for the boot password
    bool bootPasswordSuspended = false;
    std::optional<PasswordHash> bootPassword;      // set with 19h (its 32-byte field, hashed)
    bool firmwareLocked = false;                   // 11h; identify dwEncryptionStatus bit 14
    bool skipControllerPasswordSupported = false;  // the boot password may be skipped
    bool uefiKeyManagement = false;  // page 7/1 bit 7: remote keys through UEFI (needs a reboot)
    // The local key cache (1Eh sub-command 1): none, or enabled and kept across power losses.
    // Its control word (0Eh dwControl, reported as 01h dwFlags): bit 0 enabled, bit 1 persistent
    // (kept across power losses, so the boot password may be skipped); the retry count and
    // interval with their limits. Persistence is offered only where persistenceSupported.
    bool localKeyCacheSupported = false;
    bool localKeyCacheEnabled = false;
    bool localKeyCachePersistent = false;
    bool localKeyCachePersistenceSupported = true;
    bool cacheRetryAttemptsSettable = true, cacheRetryIntervalSettable = true;
    std::uint16_t cacheRetryAttempts = 3, cacheMinRetryAttempts = 1, cacheMaxRetryAttempts = 5;
    std::uint16_t cacheRetryInterval = 10, cacheMinRetryInterval = 1, cacheMaxRetryInterval = 60;
    std::uint8_t bootUnlockAttempts = 0;  // 0-15: boot-password unlocks (1Ah) still allowed
    std::uint32_t cryptoAttemptsRemaining = 5, userAttemptsRemaining = 5;
    std::uint32_t cryptoLockoutSeconds = 0, userLockoutSeconds = 0;
    std::uint8_t keyManagerRetrieval = 0;  // 0 not needed, 1 needed, 2 requested, 3 valid
    std::uint8_t keyManagerConnection =
        0;                         // 0 not configured ... 5 (ENCRYPTION_KEY_MANAGER_STATUS)
    std::uint32_t bootStatus = 0;  // why encrypted logical drives stayed offline
    std::string recoveryQuestion;  // empty: no recovery parameters set
    std::optional<PasswordHash> recoveryAnswer;  // the answer's 64-byte field, hashed
    std::optional<std::uint32_t> features;       // set: the firmware breaks its features out (13)
    bool selfTestFailed = false;                 // identify dwEncryptionStatus bit 3
    bool mixedVolumes = false;             // 0Dh dwAction bit 2; identify dwEncryptionStatus bit 19
    std::optional<PasswordHash> localKey;  // 13h: the local master key's 32-byte field, hashed
    // 0Ah: the name of the master key the key manager holds, its 64-byte field hashed; set once
    // the key exchange that followed it obtained the key (07h reported it).
    std::optional<PasswordHash> remoteKey;
    std::string serverName;  // 0Bh: the key server name (not a secret), at most 64 bytes
    // The roles the role attributes list: their count as it is, at most 10 entries (a firmware
    // with more roles than the block holds). A role-services reset (21h) restores factoryRoles.
    std::vector<EncryptionRole> roles = {
        {0, "CRYPTO", 0x00FFFFFF}, {1, "USER", 0x00900000}, {2, "NONE", 0x00000008}};
    std::vector<EncryptionRole> factoryRoles = roles;
    // The passwords of the crypto officer (0) and the user (1); none: not set. A verification
    // (14h) that misses lowers that role's attempts; at 0 the role is locked out.
    std::optional<PasswordHash> passwords[2];
    std::uint32_t controllerKeyGeneration = 0;  // rekeys of the controller key (10h type 1)
    // The key-exchange status (07h) after a remote key was set (0Ah): each read answers the next
    // {bIkek, bIkekReset, bControllerKey}, the last one again and again: a script that ends in
    // an obtained key (3) after N reads, or stands at a failure (4 not found, 5 connection error,
    // 9 verify failed, 12 replication check failed). reads counts the 07h reads of the exchange.
    std::vector<std::array<std::uint8_t, 3>> keyExchangeScript = {{3, 0, 3}};
    std::optional<std::size_t> keyExchangeStep;    // set: a key exchange is under way
    std::optional<PasswordHash> pendingRemoteKey;  // the 0Ah name until the exchange obtains it
    std::uint32_t keyExchangeReads = 0;

    // Sets (or with an empty text, clears) a role's password as its salted hash.
    void SetPassword(std::uint32_t role, std::string_view password, std::uint64_t salt = 0x5A17);
};

// A RAID controller and its firmware state.
// The managed self-encrypting-drive state the controller reports (E8h reads, feature page 11h/01h
// and the identify data's mode word). It holds key identifiers only: no key or password exists
// here.
struct ManagedSedState {
    std::uint8_t features = 0;        // page 11h/01h bFeatureFlags (bit 0: managed SED supported)
    std::uint8_t mode = 0;            // low byte of dwManagedSEDModeStatus (bit 0 enabled, ...)
    std::uint8_t passwordStatus = 0;  // SED_CONTROLLER_PASSWORD_STATUS bStatus (bit 0 set)
    std::uint8_t attemptsLeft = 0;
    std::uint32_t lockoutTimer = 0;
    std::uint32_t status = 0;         // SED_MANAGEMENT_STATUS dwStatus (operations under way)
    std::uint32_t kmsAction = 0;      // SED_KMS_ACTION dwAction
    std::string masterKeyIdentifier;  // its bytes (the short form answers up to 32 as text)
    // What the managed-SED writes (ManagedSedWrites.h) check, as salted hashes of their 32-byte
    // fields: the master key, the controller password, and by drive index each drive's PSID and
    // the foreign master key that secured a foreign drive. Set by a drive's "psid" and
    // "foreignKey" in the configuration, or by tests through Machine::Modify.
    std::optional<PasswordHash> masterKey, controllerPassword;
    std::map<std::uint16_t, PasswordHash> psids, foreignKeys;
    // The key an import (0Ah) with a reset key set a drive to, by drive index.
    std::map<std::uint16_t, PasswordHash> resetKeys;
    // The lock bit (dwDriveFeatureFlags bit 5) a drive reports after the next status refresh
    // (1Fh), by drive index; refreshes counts the refresh commands received.
    std::map<std::uint16_t, bool> lockAfterRefresh;
    std::uint32_t refreshes = 0;
    // Sets (an empty text clears) a secret as the hash of its 32-byte field.
    static std::optional<PasswordHash> Secret(std::string_view text, std::uint64_t salt = 0x5ED);
};

// One event of the ring the controller keeps in its configuration record (RIS).
struct RisEvent {
    std::uint16_t eventClass = 0, subclass = 0, detail = 0;
    std::uint32_t parameters[5] = {0, 0, 0, 0, 0};
    std::uint16_t year = 0;
    std::uint8_t month = 0, day = 0;
    std::uint32_t seconds = 86400;  // 86400 or more: no time
};

// The event ring as written into the record: the events fill the slots from the oldest one on;
// count and oldest slot are written as configured (by default the number of events and 0), so a
// ring that wrapped or a damaged header can be stated.
struct RisEventRing {
    std::vector<RisEvent> events;
    std::optional<std::uint16_t> count;
    std::uint16_t oldest = 0;
};

// SSD caching as the firmware offers it: feature page 1/2 (bFlags bit 5 supported, bits 1-4 the
// RAID levels and RAID 5 write-back, bit 7 and bSupportedCacheLineSizes a choice of line sizes,
// bLUCacheVersion, the strip and stripe limits in KiB) and the RAM info C1h sub-command 3
// answers (the memory the caches may use, the algorithm rows).
struct SsdCachingSupport {
    struct Algorithm {
        std::uint8_t type = 1;  // 1 hashing, 2 hashing 2, 3 regional, 4 simple
        std::uint8_t bytesPerCacheLine = 16;
        std::uint16_t fixedHeaderSize = 64;
        std::uint8_t dataVolumesPerCacheVolume = 1;
        std::uint8_t cacheVolumeBits = 24;  // bAlgoNDirEvizuVolumeSizeBits
        std::uint8_t dataVolumeBits = 20;   // bAlgoNMaxDataVolumeSizeBits
    };
    std::uint8_t version = 2;
    bool raid1 = false, raid5 = false, raid6 = false, raid5WriteBack = false;
    std::uint8_t lineSizes = 0;  // bit 0 64 KiB, bit 1 128 KiB, bit 2 256 KiB; 0: 64 KiB only
    std::uint32_t minStripKib = 8, maxStripKib = 64, minStripeKib = 64, maxStripeKib = 64;
    std::optional<std::uint32_t> memoryBytes;        // absent: an eighth of the cache
    std::vector<Algorithm> algorithms{Algorithm{}};  // at most 4
};

struct Controller {
    std::string id;
    RisEventRing ris;
    ControllerProtocol protocol = ControllerProtocol::Ciss;
    std::uint16_t slot = 0;
    std::string vendor = "ZKT";           // SCSI vendor identification
    std::string model, serial, firmware;  // firmware: "2.10"
    std::uint16_t firmwareBuild = 0;
    PciIdentity pci;
    DriverInfo driver;
    std::string mode = "raid";
    std::uint32_t deviceScans = 0;  // CISS scans (SCSI 02h) received
    std::uint32_t cacheMib = 0;
    std::string cacheBackup, cacheState;
    // The largest full stripe the controller transforms safely (identify
    // dwMaximumSafeFullStripeSizeMB); absent from the configuration: a 256th of the cache, at
    // least 1 MiB with a cache, none without.
    std::optional<std::uint32_t> safeFullStripeMib;
    std::uint32_t SafeFullStripeMib() const {
        if (safeFullStripeMib) return *safeFullStripeMib;
        return cacheMib == 0 ? 0 : std::max<std::uint32_t>(cacheMib / 256, 1);
    }
    // A port name longer than the two characters of the short name fields: the controller says
    // it has long connector names (and long box connector names for its drives).
    bool LongConnectorNames() const {
        for (const Port& p : ports)
            if (p.name.size() > 2) return true;
        return false;
    }
    std::vector<Port> ports;
    std::uint16_t maxLogicalDrives = 64;
    std::uint16_t maxPhysicalDrives = 128;
    std::uint8_t drivesPerBus = 0;  // bDrivesPerBus of the identify data
    ScsiAddress management;         // SIS: the controller's management device
    std::uint32_t configurationSignature = 0;
    std::uint32_t uiNumber = 0;  // the slot the firmware reports (0: none)
    AdapterState state;
    std::vector<ReportedDevice> devices;
    std::vector<std::unique_ptr<Drive>> drives;
    std::vector<Enclosure> enclosures;
    std::map<std::uint16_t, LogicalDrive> logicalDrives;
    std::vector<std::uint8_t> parameters;         // CONTROLLER_PARAMETERS (512 bytes)
    std::vector<std::uint8_t> factoryParameters;  // as loaded: what 6Eh action 4 puts back
    // bNVRAMFlags as the controller came up (identify bPowerUpNVRAMFlags); the parameters hold the
    // flags for the next start, and Reboot makes them current.
    std::uint8_t powerUpNvramFlags = 0;
    // Surface analysis (60h sets, 70h reports): the delay in tenths of a second and the parallel
    // scans, current and at most.
    std::uint16_t surfaceDelay = 3;
    std::uint8_t parallelScans = 1;
    std::uint8_t maxParallelScans = 1;
    std::uint16_t mnpDelay = 0;  // monitoring and performance delay in minutes (62h sets, 72h)
    // Predictive spare rebuild offered: page 2/1 bFlagsForSpares bit 2 and
    // dwEvenMoreControllerFlags bit 15 (whether it is on is bDriveConfigurationFlags bit 7 of the
    // parameters).
    bool predictiveSpareRebuildSupported = false;
    // Keeps roaming spares: page 2/1 bFlagsForSpares bit 0, dwEvenMoreControllerFlags bit 18. A
    // logical drive's configuration then takes the roaming spare rebuild mode (bMoreUnitFlags bit
    // 0), whose spares serve that array alone; without it a configuration setting the bit is
    // refused.
    bool roamingSpares = false;
    // A settable large-write cache bypass threshold (page 1/1 bFlags bit 3; the limit is
    // dwBigBlockCacheLineBypassLimit of the parameters).
    bool largeWriteBypassSupported = false;
    bool featurePages = true;  // answers the feature-page sense (61h)
    // Says it takes the clear-configuration command (page 2/1 bFlags bit 1; 6Eh answers either
    // way).
    bool clearConfiguration = false;
    // What it says it supports of the drives it carries (identify data and feature pages): drives
    // over 2 TiB (64-bit block counts) and 4 KiB-sector drives in arrays. The loader derives both
    // from the drives unless the configuration sets them, and refuses a contradiction.
    bool largeDrives = false;
    bool raid4k = false;
    // Reads the wear gauge of its solid-state drives (page 6/1 bFlags1 bit 1; without feature
    // pages dwEvenMoreControllerFlags bit 12): each SSD's identify data then carries its extended
    // information (wExtraDeviceFlags bit 10, wPercentEnduranceUsed, wPowerOnHours).
    bool wearGauge = false;
    // Identify data of the first generation: dwYetMoreControllerFlags bit 20 clear, so none of
    // the later fields counts and no feature pages are offered.
    bool classicIdentify = false;
    ManagedSedState managedSed;
    std::uint8_t cacheReadPercent = 10;            // read share of the cache (the rest writes)
    std::set<std::uint16_t> cacheDisabledVolumes;  // logical drives kept off the cache (C0h/C1h)
    bool cacheDisableFlag = false;                 // bDisableFlag: off for every logical drive
    std::uint8_t cacheConfigurationFlags = 0;  // bCacheConfigurationFlags (2 no-battery, 4 wait)
    std::uint32_t cacheDirtyLines = 0;         // lines not yet written out (C2h flushes them)
    std::vector<std::uint8_t> lastCacheFlush;  // the data the last C2h carried
    std::optional<std::uint64_t>
        cacheReadKib;  // the read size last set (C0h); else from cacheReadPercent
    std::uint8_t cacheDefaultReadPercent = 10;  // the split the firmware calls its default
    std::uint8_t cacheDefaultWritePercent = 90;
    std::uint8_t powerMode = 4;  // 1 low, 2 low automated, 4 performant
    // The mode set for the next start (EEh 0) and survival mode (EEh 2); Reboot makes the
    // configured mode the one in force.
    std::uint8_t powerModeConfigured = 4;
    bool survivalMode = false;
    // The management bus (80h): I2C_INFO's slave address and configuration, MCTP_INFO's endpoint,
    // bus, device and function (empty: the endpoint 8 at the controller's PCI address), and
    // OOB_MESSAGE_INTERFACE bytes 0-7, the active set then the pending one (Reboot copies it over).
    // Debug token (6Fh): a validated token may be invalidated while invalidations remain, as
    // 7Bh reports; nothing of the token itself is kept.
    bool debugTokenValid = false;
    std::uint32_t debugTokenInvalidationsLeft = 3;
    std::uint8_t i2cAddress = 0xDE;
    std::uint8_t i2cConfiguration = 0x00;
    std::vector<std::uint8_t> mctp;
    std::array<std::uint8_t, 8> outOfBand{0x01, 0x00, 0xDE, 0x00, 0x01, 0x00, 0xDE, 0x00};
    std::vector<std::uint8_t> lastInterfaceSet;  // the data the last 80h or EEh write carried
    std::uint32_t boardPowerMw = 14500;          // total board power
    std::deque<ControllerEvent> events;          // queued for notify-on-event, oldest first
    bool eventsNeverIdle = false;    // a fault: an empty queue still answers a console line
    std::uint32_t eventTag = 0;      // tag of the last event delivered
    std::uint32_t eventCancels = 0;  // cancel-notify commands (D1h) received
    std::map<std::uint8_t, std::vector<std::uint8_t>> debugLogs;  // by log selector (77h)
    // Performance monitoring: running (A7h starts it, refused while it runs; A9h stops it;
    // identify wTaskFlags bit 10), the structure version a sample (A8h) is laid out in (100, 101,
    // 104, 105, 108, 109 or 110) and the total length it states (0: what its records need; more
    // pads it with zeros), and the read and write counts each logical drive (by number) and
    // physical drive (by index) has gathered. A sample whose parameter has bit 8 set resets them
    // after reporting them.
    struct PmsCounters {
        std::uint32_t reads = 0, writes = 0;
    };
    bool pmsRunning = false;
    std::uint32_t pmsVersion = 100;
    std::uint32_t pmsTotalLength = 0;
    std::map<std::uint16_t, PmsCounters> pmsVolumes, pmsPhysicals;
    // Maintenance requests taken: background pauses (98h), resumes (99h), cache-module recoveries
    // (C3h).
    std::uint32_t backgroundPauses = 0, backgroundResumes = 0, cacheModuleRecoveries = 0;
    // Rebuilds started by 13h (taken only in manual rebuild mode).
    std::uint32_t rebuildStarts = 0;
    // The drive index the last fail-drive request (F1h) named, known drive or not.
    std::optional<std::uint16_t> lastFailRequestIndex;
    // The last INJECT_FAULT buffer (FAh) as sent; empty until one comes.
    std::vector<std::uint8_t> injectFault;
    // Link-error counters of the controller's PHYs (CSMI link errors wrapped in 68h, code 16h), by
    // PHY number; a PHY absent reads all zero, a PHY at or past the PHY count of the ports or with
    // `fails` answers a non-zero return code.
    struct LinkErrors {
        std::uint32_t invalidDwords = 0, disparityErrors = 0, lossOfSync = 0, resetProblems = 0;
        bool fails = false;
    };
    std::map<std::uint8_t, LinkErrors> linkErrors;
    // The SPDM endpoint (EBh; none: the controller refuses the opcode): what the controller-info
    // read reports, the authority key identifier, and eight certificate slots, each with its
    // status (0 valid, 1 available, other values as set) and its certificate chain (invented
    // bytes; no key material). An import (slots 1-7) makes a slot valid with the chain sent, an
    // invalidation makes it available and drops its chain.
    struct SpdmState {
        std::uint8_t version = 0x10, endpointId = 0, ctExponent = 0, measurementSpec = 0;
        std::uint32_t flags = 0, hashAlgorithms = 0, baseAsymAlgorithm = 0, baseHashAlgorithm = 0;
        std::vector<std::uint8_t> authorityKeyId = std::vector<std::uint8_t>(20, 0);
        struct Slot {
            std::uint8_t status = 1;
            std::vector<std::uint8_t> chain;
        };
        Slot slots[8];
        std::uint32_t imports = 0, invalidations = 0;  // writes taken
    };
    std::optional<SpdmState> spdm;
    std::optional<SsdCachingSupport> ssdCaching;  // absent: no SSD caching offered
    ReplyOverrides overrides;                   // reply fields fixed by the configuration or a test
    std::optional<EncryptionState> encryption;  // none: no controller-based encryption
    // Identify blink (16h/17h): one flag byte per drive index (bit 0 blinks) and the duration in
    // tenths of seconds, run on the platform clock from blinkSetAt less the elapsed time written;
    // when it has run out every flag is cleared.
    std::vector<std::uint8_t> maintenanceFlags;
    std::uint32_t blinkDuration = 0;
    std::uint32_t blinkElapsedWritten = 0;
    std::chrono::steady_clock::time_point blinkSetAt{};
    std::vector<std::uint8_t> lastMaintenanceSet;  // the whole structure the last 16h carried
    // Physical-drive erase codes by drive index as configured (E5h reports them while no erase
    // was asked of the drive).
    std::map<std::uint16_t, std::uint16_t> driveEraseCodes;
    // Erases asked with E4h, on the platform clock (AdvanceErases): queued (state 1) at once,
    // erasing (2) with the percentage rising over eraseSeconds, then completed (3) with the media
    // overwritten by the pattern (a sanitize clears it). By drive index and by logical drive
    // number (a request with bit 15 set).
    struct EraseJob {
        std::uint16_t code = 0;  // the request: method and pattern bits
        std::chrono::steady_clock::time_point startedAt{};
        bool done = false;  // completed and the media overwritten
        // The code last reported: its percentage moves with the clock, a change by itself.
        mutable std::uint16_t reported = 0;
    };
    std::map<std::uint16_t, EraseJob> driveErases;
    std::map<std::uint16_t, EraseJob> logicalErases;
    std::uint32_t eraseSeconds = 10;
    std::vector<std::uint8_t> lastEraseTable;  // the whole table the last accepted E4h carried
    std::vector<std::uint8_t> lastReorder;     // the buffer the last 56h carried
    // Controller resets asked of its driver (miniport "OSTAPI" 4203Fh), any protocol.
    std::uint32_t resets = 0;
    std::uint8_t lastResetCode = 0;
    // Temperature sensors (78h, group 1), at most 32; empty: inlet, ASIC, cache, capacitor.
    struct Sensor {
        std::uint8_t location = 0;
        std::uint32_t value = 0, max = 0;
        bool valid = true;  // the record's valid word (bytes 13-14) is 1, else 0
    };
    std::vector<Sensor> sensors;
    // Where an online firmware activation stands (D4h status): FFh none running.
    struct Activation {
        std::uint8_t code = 0xFF, percent = 0;
        std::uint16_t delaySet = 0, delayRemaining = 0;  // minutes
        bool enabled = false;  // page 0Eh/06h bOFASupport bit 1: activation switched on
        // What validate (D4h/01h) answers: bResponseCode and the reason bytes 1 and 2; a non-zero
        // code also refuses initiate and soft reset with the same answer.
        std::uint8_t validateCode = 0, validateReasons1 = 0, validateReasons2 = 0;
        // An initiate under way on the platform clock (ControllerFlash.cpp moves it on).
        bool initiated = false;
        std::chrono::steady_clock::time_point initiatedAt{};
    };
    Activation activation;
    // Firmware flash: the collect buffer (D3h frees, D2h collects in order), two ROM banks (F7h
    // writes the inactive one, which then boots next; FCh swaps them; 40h runs the one that boots)
    // and the background pause (98h/99h). A bank's empty version is the configured firmware.
    struct FlashState {
        FirmwareImageDigest collected;   // what the image needs of the bytes, not the bytes
        std::uint16_t collectCount = 0;  // segments announced by segment 1
        std::uint16_t collectNext = 1;   // the segment expected next
        std::string banks[2];
        std::uint8_t bootBank = 0;
        bool paused = false;
        std::uint32_t pauseParameter = 0;
        std::uint32_t flashParameter = 0;  // of the last F7h taken
        std::uint32_t flashes = 0;         // images taken by F7h
        std::uint32_t resets = 0;          // soft resets (40h, D4h/05h)
        // The component collect buffer (D2h/D3h with index byte 1) and the versions the component
        // flash (6Ch) wrote, by ComponentKey.
        FirmwareImageDigest componentCollected;
        std::uint16_t componentCount = 0;
        std::uint16_t componentNext = 1;
        std::map<std::uint32_t, std::string> componentFirmware;
    };
    // The I2C NVRAM pages the pass-through (46h) reads and writes, by I2C id: the ids 1, 4, 5 and
    // 8 answer, with a fixed pattern until written; others are refused.
    std::map<std::uint8_t, std::vector<std::uint8_t>> nvramPages;
    // The key of a component: its code (0 cache module, 1 drive carrier, 2 backplane PIC) and its
    // target (0, the carrier's device number, the backplane's box index).
    static std::uint32_t ComponentKey(std::uint8_t component, std::uint16_t target) {
        return (std::uint32_t{component} << 16) | target;
    }
    FlashState flash;
    // The version in a ROM bank (the configured firmware until a flash writes it).
    const std::string& BankVersion(std::uint8_t bank) const {
        return flash.banks[bank & 1].empty() ? firmware : flash.banks[bank & 1];
    }
    std::uint8_t linkWidthSupport = 0x07;  // page 0Eh/07h bLinkWidthSupport
    // Port modes change at run time (page 0Eh/05h bFlags1 bit 0): a written bConnectorMode is in
    // force at once, else at the next start.
    bool runtimePortModeChange = false;
    // The next-boot backplane discovery copy (83h) as last written (sub-command 2); empty: built
    // from the ports. Reboot makes it current.
    std::vector<std::uint8_t> nextBootDiscovery;
    // Requeries asked (9Ah, detail 1), counted by device specifier (FFFFFFFFh: the controller).
    std::map<std::uint32_t, std::uint32_t> requeries;
    // Online changes of logical drives (54h): the drives waiting, the first one running; it moves
    // transformBlocksPerSecond of its usable blocks per second of the platform clock, counted from
    // transformTick. Faults: the running job fails (status 1, bExpandFailure 80h) once it has done
    // transformFailPercent; data drive transformDriveFail.first fails once it has done .second.
    // Every 54h refused leaves its reason in transformRefusals.
    std::deque<std::uint16_t> transformQueue;
    std::uint64_t transformBlocksPerSecond = 1000000;
    std::chrono::steady_clock::time_point transformTick{};
    std::optional<std::uint8_t> transformFailPercent;
    std::optional<std::pair<std::uint16_t, std::uint8_t>> transformDriveFail;
    std::vector<std::string> transformRefusals;
    // Every join/split request (5Eh) received, (unit, the 1024 bytes of its configuration), in
    // order, accepted or not.
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> joinSplitRequests;

    // Indexes are unique (the loader refuses a second use) and, unless a configuration names them,
    // the drive's position: that position is tried before the scan, which commands at scale repeat.
    Drive* DriveByIndex(std::uint16_t index) const {
        if (index < drives.size() && drives[index]->index == index) return drives[index].get();
        for (const auto& d : drives) {
            if (d->index == index) return d.get();
        }
        return nullptr;
    }
    // The tape drive of that index (not a masked entry); null when none.
    const ReportedDevice* ExpanderByIndex(std::uint16_t index) const {
        for (const auto& r : devices)
            if (r.kind == ReportedDevice::Kind::Expander && !r.masked && r.index == index)
                return &r;
        return nullptr;
    }
    ReportedDevice* TapeByIndex(std::uint16_t index) {
        for (auto& r : devices) {
            if (r.kind == ReportedDevice::Kind::Tape && !r.masked && r.index == index) return &r;
        }
        return nullptr;
    }
    const ReportedDevice* TapeByIndex(std::uint16_t index) const {
        return const_cast<Controller*>(this)->TapeByIndex(index);
    }
    const Enclosure* SepByIndex(std::uint16_t index) const {
        for (const auto& e : enclosures) {
            if (e.HasSep(index)) return &e;
        }
        return nullptr;
    }
    Enclosure* SepByIndex(std::uint16_t index) {
        for (auto& e : enclosures) {
            if (e.HasSep(index)) return &e;
        }
        return nullptr;
    }
    // A SEP of no box (a reported device); null when none.
    const ReportedDevice* LooseSepByIndex(std::uint16_t index) const {
        for (const auto& r : devices)
            if (r.kind == ReportedDevice::Kind::Sep && !r.masked && r.index == index) return &r;
        return nullptr;
    }
    // Bytes of a drive map: 16 up to 128 drives, else one bit per drive.
    std::size_t DriveMapBytes() const {
        return maxPhysicalDrives <= 128 ? 16 : (maxPhysicalDrives + 7u) / 8u;
    }
    bool ExtendedDriveMaps() const { return maxPhysicalDrives > 128; }
    // The connection number 66h gives ports[k]: its own, else its place in its group (external
    // ports from 8), counting only the eight ports of each group the reply holds.
    std::uint8_t ConnectionOf(std::size_t k) const {
        std::uint8_t count = 0;
        for (std::size_t i = 0; i < k; ++i)
            if (ports[i].external == ports[k].external) ++count;
        if (ports[k].connection != 0xFF) return ports[k].connection;
        return static_cast<std::uint8_t>(ports[k].external ? 8 + count : count);
    }
    // The identify data offers feature pages and the controller answers them.
    bool AnswersFeaturePages() const { return featurePages && !classicIdentify; }
};

// An expander behind a host bus adapter, with its own drives and an optional SEP.
struct Expander {
    std::string id;
    std::uint8_t phy = 0;                   // adapter phy it hangs on (the first of a wide port)
    std::vector<std::uint8_t> adapterPhys;  // every adapter phy of its port; empty when cascaded
    std::string parent;                     // cascaded: the expander it hangs on
    std::uint8_t parentPhy = 0;             // cascaded: the parent's phy
    bool fanout = false;                    // fanout (30h) rather than edge (20h)
    std::vector<std::pair<std::uint8_t, std::string>>
        links;  // further cables: own phy -> expander id
    Bytes8 sasAddress{};
    std::uint8_t phyCount = 12;
    std::vector<std::unique_ptr<Drive>> drives;
    bool sep = false;
    Bytes8 sepSasAddress{};
    std::uint8_t sepPhy = 0;
    Enclosure sepUnit;  // the SEP's enclosure-services state (expanderCard)
    // Phys that lead back up (to the adapter or the parent expander).
    std::uint8_t UplinkCount() const {
        return adapterPhys.size() > 1 ? static_cast<std::uint8_t>(adapterPhys.size()) : 1;
    }
};

// A CSMI host bus adapter.
struct Hba {
    std::string id;
    std::uint16_t slot = 0;
    std::string model, serial;
    std::uint16_t firmware[4] = {1, 0, 0, 0};  // major, minor, build, release
    std::uint16_t bios[4] = {1, 0, 0, 0};
    PciIdentity pci;
    DriverInfo driver;
    Bytes8 sasAddress{};
    std::uint8_t phyCount = 8;
    std::uint32_t uiNumber = 0;
    AdapterState state;
    std::vector<std::unique_ptr<Drive>> drives;  // directly attached
    std::vector<std::unique_ptr<Expander>> expanders;
};

struct Namespace {
    std::uint32_t id = 1;
    std::uint64_t blocks = 0;
    std::uint32_t blockSize = 512;
    BlockStore media;
};

// An NVMe device on its own PCI function.
struct NvmeDevice {
    std::string id;
    std::uint16_t slot = 0;
    std::string model, serial, firmware;
    PciIdentity pci;
    DriverInfo driver;
    std::uint8_t temperature = 35;  // degrees Celsius
    std::uint8_t percentageUsed = 0;
    std::uint32_t powerOnHours = 1200;
    std::uint8_t criticalWarning = 0;  // bits 0-4 of the health log's critical warning
    std::uint32_t uiNumber = 0;
    std::string location;  // empty: the location text of its PCI address
    std::vector<std::unique_ptr<Namespace>> namespaces;
    // Firmware update: Identify Controller's FRMW byte (bit 0 slot 1 read-only, bits 3:1 the slot
    // count, bit 4 activation without reset), the image Firmware Image Download assembles, the
    // version each slot holds (the running slot holds `firmware`), the running slot, and the
    // slot that runs after the next reset (0: the running one stays).
    std::uint8_t firmwareUpdates = 0x14;
    std::vector<std::uint8_t> firmwareImage;
    std::map<std::uint8_t, std::string> slotFirmware;
    std::uint8_t activeSlot = 1;
    std::uint8_t nextSlot = 0;
};

// Any other storage adapter (an IDE controller with its channels, a software initiator, ...):
// the operating system shows it and its disks; the library sends it no vendor commands.
struct OtherAdapter {
    std::string id;
    std::vector<std::string> hardwareIds;  // empty: from the PCI identity
    bool pciDevice = true;
    PciIdentity pci;
    DriverInfo driver;
    std::string description;
    std::string location;  // empty: the location text of its PCI address (a PCI device)
    std::uint32_t uiNumber = 0;
    std::uint8_t ideChannels = 0;  // an IDE controller: its channels are the storage ports
    std::vector<std::unique_ptr<Drive>> disks;  // IDE: Drive::phy is the channel
};

// A volume with its mount points, lying on extents of the disks.
struct VolumeExtent {
    std::string diskKey;       // "<adapter>&<unit>"
    std::uint64_t offset = 0;  // bytes
    std::uint64_t length = 0;
};
struct Volume {
    std::string name;  // "\\?\Volume{...}\"
    std::vector<std::string> mountPoints;
    std::vector<VolumeExtent> extents;
};

// One row of the system ROM's IPL table.
struct IplEntry {
    std::uint16_t type = 0;
    std::uint8_t bus = 0, device = 0, function = 0;
    std::string description;
};

// One system slot of the SMBIOS table (System Slots, type 9).
struct SmbiosSlot {
    std::string designation;   // empty: string number 0
    std::uint8_t type = 0xA5;  // PCI Express
    std::uint8_t usage = 4;    // current usage: 3 available, 4 in use
    std::uint16_t id = 0;
    std::uint16_t segment = 0;
    std::uint8_t bus = 0;
    std::uint8_t deviceFunction = 0;  // device << 3 | function
};

// The firmware's SMBIOS table (provider 'RSMB', table 0).
struct SmbiosInfo {
    bool present = true;
    std::uint8_t major = 3, minor = 2;
    std::string biosVendor = "ZKT", biosVersion = "Q70 v2.80", biosDate = "05/12/2023";
    std::string manufacturer = "ZKT", product = "QX380 Gen2", version, serial = "SIMSRV0001",
                sku = "QX380-SIM", family = "QX";
    bool legacySystemInfo = false;  // System Information of length 19h: no SKU, no family
    std::uint8_t processors = 2;    // Processor Information structures
    bool slotsConfigured = false;   // false: one slot per adapter with a slot number
    std::vector<SmbiosSlot> slots;
    std::uint32_t fillerBytes = 0;  // OEM structures padding the table to at least this size
};

enum class AdapterKind : std::uint8_t { Controller, Hba, Nvme, Other };

// Everything the machine simulates.
struct Hardware {
    std::string name;
    std::vector<std::unique_ptr<Controller>> controllers;
    std::vector<std::unique_ptr<Hba>> hbas;
    std::vector<std::unique_ptr<NvmeDevice>> nvme;
    std::vector<std::unique_ptr<OtherAdapter>> others;
    std::vector<Volume> volumes;
    bool cellPlatform = false;  // the ACPI tables name cells
    std::vector<IplEntry> ipl;
    bool iplSignature = true;  // the ROM image carries "$IPL"
    SmbiosInfo smbios;
};

}  // namespace sim
