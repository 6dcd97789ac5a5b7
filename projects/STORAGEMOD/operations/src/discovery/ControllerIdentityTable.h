// The controller identity table: which controllers the library knows, by PCI identity. Each row
// binds (vendor, subsystem vendor, device, subsystem device) to a controller name key
// (ATTR_VALUE_CONTROLLER_NAME_*), its firmware family key and its OEM id key. Three companion maps
// (PCI subsystem identity -> name, name -> family, name -> OEM id) extend it for controllers it
// lacks; they count as filled when the name map is not empty. The allowed-controller discovery mask
// decides which named controllers discovery admits.
// Thread-safety: the table is immutable once built (any thread may read it); the companion maps are
// guarded by ControllerIdentityMapsMutex, which their users hold (the lookups take it themselves);
// AllowedControllerMask guards itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/src/Synchronization.h"

// Firmware families and OEM customers of the table's rows, and the names the lookups fall back on.
inline constexpr char ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN[] =
    "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN";
inline constexpr char ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN[] =
    "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN";
inline constexpr char ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER[] =
    "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER";
inline constexpr char ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL[] =
    "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL";
inline constexpr char ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1[] =
    "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1";
inline constexpr char ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH[] =
    "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH";
inline constexpr char ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN[] =
    "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN";
inline constexpr char ATTR_VALUE_CONTROLLER_NAME_GENERIC[] = "ATTR_VALUE_CONTROLLER_NAME_GENERIC";
inline constexpr char ATTR_VALUE_CONTROLLER_NAME_GENERIC_PERVAN[] =
    "ATTR_VALUE_CONTROLLER_NAME_GENERIC_PERVAN";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_VANTOR[] = "ATTR_VALUE_CONTROLLER_OEM_ID_VANTOR";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_MALVEC[] = "ATTR_VALUE_CONTROLLER_OEM_ID_MALVEC";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_QPN[] = "ATTR_VALUE_CONTROLLER_OEM_ID_QPN";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_OSTREL[] = "ATTR_VALUE_CONTROLLER_OEM_ID_OSTREL";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_HESKEL[] = "ATTR_VALUE_CONTROLLER_OEM_ID_HESKEL";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_R4N[] = "ATTR_VALUE_CONTROLLER_OEM_ID_R4N";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_LANTOR[] = "ATTR_VALUE_CONTROLLER_OEM_ID_LANTOR";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_TIBRAN[] = "ATTR_VALUE_CONTROLLER_OEM_ID_TIBRAN";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_SENTRO[] = "ATTR_VALUE_CONTROLLER_OEM_ID_SENTRO";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_VORNICK[] =
    "ATTR_VALUE_CONTROLLER_OEM_ID_VORNICK";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_GORMET[] = "ATTR_VALUE_CONTROLLER_OEM_ID_GORMET";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_WUVE[] = "ATTR_VALUE_CONTROLLER_OEM_ID_WUVE";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_DRAMLEY[] =
    "ATTR_VALUE_CONTROLLER_OEM_ID_DRAMLEY";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_YEV[] = "ATTR_VALUE_CONTROLLER_OEM_ID_YEV";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_FERIX[] = "ATTR_VALUE_CONTROLLER_OEM_ID_FERIX";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_TARVEN[] = "ATTR_VALUE_CONTROLLER_OEM_ID_TARVEN";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_PLANDU[] = "ATTR_VALUE_CONTROLLER_OEM_ID_PLANDU";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_OMBRIX[] = "ATTR_VALUE_CONTROLLER_OEM_ID_OMBRIX";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_PRESTAL[] =
    "ATTR_VALUE_CONTROLLER_OEM_ID_PRESTAL";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_QOZ[] = "ATTR_VALUE_CONTROLLER_OEM_ID_QOZ";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_OEM1[] = "ATTR_VALUE_CONTROLLER_OEM_ID_OEM1";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_OEM2[] = "ATTR_VALUE_CONTROLLER_OEM_ID_OEM2";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_OEM3[] = "ATTR_VALUE_CONTROLLER_OEM_ID_OEM3";
inline constexpr char ATTR_VALUE_CONTROLLER_OEM_ID_OEM4[] = "ATTR_VALUE_CONTROLLER_OEM_ID_OEM4";
// Allowed-controller discovery mask types.
inline constexpr char ATTR_VALUE_MASK_TYPE_ENABLED[] = "ATTR_VALUE_MASK_TYPE_ENABLED";
inline constexpr char ATTR_VALUE_MASK_TYPE_DISABLED[] = "ATTR_VALUE_MASK_TYPE_DISABLED";

// One row of the table.
struct ControllerIdentity {
    std::uint16_t vendorId;  // PCI vendor id; 0 only in the terminator
    std::uint16_t subsystemVendorId;
    std::uint16_t deviceId;
    std::uint16_t subsystemDeviceId;
    std::uint16_t fixedWord;  // 7 in every controller row; no lookup reads it
    std::uint8_t
        anySubsystemDevice;  // 1: every subsystem device id of the subsystem vendor matches
    std::string name;        // ATTR_VALUE_CONTROLLER_NAME_*
    std::string family;      // ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_*
    std::string oemId;       // ATTR_VALUE_CONTROLLER_OEM_ID_*
};

// One row of the companion maps: a subsystem identity (subsystem vendor x 65536 + subsystem
// device) and the name, family and OEM id it stands for.
struct ControllerCompanion {
    std::uint32_t subsystemIdentity;
    const char* name;    // ATTR_VALUE_CONTROLLER_NAME_*
    const char* family;  // ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_*
    const char* oemId;   // ATTR_VALUE_CONTROLLER_OEM_ID_*
};

// The fixed table: Rows() is built on first use and never changed; lookups read from the first row
// to the terminator and the first match decides. Identities travel as the decimal text of a 32-bit
// number (vendor x 65536 + device, subsystem vendor x 65536 + subsystem device). A row matches when
// vendor, device and subsystem vendor are equal and the subsystem device is equal or
// anySubsystemDevice is set; an empty subsystem text matches nothing. Names compare exactly; the
// empty name matches nothing. OfferedNames lists a name of two rows twice (the allowed-controller
// discovery's choices).
class ControllerIdentityTable {
public:
    static constexpr std::size_t kControllerRows = 306;
    static constexpr std::size_t kCompanionRows = 132;

    // The companion rows, in the order the maps are filled.
    static const ControllerCompanion* CompanionRows();

    // The first of kControllerRows + 1 rows; the last is the terminator.
    static const ControllerIdentity* Rows();
    // A PCI identity text as a 32-bit number: blanks, an optional sign ("-" negates), digits up to
    // the first non-digit, modulo 2^32; no digits reads as 0.
    static std::uint32_t ParsePciIdentity(const std::string& text);
    // The first matching row's name (see above); false and name untouched when none matches.
    static bool FindNameByIds(const std::string& subsystemIdentity,
                              const std::string& deviceIdentity, std::string& name);
    // The first row of that name gives its family / OEM id; false when none has it.
    static bool FindFamilyByName(const std::string& name, std::string& family);
    static bool FindOemIdByName(const std::string& name, std::string& oemId);
    // Every row's name, in table order.
    static Common::list<std::string> OfferedNames();
};

// Companion maps, empty until the controller-name lookup of discovery fills them. Hold
// ControllerIdentityMapsMutex while using them.
Common::map<std::string, std::string>& ControllerNamesByPciId();  // subsystem identity text -> name
Common::map<std::string, std::string>& ControllerFamiliesByName();  // name -> family
Common::map<std::string, std::string>& ControllerOemIdsByName();    // name -> OEM id
Common::Synchronization::LeafMutex& ControllerIdentityMapsMutex();

// The allowed-controller discovery mask (start: type ATTR_VALUE_MASK_TYPE_DISABLED, no names).
// The allowed-controller discovery mask, in memory only: type ATTR_VALUE_MASK_TYPE_ENABLED admits
// exactly the listed names, ATTR_VALUE_MASK_TYPE_DISABLED (the start state, with an empty list)
// every name but the listed ones, any other type none.
class AllowedControllerMask {
public:
    static std::string GetMaskType();
    // The names, in the order added, without duplicates.
    static Common::StringList GetNames();
    // The type becomes maskType; the names are emptied and each of names added once.
    static void Set(const std::string& maskType, const Common::list<std::string>& names);
    // Back to the start state.
    static void Reset();
    // Whether the mask admits a controller of that name (see above).
    static bool IsAllowed(const std::string& name);
};

// AllowedControllerMask::IsAllowed.
bool IsControllerNameAllowed(const std::string& name);

// The lookups over the table and the companion maps; identities are decimal texts of 32-bit
// numbers, subsystem first. ResolveControllerName fills the maps once (from CompanionRows(), later
// rows replacing earlier ones, then the generic controller's family) and answers the table's name,
// else the name map's for the subsystem identity (logged, category 8, as missing from the table),
// else ATTR_VALUE_CONTROLLER_NAME_GENERIC while generic controllers are supported
// (WriteSetCapabilityMask::GenericControllerSupport), else empty; two empty texts only fill the
// maps. LookupControllerFirmwareFamily: the table's, else the map's, else _PERVAN for
// ATTR_VALUE_CONTROLLER_NAME_GENERIC_PERVAN, else _UNKNOWN. LookupControllerOemId: the table's,
// else the map's, else ATTR_VALUE_CONTROLLER_OEM_ID_QPN. IsPervanControllerOnType2Driver: a Pervan
// controller under the HBA driver (adapter type 2), which discovery marks as on the wrong driver.
std::string ResolveControllerName(const std::string& subsystemIdentity,
                                  const std::string& deviceIdentity);
std::string LookupControllerFirmwareFamily(const std::string& name);
std::string LookupControllerOemId(const std::string& name);
bool IsPervanControllerOnType2Driver(const std::string& name, std::uint32_t adapterType);
