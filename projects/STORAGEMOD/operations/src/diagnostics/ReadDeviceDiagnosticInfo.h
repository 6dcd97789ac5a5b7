// Operations::ReadDeviceDiagnosticInfo: the device diagnostic read, and what its collectors and
// decoders share. It answers SUCCESS with the device's tree under ATTR_NAME_DIAGNOSTIC_DATA (root
// {ATTR_NAME_TYPE, ATTR_NAME_ASSOCIATION}); the tree lives on the result, never the device; failed
// commands show in the tree, never the status. The collectors (collectors/) add each device kind's
// structures; an array's visit writes the root alone.
// Nodes are AttributeComposites named by kind; children keep attachment order (attached before
// filled). Value members are leaves (ReceiveLeaf), read as member nodes; FindChildByName makes only
// the node it finds, so annotations change it in place.
// On request only (action mask 0, kind 0); unavailable (_OFA_ACTIVE) while an activation of the
// controller above runs or is about to. One thread at a time, under the device's tree mutex.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "COMMANDMOD/catalogue/src/TypeProxy.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/status/CommandStatus.h"
#include "COMMON/inc/Containers.h"
#include "COMMON/inc/CopyPtr.h"
#include "COMMON/inc/SharedPtr.h"
#include "STORAGEMOD/operations/src/diagnostics/DiagnosticKeys.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/AttributeComposite.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/DevicePtr.h"

namespace StructureCatalogue {
class Catalogue;
}
class BMICDevice;
class SCSIDevice;
namespace Schema {
class ArrayController;
class LogicalDrive;
}  // namespace Schema

namespace Operations::FeaturePageFrame {
struct PageRow;
}

namespace Operations {

// The decoding left aside on this thread while it is open; they nest. The drive decoders whose
// nodes the read does not look at again (drive status with its annotations, monitoring statistics,
// serial error log, extended drive data, NVMe health log) attach their structure node at once and
// leave its filling, from a copy of the bytes and exclusions, to the list; whoever takes it runs it
// in order, on one thread, before reading the tree (a report reads on one thread and renders on
// others).
class DecodingAside {
public:
    using Jobs = std::vector<std::function<void()>>;

    DecodingAside();
    ~DecodingAside();
    DecodingAside(const DecodingAside&) = delete;
    DecodingAside& operator=(const DecodingAside&) = delete;

    // The decoding left so far, in order; none is left afterwards.
    Jobs Take();
    // The one open on this thread (null: decoders decode at once).
    static DecodingAside* Current();
    void Leave(std::function<void()> job);

private:
    Jobs jobs_;
    DecodingAside* outer_;
};

// The first construction registers the standard field formatters once per process.
class ReadDeviceDiagnosticInfo : public Schema::VisitorArray,
                                 public Schema::VisitorArrayController,
                                 public Schema::VisitorExternalArrayController,
                                 public Schema::VisitorDriveCage,
                                 public Schema::VisitorExpander,
                                 public Schema::VisitorHostBusAdapter,
                                 public Schema::VisitorLogicalDrive,
                                 public Schema::VisitorPhysicalDrive,
                                 public Schema::VisitorNonQuorvexPhysicalDrive,
                                 public Schema::VisitorSEP,
                                 public Schema::VisitorStorageEnclosure,
                                 public Schema::VisitorTapeDrive,
                                 public Core::DeviceOperation,
                                 public Core::AttributeCompositePublisher {
public:
    using Node = Common::shared_ptr<Core::AttributeComposite>;
    using BitMap = std::array<unsigned char, 16>;
    // A Sense Feature Pages reply (1024 bytes), as the decoders read it.
    using FeaturePages = Common::copy_ptr<SenseFeaturePagesTrait::Structure>;

    // One field exclusion: (structure, member), compared exactly.
    struct tBlackListType {
        std::string structure;
        std::string member;
    };

    // Action mask 0; registers the standard formatters on the first construction in the process.
    ReadDeviceDiagnosticInfo();
    ~ReadDeviceDiagnosticInfo() override;

    // The retry pauses all commands of one device's visit may spend together (BmicRetryBudget).
    static constexpr std::uint32_t kVisitRetryBudgetMilliseconds = 60000;

    // Registers the standard field formatters, once per process (later calls do nothing).
    static void RegisterFormatters();

    const char* GetName() const override { return OPERATION_READ_DEVICE_DIAGNOSTIC_INFO; }
    int GetKind() const override { return KIND_READ; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::ExternalArrayController& device) override;
    Core::OperationReturn visit(Schema::DriveCage& device) override;
    Core::OperationReturn visit(Schema::Expander& device) override;
    Core::OperationReturn visit(Schema::HostBusAdapter& device) override;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Core::OperationReturn visit(Schema::NonQuorvexPhysicalDrive& device) override;
    Core::OperationReturn visit(Schema::SEP& device) override;
    Core::OperationReturn visit(Schema::StorageEnclosure& device) override;
    Core::OperationReturn visit(Schema::TapeDrive& device) override;

    // Decodes a catalogued structure's fields in catalogue order within the `length` bytes at
    // `data` into `node`: a member node {TYPE, SIZE, OFFSET, NAME into the catalogue, VALUE as the
    // field's formatter writes it}; a nested structure a member-structure node with an instance
    // node per whole element ({OFFSET, SIZE}), offsets from the element's first byte. Left out
    // without a trace: reserved fields, fields not wholly inside, secret fields, and those excluded
    // for the device's controller (the encryption members of PHYSICAL_DRIVE_STATUS without
    // encryption support, its authentication members without that support; built once per object
    // from the owning controller, none without one). An uncatalogued name adds nothing; `device`
    // may be empty (then only a list built before applies).
    void DecodeStructure(const char* name, const void* data, std::uint64_t length, Node node,
                         Core::DevicePtr device);
    // The same over another catalogue and formatter registry.
    void DecodeStructure(const StructureCatalogue::Catalogue& catalogue,
                         const TypeProxyRegistry& formatters, const char* name, const void* data,
                         std::uint64_t length, Node node, Core::DevicePtr device);

    // DecodeStructure followed by then(the bytes), left to the open DecodingAside when there is
    // one: node is attached already and nothing reads it before the list is run.
    using AfterDecoding = std::function<void(std::span<const std::uint8_t>)>;
    void DecodeStructureAside(const char* name, const void* data, std::uint64_t length, Node node,
                              Core::DevicePtr device, AfterDecoding then = AfterDecoding());

    // True when (structure, member) is excluded; builds the list first when it is not built and
    // device is not empty.
    bool IsFieldExcluded(const char* structure, const char* member, Core::DevicePtr device);
    // True when the list names a member of structure; builds the list first as IsFieldExcluded
    // does.
    bool ExcludesMembersOf(const char* structure, Core::DevicePtr device);
    // Empties the list; the next call with a device builds it again.
    void ResetFieldExclusions();

    // Tree helpers.
    // The first child whose ATTR_NAME_NAME reads exactly name (a leaf made its node, in place);
    // else a new, detached, empty node.
    static Node FindChildByName(const Node& parent, const std::string& name);
    // Attaches a new node (kind, value map) to parent and answers it.
    static Node AddNode(const Node& parent, const char* kind, const Core::AttributeMap& value);
    // The same with the map moved where the node holds it (a decoder's map is not copied).
    static Node AddNode(const Node& parent, const char* kind, Core::AttributeMap&& value);
    // A structure node {ATTR_NAME_NAME: name} attached to parent; name must outlive the tree.
    static Node AddStructureNode(const Node& parent, const char* name);
    // A value member {the entries shared holds, VALUE: value} attached to parent as a leaf (its
    // node made only when a reader asks); shared holds an attribute map without VALUE.
    static void AddMemberLeaf(const Node& parent, const Core::AttributeValue& shared,
                              std::string value);
    // The entries a hand-built member shares with the same member of every drive (all but its
    // VALUE): make()'s map, made on the thread's first call for key and kept. key names the
    // member by its type, size and name, the texts literals (told apart by address).
    using MemberKey = std::tuple<const char*, unsigned char, const char*>;
    template <class Make>
    static const Core::AttributeValue& SharedMemberEntries(const MemberKey& key, Make&& make) {
        thread_local std::map<MemberKey, Core::AttributeValue> known;
        auto found = known.find(key);
        if (found == known.end()) found = known.emplace(key, Core::AttributeValue(make())).first;
        return found->second;
    }
    // A hand-built text member {TYPE "char []", SIZE characters (64-bit), NAME, VALUE}.
    static void AddTextMember(const Node& parent, const char* name, const std::string& value);

    // Bit `bit` (bit % 8 of byte bit / 8) of a 16-byte map; false above 127 without reading.
    static bool IsBitSet(const unsigned char* map, std::uint64_t bit);
    // 16 zero bytes with the first min(size, 16) bytes at data copied over them.
    static BitMap CopyUpTo16Bytes(const void* data, const std::uint64_t& size);

    // Feature-page decoders (featurepages/): each finds its page and sub-page in the reply and,
    // when present, attaches its structure node to parent with the page's members and the meaning
    // of each flag bit (featurepages/FeaturePageFrame.h); an absent page adds nothing.
    void DecodeFeaturePage1Cache(const FeaturePages& pages, Node parent);
    void DecodeFeaturePage1LUCache(const FeaturePages& pages, Node parent);
    void DecodeFeaturePage1Cache3(const FeaturePages& pages, Node parent);
    void DecodeFeaturePage2RAID(const FeaturePages& pages, Node parent);
    void DecodeFeaturePage3Backup(const FeaturePages& pages, Node parent);
    void DecodeFeaturePage4Background(const FeaturePages& pages, Node parent);
    void DecodeFeaturePage4Erase(const FeaturePages& pages, Node parent);
    void DecodeFeaturePage5Connectivity(const FeaturePages& pages, Node parent);
    void DecodeFeaturePage6Drive(const FeaturePages& pages, Node parent);
    void DecodeFeaturePage10PLDM(const FeaturePages& pages, Node parent);
    void DecodeFeaturePage11ManagedSED(const FeaturePages& pages, Node parent);
    void DecodeEncryptionFeaturePage(const FeaturePages& pages, Node parent);
    // Sub-page 2 (laid out as the AIO sub-page) only when sub-page 1 is there.
    void DecodeIOFeaturePage(const FeaturePages& pages, Node parent);
    void DecodePowerManagementFeaturePage(const FeaturePages& pages, Node parent);
    void DecodeSoftwareRaidFeaturePage(const FeaturePages& pages, Node parent);
    void DecodeDurvishFeaturePage(const FeaturePages& pages, Node parent);
    void DecodeMiscFeaturePage(const FeaturePages& pages, Node parent);
    void DecodeNVMeFeaturePage(const FeaturePages& pages, Node parent);
    void DecodePerformDeviceMgmtFeaturePage(const FeaturePages& pages, Node parent);
    void DecodeOOBCommandFeaturePage(const FeaturePages& pages, Node parent);
    void DecodeIdControllerFeaturePage(const FeaturePages& pages, Node parent);
    void DecodeControllerParameterFeaturePage(const FeaturePages& pages, Node parent);
    void DecodeOFAFeaturePage(const FeaturePages& pages, Node parent);
    void DecodeBPDiscoveryProtocolFeaturePage(const FeaturePages& pages, Node parent);
    void DecodeManufacturingDataFeaturePage(const FeaturePages& pages, Node parent);
    void DecodeSecurityFeaturePage(const FeaturePages& pages, Node parent);
    void DecodeSPDMFeaturePage(const FeaturePages& pages, Node parent);
    void DecodeIdPhysDriveFeaturePage(const FeaturePages& pages, Node parent);
    void DecodeOneControllerParamFeaturePage(const FeaturePages& pages, Node parent);
    void DecodeOneControllerFuncFeaturePage(const FeaturePages& pages, Node parent);

    // The feature-page sweep: one Sense Feature Pages command (61h, every page) on transport,
    // then every decoder above over a copy of the reply, in ascending page and sub-page order, all
    // under parent. A rejected command adds nothing. controller is passed along, not read.
    void DecodeFeaturePages(Schema::ArrayController& controller, BMICDevice& transport,
                            Node parent);

    // Command status entries and the reads that leave them (DiagnosticCommandReads.cpp).
    // A failed command's node: a structure node {ATTR_NAME_NAME: name} attached to parent, holding
    // the error entry "i32LowLevelStatus" when the command never reached the device, else the five
    // "wCommandStatus", "bScsiStatus", "bSenseKey", "bASC", "bASCQ". name must outlive the tree.
    template <class Command>
    static void AddCommandStatus(const Command& command, const char* name, Node parent) {
        AddCommandStatusOf(static_cast<const SCSIStatus&>(command), name, parent);
    }
    static void AddCommandStatusOf(const SCSIStatus& status, const char* name, const Node& parent);
    // The backplane discovery protocol sets in force (0), pending (1) and default (2) of a
    // controller; a failure stops the sending and every later set repeats its status.
    void ReadBackplaneDiscoveryProtocol(Core::Device& device, Node parent);
    // One set's node from a 98-byte reply: decoded members and a per-port view of at most 16
    // connectors.
    void DecodeBackplaneDiscoveryProtocol(Node parent, const unsigned char* reply,
                                          std::uint64_t length, Core::Device& device, int setIndex);
    static const char* DiscoveryProtocolText(unsigned value);
    static const char* FoundProtocolText(unsigned value);
    // Enclosure subcomponent versions: the SES pages 01h and 07h, or READ BUFFER D0h.
    void ReadSESSubcomponentVersions(SCSIDevice& enclosure, Node parent);
    void ReadBufferSubcomponentVersions(SCSIDevice& enclosure, Node parent);
    // A drive's SKU and part number through its controller, when both report they exist.
    void ReadExtendedDriveData(Core::Device& device, Node parent, unsigned short driveNumber);

    // The controller collector (collectors/ControllerCollector.cpp): IDENTIFY_CONTROLLER first,
    // then the feature pages (when the identity data says the controller keeps them), the local
    // NVRAM dump its board or firmware family keeps (none on QBX_SKELDOR; secret fields read
    // zero) and the backplane discovery protocol sets; a refused command leaves its failure
    // record and the sequence goes on. The visit of Schema::ArrayController.
    Core::OperationReturn VisitArrayController(Schema::ArrayController& controller);
    // Explains the identity's flag members up to dwEvenMoreControllerFlags (the latter only when
    // the fixed fields reach past it), the three 128-drive maps with one drive entry per set bit,
    // and the redundant-controller group (collectors/ControllerIdentityFlags.cpp).
    void ExplainIdentityFlags(const Common::copy_ptr<BmicBytes<1024>>& identify,
                              const Node& structure);
    // Explains the identity's extra controller flags (fixed fields past 286), the extended drive
    // maps, encryption status and reboot reasons (beyond 128 drives) and the managed SED mode
    // status under its structure node (collectors/ControllerIdentityExplained.cpp).
    void ExplainIdentityExtended(const BMICDevice& bmic,
                                 const Common::copy_ptr<BmicBytes<1024>>& identify,
                                 const Node& structure);
    // The logical-drive collector (collectors/LogicalDriveCollector.cpp): IDENTIFY_LOGICAL_DRIVE,
    // LOGICAL_DRIVE_CONFIG, LOGICAL_DRIVE_STATUS, MIRROR_DRIVE_PAIR_INFO (mirrored and
    // parity-group levels only), then VPD pages 80h and 83h of its disk; a refused command leaves
    // its failure record and the sequence goes on. A drive whose ATTR_NAME_DRIVE_NUMBER is not a
    // decimal number up to 65535 sends nothing and keeps an empty root.
    Core::OperationReturn VisitLogicalDrive(Schema::LogicalDrive& drive);
    // The status and mirror-pair steps of that visit (collectors/LogicalDriveStatusCollector.cpp):
    // each reads its structure for logical drive `number` and explains it under root; driveSet
    // (drives 0-127 of LOGICAL_DRIVE_CONFIG's data and spare maps) picks the per-drive entries.
    void CollectLogicalDriveStatus(Schema::LogicalDrive& drive, std::uint16_t number,
                                   const BitMap& driveSet, const Node& root);
    void CollectMirrorDrivePairs(Schema::LogicalDrive& drive, std::uint16_t number,
                                 const BitMap& driveSet, const Node& root);
    // Drive cage (SENSE_BUS_PARAMETERS at its box index and bay offset), expander and external
    // array controller (PHYSICAL_DRIVE_STATUS of their device number; the external controller
    // also DEVICE_INFO from its attributes) and host bus adapter (HOST_BUS_ADAPTER_INFO from its
    // attributes, no command) (collectors/DeviceInfoCollectors.cpp).
    Core::OperationReturn VisitDriveCage(Schema::DriveCage& cage);
    Core::OperationReturn VisitExpander(Schema::Expander& expander);
    Core::OperationReturn VisitExternalArrayController(Schema::ExternalArrayController& controller);
    Core::OperationReturn VisitHostBusAdapter(Schema::HostBusAdapter& adapter);
    // The boards whose local NVRAM has the 1 KiB layout, as SwapHalfWords(dwBoardID) reads.
    static bool IsGantrelBoard(std::uint32_t boardId);
    // Drive and box structure decoders (structures/). Each reads its structure with one command
    // of its own and attaches the structure node with the meanings of its members, or the failed
    // command's node, to parent.
    // PHYSICAL_DRIVE_STATUS (15h) of the device numbered *deviceNumber, at the LUN of a physical
    // drive (0 for other devices and for a device outside the tree). Resets the exclusions first.
    void DecodePhysicalDriveStatus(BMICDevice& transport, Node parent,
                                   const unsigned short* deviceNumber);
    // MODE_SENSE_10: the header bytes and one instance per mode page, in page-code order.
    void DecodeModeSense10(SCSIDevice& drive, Node parent);
    // NVME_LOG_PAGE (AAh, health log) of the drive numbered driveNumber, only when the drive says
    // ATTR_NAME_DRIVE_HEALTH_LOG_SUPPORT is true.
    void DecodeNVMeLogPage(Core::Device& drive, Node parent, unsigned short driveNumber);
    // SENSE_BUS_PARAMETERS (65h) of the box at (second x 256 + first): connection flags read by
    // the controller's SAS support, device lists, modules and, above 128 drives, the extended maps.
    void DecodeSenseBusParameters(BMICDevice& transport, Node parent, const unsigned char& second,
                                  const unsigned char& first);
    // Controller structure decoders (structures/): each reads one structure of the controller
    // and hangs its node, with the meanings of chosen members, under parent; a failed command
    // leaves its failure node instead.
    // CACHE_CONFIG_STATUS (C1h): accelerator state per existing logical drive, sizes, flags,
    // disable reason, NVRAM load status and backup-power members.
    void DecodeCacheConfigStatus(BMICDevice& transport, Node parent);
    // GET_POWER_MODE (EEh 1) then GET_DEFAULT_POWER_MODE (EEh 3); the second is sent whatever
    // became of the first.
    void DecodePowerMode(BMICDevice& transport, Node parent);
    // OFA_INITIATE_STATUS_DATA (D4h 3), by the catalogue alone.
    void DecodeOFAInitiateStatus(Core::Device& controller, Node parent);
    // OFA_RESPONSE_DATA (D4h 1) with a node per named validation failure bit that is set.
    void DecodeOFAResponse(Core::Device& controller, Node parent);
    // OOB_MESSAGE_INTERFACE (80h 60000h): active and pending interfaces and their I2C fields.
    void DecodeOOBMessageInterface(Core::Device& controller, Node parent);
    // CONTROLLER_MANUFACTURING_DATA from the controller's own manufacturing data read, OEM1
    // layout only; nothing at all when the read is missing or fails.
    void DecodeControllerManufacturingData(Core::Device& controller, Node parent);

    // CONTROLLER_PARAMETERS (64h) with the meaning of its settings; the configured logical drive
    // count comes from IDENTIFY_CONTROLLER, the notify-driver and spin-down flags only when the
    // controller answers feature page 0Eh sub-page 5. sVESKPassword never shows.
    void DecodeControllerParameters(Core::Device& controller, BMICDevice& transport, Node parent);

    // ERASE_STATE (E5h): the physical and logical erase-state arrays at the places the structure
    // gives, with an index entry per drive whose state is not 0.
    void DecodeEraseState(BMICDevice& transport, Node parent);
    // SENSE_EXPANSION_ABILITY (59h): the support flags in both states and the transformation
    // status of each logical drive whose number text is in drives; beyond 32 logical drives also
    // the extended status array.
    void DecodeExpansionAbility(BMICDevice& transport, Node parent,
                                const Common::set<std::string>& drives);

    // MNP_STATUS (72h), SENSOR_INFO (78h): as the catalogue decodes them.
    void DecodeMNPStatus(BMICDevice& transport, Node parent);
    void DecodeSensorInfo(BMICDevice& transport, Node parent);
    // SUBSYSTEM_PARAMETERS (66h) with the HBA firmware and option ROM revision texts as meta
    // values.
    void DecodeSubsystemParameters(BMICDevice& transport, Node parent);
    // MAINTENANCE_OPERATION (17h): an index entry per drive whose flag byte is not 0 with its
    // flags; beyond 128 drives also the extended flag array.
    void DecodeMaintenanceOperation(BMICDevice& transport, Node parent);

    // SURFACE_STATUS (70h): index entries for the elements whose drive or logical drive exists
    // below the controller, the current volume's key on controllers with extended drive maps, and
    // the extended arrays the structure's fixed length reaches.
    void DecodeSurfaceStatus(BMICDevice& transport, Node parent);

    // VPD_PAGE_80: the unit serial number as the device gives it (never past the bytes
    // received); VPD_PAGE_83: one instance per designation descriptor with its eight members.
    void DecodeVPDPage80(SCSIDevice& transport, Node parent);
    void DecodeVPDPage83(SCSIDevice& transport, Node parent);
    // ORVEX_WEAR_GAUGE of a solid-state drive, from the wear attributes its read set; no command.
    void DecodeWearGauge(Core::Device& drive, Node parent);

    // Device keys.
    static Core::AttributeMap MakeUniqueIdKey(Core::Device& device);
    static Core::AttributeMap MakeDeviceNumberKey(unsigned short deviceNumber);
    static Core::AttributeMap MakeDeviceNumberKey(unsigned short driveIndex,
                                                  const Core::DevicePtr& device);
    static Core::AttributeMap MakeLogicalDriveKey(unsigned short driveNumber);
    // With an array controller at or below the device's adapter publishing
    // ATTR_NAME_DRIVES_PER_PORT (decimal): (n / 7) x drives-per-port + n % 7 in 16 bits; else n.
    static unsigned short DeviceNumberFromDriveIndex(unsigned short driveIndex,
                                                     const Core::DevicePtr& device);

    // Value helpers.
    // The value with its two 16-bit halves exchanged (board identifiers are compared that way).
    static std::uint32_t SwapHalfWords(std::uint32_t value);
    static const char* FanModuleStatusText(unsigned code);
    static const char* PowerSupplyModuleStatusText(unsigned code);
    // Exactly length characters as they are, NULs included.
    static std::string CharFieldText(const void* data, std::uint64_t length);

    // Formatting shortcuts: the number text a temporary NumberTypeProxy<T,1> writes.
    template <typename T>
    static std::string FormatNumber(const void* data, const std::uint64_t& size) {
        std::string text;
        NumberTypeProxy<T, 1>(std::string())
            .Write(static_cast<const unsigned char*>(data), size, text);
        return text;
    }
    static std::string FormatByte(const void* data);
    static std::string FormatWord(const void* data);
    static std::string FormatDword(const void* data);

protected:
    // The device handle the feature-page decoders decode with: empty, so they never build the
    // exclusion list.
    Core::DevicePtr deviceHandle_;

private:
    // Runs one frame row over pages under parent; true when its record was found.
    bool DecodeFeaturePageRow(const FeaturePages& pages, const FeaturePageFrame::PageRow& row,
                              const Node& parent);
    // The device's root node ({TYPE, ASSOCIATION}), published on result at once.
    static Node PublishRoot(Core::Device& device, const char* typeWord,
                            Core::OperationReturn& result);
    // The result of a visit that writes the root alone.
    static Core::OperationReturn RootOnly(Core::Device& device, const char* typeWord);
    // The local NVRAM dump of the controller collector.
    void DumpLocalNVRAM(Schema::ArrayController& controller, std::uint32_t boardId,
                        const Node& root);
    void BuildFieldExclusions(const Core::DevicePtr& device);

    Common::vector<tBlackListType> exclusions_;
    bool exclusionsBuilt_ = false;
    // The list as decoding set aside holds it, made once per list (none until asked).
    std::shared_ptr<const Common::vector<tBlackListType>> exclusionsAside_;
};

}  // namespace Operations
