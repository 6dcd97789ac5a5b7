// The modify command's word table (ModifyFrame.h): the parameter words in the order dispatch
// tests them, a row's words sharing one handler.

#include <cstddef>
#include <string>

#include "LIBKVTSCL/src/modify/EncryptionSettings.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"

namespace KVTSCL_PRIVATE {

namespace {

const ModifyWordRow kModifyWordRows[] = {
    {{"drives", "drivetype"}, ModifyArrayDrives},
    {{"rebuildpriority"}, ModifyRebuildPriority},
    {{"elevatorsort"}, ModifySingleAttributeSetting},
    {{"degradedperformanceoptimization"}, ModifySingleAttributeSetting},
    {{"inconsistencyrepairpolicy"}, ModifyInconsistencyRepairPolicy},
    {{"waitforcacheroom"}, ModifySingleAttributeSetting},
    {{"surfaceanalysiseventnotify"}, ModifyFirmwareGatedSwitch},
    {{"raid1writebuffering"}, ModifyFirmwareGatedSwitch},
    {{"spareactivationmode"}, ModifySpareActivationMode},
    {{"mnpdelay"}, ModifyMnpDelay},
    {{"queuedepth"}, ModifySingleAttributeSetting},
    {{"writecachebypassthreshold"}, ModifySingleAttributeSetting},
    {{"postprompttimeout"}, ModifyPostPromptTimeout},
    {{"configurationmode"}, ModifySingleAttributeSetting},
    {{"sepzoning"}, ModifySepZoning},
    {{"expandpriority"}, ModifySingleAttributeSetting},
    {{"sanitizelock"}, ModifySanitizeLock},
    {{"rightphys"}, ModifySingleAttributeSetting},
    {{"replacemissingspares"}, ModifySingleAttributeSetting},
    {{"parallelsurfacescancount", "surfacescandelay", "surfacescanmode"}, ModifySurfaceScan},
    {{"failpd"}, ModifyDisablePhysicalDrive},
    {{"disablepd"}, ModifyDisablePhysicalDrive},
    {{"cacheratio"}, ModifyCacheRatio},
    {{"spares"}, ModifySpares},
    {{"led"}, ModifyIdentifyLed},
    {{"logicaldrivelabel"}, ModifyLogicalDriveLabel},
    {{"drivewritecache"}, ModifyDriveWriteCache},
    {{"number"}, ModifyLogicalDriveNumber},
    {{"raid", "numberparitygroups", "stripesize", "stripsize"}, ModifyRaidMigration},
    {{"size"}, ModifyLogicalDriveSize},
    {{"arrayaccelerator", "caching"}, ModifyLogicalDriveCaching},
    {{"stoperase", "enableeraseddrive"}, ModifyEraseControl},
    {{"erase"}, ModifyEraseDrives},
    {{"reenable"}, ModifyReenableLogicalDrive},
    {{"nobatterywritecache"}, ModifyNoBatteryWriteCache},
    {{"bootcontroller"}, ModifyBootController},
    {{"bootvolume"}, ModifyBootVolume},
    {{"readcache"}, ModifyReadCache},
    {{"newarray"}, ModifyNewArray},
    {{"pdrescan"}, ModifyArrayRefresh},
    {{"ldrefresh"}, ModifyArrayRefresh},
    {{"consolidatespace"}, ModifyConsolidateSpace},
    {{"writepolicy", "maxlureadcmds", "maxluwritecmds"}, ModifyCacheWritePolicy},
    {{"ssdbrisklane", "ssdiobypass"}, ModifySsdIoBypass},
    {{"encryption"}, ModifyControllerEncryption},
    {{"instantsecureerase"}, ModifyInstantSecureErase},
    {{"unlockvolumes"}, ModifyUnlockVolumes},
    {{"ctrlpasswdstate"}, ModifyControllerPasswordState},
    {{"fwlock"}, ModifyFirmwareLock},
    {{"sparetype"}, ModifySpareType},
    {{"lockup"}, ModifyLockup},
    {{"hbamode"}, ModifyHbaMode},
    {{"raidmode"}, ModifyRaidMode},
    {{"portmode"}, ModifyPortMode},
    {{"discoveryprotocol"}, ModifyDiscoveryProtocol},
    {{"portmaxphyratelimit"}, ModifyPortPhyRateLimit},
    {{"powermode"}, ModifyPowerMode},
    {{"survivalmode"}, ModifySurvivalMode},
    {{"clearconfigdata"}, ModifyClearConfigData},
    {{"clearnvram", "killconfig"}, ModifyClearControllerConfiguration},
    {{"latency"}, ModifySingleAttributeSetting},
    {{"volatileencryptionkeys"}, ModifyVolatileEncryptionKeys},
    {{"volatileencryptionkeyaction"}, ModifyVolatileKeyAction},
    {{"keymanagerauthentication"}, ModifyKeyManagerAuthentication},
    {{"readpdctrlinfo"}, ModifyReadPdControllerInfo},
    {{"rebuildmode"}, ModifyRebuildMode},
    {{"startrebuild"}, ModifyStartRebuild},
    {{"drivernotify"}, ModifyDriverNotify},
    {{"dcacheerrorhandling", "icacheerrorhandling"}, ModifyCacheErrorHandling},
    {{"outofband", "i2caddress", "clockspeed", "clockstretching", "smbustype", "smbuschannel",
      "vdmdiscoverynotify", "initeids"},
     ModifyOutOfBandInterface},
    {{"expanderminimumscanduration"}, ModifyExpanderScanDuration},
    {{"maxreadrequestsize"}, ModifyMaxReadRequestSize},
    {{"masterkey"}, ModifyManagedSedMasterKey},
    {{"persistentpolicychange"}, ModifyPersistentPolicyChange},
    {{"uefihealthreporting"}, ModifyUefiHealthReporting},
    {{"sparespindown"}, ModifySpareSpinDown},
    {{"pciratelimit"}, ModifyPcieRateLimit},
};

}  // namespace

const ModifyWordRow* FindModifyWordRow(const std::string& word) {
    for (const ModifyWordRow& row : kModifyWordRows)
        for (const char* candidate : row.words)
            if (candidate != nullptr && word == candidate) return &row;
    return nullptr;
}

const ModifyWordRow* ModifyWordRows(std::size_t& count) {
    count = sizeof(kModifyWordRows) / sizeof(kModifyWordRows[0]);
    return kModifyWordRows;
}

}  // namespace KVTSCL_PRIVATE
