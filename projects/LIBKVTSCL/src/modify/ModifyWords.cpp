// The modify command's word table (ModifyFrame.h): the parameter words in the order dispatch
// tests them, a row's words sharing one handler. A null handler is a setting the command does
// not make yet; its words answer "Invalid parameters." like a word of no row.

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
    {{"failpd"}, nullptr},
    {{"disablepd"}, nullptr},
    {{"cacheratio"}, ModifyCacheRatio},
    {{"spares"}, nullptr},
    {{"led"}, nullptr},
    {{"logicaldrivelabel"}, nullptr},
    {{"drivewritecache"}, ModifyDriveWriteCache},
    {{"number"}, nullptr},
    {{"raid", "numberparitygroups", "stripesize", "stripsize"}, nullptr},
    {{"size"}, nullptr},
    {{"arrayaccelerator", "caching"}, ModifyLogicalDriveCaching},
    {{"stoperase", "enableeraseddrive"}, nullptr},
    {{"erase"}, nullptr},
    {{"reenable"}, nullptr},
    {{"nobatterywritecache"}, ModifyNoBatteryWriteCache},
    {{"bootcontroller"}, nullptr},
    {{"bootvolume"}, nullptr},
    {{"readcache"}, nullptr},
    {{"newarray"}, ModifyNewArray},
    {{"pdrescan"}, nullptr},
    {{"ldrefresh"}, nullptr},
    {{"consolidatespace"}, nullptr},
    {{"writepolicy", "maxlureadcmds", "maxluwritecmds"}, ModifyCacheWritePolicy},
    {{"ssdbrisklane", "ssdiobypass"}, nullptr},
    {{"encryption"}, ModifyControllerEncryption},
    {{"instantsecureerase"}, ModifyInstantSecureErase},
    {{"unlockvolumes"}, ModifyUnlockVolumes},
    {{"ctrlpasswdstate"}, ModifyControllerPasswordState},
    {{"fwlock"}, ModifyFirmwareLock},
    {{"sparetype"}, nullptr},
    {{"lockup"}, nullptr},
    {{"hbamode"}, nullptr},
    {{"raidmode"}, nullptr},
    {{"portmode"}, nullptr},
    {{"discoveryprotocol"}, nullptr},
    {{"portmaxphyratelimit"}, nullptr},
    {{"powermode"}, nullptr},
    {{"survivalmode"}, nullptr},
    {{"clearconfigdata"}, nullptr},
    {{"clearnvram", "killconfig"}, nullptr},
    {{"latency"}, ModifySingleAttributeSetting},
    {{"volatileencryptionkeys"}, ModifyVolatileEncryptionKeys},
    {{"volatileencryptionkeyaction"}, ModifyVolatileKeyAction},
    {{"keymanagerauthentication"}, ModifyKeyManagerAuthentication},
    {{"readpdctrlinfo"}, nullptr},
    {{"rebuildmode"}, nullptr},
    {{"startrebuild"}, nullptr},
    {{"drivernotify"}, nullptr},
    {{"dcacheerrorhandling", "icacheerrorhandling"}, nullptr},
    {{"outofband", "i2caddress", "clockspeed", "clockstretching", "smbustype", "smbuschannel",
      "vdmdiscoverynotify", "initeids"},
     nullptr},
    {{"expanderminimumscanduration"}, nullptr},
    {{"maxreadrequestsize"}, nullptr},
    {{"masterkey"}, ModifyManagedSedMasterKey},
    {{"persistentpolicychange"}, nullptr},
    {{"uefihealthreporting"}, nullptr},
    {{"sparespindown"}, nullptr},
    {{"pciratelimit"}, nullptr},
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
