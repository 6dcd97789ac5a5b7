// CommandCache: the process-wide cache of controller read answers and discovery results between the
// concrete transports and the system interface. While on, an enabled controller state answers its
// BMIC and SCSI reads from memory while the controller's change count is the one they were kept
// under; every BMIC or SCSI non-read advances it (ChangeCount). States are keyed by the controller
// path (address field 3) and made by adapter discovery. Kept are only successful answers, never a
// secret's; SCSI entries key on the CDB with its allocation length zeroed. Other kinds pass
// through. Adapter answers stay until a bus rescan, a port change or a reset. Cache off: lock-free.
// Any thread; one mutex for the map work; an answer overlapping an invalidation or a change is not
// stored. A served answer is noted (Common::Reuse); the verify mode sends and compares it too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/transport/SysModTransport.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"

namespace CommandCache {

// BMIC and SCSI sends; bypass: no lookup, no storing; doNotCache: no storing.
bool SendBmic(const DeviceAddress::Parsed& address,
              Interface::SysMod::Command::BMICRequest& request, bool bypass, bool doNotCache);
bool SendScsi(const DeviceAddress::Parsed& address,
              Interface::SysMod::Command::SCSIRequest& request, bool bypass, bool doNotCache);
bool SendBmic(const std::string& path, Interface::SysMod::Command::BMICRequest& request,
              bool bypass, bool doNotCache);
// A read sent again to learn whether its answer changed (SendJournal::Resend): its buffers hold
// anything beforehand; data and sense are the bytes they held after the send before (the
// request's length and sense length of each).
class PackedBytes;
struct Expected {
    const std::uint8_t* data = nullptr;
    // The data packed, in place of data.
    const PackedBytes* packed = nullptr;
    const std::uint8_t* sense = nullptr;
    // sense holds zeros only.
    bool quietSense = false;
    // Set by the send when it compared the answer's data and sense with expected's (from memory,
    // or from the device with the cache on), so that the caller need not compare them again;
    // equal when they were found to be expected's: from memory (same: the buffers were then left
    // as they were, unwritten) or from the device (the buffers hold it). What the cache keeps of
    // an equal answer shares packed, so that a repeat from memory is found equal at once.
    bool compared = false;
    bool equal = false;
    bool same = false;
};
// The sends above, with expected for such a read: an answer from memory is compared with expected
// before it is written, and the buffers are cleared before a send below (a device may write fewer
// bytes than asked) and compared after it, so they end as the sends above would leave buffers
// that were zero. answered (when not null) gets the cache's packing of the answer's data when the
// read was served from memory or its answer kept there and it is all the data the read asked for
// (left as it was otherwise): a caller keeping the bytes shares it instead of packing them again.
bool SendBmic(const DeviceAddress::Parsed& address,
              Interface::SysMod::Command::BMICRequest& request, bool bypass, bool doNotCache,
              Expected* expected, PackedBytes* answered = nullptr);
bool SendScsi(const DeviceAddress::Parsed& address,
              Interface::SysMod::Command::SCSIRequest& request, bool bypass, bool doNotCache,
              Expected* expected, PackedBytes* answered = nullptr);
bool SendScsi(const std::string& path, Interface::SysMod::Command::SCSIRequest& request,
              bool bypass, bool doNotCache);
// A controller's change counter: advanced by every BMIC or SCSI command this process sends to the
// controller or a device behind it that is not a read, cache on or off, in one place (the cache's
// send path) and nowhere else; path is any address of the controller (its field
// 3 names it). Whatever is kept of a read records the counter it was built under and is used only
// while the counter is the same. What the machine changes by itself moves no counter: that is found
// only by asking again.
std::uint64_t ChangeCount(const std::string& path);
std::uint64_t ChangeCount(const DeviceAddress::Parsed& address);
// A finer count, advanced in the same place by what a write's trait says it reaches
// (Interface::SysMod::Command::Changes): UnitChangeCount by those that may change logical drive
// unit (a write to it, or one reaching everything). ChangeCountEverywhere: the change counts of all
// controllers added up, and the bus rescans (what a pass keeps of the operating system's view is
// made again after one).
std::uint64_t UnitChangeCount(const std::string& path, std::uint16_t unit);
std::uint64_t ChangeCountEverywhere();
// A controller's counters at one moment, for a reader asking them of many logical drives: the
// counts above as they were then.
struct ChangeCounts {
    std::uint64_t all = 0;
    // Changes that may change everything.
    std::uint64_t everything = 0;
    // Changes of one logical drive, by its number.
    std::vector<std::uint64_t> units;
    std::uint64_t Unit(std::uint16_t unit) const {
        return everything + (unit < units.size() ? units[unit] : 0);
    }
};
ChangeCounts ChangeCountsOf(const std::string& path);
// The change counter of the controller at path, found once, for a reader that asks it again and
// again (what it kept is checked at every use): Count reads it without parsing or looking up the
// path. Counters are never removed, so a handle stays valid for the life of the process; a default
// handle counts nothing (Count answers 0). Eight bytes, no allocation: copies cost nothing.
class ControllerCount {
public:
    ControllerCount() = default;
    std::uint64_t Count() const;

private:
    friend ControllerCount ControllerCountOf(const std::string& path);
    explicit ControllerCount(const ChangeCounts* counts) : counts_(counts) {}
    const ChangeCounts* counts_ = nullptr;
};
ControllerCount ControllerCountOf(const std::string& path);

// What the commands this thread sends while a recorder lives on it may change (the perform
// frame's record of one run): each BMIC or SCSI non-read's reach as the change counters take it
// (its trait's Changes; SCSI: everything), and every other command to a device (ATA, NVMe, SMP,
// CSMI, block I/O, a bus rescan; no trait declares their reach) as everything. A recorder
// nested in another hands its record to the outer one when it ends.
class WriteReachRecorder {
public:
    WriteReachRecorder();
    ~WriteReachRecorder();
    WriteReachRecorder(const WriteReachRecorder&) = delete;
    WriteReachRecorder& operator=(const WriteReachRecorder&) = delete;

    // Something that may change the device was sent.
    bool Sent() const { return sent_; }
    // The one reach every such command declared; Everything where they differ (or none was sent).
    Interface::SysMod::Command::Changes Widest() const { return widest_; }
    // Records one command's reach (the cache's send paths).
    void Record(Interface::SysMod::Command::Changes changes);

private:
    WriteReachRecorder* outer_ = nullptr;
    bool sent_ = false;
    Interface::SysMod::Command::Changes widest_ = Interface::SysMod::Command::Changes::Everything;
};

// Records, for the recorder living on this thread, a write that reaches past the command layer (a
// system ROM variable the host keeps): it may change everything.
void RecordWriteBesideCommands();

// Straight through (the ATA flags are accepted and not used).
bool SendAta(const std::string& path, Interface::SysMod::Command::ATARequest& request, bool bypass,
             bool doNotCache);
bool SendCsmi(const std::string& path, Interface::SysMod::Command::CSMIRequest& request);
bool SendSmp(const std::string& path, Interface::SysMod::Command::SMPRequest& request);
bool SendNvme(const std::string& path, Interface::SysMod::Command::NVMERequest& request);
bool SendLogicalIO(const std::string& path, Interface::SysMod::Command::LogicalIORequest& request);
bool SendAta(const DeviceAddress::Parsed& address, Interface::SysMod::Command::ATARequest& request,
             bool bypass, bool doNotCache);
bool SendCsmi(const DeviceAddress::Parsed& address,
              Interface::SysMod::Command::CSMIRequest& request);
bool SendSmp(const DeviceAddress::Parsed& address, Interface::SysMod::Command::SMPRequest& request);
bool SendNvme(const DeviceAddress::Parsed& address,
              Interface::SysMod::Command::NVMERequest& request);
bool SendLogicalIO(const DeviceAddress::Parsed& address,
                   Interface::SysMod::Command::LogicalIORequest& request);
// Has the operating system rescan the adapter's bus (straight through), then drops what the
// rescan may change: every adapter's own answers and every state's operating-system disks.
bool RescanBus(const std::string& path);

// Adapter discovery (appends to the four lists; the predicate is handed on unchanged); with the
// cache on, RAID adapters without a state get one.
void DiscoverAdapters(AddressList& raid, AddressList& csmi, AddressList& nvme, AddressList& other,
                      Interface::SysMod::Discovery::StorageAdapterDiscoveryPredicate* predicate);
// Per-controller discovery, kept while the cache and the controller's state are on. A physical
// query that failed answers false and is not kept.
bool GetPhysicalDevices(const std::string& path, PhysicalDeviceMap& devices);
void GetLogicalDevices(const std::string& path, AddressList& addresses, LogicalDeviceMap& numbers);
bool GetAdapterChildren(const std::string& path, AddressList& children);
// Adds the address of a logical drive number only when numbers lacks it; nothing is kept.
void GetLogicalDeviceAddress(const std::string& path, std::uint16_t number,
                             LogicalDeviceMap& numbers);
// Appends the address of a physical device by index; straight through.
bool GetPhysicalDeviceAddress(const std::string& path, std::uint16_t index, AddressList& list);

// The global switch; a change drops every state. Switching off also clears the secondary switch.
void SetEnabled(bool on);
bool IsEnabled();
// The enabled flag new states get.
void SetSecondaryEnabled(bool on);
bool IsSecondaryEnabled();
// A controller state's flag (false without a state; a missing state is not created). Disabling
// drops its answers.
void SetDeviceEnabled(const std::string& path, bool on);
bool IsDeviceEnabled(const std::string& path);
// Creates the controller's state when it has none.
void AddDevice(const std::string& path);
bool HasDevice(const std::string& path);
// The state holds at least one BMIC or SCSI answer.
bool HasEntries(const std::string& path);
// Drops the state's answers and discovery results (and the adapter's own answers) when it is
// enabled; the answers a LogicalDriveReadScope keeps for the controller in any case.
void Clear(const std::string& path);
// Drops the state's answers and discovery results, the adapter's own answers and the answers a
// LogicalDriveReadScope keeps for the controller.
void Invalidate(const std::string& path);

// LogicalDriveReadScope: for a write rereading its controller between steps that each change only
// the logical drives they address (the quick configuration's array after array). While a scope of
// the controller lives, its answers to the held reads (the logical-drive reads whose traits say
// kHeld) sent by the thread that opened the first scope are kept, cache on or off, each with its
// unit's change count (UnitChangeCount) from before its send, and a repeat is served one while the
// count is the same: a write to that logical drive or one reaching everything, from any thread,
// ends it, a write to another logical drive or to the controller's own settings does not. Clear
// or Invalidate drop them all. They go with the last scope; a change the firmware makes itself
// shows in the first read after it.
class LogicalDriveReadScope {
public:
    explicit LogicalDriveReadScope(const std::string& path);
    ~LogicalDriveReadScope();
    LogicalDriveReadScope(const LogicalDriveReadScope&) = delete;
    LogicalDriveReadScope& operator=(const LogicalDriveReadScope&) = delete;

private:
    std::string key_;
};

}  // namespace CommandCache
