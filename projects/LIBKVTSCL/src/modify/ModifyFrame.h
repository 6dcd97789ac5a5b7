// The modify command: "<target> modify <param>[=<value>] ... [forced]". HandleModify takes "forced"
// (a flag: "forced=yes" is a word of its own), refuses a line with nothing else, lists the first
// target's unsupported configurations and asks the data-loss question unless forced, refuses an SSD
// cache volume or an array holding one (except writepolicy, led, logicaldrivelabel, reenable), then
// hands the command to the first parameter word's handler; a word without a row is "Invalid
// parameters.". A handler takes its parameters from the context, reports left-overs and a wrong
// target kind before changing anything, asks unless forced (a no ends it silently, the return code
// unchanged), performs the devices' own write operations and prints errors only through PrintError
// (code 1); a success prints nothing. A new handler is a file below src/modify, its declaration
// here and its name in its row of the word table (ModifyWords.cpp).
#pragma once

#include <cstddef>
#include <string>

class StorageCLI;
class StorageUTILS;

namespace KVTSCL_PRIVATE {

// What a modify handler works on: the parser (its printer and the configuration commands), the
// command's context (parameters without "forced", targets), the word that chose the handler and
// the forced flag.
struct ModifyRun {
    StorageCLI& parser;
    StorageUTILS& context;
    std::string word;
    bool forced;
};

using ModifyHandler = void (*)(ModifyRun& run);

// One row of the word table: the words (up to eight, the rest null) that share one handler; a
// null handler answers "Invalid parameters." as a word of no row does.
inline constexpr std::size_t kModifyRowWords = 8;
struct ModifyWordRow {
    const char* words[kModifyRowWords];
    ModifyHandler handler;
};

// The row whose words hold word, in table order; null when none does.
const ModifyWordRow* FindModifyWordRow(const std::string& word);
// Every row in dispatch order; count is set to the number of rows.
const ModifyWordRow* ModifyWordRows(std::size_t& count);

// The handlers.
// SingleAttributeSettings.cpp: elevatorsort, degradedperformanceoptimization, waitforcacheroom,
// queuedepth, writecachebypassthreshold, configurationmode, expandpriority, rightphys,
// replacemissingspares, latency: the single-attribute path with the word's row.
void ModifySingleAttributeSetting(ModifyRun& run);
// ControllerParameters.cpp.
void ModifyRebuildPriority(ModifyRun& run);
void ModifyInconsistencyRepairPolicy(ModifyRun& run);
void ModifyFirmwareGatedSwitch(ModifyRun& run);
void ModifySpareActivationMode(ModifyRun& run);
void ModifyMnpDelay(ModifyRun& run);
void ModifyPostPromptTimeout(ModifyRun& run);
void ModifySepZoning(ModifyRun& run);
void ModifySanitizeLock(ModifyRun& run);
// SurfaceScanSettings.cpp: parallelsurfacescancount, surfacescandelay, surfacescanmode.
void ModifySurfaceScan(ModifyRun& run);
// The cache settings, one file each: cacheratio (CacheRatio.cpp), drivewritecache
// (DriveWriteCache.cpp), arrayaccelerator/caching and nobatterywritecache
// (CachingSettings.cpp), writepolicy/maxlureadcmds/maxluwritecmds (CacheWritePolicy.cpp).
void ModifyCacheRatio(ModifyRun& run);
void ModifyDriveWriteCache(ModifyRun& run);
void ModifyLogicalDriveCaching(ModifyRun& run);
void ModifyNoBatteryWriteCache(ModifyRun& run);
void ModifyCacheWritePolicy(ModifyRun& run);
// ArrayDriveSettings.cpp: drives=/drivetype= (a logical drive moves onto new drives, an array
// takes the drives named) and newarray= (a logical drive moves to another array).
void ModifyArrayDrives(ModifyRun& run);
void ModifyNewArray(ModifyRun& run);
// The controller-state settings, one file each: clearconfigdata and clearnvram/killconfig
// (ConfigurationClearing.cpp), rebuildmode and startrebuild (RebuildMode.cpp), the advanced
// switches (AdvancedParameterSwitches.cpp), drivernotify, readpdctrlinfo and
// expanderminimumscanduration (DriverNotification.cpp), lockup (ControllerLockup.cpp), outofband
// and its settings (OutOfBandInterface.cpp).
void ModifyClearConfigData(ModifyRun& run);
void ModifyClearControllerConfiguration(ModifyRun& run);
void ModifyRebuildMode(ModifyRun& run);
void ModifyStartRebuild(ModifyRun& run);
void ModifyCacheErrorHandling(ModifyRun& run);
void ModifyPersistentPolicyChange(ModifyRun& run);
void ModifyUefiHealthReporting(ModifyRun& run);
void ModifySpareSpinDown(ModifyRun& run);
void ModifyDriverNotify(ModifyRun& run);
void ModifyReadPdControllerInfo(ModifyRun& run);
void ModifyExpanderScanDuration(ModifyRun& run);
void ModifyLockup(ModifyRun& run);
void ModifyOutOfBandInterface(ModifyRun& run);
// PhysicalDriveErase.cpp: erase (with erasepattern= and unrestricted=), and stoperase or
// enableeraseddrive (by the word).
void ModifyEraseDrives(ModifyRun& run);
void ModifyEraseControl(ModifyRun& run);
// BootTargets.cpp: bootcontroller, bootvolume.
void ModifyBootController(ModifyRun& run);
void ModifyBootVolume(ModifyRun& run);
// ArrayMaintenance.cpp: consolidatespace; ldrefresh and pdrescan (by the word); ssdbrisklane and
// ssdiobypass; readcache.
void ModifyConsolidateSpace(ModifyRun& run);
void ModifyArrayRefresh(ModifyRun& run);
void ModifySsdIoBypass(ModifyRun& run);
void ModifyReadCache(ModifyRun& run);
// SpareType.cpp: sparetype (with spares=).
void ModifySpareType(ModifyRun& run);
// The drive settings, one file each: led and logicaldrivelabel (IdentifyAndLabel.cpp), raid/
// numberparitygroups/stripesize/stripsize (RaidMigration.cpp), disablepd/failpd
// (PhysicalDriveDisable.cpp), spares and number (SparesAndNumber.cpp), size and reenable
// (ExtendAndReenable.cpp).
void ModifyIdentifyLed(ModifyRun& run);
void ModifyLogicalDriveLabel(ModifyRun& run);
void ModifyRaidMigration(ModifyRun& run);
void ModifyDisablePhysicalDrive(ModifyRun& run);
void ModifySpares(ModifyRun& run);
void ModifyLogicalDriveNumber(ModifyRun& run);
void ModifyLogicalDriveSize(ModifyRun& run);
void ModifyReenableLogicalDrive(ModifyRun& run);
// The controller's and its ports' modes and links, one file each: hbamode and raidmode
// (ControllerOperatingMode.cpp), portmode (PortModeSettings.cpp), discoveryprotocol and
// portmaxphyratelimit (PortLinkSettings.cpp), powermode and survivalmode
// (PowerModeSettings.cpp), maxreadrequestsize and pciratelimit (PciExpressSettings.cpp).
void ModifyHbaMode(ModifyRun& run);
void ModifyRaidMode(ModifyRun& run);
void ModifyPortMode(ModifyRun& run);
void ModifyDiscoveryProtocol(ModifyRun& run);
void ModifyPortPhyRateLimit(ModifyRun& run);
void ModifyPowerMode(ModifyRun& run);
void ModifySurvivalMode(ModifyRun& run);
void ModifyMaxReadRequestSize(ModifyRun& run);
void ModifyPcieRateLimit(ModifyRun& run);

}  // namespace KVTSCL_PRIVATE
