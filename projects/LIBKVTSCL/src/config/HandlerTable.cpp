#include "LIBKVTSCL/src/config/HandlerTable.h"

#include "LIBKVTSCL/src/core/StorageCLI.h"

namespace KVTSCL_PRIVATE {

namespace {

// verb, handler, modifying, before targets, diagnostics.
const VerbRow kHandlerRows[] = {
    {"delete", [](StorageCLI& parser) { parser.HandleDelete(); }, true, false, false},
    {"setcache", [](StorageCLI& parser) { parser.HandleSetCache(); }, true, false, false},
    {"reenablecache", [](StorageCLI& parser) { parser.HandleReenableCache(); }, true, false, false},
    {"recovercache", [](StorageCLI& parser) { parser.HandleReenableCache(); }, true, false, false},
    {"reset", [](StorageCLI& parser) { parser.HandleReset(); }, true, false, false},
    {"requery", [](StorageCLI& parser) { parser.HandleRequery(); }, true, false, false},
    {"autoconfig", [](StorageCLI& parser) { parser.HandleAutoConfig(); }, true, false, false},
    {"add", [](StorageCLI& parser) { parser.HandleAdd(); }, true, false, false},
    {"remove", [](StorageCLI& parser) { parser.HandleRemove(false, false); }, true, false, false},
    {"heal", [](StorageCLI& parser) { parser.HandleHeal(); }, true, false, false},
    {"splitmirror", [](StorageCLI& parser) { parser.HandleSplitMirror(); }, true, false, false},
    {"flash", [](StorageCLI& parser) { parser.HandleFlash(); }, true, false, false},
    {"securitydebugtoken", [](StorageCLI& parser) { parser.HandleSecurityDebugToken(); }, true,
     false, false},
    // The report commands read only, and run also without targets.
    {"diag", [](StorageCLI& parser) { parser.HandleDiag(); }, false, false, true},
    {"genzorrep", [](StorageCLI& parser) { parser.HandleDiag(); }, false, false, true},
    {"genadurep", [](StorageCLI& parser) { parser.HandleDiag(); }, false, false, true},
    {"genssdrep", [](StorageCLI& parser) { parser.HandleDiag(); }, false, false, true},
    {"passthrough", [](StorageCLI& parser) { parser.HandlePassthrough(); }, true, false, false},
    {"showmbr", [](StorageCLI& parser) { parser.HandleShowMBR(); }, true, false, false},
    {"fixmbr", [](StorageCLI& parser) { parser.HandleFixMBR(); }, true, false, false},
    {"vstats", [](StorageCLI& parser) { parser.HandleVStats(); }, true, false, false},
    // Encryption (src/encryption).
    {"login", [](StorageCLI& parser) { parser.HandleLogin(); }, true, false, false},
    {"logout", [](StorageCLI& parser) { parser.LogoutEncryptionUser(); }, true, false, false},
    {"recoverpassword", [](StorageCLI& parser) { parser.HandleRecoverPassword(); }, true, false,
     false},
    {"setpasswd", [](StorageCLI& parser) { parser.HandleSetPasswd(); }, true, false, false},
    {"setrecoveryparams", [](StorageCLI& parser) { parser.HandleSetRecoveryParams(); }, true, false,
     false},
    {"setctrlpasswd", [](StorageCLI& parser) { parser.HandleSetCtrlPasswd(); }, true, false, false},
    {"removectrlpasswd", [](StorageCLI& parser) { parser.HandleRemoveCtrlPasswd(); }, true, false,
     false},
    {"setmasterkey", [](StorageCLI& parser) { parser.HandleSetMasterKey(); }, true, false, false},
    {"clearencryptionconfig", [](StorageCLI& parser) { parser.HandleClearEncryptionConfig(); },
     true, false, false},
    {"enableencryption", [](StorageCLI& parser) { parser.HandleEnableEncryption(); }, true, false,
     false},
    {"expresslocalencryption", [](StorageCLI& parser) { parser.HandleExpressLocalEncryption(); },
     true, false, false},
    {"rekey", [](StorageCLI& parser) { parser.HandleRekey(); }, true, false, false},
    {"encode", [](StorageCLI& parser) { parser.HandleEncode(); }, true, false, false},
    {"rescankeys", [](StorageCLI& parser) { parser.HandleRescanKeys(); }, true, false, false},
    {"setmasterkeycache", [](StorageCLI& parser) { parser.HandleSetMasterKeyCache(); }, true, false,
     false},
    {"import", [](StorageCLI& parser) { parser.HandleImport(); }, true, false, false},
    {"enablesedencryption", [](StorageCLI& parser) { parser.HandleEnableSedEncryption(); }, true,
     false, false},
    {"sedsetcontrollerpassword",
     [](StorageCLI& parser) { parser.HandleSedSetControllerPassword(); }, true, false, false},
    {"sedunlockcontrollerpassword",
     [](StorageCLI& parser) { parser.HandleSedUnlockControllerPassword(); }, true, false, false},
    {"seddeletecontrollerpassword",
     [](StorageCLI& parser) { parser.HandleSedDeleteControllerPassword(); }, true, false, false},
    {"sedtakeownership", [](StorageCLI& parser) { parser.HandleSedTakeOwnership(); }, true, false,
     false},
    {"sedreverttoofs", [](StorageCLI& parser) { parser.HandleSedRevertToOfs(); }, true, false,
     false},
    {"sedreverttoofswithpsid", [](StorageCLI& parser) { parser.HandleSedRevertToOfsWithPsid(); },
     true, false, false},
    {"sedrefresh", [](StorageCLI& parser) { parser.HandleSedRefresh(); }, true, false, false},
    {"sedimport", [](StorageCLI& parser) { parser.HandleSedImport(); }, true, false, false},
    {"security", [](StorageCLI& parser) { parser.HandleSecurity(); }, true, false, false},
};

}  // namespace

const VerbRow* FindHandlerRow(const std::string& verb) {
    for (const VerbRow& row : kHandlerRows)
        if (verb == row.verb) return &row;
    return nullptr;
}

bool RunsWithoutTargets(const std::string& verb) {
    for (const char* word : {"autoconfig", "diag", "genzorrep", "genadurep", "genssdrep"})
        if (verb == word) return true;
    return false;
}

}  // namespace KVTSCL_PRIVATE
