// The RAID controller's status reads beyond identity and configuration (cache and backup power,
// feature pages, enclosures, sensors, maintenance, surface, power, management interfaces, online
// activation, managed SED without secret bytes, NVRAM, manufacturing and debug data, performance,
// erase progress; per logical and physical drive their extra reads; the event queue, D0h and D1h).
// Each handler answers one row of kBmicTable: a read fills `call.exchange.dataIn` with the whole
// structure, its own length fields stating the whole; the transport cuts it. Reads change nothing
// but the event queue (a delivered event leaves) and a debug log cleared on request. Where the
// configuration says nothing, a structure reports a healthy, idle controller.
// Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

// Controller reads.
void SenseMaintenance(BmicCall& call);           // 17h
void SetMaintenance(BmicCall& call);             // 16h
void SenseOriginalLogicalDrive(BmicCall& call);  // 55h
void SenseExpansionAbility(BmicCall& call);      // 59h
void SenseBackplaneInfo(BmicCall& call);         // 5Ch
void SenseMirrorDrivePairs(BmicCall& call);      // 5Dh
// The 5Dh entry of the data drive at that position of the logical drive's map: the configured
// pairedDrives entry, else the partner (two-way mirror), the group (three copies, parity groups).
std::uint16_t PairedDriveEntry(const LogicalDrive& ld, std::size_t position);
void SenseFeaturePages(BmicCall& call);              // 61h
void SenseBusParameters(BmicCall& call);             // 65h
void SenseSurfaceStatus(BmicCall& call);             // 70h
void SenseMnpStatus(BmicCall& call);                 // 72h
void SenseDebugLog(BmicCall& call);                  // 77h
void SenseSensorInfo(BmicCall& call);                // 78h
void SenseOneControllerParameter(BmicCall& call);    // 7Bh
void DebugToken(BmicCall& call);                     // 6Fh
void SenseManagementInterface(BmicCall& call);       // 80h
void SetManagementInterface(BmicCall& call);         // 80h writes
void SenseManufacturingData(BmicCall& call);         // 82h
void SenseBackplaneDiscovery(BmicCall& call);        // 83h
void SetBackplaneDiscovery(BmicCall& call);          // 83h sub-command 2
void SenseLocalNvram(BmicCall& call);                // 43h
void SensePerformanceSample(BmicCall& call);         // A8h
void StartPerformanceMonitoring(BmicCall& call);     // A7h (no data)
void StopPerformanceMonitoring(BmicCall& call);      // A9h (no data)
void CsmiLinkErrorsWrapped(BmicCall& call);          // 68h wrap code 16h (both ways)
void SenseCacheConfigStatus(BmicCall& call);         // C1h
void SenseOnlineFirmwareActivation(BmicCall& call);  // D4h
void SenseHardwareSecurityUpdate(BmicCall& call);    // E3h
void SenseManagedSed(BmicCall& call);                // E8h (sub-commands 1, 2, 4, 6, 8)
void SenseEraseProgress(BmicCall& call);             // E5h
void EraseDrive(BmicCall& call);                     // E4h
// Completes the erases whose time has run out on the platform clock (their media overwritten).
void AdvanceErases(Controller& c);
// The drive has an erase asked or configured (its identify data flags it).
bool IsDriveErasing(const Controller& c, std::uint16_t index);
void PerformDeviceManagement(BmicCall& call);  // 9Ah (write)
void GetTotalBoardPower(BmicCall& call);       // EDh
void GetPowerMode(BmicCall& call);             // EEh
void SetPowerMode(BmicCall& call);             // EEh writes 0 and 2
// Physical-drive reads (drive index in the parameter's top byte and CDB byte 9).
void GetExtendedDriveData(BmicCall& call);       // 84h
void SenseMonitoringStatistics(BmicCall& call);  // A0h
void ResetMonitoringStatistics(BmicCall& call);  // A0h write
void SetMonitoringStatistics(BmicCall& call);    // F3h
void GetDriveErrorLog(BmicCall& call);           // A6h
void PassThroughSpecialInquiry(BmicCall& call);  // 92h
void ReadDriveNvmeLogPage(BmicCall& call);       // AAh
// The event queue.
void NotifyOnEvent(BmicCall& call);      // D0h
void CancelEventNotify(BmicCall& call);  // D1h

// The NVMe SMART / health information (log page 02h) in the catalogue's NVME_LOG_PAGE layout
// (1024 bytes; an NVMe device returns its first 512).
std::vector<std::uint8_t> EncodeNvmeHealth(std::uint8_t temperatureCelsius,
                                           std::uint8_t percentageUsed, std::uint32_t powerOnHours,
                                           std::uint8_t criticalWarning = 0,
                                           std::uint32_t powerCycles = 42);

// The controller's temperature as its sensors and subsystem parameters report it.
inline constexpr std::uint8_t kControllerTemperature = 45;

}  // namespace sim
