// The modify command's encryption settings (ModifyFrame.h), each after the encryption log-in step
// (StorageCLI::LoginEncryptionUser, which takes user= and password=). Keys and passwords go from
// the line to the operation only and are wiped when the handler returns; the echo of a left-over
// report shows them as "********".
//
// - ControllerEncryption.cpp: encryption=on|off|? [masterkey=] [localkeymanagermode=on|off]
//   [mixedvolumes=on|off|?] on a controller: the master key, the key management mode, encryption
//   on or off and mixed volumes, in that order, each through its own operation.
// - VolumeUnlock.cpp: unlockvolumes ctrlpassword= (a locked controller's volumes), ctrlpasswdstate=
//   remove|suspend|resume|? (the controller password), instantsecureerase (a logical drive's data
//   destroyed with its key).
// - FirmwareLock.cpp: fwlock=on|off|? on a controller.
// - VolatileKeys.cpp: volatileencryptionkeys=on|off|? and volatileencryptionkeyaction=
//   backup|restore|remove|default|? on a logical drive, keymanagerauthentication=on|off|? on a
//   controller.
// - ManagedSedMasterKey.cpp: masterkey= [newmasterkey=] [masterkeyidentifier=] on a controller in
//   managed SED mode.
//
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
