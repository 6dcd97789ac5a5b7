// The configuration compiler: walks a machine configuration's JSON tree section by section and
// builds the firmware state of Model.h and the fault rules; each section is loaded by the file
// named after it (Config.cpp the top level, LoadControllers.cpp, LoadDrives.cpp,
// LoadLogicalDrives.cpp, LoadHbas.cpp, LoadNvme.cpp, LoadFaults.cpp, ...). Every step returns false
// on the first error, which the reader keeps; nothing is half built, as the hardware is handed out
// only when the whole tree compiled.
// Internal to sim/src/config/; one compiler per compilation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/src/Faults.h"
#include "sim/src/Model.h"
#include "sim/src/config/Config.h"
#include "sim/src/config/JsonReader.h"
#include "sim/src/controller/ControllerFirmware.h"

namespace sim::config {

// The smallest disk (drive or namespace) the loader takes, in blocks: room for a partition table.
inline constexpr std::uint64_t kMinDiskBlocks = 2048;

std::string Lower(std::string s);
std::string Upper(std::string s);

// Deterministic invented identifiers (a made-up organisation id 0C1A00).
Bytes8 MakeSasAddress(std::uint8_t adapter, std::uint16_t device, std::uint8_t kind);
bool ParseSasAddress(const std::string& text, Bytes8& out);
// 1-32 of [A-Za-z0-9_-].
bool ValidId(const std::string& id);

class Compiler {
public:
    Compiler(const std::string& source) : r_(source) {}

    CompiledConfiguration Run(const std::string& text);

private:
    // One logical drive as the configuration asks for it, before arrays and offsets are known.
    struct LdPlan {
        std::string path;
        LogicalDriveSpec spec;
        std::string raid;
        double gb = 0;
        bool sized = false;
        std::uint32_t stripKib = 256;
        std::string label;
        bool exposed = true;
        bool external = false;
        std::uint8_t boxIndex = 0;
        const json* source = nullptr;
        std::string status = "ok";
        std::int64_t start = -1;  // blocks from the start of the drives; -1: after the last one
        std::uint8_t redundantCablingFlags = 0;
        std::vector<std::uint16_t> key;                       // sorted drive set
        std::vector<std::uint16_t> originalDrives;            // before a transformation under way
        std::map<std::uint16_t, std::uint16_t> pairedDrives;  // mirror pair entry by drive index
        std::uint64_t blocksLeft = 0;                         // to rebuild or expand
        std::vector<std::uint16_t> replacing;                 // drives being rebuilt
        std::optional<std::uint16_t> cacheFor;  // an SSD cache unit: its primary's number
    };
    // Spare drive indexes by the sorted drive set of the array they serve.
    using SparesByArray = std::map<std::vector<std::uint16_t>, std::vector<std::uint16_t>>;
    struct PendingPartitions {
        const json* source;
        std::string path;
        Drive* drive;
    };
    struct LinkCheck {
        std::string path;
        const Hba* hba;
        std::string to;
    };
    // A partition table being laid out on one disk (LoadPartitions.cpp).
    struct PartitionTable;

    // Config.cpp
    std::string SyntaxError(const std::string& text, std::size_t byte, const std::string& what);
    bool Top(const json& root);

    // LoadAdapterIdentity.cpp
    bool AdapterId(const json& j, const std::string& path, std::string& id);
    bool Pci(const json& j, const std::string& path, PciIdentity& pci, bool required);
    bool Driver(const json& j, const std::string& path, DriverInfo& d, const char* service,
                const char* name, const char* version);
    bool State(const json& j, const std::string& path, AdapterState& state);
    bool Version(const json& j, const std::string& path, const char* key, std::uint16_t (&out)[4]);

    // LoadControllers.cpp
    bool ControllerAt(const json& j, const std::string& path);
    bool ControllerIdentity(const json& j, const std::string& path, Controller& c);
    bool RunningTransformations(const json& j, const std::string& path, Controller& c);
    bool ControllerCache(const json& j, const std::string& path, Controller& c);
    bool DriveSupport(const json& j, const std::string& path, Controller& c);
    bool ControllerPower(const json& j, const std::string& path, Controller& c);
    bool ControllerSpdm(const json& j, const std::string& path, Controller& c);
    // LoadSsdCaching.cpp
    bool SsdCaching(const json& j, const std::string& path, Controller& c);
    bool ControllerEncryption(const json& j, const std::string& path, Controller& c);
    bool ManagedSed(const json& j, const std::string& path, Controller& c);
    bool Overrides(const json& j, const std::string& path, ReplyOverrides& o);
    bool OverrideField(const json& fj, const std::string& at, const std::string& structure,
                       bool named, FieldOverride& f);
    bool Events(const json& j, const std::string& path, Controller& c);
    bool RisEvents(const json& j, const std::string& path, Controller& c);
    bool ControllerLimits(const json& j, const std::string& path, Controller& c);
    bool ControllerParameters(const json& j, const std::string& path, Controller& c,
                              std::uint8_t adapterNo);
    bool PredictiveSpareRebuild(const json& p, const std::string& path, Controller& c,
                                ControllerParameterSpec& params);
    bool Ports(const json& j, const std::string& path, Controller& c);
    bool PortCable(const json& pj, const std::string& path, Port& p);
    bool PortProtocol(const json& pj, const std::string& path, Port& p);
    bool PendingPortModes(const json& j, const std::string& path, Controller& c);
    bool Sensors(const json& j, const std::string& path, Controller& c);
    bool Activation(const json& j, const std::string& path, Controller& c);
    // A port a drive or enclosure names: one of the listed ports, or (none listed) added.
    bool UsePort(Controller& c, bool portsGiven, const std::string& name, const std::string& at);

    // LoadDrives.cpp
    bool DriveCommon(const json& j, const std::string& path, Drive& d, std::uint8_t adapter,
                     std::uint16_t serialNo, const std::string& adapterId);
    static bool ParseBay(const std::string& text, Drive& d);
    bool DriveList(const json& j, const std::string& at,
                   const std::map<std::string, Drive*>& byLocation,
                   std::vector<std::uint16_t>& out);
    bool ControllerDrives(const json& j, const std::string& path, Controller& c,
                          std::uint8_t adapterNo, bool portsGiven,
                          std::map<std::string, Drive*>& byLocation,
                          std::set<std::uint16_t>& indexes);

    // LoadEnclosures.cpp
    bool Enclosures(const json& j, const std::string& path, Controller& c, std::uint8_t adapterNo,
                    bool portsGiven, std::uint16_t& nextIndex);
    bool EnclosureHealth(const json& j, const std::string& at, Enclosure& e);
    bool EnclosurePaths(const json& j, const std::string& at, Enclosure& e);
    bool EnclosureBackplane(const json& j, const std::string& at, Enclosure& e);
    // A device's paths beyond its own port and box (path 0), up to eight in all, and the active
    // one ("paths", "activePath").
    bool DevicePaths(const json& j, const std::string& at, const std::string& port,
                     std::uint8_t box, std::vector<DevicePath>& paths, std::uint8_t& activePath);
    // What a RAID controller's drive reports beyond the shared fields: paths, encryption, PCIe,
    // health, sanitize, native block size, self-encryption and foreign key identifiers.
    bool ControllerDriveExtras(const json& j, const std::string& at, Drive& d);
    // A self-encrypting drive's secrets ("psid", "foreignKey"), kept as salted hashes in the
    // controller's managed-SED state under the drive's index, never as text.
    bool DriveSecrets(const json& j, const std::string& at, const Drive& d, ManagedSedState& m);
    bool CageExpanders(const std::string& path, Controller& c, std::uint8_t adapterNo,
                       std::uint16_t& nextIndex);
    bool DrivesFitTheirEnclosures(const std::string& path, const Controller& c);

    // LoadReportedDevices.cpp
    bool Devices(const json& j, const std::string& path, Controller& c, std::uint16_t& nextIndex);
    bool TapeIdentity(const json& dj, const std::string& at, const Controller& c,
                      ReportedDevice& d);
    bool ExternalControllerIdentity(const json& dj, const std::string& at, ReportedDevice& d);

    // LoadLogicalDrives.cpp
    bool LogicalDrives(const json& j, const std::string& path, Controller& c,
                       const std::map<std::string, Drive*>& byLocation);
    bool PlanLogicalDrive(const json& lj, const std::string& at, const Controller& c,
                          const std::map<std::string, Drive*>& byLocation,
                          std::set<std::uint16_t>& numbers, std::uint16_t& nextNumber, LdPlan& p);
    bool Transformation(const json& lj, const std::string& at,
                        const std::map<std::string, Drive*>& byLocation, LdPlan& p);
    bool PairedDrives(const json& lj, const std::string& at, LdPlan& p);
    bool ArraysShareWholeDriveSets(const std::vector<LdPlan>& plans);
    bool Spares(const json& spares, const std::string& path,
                const std::map<std::string, Drive*>& byLocation, const std::vector<LdPlan>& plans,
                SparesByArray& sparesByArray);
    bool SizeLogicalDrive(const Controller& c, LdPlan& p, std::uint64_t& offset);
    bool BuildLogicalDrive(Controller& c, const LdPlan& p);

    // LoadHbas.cpp
    bool HbaAt(const json& j, const std::string& path);
    bool HbaIdentity(const json& j, const std::string& path, Hba& h, std::uint8_t adapterNo);
    bool HbaDrive(const json& dj, const std::string& at, std::uint8_t adapterNo,
                  std::uint16_t serialNo, const std::string& adapterId, std::uint8_t phyCount,
                  std::set<std::uint8_t>& phys, std::vector<std::unique_ptr<Drive>>& into);
    bool ExpanderAt(const json& ej, const std::string& at, std::size_t i, Hba& h,
                    std::uint8_t adapterNo, std::set<std::uint8_t>& phys, std::uint16_t& serialNo);
    bool ExpanderUplink(const json& ej, const std::string& at, const Hba& h, Expander& e,
                        std::set<std::uint8_t>& phys, std::set<std::uint8_t>& expPhys);
    static void ExpanderSep(Expander& e, std::uint8_t adapterNo, std::size_t i,
                            std::set<std::uint8_t>& expPhys);
    bool ExpanderLinks(const json& ej, const std::string& at, const Hba& h, Expander& e,
                       std::set<std::uint8_t>& expPhys);
    bool LinksReachExpanders(const Hba& h);
    bool HbaPartitions(const Hba& h);

    // LoadNvme.cpp
    bool NvmeAt(const json& j, const std::string& path);

    // LoadOtherAdapters.cpp
    bool OtherAt(const json& j, const std::string& path);

    // LoadPartitions.cpp
    bool Partitions(const json& owner, const std::string& path, BlockStore& media,
                    std::uint32_t blockSize, std::uint64_t blocks, const std::string& key);
    bool PartitionEntry(const json& ej, const std::string& eat, std::size_t i, PartitionTable& t);
    static void WriteGpt(PartitionTable& t, BlockStore& media);
    bool MountList(const json& j, const std::string& path, std::vector<std::string>& out);
    void AddVolume(Volume v);
    bool VolumeAt(const json& j, const std::string& path);

    // LoadFirmwareTables.cpp
    bool Rom(const json& root);
    bool Smbios(const json& root);

    // LoadFaults.cpp
    bool FaultAt(const json& j, const std::string& path);

    Reader r_;
    std::unique_ptr<Hardware> hw_;
    std::vector<PendingPartitions> pendingPartitions_;
    std::vector<LinkCheck> linkChecks_;
    std::map<std::string, std::set<std::uint8_t>> expanderPhys_;
    std::set<std::string> diskKeys_;
    std::vector<FaultRule> faults_;
    std::set<std::string> ids_;
};

}  // namespace sim::config
