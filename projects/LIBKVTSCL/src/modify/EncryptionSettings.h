// The modify command's encryption settings (ModifyFrame.h), each after the encryption log-in step
// (StorageCLI::LoginEncryptionUser: user=, password=), one file per setting:
// ControllerEncryption.cpp (encryption=, masterkey=, localkeymanagermode=, mixedvolumes=: master
// key, key mode, encryption, mixed volumes in that order, each its own operation), VolumeUnlock.cpp
// (unlockvolumes ctrlpassword=, ctrlpasswdstate=, instantsecureerase), FirmwareLock.cpp (fwlock=),
// VolatileKeys.cpp (volatileencryptionkeys=, volatileencryptionkeyaction=,
// keymanagerauthentication=), ManagedSedMasterKey.cpp (masterkey= [newmasterkey=]
// [masterkeyidentifier=] in managed SED mode). Keys and passwords go from the line to the operation
// only and are wiped when the handler returns; a left-over report's echo shows them as "********".
// Thread-safety: one command line, on the executor's thread.
#pragma once

namespace KVTSCL_PRIVATE {

struct ModifyRun;

void ModifyControllerEncryption(ModifyRun& run);
void ModifyUnlockVolumes(ModifyRun& run);
void ModifyControllerPasswordState(ModifyRun& run);
void ModifyInstantSecureErase(ModifyRun& run);
void ModifyFirmwareLock(ModifyRun& run);
void ModifyVolatileEncryptionKeys(ModifyRun& run);
void ModifyVolatileKeyAction(ModifyRun& run);
void ModifyKeyManagerAuthentication(ModifyRun& run);
void ModifyManagedSedMasterKey(ModifyRun& run);

}  // namespace KVTSCL_PRIVATE
