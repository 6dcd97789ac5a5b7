/*
 * Carries out device commands of several kinds, each send wrapped in one timing helper that logs a
 * duration when the switch is on. BMIC, SCSI, ATA and NVMe sends pass through SendJournal, which
 * may answer from a recorded send instead of going on to CommandCache. SMP, logical IO and CSMI
 * sends, which the journal has no entry for, mark the thread's recording and tap unfit before they
 * go to CommandCache. The answer is written into the command's request, and BMIC, SCSI and logical
 * IO read its status afterwards to decide their result.
 */
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/core/src/atacmds/ATACommand.h"
#include "COMMANDMOD/core/src/bmic/BmicCommand.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/csmi/CSMICommand.h"
#include "COMMANDMOD/core/src/nvme/NVMECommand.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/smp/SMPCommand.h"
#include "COMMANDMOD/core/src/transport/SendJournal.h"
#include "COMMANDMOD/core/src/transport/SysModTransport.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/TextHelpers.h"

namespace {

// Runs one send and, with the timing switch on, writes its duration: line(seconds text) writes
// it. With the switch off the clock is not read.
template <class Send, class Line>
bool Timed(Send send, Line line) {
    // The switch is read once, before the send, so a change during a send takes effect from the
    // next one.
    if (!CommandTimingEnabled()) return send();
    int start = 0;
    Common::StartTimer(start);
    const bool ok = send();
    // Written for a failed send too; an exception from the send skips it.
    line(Common::FloatToString(Common::ElapsedSeconds(start)));
    return ok;
}

// The line of the sends other than BMIC (category 1).
auto DefaultLine(const char* format) {
    // Only the pointer is captured, so the format must outlive the returned lambda (callers here
    // pass literals) and hold exactly one %s.
    return [format](const std::string& seconds) {
        Common::DebugLog::PrintfDefault(format, seconds.c_str());
    };
}

}  // namespace

// One switch for the whole command layer: the one the catalogue's registration stores at start-up.
bool CommandTimingEnabled() {
    return StructureCatalogue::GetCommandTimingSwitch() != 0;
}
// Also affects journalling: with timing on, SendJournal marks an open recording or tap unfit and
// sends without keeping or serving an answer, so a logged duration is that of a send that went out
// to the cache.
void SetCommandTimingEnabled(bool on) {
    StructureCatalogue::SetCommandTimingSwitch(on ? 1 : 0);
}

// ---- ConcreteBMICDevice ----

ConcreteBMICDevice::ConcreteBMICDevice(const std::string& path,
                                       const std::uint16_t& maxLogicalDrives,
                                       const std::uint16_t& maxPhysicalDrives)
    : address_(DeviceAddress::Parsed::Shared(path)),
      maxLogicalDrives_(maxLogicalDrives),
      maxPhysicalDrives_(maxPhysicalDrives) {}

ConcreteBMICDevice::ConcreteBMICDevice(const ConcreteBMICDevice& other)
    : BMICDevice(other),
      address_(other.address_),
      maxLogicalDrives_(other.maxLogicalDrives_),
      maxPhysicalDrives_(other.maxPhysicalDrives_) {
    // The map is copied in the body, not the initializer list, because the other device's mutex
    // must be held while it is read. The new object has its own mutex, which nobody else can hold
    // yet.
    std::lock_guard lock(other.transferSizesMutex_);
    transferSizes_ = other.transferSizes_;
}

ConcreteBMICDevice& ConcreteBMICDevice::operator=(const ConcreteBMICDevice& other) {
    if (this == &other) return *this;
    // Copied aside so that the two mutexes are never held together: with both held, a = b on one
    // thread and b = a on another could each wait for the other's lock.
    Common::map<std::uint8_t, std::uint32_t> sizes;
    {
        std::lock_guard lock(other.transferSizesMutex_);
        sizes = other.transferSizes_;
    }
    address_ = other.address_;
    maxLogicalDrives_ = other.maxLogicalDrives_;
    maxPhysicalDrives_ = other.maxPhysicalDrives_;
    std::lock_guard lock(transferSizesMutex_);
    transferSizes_ = std::move(sizes);
    return *this;
}

ConcreteBMICDevice::~ConcreteBMICDevice() = default;

// The status is tested after Timed returns, when the request holds the answer: a send that returns
// true with SCSI status 2 gives false. An answer served by the journal restores the recorded
// status, so it gives the same result.
bool ConcreteBMICDevice::SendBmic(BmicCommand& command) {
    auto& request = *command.GetRequest();
    return Timed(
               [&] {
                   return SendJournal::SendBmic(address_, request, command.GetBypassCache(),
                                                command.GetDoNotCache());
               },
               [&](const std::string& seconds) {
                   Common::DebugLog::Printf(Common::DebugLog::CategoryCommandTiming,
                                            "BMIC Opcode 0x%02X took %s seconds", request.opcode,
                                            seconds.c_str());
               }) &&
           request.scsiStatus == 0;
}

std::uint32_t ConcreteBMICDevice::GetTransferSize(const std::uint8_t& opcode) {
    // Needed even for a lookup, since operator[] adds an entry for an unknown opcode and so
    // changes the map.
    std::lock_guard lock(transferSizesMutex_);
    return transferSizes_[opcode];
}

void ConcreteBMICDevice::SetTransferSize(const std::uint8_t& opcode, const std::uint32_t& size) {
    std::lock_guard lock(transferSizesMutex_);
    transferSizes_.Insert(opcode, size);
}

// ---- ConcreteSCSIDevice ----

ConcreteSCSIDevice::ConcreteSCSIDevice(const std::string& path)
    : address_(DeviceAddress::Parsed::Shared(path)) {}
ConcreteSCSIDevice::~ConcreteSCSIDevice() = default;

bool ConcreteSCSIDevice::SendScsi(ScsiCommand& command) {
    auto& request = *command.GetRequest();
    return Timed(
               [&] {
                   return SendJournal::SendScsi(address_, request, command.GetBypassCache(),
                                                command.GetDoNotCache());
               },
               [&](const std::string& seconds) {
                   // A request with a null or empty cdb is logged as 0x00, as there is no first
                   // byte to read.
                   Common::DebugLog::PrintfDefault(
                       "SCSI Command 0x%02X took %s seconds",
                       request.cdb && request.cdbLength ? request.cdb[0] : 0, seconds.c_str());
               }) &&
           request.scsiStatus == 0;
}

bool ConcreteSCSIDevice::RescanBus() {
    // Only the journal is marked: it repeats sends alone, whereas a tap can keep the rescan as a
    // query and ask it again.
    SendJournal::MarkJournalUnfit();
    if (!SendJournal::Tapping()) return CommandCache::RescanBus(address_.Text());
    // A replay of a whole reread rescans again: the disks and volumes it then lists show what the
    // rescan found.
    const std::string path = address_.Text();
    // The path is part of the question, so a rescan of another device is not taken for this one.
    // The lambda holds its own copy because the tap's record keeps it and may run it after this
    // device is gone. Answers are compared as text: a recorded "y" that comes back "n" ends the
    // replay as changed.
    return SendJournal::Queried("bus rescan\n" + path, [path] {
               return std::string(CommandCache::RescanBus(path) ? "y" : "n");
           }) == "y";
}

bool ConcreteSCSIDevice::IsExpanderAddress() {
    // The answer comes from the system and is not recorded, so a resend could not notice that it
    // had changed.
    SendJournal::MarkUnfit();
    return GetSysModTransport().IsExpanderAddress(address_.Text());
}

// Only the send's result is returned; the SMP function's own outcome has to be read from the
// request.
bool ConcreteSCSIDevice::SendSmp(SMPCommand& command) {
    SendJournal::MarkUnfit();
    auto& request = *command.GetRequest();
    return Timed([&] { return CommandCache::SendSmp(address_, request); },
                 [&](const std::string& seconds) {
                     Common::DebugLog::PrintfDefault("SMP Command 0x%02X took %s seconds",
                                                     request.function, seconds.c_str());
                 });
}

bool ConcreteSCSIDevice::MiniportControl(std::uint8_t code) {
    SendJournal::MarkUnfit();
    return GetSysModTransport().MiniportControl(address_.Text(), code);
}

// ---- the others ----

ConcreteLogicalIODevice::ConcreteLogicalIODevice(const std::string& path)
    : address_(DeviceAddress::Parsed::Shared(path)) {}
ConcreteLogicalIODevice::~ConcreteLogicalIODevice() = default;

bool ConcreteLogicalIODevice::Transfer(LogicalIOCommand& command) {
    SendJournal::MarkUnfit();
    auto& request = *command.GetRequest();
    return Timed([&] { return CommandCache::SendLogicalIO(address_, request); },
                 DefaultLine("Logical IO Command took %s seconds")) &&
           request.status == 0;
}

ConcreteATADevice::ConcreteATADevice(const std::string& path)
    : address_(DeviceAddress::Parsed::Shared(path)) {}
ConcreteATADevice::~ConcreteATADevice() = default;

// No status is tested here, unlike SCSI: a caller must look at the request's status fields itself.
// A request that sends data makes the journal unfit, as it may carry a secret.
bool ConcreteATADevice::SendAta(ATACommand& command) {
    return Timed(
        [&] {
            return SendJournal::SendAta(address_, *command.GetRequest(), command.GetBypassCache(),
                                        command.GetDoNotCache());
        },
        DefaultLine("ATA Command took %s seconds"));
}

ConcreteCSMIDevice::ConcreteCSMIDevice(const std::string& path)
    : address_(DeviceAddress::Parsed::Shared(path)) {}
ConcreteCSMIDevice::~ConcreteCSMIDevice() = default;

bool ConcreteCSMIDevice::SendCsmi(CSMICommand& command) {
    SendJournal::MarkUnfit();
    return Timed([&] { return CommandCache::SendCsmi(address_, *command.GetRequest()); },
                 DefaultLine("CSMI Command took %s seconds"));
}

ConcreteNVMEDevice::ConcreteNVMEDevice(const std::string& path)
    : address_(DeviceAddress::Parsed::Shared(path)) {}
ConcreteNVMEDevice::~ConcreteNVMEDevice() = default;

// Passes no cache flags, since the journal's NVMe send takes none.
bool ConcreteNVMEDevice::SendNvme(NVMECommand& command) {
    return Timed([&] { return SendJournal::SendNvme(address_, *command.GetRequest()); },
                 DefaultLine("NVME Command took %s seconds"));
}
