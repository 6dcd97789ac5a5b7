// CommandCache: the process-wide cache of controller read answers and discovery results between the
// concrete transports and the system interface. While on, a device whose controller state is
// enabled gets its BMIC and SCSI reads answered from memory; any BMIC or SCSI command that is not a
// read drops the controller's state first. States are keyed by the address's controller path (field
// 3), shared with its drives, and made by adapter discovery. Kept are only successful answers,
// never a secret or security command's; SCSI entries key on the CDB with its allocation length
// zeroed (a shorter read is served from a longer answer). ATA, CSMI, SMP, NVMe and logical I/O pass
// through. An adapter's answers about itself stay until a bus rescan, a port change or a reset.
// With the cache off a send goes straight down, lock-free. Any thread; one mutex, for the map work
// only; an answer overlapping an invalidation is not stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
// The packed data of an answer a BMIC or SCSI read of this thread was last served from memory or
// kept in memory with, when it was all the data the read asked for; empty before any. It may be
// an earlier send's: a caller keeping the data of its send's answer compares it with the bytes
// first (and then holds a copy sharing the cache's bytes, not a second packing).
const PackedBytes& LastAnswerData();
// The unit of the held answer (LogicalDriveReadScope) this thread's last BMIC send was served
// from memory; none when that send was not served one. A reread that keeps what it read of such
// an answer may take it again while HeldChanges shows the unit standing since before the send.
std::optional<std::uint16_t> LastServedHeldUnit();
// Whether the answer a read was served from (Expected::heldStamp) is still the one the
// controller's LogicalDriveReadScope keeps for it: a send of the same read (bypass as given) on
// this thread would then be served that answer again, byte for byte, and reach no device. A
// logical-drive reread sends each drive's reads again to learn whether they changed; this answers
// for the drives no write touched without a comparison of their bytes.
bool HeldAnswerStands(const DeviceAddress::Parsed& address,
                      const Interface::SysMod::Command::BMICRequest& request, bool bypass,
                      std::uint64_t stamp);
// What a controller's held answers went through, as the thread serving from them sees them now:
// a reread that found a unit's held answers standing (HeldAnswerStands) at a time t takes them as
// standing, without asking again, while the same scope holds them and neither a change of that
// unit's answers (kept afresh, dropped by a write) nor a drop of them all came after t. A copy:
// what comes later is not in it (a reread runs under its controller's lock, which keeps other
// threads' writes out). Empty, with nothing standing, without a scope or on another thread.
class HeldChanges {
public:
    static HeldChanges Of(const std::string& path);
    // The scope the view is of (0: none) and a time for Stands: every change it shows came at or
    // before it.
    std::uint64_t Scope() const { return scope_; }
    std::uint64_t Now() const { return now_; }
    // The answers of unit stood at since (a Now() of a view of scope) and still do.
    bool Stands(std::uint64_t scope, std::uint64_t since, std::uint64_t unit) const;

private:
    std::uint64_t scope_ = 0;
    std::uint64_t now_ = 0;
    std::uint64_t dropped_ = 0;
    std::vector<std::uint64_t> changed_;
};
// A controller's change counter: advanced by every BMIC or SCSI command this process sends to the
// controller or a device behind it that is not a read (where the controller's answers are dropped
// too), cache on or off, and nowhere else; path is any address of the controller (its field 3
// names it). Whatever is kept of a read records the counter it was built under and is used only
// while the counter is the same. What the machine changes by itself moves no counter: that is found
// only by asking again.
std::uint64_t ChangeCount(const std::string& path);
std::uint64_t ChangeCount(const DeviceAddress::Parsed& address);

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
// the controller lives, its answers to the logical-drive reads (50h, 55h, 12h) sent by the thread
// that opened the first scope are kept, cache on or off, and repeats served from them, until a
// command may change them: a write to one logical drive (51h, 57h, 30h) drops that drive's (a
// deleting 51h all); the controller-wide settings writes (C0h unit 0, 63h, 60h) keep them; any
// other non-read to the controller, from any thread, and Clear or Invalidate drop all. They go with
// the last scope; a change the firmware makes itself shows in the first read after it.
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
