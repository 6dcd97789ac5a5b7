// The configuration module's operations of creating, clearing and deleting configurations. Each
// class derives from the visitor interfaces of the device classes it serves (the first its primary
// base), then Core::DeviceOperation (action mask 7; 0 for the two enclosure-processor reads) and,
// where listed, Core::CapabilityPublisher. On a device class without a visit it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE; without a filter of its own it is available wherever its
// pair is enabled.
// Thread-safety: one thread at a time per object; one per device or caller through the registry's
// creators.
#pragma once

#include <set>
#include <string>
#include <unordered_map>
#include <vector>
#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "CONFIGMOD/operations/src/create/UndoRedoHistory.h"

#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteAutoConfigureStorage : public Schema::VisitorArrayController,
                                  public Core::DeviceOperation,
                                  public Core::CapabilityPublisher {
public:
    WriteAutoConfigureStorage();
    ~WriteAutoConfigureStorage() override;

    const char* GetName() const override { return OPERATION_WRITE_AUTO_CONFIGURE_STORAGE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    // Available where configure-unused-space is, else with the unassigned-drive answer.
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // The unassigned-drive operation's where the device offers it, else the configure-unused-space
    // capability of the first array with data drives offering it; else empty.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    // AutoConfigure.cpp: the unassigned drives into arrays (ATTR_NAME_RAID,
    // ATTR_NAME_ASSIGN_SPARE), then each array's free space (the caller's level, or "Any" while
    // unassigned drives remain).
    Core::OperationReturn visit(Schema::ArrayController& device) override;

    static Core::OperationReturn ConfigureUnassignedDrives(
        const Common::shared_ptr<Core::Device>& controller, const std::string& raid,
        const std::string& assignSpare);
    static Core::OperationReturn ConfigureUnusedSpace(
        const Common::shared_ptr<Core::Device>& controller, const std::string& raid, bool useAny);
};

class WriteClearConfiguration : public Schema::VisitorArrayController,
                                public Core::DeviceOperation {
public:
    WriteClearConfiguration();
    ~WriteClearConfiguration() override;

    const char* GetName() const override { return OPERATION_WRITE_CLEAR_CONFIGURATION; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    // Refuses (HAS_MOUNTED_VOLUMES, nothing sent) while any volume is in use, unless
    // ATTR_NAME_CLEAR_CONFIGURATION_FORCED is TRUE or "true". Settings to their defaults, then
    // partition marks hidden and 6Eh (put back when 6Eh is refused) or, without 6Eh, every
    // logical drive deleted; then the boot volumes and predictive spare bit cleared (63h).

    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteClearControllerConfigBMIC : public Schema::VisitorArrayController,
                                       public Schema::VisitorPhysicalDrive,
                                       public Core::DeviceOperation,
                                       public Core::CapabilityPublisher {
public:
    WriteClearControllerConfigBMIC();
    ~WriteClearControllerConfigBMIC() override;

    const char* GetName() const override { return OPERATION_WRITE_CLEAR_CONTROLLER_CONFIG_BMIC; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // On a controller: ATTR_NAME_DELETE_ALL_VOLUMES and ATTR_NAME_OPTIONS (NVRAM, logs).
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    // Controller: 6Eh with the chosen actions (none included). Drive: its RIS cleared.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
};

class WriteConfigureUnassignedPhysicalDrive : public Schema::VisitorArrayController,
                                              public Core::DeviceOperation,
                                              public Core::CapabilityPublisher {
public:
    WriteConfigureUnassignedPhysicalDrive();
    ~WriteConfigureUnassignedPhysicalDrive() override;

    const char* GetName() const override {
        return OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE;
    }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // ATTR_NAME_RAID levels for the longest run of equal unassigned drives, each but RAID 0 with
    // ATTR_NAME_ASSIGN_SPARE where a spare leaves the level enough drives.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    // ConfigureUnassigned.cpp: while array creation is offered, the next group of equal drives
    // becomes an array (and spare) and the adapter is reenumerated; at most one pass per drive,
    // and a pass that leaves the unassigned drives as they were fails.
    Core::OperationReturn visit(Schema::ArrayController& device) override;

    // The largest drives of the first drive-type key array creation offers.
    static Common::list<Common::shared_ptr<Core::Device>> SelectDriveGroup(
        const Common::shared_ptr<Core::Device>& controllerHandle,
        Schema::ArrayController& controller);
    // With a spare asked (not RAID 0, more than two drives): the controller's spares of the
    // interface and at least the size, else the group's first drive; then the data trimmed to
    // what the level takes (RAID 1: 2, RAID 10: even, RAID 1E: odd, RAID 5: 15).
    static void SplitDataAndSpares(const Common::shared_ptr<Core::Device>& controller,
                                   const Common::list<Common::shared_ptr<Core::Device>>& group,
                                   const std::string& level, const std::string& assignSpare,
                                   Common::list<Common::shared_ptr<Core::Device>>& data,
                                   Common::list<Common::shared_ptr<Core::Device>>& spares);
    // The array of data through OPERATION_WRITE_CREATE_ARRAY, then the spares through the new
    // array's OPERATION_WRITE_MANAGE_SPARE_DRIVE.
    static void CreateArrayWithSpares(Core::OperationReturn& result,
                                      const Common::shared_ptr<Core::Device>& controller,
                                      const Common::list<Common::shared_ptr<Core::Device>>& data,
                                      const Common::list<Common::shared_ptr<Core::Device>>& spares);
};

// The devices at or below root by ATTR_NAME_UNIQUE_ID, from one walk: for a caller that looks
// up many ids in a tree that keeps its devices meanwhile (the quick configuration's drives, an
// array each). Find answers what FirstBelow(root, ATTR_NAME_UNIQUE_ID, id) answers: a device the
// walk found is checked again (still that id, still reached from root), and an id it did not
// find, or whose device changed, is searched for below root as before.
class DevicesById {
public:
    explicit DevicesById(const Common::shared_ptr<Core::Device>& root);
    const Common::shared_ptr<Core::Device>& Root() const { return root_; }
    Common::shared_ptr<Core::Device> Find(const std::string& id) const;

private:
    Common::shared_ptr<Core::Device> root_;
    std::unordered_map<std::string, Common::shared_ptr<Core::Device>> byId_;
};

class WriteCreateArray : public Schema::VisitorArrayController,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher,
                         public VeldapiCommand {
public:
    WriteCreateArray();
    ~WriteCreateArray() override;

    const char* GetName() const override { return OPERATION_WRITE_CREATE_ARRAY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // The drive choice (ArrayDriveSelection.h): every key with an eligible unassigned drive, off
    // the boot connector when the controller has one, 1 to ATTR_NAME_MAX_DRIVES_PER_ARRAY drives.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;

    // Groups the drives named by the ATTR_NAME_UNIQUE_ID parameters (action 8) into a new array
    // below the controller; nothing is sent. Each drive is checked again here (unassigned,
    // CheckDriveSEDState, one interface and SMR kind); the drives are marked
    // ATTR_VALUE_DRIVE_TYPE_DATA only once the array is built, so a refused request leaves the
    // tree as it was.
    virtual void CreateArray(Core::OperationReturn& result, Schema::ArrayController& controller,
                             BMICDevice* transport);
    // Checks the count against ATTR_NAME_MAX_DRIVES_PER_ARRAY and builds (does not attach) the
    // array numbered after the controller's arrays; no array for an empty map.
    static void ValidateDrives(Core::OperationReturn& result, bool caching,
                               const PhysicalDriveMap& drives, const std::string& interface,
                               Common::shared_ptr<Core::Device> controller, BMICDevice* transport,
                               Common::shared_ptr<Schema::Array>& array);

    // Undo record (the history receives none in this system).
    bool Undo() override;
    bool Redo() override;
    std::string GetDescription() override { return "Create Array " + arrayNumber_; }

    // The new array holds caching drives (set by WriteCreateCachingArray).
    bool IsCachingArray() const { return isCachingArray_; }
    // The next performs find the named drives in known (null: by a search of the controller's
    // subtree) when it indexes the controller; the caller keeps it alive meanwhile.
    void FindDrivesIn(const DevicesById* known) { knownDevices_ = known; }

protected:
    const DevicesById* knownDevices_ = nullptr;
    std::string controllerUniqueId_;
    std::string arrayNumber_;
    PhysicalDriveMap drives_;
    std::string interface_;
    bool isCachingArray_ = false;
};

class WriteCreateArrayAndR0 : public Schema::VisitorArrayController,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteCreateArrayAndR0();
    ~WriteCreateArrayAndR0() override;

    const char* GetName() const override { return OPERATION_WRITE_CREATE_ARRAY_AND_RAID0; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // The drive choice of array creation, up to the controller's free logical-drive slots.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    // One array per chosen drive (the controller's OPERATION_WRITE_CREATE_ARRAY), then one logical
    // drive with the capability's defaults on each; ATTR_NAME_ARRAYS_CREATED_COUNT on the result.
    // A failure takes its arrays still without a logical drive out of the tree (their drives
    // unassigned again) and is marked partly done when some arrays received theirs.
    Core::OperationReturn visit(Schema::ArrayController& device) override;

    // known: the controller's devices by id, for the array creation's own lookup of the drive.
    void CreateOneArray(Common::shared_ptr<Core::Device> controller,
                        const Common::shared_ptr<Core::Device>& drive, const DevicesById& known,
                        Core::OperationReturn& result);
    void CreateLogicalDrives(Common::shared_ptr<Core::Device> controller,
                             Core::OperationReturn& result);
    void TakeBackEmptyArrays(Common::shared_ptr<Core::Device> controller);

private:
    // The drives of the arrays made (unique id, device number), and the arrays there were
    // before the run. An array is found by its drive: the rereads may number the arrays again.
    std::vector<std::string> createdDrives_;
    std::vector<std::uint16_t> createdDriveNumbers_;
    std::set<const Core::Device*> arraysBefore_;
    std::size_t logicalDrivesMade_ = 0;
};

class WriteCreateArrayClone : public Schema::VisitorArrayController,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteCreateArrayClone();
    ~WriteCreateArrayClone() override;

    const char* GetName() const override { return OPERATION_WRITE_CLONE_ARRAY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // An ATTR_NAME_ARRAY_ID class of the cloneable arrays (the first the default), each with an
    // ATTR_NAME_PHYSICAL_DRIVE_ID class of its eligible drives asking for its data-drive count.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;

    // Some array below device has at least as many eligible unassigned drives of its interface
    // (CheckDriveSEDState, FitsArrayDriveSize on the controller) as data drives.
    static bool HasCloneableArray(Common::shared_ptr<Core::Device> device);
    // The array of ATTR_NAME_ARRAY_ID on the drives of ATTR_NAME_PHYSICAL_DRIVE_ID (action 8):
    // the named drives are checked again, then the controller's create-array and the new array's
    // create-logical-drive operations are performed; the result is the last one's.
    void CloneArray(Core::OperationReturn& result, Schema::ArrayController& controller,
                    BMICDevice* transport);
    // Reenumerates, then creates on the new array each logical drive of the source in its order.
    void CloneLogicalDrives(const Common::shared_ptr<Core::Device>& controller,
                            const std::string& newArrayNumber, const std::string& sourceArrayId,
                            Core::OperationReturn& result);
    // ARGUMENT_INVALID (naming the array or the drive id) unless the array is the controller's
    // and the drives are distinct eligible unassigned drives of its interface, one per data drive.
    static bool CheckNamedDrives(Core::OperationReturn& result,
                                 const Common::shared_ptr<Core::Device>& controller,
                                 const std::string& arrayId,
                                 const std::vector<std::string>& driveIds);
};

class WriteClearRIS : public Schema::VisitorArrayController,
                      public Schema::VisitorPhysicalDrive,
                      public Core::DeviceOperation {
public:
    WriteClearRIS();
    ~WriteClearRIS() override;

    const char* GetName() const override { return OPERATION_WRITE_CLEAR_RIS; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    // 6Eh clear-RIS per masked drive by its drive-map index (the controller form skips drives
    // owned by another key holder); the drive is exposed at the next rescan.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
};

class WriteUndo : public Schema::VisitorArrayController,
                  public Core::DeviceOperation,
                  public Core::CapabilityPublisher {
public:
    WriteUndo();
    ~WriteUndo() override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    const char* GetName() const override { return OPERATION_WRITE_UNDO; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteRedo : public Schema::VisitorArrayController,
                  public Core::DeviceOperation,
                  public Core::CapabilityPublisher {
public:
    WriteRedo();
    ~WriteRedo() override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    const char* GetName() const override { return OPERATION_WRITE_REDO; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteConfigureUnusedSpace : public Schema::VisitorArray,
                                  public Core::DeviceOperation,
                                  public Core::CapabilityPublisher {
public:
    WriteConfigureUnusedSpace();
    ~WriteConfigureUnusedSpace() override;

    const char* GetName() const override { return OPERATION_WRITE_CONFIGURE_UNUSED_SPACE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    // Not on a cache array; a data array where a logical drive may be created.
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // The RAID levels the array's logical-drive creation offers now, with its default.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    // ConfigureUnusedSpace.cpp: while the array offers logical-drive creation, one logical drive
    // of the largest offered size (ATTR_NAME_RAID where offered, else the default level; the
    // level's default stripe and sectors; accelerator on), then the adapter reenumerated. At most
    // one pass per logical drive the controller can hold; a pass that adds none fails.
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteCreateLogicalDrive : public Schema::VisitorArray,
                                public Core::DeviceOperation,
                                public Core::CapabilityPublisher,
                                public VeldapiCommand {
public:
    using ConfigBuffer = Schema::LogicalDrive::ConfigBuffer;

    WriteCreateLogicalDrive();
    ~WriteCreateLogicalDrive() override;

    const char* GetName() const override { return OPERATION_WRITE_CREATE_LOGICAL_DRIVE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // The new logical drive's parameter tree on an array (LogicalDriveParameters.h); empty on any
    // other device. Nothing is sent.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    // Creates ATTR_NAME_VOLUMES_TO_CREATE logical drives (default 1) in the array's free space at
    // the lowest free numbers (CreateLogicalDrive.cpp). Every number is sensed free and the whole
    // request checked against the array's capability before anything is written; a plaintext
    // volume on an encrypting controller needs a current login or a password verified here.
    Core::OperationReturn visit(Schema::Array& device) override;

    // The new logical drive is a caching volume (set by WriteCreateCachingLogicalDrive).
    bool IsCachingVolume() const { return isCachingVolume_; }

    // ---- configuration building (the request is this operation's parameters) ----
    // Reads ATTR_NAME_RAID into raid and fills the fault-tolerance fields.
    void SetFaultTolerance(Schema::Array& array, ConfigBuffer& config, std::string& raid) const;
    void SetParityLayout(ConfigBuffer& config, const std::string& raid) const;
    void SetParityInitialization(Schema::Array& array, ConfigBuffer& config) const;
    static bool AreSparesAllowed(Core::Device& controller, const ConfigBuffer& config);
    std::uint64_t GetMaximumVolumeBlocks(Schema::Array& array, Core::Device& controller,
                                         const std::string& raid) const;
    // Size, count and limits; on success fills the geometry. count: in the caller's default,
    // out the request's.
    bool ValidateVolumeSize(ConfigBuffer& config, Core::Device& controller, std::uint16_t& count,
                            std::uint64_t configuredVolumes, std::uint64_t maximumBlocks,
                            std::uint16_t blockSize, std::string& reason) const;
    static bool HasSpaceForNextVolume(Core::Device& array, std::uint64_t nextOffset,
                                      std::uint64_t blocksPerDrive, std::uint64_t alignmentBytes,
                                      std::uint16_t blockSize);
    // count free numbers, lowest first, among volumes sorted by ATTR_NAME_DRIVE_NUMBER.
    static void CollectFreeDriveNumbers(
        const Common::list<Common::shared_ptr<Core::Device>>& sorted,
        std::vector<std::uint16_t>& numbers, std::uint16_t count);
    static bool RequiresFirstBlocksWipe(Core::Device& controller);
    static bool IsAcceleratedIOPath(Core::Device& array);
    // The controller-cache enable bit of a new volume (C1h / C0h).
    void SetVolumeControllerCache(Schema::Array& array, std::uint16_t number, bool firstVolume,
                                  Core::OperationReturn& result);
    // Binds cache volume cacheNumber to data volume dataNumber (C0h SSD-cache create, sent to the
    // data volume) after the request's cache parameters are checked and the data volume is put
    // on the controller cache; true when all of it succeeded.
    bool CreateLumbrelCache(Schema::Array& array, std::uint16_t dataNumber,
                            std::uint16_t cacheNumber, Core::OperationReturn& result);

    // Undo record: the visit fills it for each volume it takes back (a request whose later step
    // failed: TakeBackVolumes); see GetDescription.
    bool Undo() override;
    bool Redo() override;
    std::string GetDescription() override;
    struct UndoRecord {
        std::string controllerUniqueId;
        std::string raid;
        std::string sizeBlocks;
        std::uint32_t number = 0;
        std::uint8_t caching = 0;
        std::vector<std::uint8_t> configuration = std::vector<std::uint8_t>(1024, 0);
        std::vector<std::uint8_t> identify = std::vector<std::uint8_t>(1024, 0);
    };
    UndoRecord& Record() { return record_; }
    // Zeroes what changes in an IDENTIFY_CONTROLLER answer without a configuration change.
    static void NormalizeIdentifyController(std::vector<std::uint8_t>& identify);

protected:
    bool isCachingVolume_ = false;
    // Caching variant: performed on the cache array (the data volume is then
    // ATTR_NAME_PRIMARY_LUN_TO_CACHE), else on the data volume numbered dataVolumeNumber_.
    bool performedOnArray_ = false;
    std::uint16_t dataVolumeNumber_ = 0;
    UndoRecord record_;

private:
    // The visit's phases, in the order it runs them, over the state they share.
    struct CreateRun;
    void ReadRunSettings(CreateRun& run) const;
    void VerifyPlaintextLogin(CreateRun& run);
    void CheckRequestAgainstCapability(CreateRun& run);
    void ChooseNumbers(CreateRun& run) const;
    bool SenseNumberFree(CreateRun& run, std::uint16_t number, ConfigBuffer* into) const;
    void BuildConfiguration(CreateRun& run);
    bool FillConfigurationLayout(CreateRun& run);
    std::uint64_t SenseConfiguredVolumes(CreateRun& run) const;
    bool SetVolumePathAndSecurity(CreateRun& run, bool arrayEmpty) const;
    void SetInitializationFlags(CreateRun& run) const;
    void WriteVolumes(CreateRun& run);
    void PrepareFirstBlocks(CreateRun& run, ConfigBuffer& made) const;
    void PlaceNextVolume(CreateRun& run, const ConfigBuffer& made, std::uint16_t nextNumber,
                         bool largeDrives) const;
    void BindCacheVolume(CreateRun& run);
    void RemoveCacheVolume(CreateRun& run) const;
    void FinishCreatedVolumes(CreateRun& run) const;
    void ReportVolumes(CreateRun& run) const;
    // The volumes written (in order), the last first, each recorded and deleted through its own
    // delete operation once a logical reread of controller has put it in the tree; those deleted
    // move from written to takenBack (in order). Stops at the first that cannot go. True when a
    // deletion set the controller's settings to their defaults (its last volume went).
    bool TakeBackVolumes(const Common::shared_ptr<Core::Device>& controller,
                         const std::string& raid, std::vector<std::uint16_t>& written,
                         std::vector<std::uint16_t>& takenBack);
};

class WriteDeleteArray : public Schema::VisitorArray, public Core::DeviceOperation {
public:
    WriteDeleteArray();
    ~WriteDeleteArray() override;

    const char* GetName() const override { return OPERATION_WRITE_DELETE_ARRAY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    // The controller's only array: its settings go to their defaults first; the last data array
    // beside a cache array: the cache array goes first. Then every logical drive of the array
    // (Schema::DeleteLogicalDrives); a cache array rewrites the controller's cache split after.
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteDeleteLogicalDrive : public Schema::VisitorLogicalDrive,
                                public Core::DeviceOperation,
                                public Core::CapabilityPublisher,
                                public VeldapiCommand {
public:
    WriteDeleteLogicalDrive();
    ~WriteDeleteLogicalDrive() override;

    const char* GetName() const override { return OPERATION_WRITE_DELETE_LOGICAL_DRIVE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    // The controller's last volume: its settings go to their defaults first. After the deletion
    // the array's remaining volumes are laid out again (VirtualArray) unless this was its last
    // deletable one, and spares no remaining volume needs are released in the device model; an
    // improperly connected volume then has its state bypassed (52h).
    // ATTR_NAME_CACHE_DESTROY_TYPE (optional): FORCED (default) or SAFE destroy of an SSD cache.
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;

    // Undo record (the visit leaves it empty). Undo creates the volume again on its array with
    // the recorded parameters (and puts back a hidden boot-record signature); Redo deletes it
    // again; both false when the controller, array or volume is not found exactly once.
    bool Undo() override;
    bool Redo() override;
    std::string GetDescription() override { return "Delete: " + std::to_string(record_.number); }
    struct UndoRecord {
        std::string controllerUniqueId;
        std::uint32_t number = 0;
        std::string arrayUniqueId;
        std::string volumeVisible, raid, stripeSize, sectors, useableBlocks, arrayAccelerator;
        bool restoreBootSignature = false;
    };
    UndoRecord& Record() { return record_; }

private:
    UndoRecord record_;
};

// The first device below root (of that ATTR_NAME_TYPE when type is given) whose attribute
// has that text; empty when none or without a root.
Common::shared_ptr<Core::Device> FirstBelow(const Common::shared_ptr<Core::Device>& root,
                                            const char* name, const std::string& value,
                                            const char* type = nullptr);

// The controller's volume numbered number deleted through its own delete operation, marked as
// not to be recorded for undo; false unless the controller (by unique id below the process root)
// and the volume are each found exactly once and the deletion succeeds.
bool DeleteVolumeWithoutUndo(const std::string& controllerUniqueId, std::uint32_t number);
// The same below the controller given (the tree its caller works in); defaultsApplied (when
// given) is set when the deletion set the controller's settings to their defaults.
bool DeleteVolumeWithoutUndo(const Common::shared_ptr<Core::Device>& controller,
                             std::uint32_t number, bool* defaultsApplied = nullptr);

class WriteCreateCachingArray : public WriteCreateArray {
public:
    WriteCreateCachingArray();
    ~WriteCreateCachingArray() override;

    const char* GetName() const override { return OPERATION_WRITE_CREATE_CACHING_ARRAY; }
    // Offered with SSD caching, no caching array yet, a data volume worth a cache and an
    // unassigned SSD; the drive choice holds SSDs only.
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
};

class WriteCreateBootConnectorArray : public WriteCreateArray {
public:
    WriteCreateBootConnectorArray();
    ~WriteCreateBootConnectorArray() override;

    const char* GetName() const override { return OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY; }
    // Drives on the boot connector only; not while a firmware activation is pending.
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteCreateCachingLogicalDrive : public WriteCreateLogicalDrive,
                                       public Schema::VisitorLogicalDrive {
public:
    WriteCreateCachingLogicalDrive();
    ~WriteCreateCachingLogicalDrive() override;

    const char* GetName() const override { return OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    // On the cache array: the cache volume for the data volume ATTR_NAME_PRIMARY_LUN_TO_CACHE;
    // when its cache cannot be made the cache volume is deleted again (plain FAILURE).
    Core::OperationReturn visit(Schema::Array& device) override;
    // On the data volume: the same, on the controller's cache array (INTERNAL_ERROR without one).
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;

    // Reads only. The data volume (the device, or on the cache array the parameter
    // ATTR_NAME_PRIMARY_LUN_TO_CACHE, ARGUMENT_MISSING without it) must fit what the cache can
    // serve at the requested line (ATTR_NAME_CACHE_LINE_SIZE_KB, 64 or 256 and at most the largest
    // supported, default 64): else FAILURE with DATA_VOLUME_TOO_LARGE.
    Core::OperationReturn ValidateDataVolume(const Common::shared_ptr<Core::Device>& device);
    // The cache volume's parameters (BuildCachingCapability with the controller's RAID levels).
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
};

// On the cache array: an ATTR_NAME_PRIMARY_LUN_TO_CACHE class of the data volumes it may cache,
// each with its layouts; on a data volume: its layouts on the controller's cache array. A layout
// (ATTR_NAME_RAID, the last one the default) holds its cache lines (the first offered the
// default), each with the size classes, and on SSD caching version 2 its write policies.
// controllerRaid is the controller's ATTR_NAME_RAID class of levels with their stripe sizes.
Common::shared_ptr<Core::Capability> BuildCachingCapability(
    const Common::shared_ptr<Core::Device>& device,
    const Common::shared_ptr<Core::Capability>& controllerRaid);
void AddCachingRaidCapability(const Common::shared_ptr<Core::Capability>& controllerRaid,
                              const Common::shared_ptr<Core::Device>& controller,
                              const Common::shared_ptr<Core::Device>& cacheArray,
                              const Common::shared_ptr<Core::Device>& dataVolume,
                              const Common::shared_ptr<Core::Capability>& target);
// The controller's data volumes a cache could serve, in tree order.
std::vector<Common::shared_ptr<Core::Device>> CollectCacheableDataVolumes(
    const Common::shared_ptr<Core::Device>& controller);

// While r is available: a managed-SED controller that is busy or waits for its password makes it
// unavailable.
void CheckManagedSedController(Core::FilterReturn& r, const Core::Device& controller);
// Status OK, no cache pair, a data volume, not I/O bypass.
bool IsUncachedDataVolume(const Core::Device& volume);
// The first data volume of the controller that a cache volume on cacheArray could serve (status
// OK, uncached, not I/O bypass, not on the boot connector, 4K only where supported, within the
// cacheable sizes); empty when none.
Common::shared_ptr<Core::Device> FindCacheableDataVolume(
    const Common::shared_ptr<Core::Device>& controller,
    const Common::shared_ptr<Core::Device>& cacheArray);

}  // namespace Operations
