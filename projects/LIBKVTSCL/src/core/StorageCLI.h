// StorageCLI: the parser and dispatcher of one command line, and the class every command handler is
// a member of; the handler folders define its members and the verb table's rows
// (dispatch/VerbTable.cpp) name them, so this header stays beneath them all. ParseCommandLine
// answers the lines a row lets stand alone ("help", "version") and hands the rest to
// DispatchCommand, which splits target from command words, resolves the targets and runs the verb's
// row; a modifying verb holds the controller locks while its handler runs; nothing runs after a
// syntax error. The view, exit-on-error flags and session target come from the console state and go
// back to it. Every error goes through PrintError (code 1).
// Thread-safety: one command line, on the executor's thread.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"

#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/ImplicitTarget.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"

namespace Common {
class SecretText;
}  // namespace Common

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
    // The rows of "set" and "help": they rewrite the parameters before the handler reads them.
    void RunSetCommand();
    void RunHelpCommand();
    void HandleCreate();
    void HandleRescan();
    void PrintVersion();

    // The encryption log-in of the first target's controller: beforeCommand true is the step
    // another command runs first (nothing to do when somebody is logged in and no credentials are
    // given). answered is set when it printed something or the password question was declined, so
    // a false answer with answered set needs no further error. The password reaches the log-in
    // operation only and is wiped afterwards.
    bool LoginEncryptionUser(bool beforeCommand, bool& answered);
    bool LogoutEncryptionUser();
    void HandleLogin();
    bool HandleRecoverPassword();
    // False, after the lock-out report, when role's account is locked out.
    bool ReportLoginAttempts(const std::string& role,
                             const Common::shared_ptr<Core::Device>& controller, bool afterFailure);

    // The one secret entry of the encryption commands: value is replaced by the answer when it is
    // asked for. operationName names the operation whose capability gives the limits (empty: the
    // log-in's).
    bool EnterPassword(Common::SecretText& value, bool repeated, bool enforceRules,
                       const std::string& operationName);
    void PrintMasterKeyInfo(Common::shared_ptr<Core::Device> device);

    // "show" (dispatch/ShowDispatch.cpp): the first parameter word picks the view; a refusal
    // shows nothing.
    void HandleShow();
    void ShowConfig(bool detail);
    void ShowCacheErrorHandling();
    void ShowErasePattern(bool detail);

    // The handlers below live in the handler folders (config, encryption, modify); their verbs are
    // rows of dispatch/VerbTable.cpp. Each performs the devices' own operations through the perform
    // frame, asks its questions unless "forced", and on a refusal prints an error and performs
    // nothing.
    void HandleDelete();
    void HandleSetCache();
    void HandleReenableCache();
    void HandleReset();
    void HandleRequery();
    void HandleAutoConfig();
    // Modify parameters on one target (config/BootSettings.cpp).
    void SetBootController(Common::shared_ptr<Core::Device> target);
    void SetBootVolume(Common::shared_ptr<Core::Device> target, const std::string& value);
    void SetNoBatteryWriteCache(Common::shared_ptr<Core::Device> target, const std::string& value);

    // An SSD cache volume, or an array holding one, takes no drive change: true after printing
    // the refusal. keepSpareList leaves the existing spares out of the request when the spare type
    // stays; removeAll removes every spare whatever spares= holds.
    bool RejectCacheVolumeTarget(Common::shared_ptr<Core::Device> device);
    void HandleAdd();
    void AddSpares(bool keepSpareList, bool forced);
    void ShowSpareActivationModes(Common::shared_ptr<Core::Device> controller);
    void HandleRemove(bool removeAll, bool forced);
    void RemoveArrayDrives(bool forced);

    void HandleHeal();
    bool HandleSplitMirror();
    void ModifyArrayDrives(bool replace, bool forced, bool questionsDone);
    // drives is replaced by the parsed list.
    void MoveLogicalDrive(Common::shared_ptr<Core::Device> logicalDrive,
                          const std::string& newArray, std::string& drives,
                          const std::string& driveType, bool forced);
    void HandleFlash();
    void HandleDiag();
    void HandleSecurityDebugToken();

    // HandlePassthrough answers 1 when it reported an error.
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

    // The encryption commands answer true when they found no error. Those that change an
    // account's secrets or the master key run the log-in step first. Secrets go to the operations
    // only, are wiped afterwards and are never printed.
    bool HandleSetPasswd();
    bool HandleSetRecoveryParams();
    bool HandleSetCtrlPasswd();
    bool HandleRemoveCtrlPasswd();
    bool HandleSetMasterKey();
    bool HandleClearEncryptionConfig();
    bool HandleEnableEncryption();
    bool HandleExpressLocalEncryption();

    void HandleRekey();
    void HandleEncode();
    void HandleShowPdCtrlInfo();
    void HandleShowMasterKeyIdentifier();
    std::string GetNumberOfTargetsOptions(const Common::shared_ptr<Core::Device>& device);
    void HandleRescanKeys();
    void HandleSetMasterKeyCache();
    void HandleImport();

    void HandleEnableSedEncryption();
    bool IsValidMasterKeyIdentifier(const std::string& identifier);
    void HandleSedSetControllerPassword();
    void HandleSedUnlockControllerPassword();
    void HandleSedDeleteControllerPassword();
    void RunSedControllerPasswordOperation(std::string action, Common::SecretText password,
                                           Common::SecretText masterKey);
    void HandleSedTakeOwnership();
    void HandleSedRevertToOfs();
    void HandleSedRevertToOfsWithPsid();
    void HandleSedRefresh();
    void HandleSedImport();
    // True when it printed a key error.
    bool ValidateForeignMasterKeys(const Common::shared_ptr<Core::Capability>& capability,
                                   bool& hexForm, const std::string& foreignKey,
                                   const std::string& resetKey);
    void ShowForeignMasterKeyIdentifier(const std::string& word);
    void HandleSecurity();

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
