// StorageCLI: the parser and dispatcher of one command line, and the class every command handler
// is a member of. The handler folders define its members and the verb table's rows
// (dispatch/VerbTable.cpp) name them, so this header stays beneath them all.
//
// ParseCommandLine answers the lines a row lets stand alone ("help", "version") and hands the rest
// to DispatchCommand, which splits the target words from the command words, resolves the targets
// and runs the verb's row. A modifying verb holds the controller locks while its handler runs and
// frees them after; nothing runs after a syntax error.
//
// The view and exit-on-error flags and the session target come in from the console state and go
// back to it (CommandRun.h). Every error goes through CLIPrinter::PrintError (code 1).
//
// Thread-safety: one command line, on the executor's thread.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"

#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/ImplicitTarget.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"

class StorageUTILS;

namespace Core {
class Capability;
class Device;
}  // namespace Core

class StorageCLI {
public:
    // context: the command's context, not owned; null: one of its own, made from printer.
    StorageCLI(const CLIPrinter& printer, StorageUTILS* context);
    virtual ~StorageCLI();
    StorageCLI(const StorageCLI&) = delete;
    StorageCLI& operator=(const StorageCLI&) = delete;

    virtual bool IsParser() const { return true; }

    void ParseCommandLine(const std::string& line, bool& diagnostics);
    void DispatchCommand(const std::string& line, bool& diagnostics);

    void HandleHelp();
    void HandleSet();
    // The rows of "set" and "help": the verb entry leaves the parameters, then HandleSet; the
    // command line becomes the parameter names, each followed by a blank, then HandleHelp.
    void RunSetCommand();
    void RunHelpCommand();
    void HandleCreate();
    void HandleRescan();
    void PrintVersion();

    // The encryption log-in of the first target's controller (src/encryption): beforeCommand
    // false is the stand-alone form (left-over parameters reported, HBA mode refused); true the
    // step before another command (nothing to do when somebody is logged in and no credentials
    // are given; nobody logged in and either missing fails silently; new credentials log the
    // account logged in out first). Takes user= and password= (asking "Enter Password: " when
    // none was given; that question declined or answered with nothing ends the step silently,
    // false with answered set, nothing sent). A role word other than crypto, user or ? is an
    // error followed by a log-out. True after a log-in, a "?" answer, a locked-out account or
    // nothing to do; answered is set when it printed an error or an answer, or the question was
    // declined. The password is sent to the log-in operation only and wiped afterwards.
    bool LoginEncryptionUser(bool beforeCommand, bool& answered);
    // "logout": the log-out of the first target's controller, its outcome printed and the
    // controller reenumerated; false after an error or when the log-out is not offered.
    bool LogoutEncryptionUser();
    // "login user=crypto|user|? [password=]": LoginEncryptionUser in its stand-alone form.
    void HandleLogin();
    // "recoverpassword [answer=] [password=] [forced]" (encryption/PasswordRecovery.cpp): a new
    // crypto-officer password by the answer to the controller's recovery question, both asked
    // as secrets when missing (the new one twice); the attempts left after a wrong answer, the
    // lock-out wait when none are left. True when no error was found.
    bool HandleRecoverPassword();
    // False, after the lock-out report, when role's account is locked out; with afterFailure the
    // attempts left are printed.
    bool ReportLoginAttempts(const std::string& role,
                             const Common::shared_ptr<Core::Device>& controller, bool afterFailure);

    // The password or master-key entry every encryption command uses (encryption/PasswordEntry.h):
    // value is the text given on the command line, replaced by the answer when it is asked for;
    // true when it may be used. operationName: the operation whose capability gives the limits
    // (empty: the log-in; OPERATION_MANAGED_SED_ENABLE or _DISABLE, when offered: a master key).
    bool EnterPassword(std::string& value, bool repeated, bool enforceRules,
                       const std::string& operationName);
    // The master-key information block for the device's controller.
    void PrintMasterKeyInfo(Common::shared_ptr<Core::Device> device);

    // "show" (ShowDispatch.cpp): the view the first parameter names over the sorted targets:
    // "status" (CStatusOp between empty lines, optionally of one drive type), "config" (the
    // configuration of controller targets, "detail" for full entries), "erasepattern" (the
    // unassigned drives an erase pattern can erase, "unrestricted=on" for unrestricted sanitize),
    // "cacheerrorhandling", the show words of the configuration and encryption commands, and
    // otherwise the general show (CShowOp, full unless the targets name a group without
    // "detail", each controller target reenumerated once). Refusals are errors (code 1) and
    // show nothing.
    void HandleShow();
    void ShowConfig(bool detail);
    void ShowCacheErrorHandling();
    void ShowErasePattern(bool detail);

    // The configuration commands (src/config; their verbs in dispatch/VerbTable.cpp). Each takes
    // its parameters from the context, checks its targets, asks its questions unless "forced",
    // performs the devices' own write operations and prints what it has to say; a refusal is an
    // error (code 1) and performs nothing.
    // - HandleDelete (DeleteCommand.cpp): "delete [forced] [override]" of logical drives, an
    //   array or a controller's configuration.
    // - HandleSetCache, HandleReenableCache, HandleReset, HandleRequery (ControllerCommands.cpp):
    //   "setcache action=flushenable|flushdisable|?", "reenablecache"/"recovercache",
    //   "reset resettype=iop|driversoft|full|? [forced]", "requery [forced]".
    // - HandleAutoConfig (AutoConfig.cpp): "autoconfig", offline only: the first logical drive of
    //   an empty boot controller.
    void HandleDelete();
    void HandleSetCache();
    void HandleReenableCache();
    void HandleReset();
    void HandleRequery();
    void HandleAutoConfig();
    // The modify parameters bootcontroller, bootvolume=primary|secondary|none and
    // nobatterywritecache=enable|disable|default|? on one target (BootSettings.cpp).
    void SetBootController(Common::shared_ptr<Core::Device> target);
    void SetBootVolume(Common::shared_ptr<Core::Device> target, const std::string& value);
    void SetNoBatteryWriteCache(Common::shared_ptr<Core::Device> target, const std::string& value);

    // The commands that change an array's drives (src/config); each refuses an SSD cache volume
    // and an array holding one first (RejectCacheVolumeTarget: prints the refusal, code 1, and
    // answers true).
    // - HandleAdd (AddCommand.cpp): "add drives=...|allunassigned|? [drivetype=]
    //   [modifyparitygroups=] [forced]" expands an array; a first parameter naming spares runs
    //   AddSpares.
    // - AddSpares(keepSpareList, forced) (SpareCommands.cpp): "add spares=...|allunassigned|?
    //   [sparetype=] [spareactivationmode=]"; keepSpareList (set by callers other than add) leaves
    //   the existing spares out of the request when the spare type stays.
    //   ShowSpareActivationModes(controller): the spare activation mode options.
    // - HandleRemove(removeAll, forced) (RemoveCommand.cpp): "remove drives=... [forced]"
    //   (RemoveArrayDrives) or "remove spares=...|all|? [forced]"; removeAll removes every spare
    //   whatever spares= holds; forced true skips looking for "forced".
    bool RejectCacheVolumeTarget(Common::shared_ptr<Core::Device> device);
    void HandleAdd();
    void AddSpares(bool keepSpareList, bool forced);
    void ShowSpareActivationModes(Common::shared_ptr<Core::Device> controller);
    void HandleRemove(bool removeAll, bool forced);
    void RemoveArrayDrives(bool forced);

    // The commands that rebuild, rearrange or split an array (src/config):
    // - HandleHeal (HealCommand.cpp): "heal drives=...|? [forced]" rebuilds the array's failed
    //   drives onto as many unassigned ones; an encrypting controller's log-in runs first.
    // - HandleSplitMirror (SplitMirrorCommand.cpp): "splitmirror action=splitwithbackup|remirror|
    //   rollback|activatebackup|? [forced]" on a mirrored array; true when the action ran and
    //   succeeded.
    // - ModifyArrayDrives(replace, forced, questionsDone) (ArrayDriveChange.cpp): the array's
    //   drives become the drives= list: unchanged, shrunk (RemoveArrayDrives), moved, moved across
    //   the boot connector or, with replace or after a refused move, replaced.
    // - MoveLogicalDrive(logicalDrive, newArray, drives, driveType, forced) (MoveLogicalDrive.cpp):
    //   the logical drive moves to the newArray array (a letter, "?" lists the destinations) or
    //   to a new array of the drives list ("?" lists the drives offered; driveType "?" the drive
    //   types); drives is replaced by the parsed list.
    void HandleHeal();
    bool HandleSplitMirror();
    void ModifyArrayDrives(bool replace, bool forced, bool questionsDone);
    void MoveLogicalDrive(Common::shared_ptr<Core::Device> logicalDrive,
                          const std::string& newArray, std::string& drives,
                          const std::string& driveType, bool forced);
    // The firmware, report and debug-token commands (src/config), each on one target unless said:
    // - HandleFlash (FlashCommand.cpp): "flash file=<path> [mode=5|7|e|e+f|?] [transfersize=<n>]
    //   [immediate=enable|disable|?] [backplane=<box>] [forced]" on a controller, physical drive,
    //   SEP or UBM backplane.
    // - HandleDiag (DiagCommand.cpp): "diag"/"genzorrep"/"genadurep"/"genssdrep" "file=<name>
    //   [ssdrpt=on|off] [logs=on|off] [ris=] [xml=] [zip=]": a diagnostic or SSD wear report or
    //   the serial logs of the targets' controllers (every controller without targets or with
    //   "all") as a .zip file handed to the console page.
    // - HandleSecurityDebugToken (DebugTokenCommand.cpp): "securitydebugtoken
    //   info|validate|invalidate [file=<path>] [forced]" on a controller.
    void HandleFlash();
    void HandleDiag();
    void HandleSecurityDebugToken();

    // The maintenance commands (src/config) and the controller information shows.
    // - HandlePassthrough (PassThroughCommand.cpp): "passthrough type=... [cdb=] [length=]
    //   [file=] [forced]" on controllers, physical drives and SEPs; 1 when it reported an error.
    // - HandleShowMBR, HandleFixMBR, HandleVStats (MbrCommands.cpp): "showmbr" and "fixmbr" on a
    //   logical drive, "vstats [file=] [clearstats=true]" on a controller.
    // - The show words ssdinfo, ofaready, outofband, debugtoken, manufacturingdata and nvmeslots
    //   (InformationShows.cpp); ShowFailedDrivesAcrossCages(cage) ends a drive cage's detail.
    std::uint8_t HandlePassthrough();
    void HandleShowMBR();
    void HandleFixMBR();
    void HandleVStats();
    void HandleShowSSDInfo();
    void HandleShowOFAReady();
    void HandleShowOutOfBand();
    void HandleShowDebugToken();
    void HandleShowManufacturingData();
    void HandleShowNVMeSlots();

    // The encryption set-up commands on the first target (src/encryption); each answers true
    // when it found no error. Those that change an account's secrets or the master key run the
    // encryption log-in step first (LoginEncryptionUser(true, ...)), which takes user= and
    // password=. Secrets are passed to the operations only, wiped afterwards and never printed.
    // - PasswordCommands.cpp: "setpasswd suser=crypto|user|? [spassword=]",
    //   "setrecoveryparams question= answer=", "setctrlpasswd spassword=", "removectrlpasswd".
    // - MasterKeyCommands.cpp: "setmasterkey masterkey=", "clearencryptionconfig [masterkey=]".
    // - EnableEncryption.cpp: "enableencryption encryption=on|off|? [mixedvolumes=]
    //   [password=] [localkeymanagermode=] [masterkey=]", "expresslocalencryption
    //   [encryptplaintext=yes|no]".
    // All take "forced", which skips their questions only.
    bool HandleSetPasswd();
    bool HandleSetRecoveryParams();
    bool HandleSetCtrlPasswd();
    bool HandleRemoveCtrlPasswd();
    bool HandleSetMasterKey();
    bool HandleClearEncryptionConfig();
    bool HandleEnableEncryption();
    bool HandleExpressLocalEncryption();

    // Volume keys, encryption information and the key commands (src/encryption):
    // - VolumeRekey.cpp: "rekey [forced]" on controllers, arrays and logical drives, "encode
    //   [preservedata=yes|no|?] [forced]" on arrays and logical drives; both after the encryption
    //   log-in step.
    // - EncryptionInfo.cpp: "show pdctrlinfo" (the show dispatch takes the word), "show
    //   masterkeyidentifier"; GetNumberOfTargetsOptions(device): the options text of the
    //   target counts the direct-attached-cable discovery protocol accepts ("There are no
    //   options currently available." without one); the device must offer the discovery
    //   protocol operation.
    // - KeyCommands.cpp: "rescankeys", "setmasterkeycache masterkeycache=on|off|? [retrycnt=]
    //   [retryinterval=]", "import masterkey=" on a controller.
    void HandleRekey();
    void HandleEncode();
    void HandleShowPdCtrlInfo();
    void HandleShowMasterKeyIdentifier();
    std::string GetNumberOfTargetsOptions(const Common::shared_ptr<Core::Device>& device);
    void HandleRescanKeys();
    void HandleSetMasterKeyCache();
    void HandleImport();

    // Managed self-encrypting drives and SPDM slots (src/encryption):
    // - ManagedSedCommands.cpp: "enablesedencryption encryption=on|off|? [password=] [masterkey=]
    //   [masterkeyidentifier=] [localkeymanagermode=on|off|?] [forced]"; the SED adapter
    //   password commands "sedsetcontrollerpassword password= masterkey=",
    //   "sedunlockcontrollerpassword password=", "seddeletecontrollerpassword masterkey=" (all
    //   through RunSedControllerPasswordOperation); "sedtakeownership drives=", "sedreverttoofs
    //   drives= [forced]", "sedreverttoofswithpsid psid=" and "sedrefresh [type=]".
    //   IsValidMasterKeyIdentifier(identifier): within the limits the enable operation publishes
    //   (0 to 32 bytes without them) and ASCII only.
    // - ForeignSedImport.cpp: "sedimport [drives=] foreignmasterkey= [resetforeignmasterkey=]" on
    //   a controller or an array; ValidateForeignMasterKeys(capability, hex, foreign, reset) prints
    //   every key error and answers true when it printed one; "show foreignmasterkeyidentifier"
    //   and "show resetforeignmasterkeyidentifier" (ShowForeignMasterKeyIdentifier(word)).
    // - SpdmSlotCommand.cpp: "security show|get|importcert|invalidate [certificateslot=]
    //   [file=]" on a controller.
    void HandleEnableSedEncryption();
    bool IsValidMasterKeyIdentifier(const std::string& identifier);
    void HandleSedSetControllerPassword();
    void HandleSedUnlockControllerPassword();
    void HandleSedDeleteControllerPassword();
    void RunSedControllerPasswordOperation(std::string action, std::string password,
                                           std::string masterKey);
    void HandleSedTakeOwnership();
    void HandleSedRevertToOfs();
    void HandleSedRevertToOfsWithPsid();
    void HandleSedRefresh();
    void HandleSedImport();
    bool ValidateForeignMasterKeys(const Common::shared_ptr<Core::Capability>& capability,
                                   bool& hexForm, const std::string& foreignKey,
                                   const std::string& resetKey);
    void ShowForeignMasterKeyIdentifier(const std::string& word);
    void HandleSecurity();

    // "modify" (src/modify/ModifyFrame.h): forced taken, the unsupported-configuration question
    // and the cache-volume refusal, then the handler of the first parameter word.
    void HandleModify();

    // The parse state between ParseCommandLine's steps: command line, word vectors, parameters
    // and the syntax-error flag emptied.
    void ResetCommandState();
    std::string GetImplicitTargetText() const { return implicitTarget_.GetTargetText(); }
    void SetImplicitTargetText(const std::string& text) { implicitTarget_.SetTargetText(text); }

    StorageUTILS& Context() { return *context_; }
    const CLIPrinter& Printer() const { return printer_; }
    TargetResolver& Resolver() { return resolver_; }

    bool viewPhysical = false;
    bool exitOnError = false;

private:
    // Reports "Syntax error at "<word>"" and sets the context's syntax-error flag.
    void ReportSyntaxError(const std::string& word);
    // The first parameter entry (the verb's) leaves the list.
    void RemoveVerbEntry();

    std::string resolvedText_;
    Common::vector<std::string> allWords_;
    Common::vector<std::string> targetWords_;
    Common::vector<std::string> commandWords_;
    CLIPrinter printer_;
    TargetResolver resolver_;
    CImplicitTarget implicitTarget_;
    StorageUTILS* context_;
    bool ownsContext_ = false;
};
