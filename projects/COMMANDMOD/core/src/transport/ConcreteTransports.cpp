#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/core/src/atacmds/ATACommand.h"
#include "COMMANDMOD/core/src/bmic/BmicCommand.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/csmi/CSMICommand.h"
#include "COMMANDMOD/core/src/nvme/NVMECommand.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/smp/SMPCommand.h"
#include "COMMANDMOD/core/src/transport/SysModTransport.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/TextHelpers.h"

namespace {

// Times one send and, with the switch on, writes its line.
class SendTimer {
public:
    SendTimer() { Common::StartTimer(start_); }
    // The elapsed seconds as "%f" text; empty while the switch is off.
    std::string Seconds() const {
        return CommandTimingEnabled() ? Common::FloatToString(Common::ElapsedSeconds(start_))
                                      : std::string();
    }

private:
    int start_ = 0;
};

}  // namespace

// One switch for the whole command layer: the one the catalogue's registration stores at start-up.
bool CommandTimingEnabled() {
    return StructureCatalogue::GetCommandTimingSwitch() != 0;
}
void SetCommandTimingEnabled(bool on) {
    StructureCatalogue::SetCommandTimingSwitch(on ? 1 : 0);
}

// ---- ConcreteBMICDevice ----

ConcreteBMICDevice::ConcreteBMICDevice(const std::string& path,
                                       const std::uint16_t& maxLogicalDrives,
                                       const std::uint16_t& maxPhysicalDrives)
    : path_(path), maxLogicalDrives_(maxLogicalDrives), maxPhysicalDrives_(maxPhysicalDrives) {}

ConcreteBMICDevice::ConcreteBMICDevice(const ConcreteBMICDevice& other)
    : BMICDevice(other),
      path_(other.path_),
      maxLogicalDrives_(other.maxLogicalDrives_),
      maxPhysicalDrives_(other.maxPhysicalDrives_) {
    std::lock_guard lock(other.transferSizesMutex_);
    transferSizes_ = other.transferSizes_;
}

ConcreteBMICDevice& ConcreteBMICDevice::operator=(const ConcreteBMICDevice& other) {
    if (this == &other) return *this;
    Common::map<std::uint8_t, std::uint32_t> sizes;
    {
        std::lock_guard lock(other.transferSizesMutex_);
        sizes = other.transferSizes_;
    }
    path_ = other.path_;
    maxLogicalDrives_ = other.maxLogicalDrives_;
    maxPhysicalDrives_ = other.maxPhysicalDrives_;
    std::lock_guard lock(transferSizesMutex_);
    transferSizes_ = std::move(sizes);
    return *this;
}

ConcreteBMICDevice::~ConcreteBMICDevice() = default;

bool ConcreteBMICDevice::SendBmic(BmicCommand& command) {
    SendTimer timer;
    auto& request = *command.GetRequest();
    const bool secret = command.IsSecret();
    const bool ok = CommandCache::SendBmic(path_, request, command.GetBypassCache() || secret,
                                           command.GetDoNotCache() || secret) &&
                    request.scsiStatus == 0;
    if (CommandTimingEnabled())
        Common::DebugLog::Printf(Common::DebugLog::CategoryCommandTiming,
                                 "BMIC Opcode 0x%02X took %s seconds", request.opcode,
                                 timer.Seconds().c_str());
    return ok;
}

std::uint32_t ConcreteBMICDevice::GetTransferSize(const std::uint8_t& opcode) {
    std::lock_guard lock(transferSizesMutex_);
    return transferSizes_[opcode];
}

void ConcreteBMICDevice::SetTransferSize(const std::uint8_t& opcode, const std::uint32_t& size) {
    std::lock_guard lock(transferSizesMutex_);
    transferSizes_.Insert(opcode, size);
}

// ---- ConcreteSCSIDevice ----

ConcreteSCSIDevice::ConcreteSCSIDevice(const std::string& path) : path_(path) {}
ConcreteSCSIDevice::~ConcreteSCSIDevice() = default;

bool ConcreteSCSIDevice::SendScsi(ScsiCommand& command) {
    SendTimer timer;
    auto& request = *command.GetRequest();
    const bool secret = command.IsSecret();
    const bool ok = CommandCache::SendScsi(path_, request, command.GetBypassCache() || secret,
                                           command.GetDoNotCache() || secret) &&
                    request.scsiStatus == 0;
    if (CommandTimingEnabled())
        Common::DebugLog::PrintfDefault("SCSI Command 0x%02X took %s seconds",
                                        request.cdb && request.cdbLength ? request.cdb[0] : 0,
                                        timer.Seconds().c_str());
    return ok;
}

bool ConcreteSCSIDevice::RescanBus() {
    return GetSysModTransport().RescanBus(path_);
}

bool ConcreteSCSIDevice::IsExpanderAddress() {
    return GetSysModTransport().IsExpanderAddress(path_);
}

bool ConcreteSCSIDevice::SendSmp(SMPCommand& command) {
    SendTimer timer;
    auto& request = *command.GetRequest();
    const bool ok = CommandCache::SendSmp(path_, request);
    if (CommandTimingEnabled())
        Common::DebugLog::PrintfDefault("SMP Command 0x%02X took %s seconds", request.function,
                                        timer.Seconds().c_str());
    return ok;
}

bool ConcreteSCSIDevice::MiniportControl(std::uint8_t code) {
    SendTimer timer;  // timed, but no line is written for the control request
    return GetSysModTransport().MiniportControl(path_, code);
}

// ---- the others ----

ConcreteLogicalIODevice::ConcreteLogicalIODevice(const std::string& path) : path_(path) {}
ConcreteLogicalIODevice::~ConcreteLogicalIODevice() = default;

bool ConcreteLogicalIODevice::Transfer(LogicalIOCommand& command) {
    SendTimer timer;
    auto& request = *command.GetRequest();
    const bool ok = CommandCache::SendLogicalIO(path_, request) && request.status == 0;
    if (CommandTimingEnabled())
        Common::DebugLog::PrintfDefault("Logical IO Command took %s seconds",
                                        timer.Seconds().c_str());
    return ok;
}

ConcreteATADevice::ConcreteATADevice(const std::string& path) : path_(path) {}
ConcreteATADevice::~ConcreteATADevice() = default;

bool ConcreteATADevice::SendAta(ATACommand& command) {
    SendTimer timer;
    const bool ok = CommandCache::SendAta(path_, *command.GetRequest(), command.GetBypassCache(),
                                          command.GetDoNotCache());
    if (CommandTimingEnabled())
        Common::DebugLog::PrintfDefault("ATA Command took %s seconds", timer.Seconds().c_str());
    return ok;
}

ConcreteCSMIDevice::ConcreteCSMIDevice(const std::string& path) : path_(path) {}
ConcreteCSMIDevice::~ConcreteCSMIDevice() = default;

bool ConcreteCSMIDevice::SendCsmi(CSMICommand& command) {
    SendTimer timer;
    const bool ok = CommandCache::SendCsmi(path_, *command.GetRequest());
    if (CommandTimingEnabled())
        Common::DebugLog::PrintfDefault("CSMI Command took %s seconds", timer.Seconds().c_str());
    return ok;
}

ConcreteNVMEDevice::ConcreteNVMEDevice(const std::string& path) : path_(path) {}
ConcreteNVMEDevice::~ConcreteNVMEDevice() = default;

bool ConcreteNVMEDevice::SendNvme(NVMECommand& command) {
    SendTimer timer;
    const bool ok = CommandCache::SendNvme(path_, *command.GetRequest());
    if (CommandTimingEnabled())
        Common::DebugLog::PrintfDefault("NVME Command took %s seconds", timer.Seconds().c_str());
    return ok;
}
