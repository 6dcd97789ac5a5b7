// KVTSAL_PRIVATE::_SALDeviceManager: the browser layer's hold on the device tree. It owns a private
// deep copy of the model root (made at start-up, as the root then is; what lies below controllers
// and HBAs is read later), remembers every device the browser was shown under its unique id with
// the id of its master device (the nearest array controller or HBA; the root is its own), keeps the
// selection's master device, and decides when the tree or a part of it is reenumerated (at each
// call below; times are whole seconds of the platform clock). A change of its tables or of the
// master is noted as a tree change (Core::NoteTreeChange): the pages' answers depend on them. Log
// lines ("SAL: ...") go to the application log. Thread-safety: none of its own; callers never enter
// it from two threads at once (one request at a time; the console's rescan runs while the request
// thread waits). Reenumerations take the tree mutex of the manager's own copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/ReuseCheck.h"
#include "LIBKVTCOMMON/src/services/ChangeCounters.h"
#include "LIBKVTCOMMON/src/services/RereadAfterWrite.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/EventSource.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace KVTSAL_PRIVATE {

class _SALDeviceManager : public Core::CloneConsumer {
public:
    _SALDeviceManager() = default;
    ~_SALDeviceManager() override = default;
    _SALDeviceManager(const _SALDeviceManager&) = delete;
    _SALDeviceManager& operator=(const _SALDeviceManager&) = delete;

    // Empty before start-up.
    Core::DevicePtr GetRootDevice() const { return root_; }
    // Empty before the first selection.
    Core::DevicePtr GetMasterDevice() const { return master_; }
    // The master device's unique id; empty without one.
    std::string GetMasterDeviceId() const;
    // The handle under id; else, when id is only in the master-id table, the handle under that
    // master id; else empty (a dropped entry is empty too).
    Core::DevicePtr FindDevice(const std::string& id) const;
    // Registers device under id and the id of its master device (both replace).
    void AddDevice(const std::string& id, Core::DevicePtr device);
    // The same for a device whose master device's unique id the caller knows (the id of
    // GetMasterDeviceOf(child), which a walk down the tree carries along): the walk up is spared.
    void AddChildDevice(const std::string& id, const Core::DevicePtr& child,
                        const std::string& masterId);
    // What GetMasterDeviceOf finds above a child of device (the nearest array controller or HBA
    // at or above device that a walk up from the child reaches); empty when none.
    static Core::DevicePtr MasterAboveChildrenOf(const Core::DevicePtr& device);
    // The same for child given parentMaster, the answer for its parent.
    static Core::DevicePtr MasterOfChild(const Core::DevicePtr& child,
                                         const Core::DevicePtr& parentMaster);
    // The device itself when it is an array controller or HBA, else the nearest such ancestor,
    // else the device itself.
    static Core::DevicePtr GetMasterDeviceOf(Core::DevicePtr device);
    // Whether a walk down from device under id, registering every device below it with
    // AddChildDevice, was the last such walk noted (NoteSubtreeRegistered) and nothing changed
    // since in any tree or in these tables (the tree generation is the one noted): such a walk
    // would find every entry as it is, so it may be left out.
    bool SubtreeRegistered(const std::string& id, const Core::Device& device) const;
    // Notes that walk as just done.
    void NoteSubtreeRegistered(const std::string& id, const Core::Device& device);
    // The registered master id; empty when absent.
    std::string GetRegisteredMasterId(const std::string& id) const;
    // Records masterId as the master id of a pseudo-device's id (a manager node of a controller)
    // without a device table entry, so FindDevice resolves id to the master's current handle.
    void AddMasterId(const std::string& id, const std::string& masterId);

    // A master device not reenumerated in the last 10 s is reenumerated (the root at top level
    // only, a controller with all below it); a device that reenumeration no longer finds is not
    // selected (false, its entries removed). A change of master ends the old one's encryption
    // login, releases its controller lock, switches off its default-duration identify LEDs and,
    // when the root is selected, drops every handle but the root's until a reenumeration visits the
    // device again. SelectDevices picks several devices of the current master and never
    // reenumerates.
    bool SelectDevice(const std::string& id);
    bool SelectDevices(const Common::vector<std::string>& ids);
    void ClearDeviceSelection();
    // Leaving a controller (another master, or this) deletes, while this process holds its lock,
    // each of its arrays left without logical drives whose last logical-drive discovery by this
    // manager succeeded (a failed one shows none though data may be there); one whose delete cannot
    // run lives in this tree alone, and the controller's next reenumeration drops it.
    void ClearMasterDeviceSelection();
    // Whether this process may change the device's (else the master device's) controller; with
    // take, takes its lock.
    bool AcquireDeviceLock(Core::DevicePtr device, bool take);
    // A page's refresh: the master device is not reread within 2 s; the whole master is when the
    // refresh finds a status at or below the device changed (a task ended) or the device answers
    // again after a fault.
    // False when the device is gone or its reenumeration could read nothing of it (its
    // attributes are then those of an earlier read).
    bool RefreshDevice(Core::DevicePtr device);
    // Before an operation the master is reread only after an erase of a logical drive; after every
    // operation it is, alone when reread says so (its stamp then stays: a read of the controller
    // alone is no full read), else in full. EnumerateDevices rereads the whole tree when the root
    // is selected and a type below controllers is listed; ReenumerateTopLevelDevices is the
    // command line's rescan (not within 3 s of the last).
    void ReenumerateBeforeOperation(Core::DevicePtr device);
    void ReenumerateAfterOperation(Core::DevicePtr device, const std::string& operationName,
                                   KVTCOMMON::Reread reread);
    // Takes the controllers written outside this tree (the command line's writes,
    // KVTCOMMON::TakeControllersWrittenElsewhere): the selected master among them is read again
    // now, the others when next selected. settingsOf names the controller whose own settings alone
    // the request shows or writes (its settings page), else is empty: when that is the master and
    // only its settings were written, the master alone is read, and its subtree is owed the
    // reread until the next request that asks more, or a write's reread, takes it.
    void FollowWritesElsewhere(const std::string& settingsOf);
    void EnumerateDevices(const std::string& typeName);
    void ReenumerateTopLevelDevices();
    void ReenumerateTopLevelDevicesAtStart();
    void EnableOfflineOperations(bool busRescanFlag);
    void ResetMasterDeviceCaches();
    void SetBusRescanType(bool after);

    // The predicates' callback: registers device on the one device manager.
    static void OnDeviceReenumerated(Core::DevicePtr device);

private:
    // A reenumeration whose visits OnDeviceReenumerated registers: the visits come parent first,
    // so what each visited device has above its children (MasterAboveChildrenOf) is kept for
    // them (GetMasterDeviceOf's walk up for none of them), and dropped when the reenumeration
    // ends.
    Core::OperationReturnList ReenumerateRegistering(const Core::DevicePtr& device,
                                                     Core::Device::ReenumeratePredicate& predicate);
    void RegisterVisited(const Core::DevicePtr& device);
    bool RefreshSlot(Core::DevicePtr slot);
    // Full reenumeration of device, every visited device registered.
    void ReenumerateWithCallback(Core::DevicePtr device);
    // The root, controllers and host bus adapters only, every visited device registered.
    void ReenumerateTopLevel();
    // The master's tree kept within the interval of a selection, a refresh or a rescan (the top
    // level when the root is the master), as its last read left it: the verify mode compares it
    // with a copy read as past the interval (no stamp renewed).
    void KeepTreeWithinInterval();
    void KeepTopLevelWithinInterval();
    // The master's subtree, owed a reread since the console's writes of its own settings, kept for
    // the settings page (FollowWritesElsewhere): in the verify mode read in full and compared.
    void KeepOwedSubtree(const std::string& masterId);
    // ReenumerateTopLevelDevicesAtStart's log line, then its reenumeration when due.
    void ReenumerateTopLevelAtStart(bool due);
    // Remembers, per array, whether its last logical-drive discovery succeeded, and which devices
    // did not answer.
    void NoteResults(const Core::OperationReturnList& results);
    // Takes id out of both tables.
    void Forget(const std::string& id);
    // Empties one device-table handle.
    static void Drop(Core::DevicePtr& entry);
    // Empties every device-table handle but the root's.
    void DropAllButRoot();
    // Empties the handles of the devices registered under masterId.
    void DropDevicesOf(const std::string& masterId);
    // Performs the named operation on device when it offers it (result ignored); false when not.
    static bool PerformIfOffered(Core::DevicePtr device, const char* operationName);
    // Deletes the master controller's arrays left without logical drives (see above).
    void DeleteEmptyArrays(Core::DevicePtr controller);
    // The master device's operation after an erase or other change: drop, log, reset, reenumerate,
    // stamp (ReadMasterInFull all but the stamp).
    void ReenumerateMaster(const char* logFormat);
    void ReadMasterInFull(const char* logFormat);
    // The master alone read again after a write of its own settings (verified in full in the
    // verify mode as a reuse of kind, KVTCOMMON::RereadControllerAlone: after the page's own
    // write, or after the console's).
    void RereadMasterSettings(const std::string& masterId,
                              Common::Reuse::Kind kind = Common::Reuse::Kind::ControllerReadAlone);

public:
    // Hashed: a details page registers every device below the device again, and a lookup by id
    // in an ordered table compared the long ids a dozen times over.
    // What an id names: the device's handle (held: a handle was entered, null once dropped) and
    // its master's id (null: none entered), in one entry, since every registered device has both.
    // Every device below a controller names that controller's id: the entries share its text.
    struct DeviceEntry {
        Core::DevicePtr device;
        std::shared_ptr<const std::string> masterId;
        bool held = false;
    };
    using DeviceTable = std::unordered_map<std::string, DeviceEntry>;

private:
    Core::DevicePtr root_;
    DeviceTable devices_;
    Core::DevicePtr master_;
    bool erasePending_ = false;
    bool busRescanFlag_ = false;
    // The controller whose settings alone were read after writes elsewhere; its subtree is still
    // owed a reread (empty: nothing owed).
    std::string subtreeOwed_;
    // Array unique id to the success of its last logical-drive discovery.
    Common::map<std::string, bool> logicalDriveDiscovery_;
    // The last registering walk noted: its device, id and tree generation.
    const Core::Device* registeredTop_ = nullptr;
    std::string registeredTopId_;
    std::uint64_t registeredGeneration_ = 0;
    // During ReenumerateRegistering: for each device registered (held, so its address names no
    // other), the master above its children as the index of that master and its id in
    // visitedMasters_, or -1 for none; with what the entries were made from (its attributes'
    // ContentStamp, its master's change counter, its parent, where the master came from), so that
    // the next pass's visit of a device unchanged enters nothing again.
    struct VisitedDevice {
        enum class Source { Own, Parent, Other };
        Core::DevicePtr device;
        int master = -1;
        std::uint64_t stamp = 0;
        std::uint64_t changes = 0;
        const Core::Device* parent = nullptr;
        // Own: the device is a master, or has no parent; Parent: the parent's entry; Other: a
        // walk above an unvisited parent.
        Source source = Source::Other;
    };
    // The visited devices by address: slots of one open-addressed array (linear probing) hold
    // indexes into entries_. Every pass of a reread asks it for each of thousands of devices, and a
    // map of nodes spread over the heap missed the cache on nearly every lookup.
    class VisitedTable {
    public:
        // The entry of device; null when there is none.
        VisitedDevice* Find(const Core::Device* device);
        // The entry of device, made (empty) when there was none. Moves the others: what Find
        // answered before is not used after it.
        VisitedDevice& Enter(const Core::Device* device);
        // Forgets every entry (letting go of the devices they hold), keeping the storage.
        void Clear();

    private:
        struct Slot {
            const Core::Device* device = nullptr;
            std::uint32_t entry = 0;
        };
        // The first slot to probe for device.
        std::size_t Home(const Core::Device* device) const;
        void Grow();
        std::vector<Slot> slots_;
        std::vector<VisitedDevice> entries_;
    };
    VisitedTable visited_;
    struct VisitedMaster {
        Core::DevicePtr device;
        std::string id;
        KVTCOMMON::ControllerCounter counter;
    };
    std::vector<VisitedMaster> visitedMasters_;
    // Two devices visited under one id: the later pass's visits enter theirs again, in order.
    bool sharedIds_ = false;
};

// Whole seconds of the platform clock's wall time.
std::int64_t NowSeconds();

}  // namespace KVTSAL_PRIVATE
