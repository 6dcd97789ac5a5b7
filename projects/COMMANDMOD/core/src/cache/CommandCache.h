// CommandCache: the process-wide cache of controller read answers and discovery results between
// the concrete transports and the operating-system interface (SysModTransport.h).
//
// While switched on, a device whose controller has an enabled state gets its BMIC and SCSI reads
// answered from memory: a repeated read reaches the transport once. Any BMIC or SCSI command that
// is not a read (write, both ways, no data) drops everything the controller's state holds before
// it is sent. States are keyed by the controller path of the device address (field 3), so a
// controller and the drives addressed through it share one; they are created by adapter
// discovery with the secondary switch as their enabled flag.
//
// What is kept: only answers that succeeded (delivered, SCSI status GOOD, command status 0 or a
// data underrun / overrun), never a CHECK CONDITION; never the answer of a request flagged secret
// (its command's trait says so) nor of a SCSI security-protocol or ATA security command (those are
// neither stored nor looked up). A BMIC entry is keyed by unit, parameter and opcode; a SCSI entry
// by the target and the CDB with its allocation length zeroed, so reads that differ only in
// allocation length share one entry (a shorter read is served from a longer answer with command
// status 3, data overrun). ATA, CSMI, SMP, NVMe and logical-I/O requests pass straight through.
//
// Adapter discovery runs every time (a later adapter list is never frozen behind the first) and
// gives new adapters a state; switching the cache off drops every state, and switching it on
// again caches again once discovery has run. What an adapter answers of itself (the storage
// property probe, its driver, status and configuration queries) is kept while the cache is on
// and the adapter's state (or, before it has one, the flag new states get) is enabled, so a
// repeat listing of an unchanged machine sends no I/O control at all. Those answers are dropped
// by a bus rescan (RescanBus, which also drops every state's operating-system disks), by a storage
// port arriving or leaving, and by a reset (the switch, Clear, Invalidate, disabling the state).
//
// Sends take the device address split once (DeviceAddress::Parsed, as the concrete transports
// hold it); the text forms split it first. With the cache off a send goes straight down: no key,
// no lock.
//
// Thread-safety: every function may be called from any thread. One mutex guards the state; it is
// held only for the map work, never across a send or a discovery query. An answer whose send
// overlapped an invalidation of its controller is not stored.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/transport/SysModTransport.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"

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
    // Set by the send when the answer came from memory equal to data and sense: the buffers were
    // then left as they were, unwritten.
    bool same = false;
    // With same, when the answer was one a LogicalDriveReadScope keeps: its stamp, for
    // HeldAnswerStands.
    std::uint64_t heldStamp = 0;
};
// The sends above for such a read: an answer from memory is compared with expected before it is
// written, and the buffers are cleared before a send below (a device may write fewer bytes than
// asked), so they end as the sends above would leave buffers that were zero.
bool SendBmic(const DeviceAddress::Parsed& address,
              Interface::SysMod::Command::BMICRequest& request, bool bypass, bool doNotCache,
              Expected* expected);
bool SendScsi(const DeviceAddress::Parsed& address,
              Interface::SysMod::Command::SCSIRequest& request, bool bypass, bool doNotCache,
              Expected* expected);
bool SendScsi(const std::string& path, Interface::SysMod::Command::SCSIRequest& request,
              bool bypass, bool doNotCache);
// Whether the answer a read was served from (Expected::heldStamp) is still the one the
// controller's LogicalDriveReadScope keeps for it: a send of the same read (bypass as given) on
// this thread would then be served that answer again, byte for byte, and reach no device. A
// logical-drive reread sends each drive's reads again to learn whether they changed; this answers
// for the drives no write touched without a comparison of their bytes.
bool HeldAnswerStands(const DeviceAddress::Parsed& address,
                      const Interface::SysMod::Command::BMICRequest& request, bool bypass,
                      std::uint64_t stamp);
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

// LogicalDriveReadScope: for a write that rereads its controller between steps that each change
// only the logical drives they address (array after array of the quick configuration), so that
// each reread sends the controller's sweeps over its logical drives only for the drives the last
// step changed. While a scope of the controller is alive, its answers to the logical-drive reads
// (50h configuration, 55h original configuration, 12h status) that the thread which opened the
// first scope sends are kept, with the cache on or off, and a repeated read is served from them,
// until a command may change what they say:
//   - a write addressed to one logical drive (51h set configuration, 57h label, 30h block write)
//     drops the answers about that drive; a 51h that deletes it (no assigned drives), which may
//     end the SSD-cache pair it belongs to, drops them all;
//   - the writes of controller-wide settings (C0h cache configuration of unit 0, 63h parameters,
//     60h surface-analysis delay), which no logical-drive read reports, keep them;
//   - any other BMIC or SCSI command to the controller that is not a read, from any thread, and
//     Clear or Invalidate of the controller drop them all.
// They go when the last scope of the controller ends. A change the firmware makes on its own
// (a drive failing below a logical drive) shows in the first read after that.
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
