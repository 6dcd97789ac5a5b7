// StorageUTILS: the per-command context, one per command line. It carries the command's
// parameters ((name, value) in the order typed; handlers take what they use, what is left is
// reported), its targets ((device, refreshed) pairs; the refreshed flag is set once a show has
// reenumerated the device in this command), the command line as executed (after the expansion and
// the session's target), a printer and the syntax-error flag of the parse.
//
// - facade: prints the outcomes of performed operations, on a copy of the printer.
// - SortTargetList(targets, physicalView): orders the pairs by the devices' sort keys (SortKeys.h),
//   each pair keeping its refreshed flag; a list whose first target is a port keeps its order.
// - SortDevices(devices, physicalView): orders the devices by their sort keys, bytewise and
//   stable (equal keys keep their order); the spare placements start empty for each sort, so a
//   shared spare listed once per array gets a key under each.
// - JoinIdParts(parts): the drive id parts joined by ":" (empty leading parts vanish) without
//   trailing "*" ("*" alone stays; "1I", "1", "*" give "1I:1:").
// - CollectDevicesOfType(root, type, devices): appends the devices of that ATTR_VALUE_TYPE_* below
//   root (arrays each followed by their spares; physical drives: the transient data drives, the
//   unassigned, HBA-mode and RAID-unsupported ones and the data drives; SEPs and expanders after
//   their discovery on demand), then drops every repeated device of the whole vector.
//
// Target filters (TargetFilters.cpp): each keeps the targets it accepts, in their order, with the
// refreshed flag false.
// - FilterTargetsByDriveType(driveType): the drivetype= word becomes its key (ParseDriveType;
//   "Invalid drive type specified." and "?" for a word that names no type); "?" lists the drive
//   types of the first target's controller and answers false. Otherwise the physical drives of
//   that type (key with its SED part, a drive-type word of its own) stay; a target that is no
//   physical drive is the error "The specified target must be a physical drive." (code 1, the
//   list unchanged, false); when none stays, "Drive type not found." and the types the
//   controller's drives have, each once in order of first appearance (false).
// - FilterTargetsByOperationValue(attribute, operation, value): the unassigned physical drives
//   that offer the operation with value (a command-line word, mapped to its attribute value)
//   among the allowed values of its argument attribute. Silent.
// - FilterTargetsByAttribute(attribute, value): the unassigned physical drives whose attribute is
//   value exactly. Silent.
//
// Shared operation routines (OperationRoutines.cpp). A failure flag belongs to the calling
// handler: set, the routine does nothing; a routine that reports a problem sets it; none clears
// it. Errors go through CLIPrinter::PrintError (empty detail, code 1).
// - ReportUnknownParameter(): with parameters left, prints an empty line, "Command Line Entered: ",
//   "   " + the command line with the values of secret parameters as "********", and the error
//   "\"<first left-over name>\"  See help for usage."; true. Nothing and false with none left.
//   CheckUnknownParameters(failed): the same, setting the flag when it reported.
// - RequireTargetType(failed, type, error): the first target is of that ATTR_VALUE_TYPE_*, else
//   the error (a catalogue key). RequireOneOf(failed, text, choices...): text equals a non-empty
//   choice exactly, else text itself is the error. ConfirmUnlessForced(failed, forced, question):
//   unless forced, a yes/no question; no sets the flag.
// - PerformWithAttributes(operation, attributes, continueOnError): for each target in order while
//   the command's code is 0: the values checked and rewritten against the target's operation
//   (AnswerParameterQuery, which answers "?" and refuses; with continueOnError a refused value is
//   a plain "... Execution will continue ..." line and later targets still run), then the
//   operation performed with every value but "default" and its outcome printed.
// - ModifySingleAttribute(parameter, attribute, operation, type, error, continueOnError): takes
//   the parameter, reports left-overs, requires the first target's type (else the error key),
//   then PerformWithAttributes with (attribute, value as typed).
// - SetFirmwareGatedSetting(parameter, attribute, onValue, offValue, support, supportValue,
//   support2, support2Value, operation, expecting): takes the parameter, reports left-overs,
//   requires a controller first, then for every target (whatever the code): when the target's
//   controller has support = supportValue (and support2 = support2Value when support2 is not
//   empty) SetToggleSetting, else the operation reported unavailable on that controller. The
//   modify parameters it serves are rows of FirmwareGatedSettings (FindFirmwareGatedSetting).
// - DrivesDifferInSize, AllDrivesAreSED, ValidateCreateDrives(controller, drives, driveType): the
//   create commands' checks of the drives the drive list selects (ResolveDriveList): marketing
//   sizes that differ (texts; drives without one never differ; with unassignedOnly only the
//   unassigned drives, those a new array is made of); every drive self-encrypting (true for
//   none); drives not usable or of mixed kinds, the first problem printed (true when one was).
// - PrintKeyedOptions(value, flag, heading, key, options): for "?" or a false flag, the heading
//   and the text of every entry of options under key, a line each; true. Else nothing, false.
//
// Create commands, on the first target; everything they report goes to the printer.
// - CreateLogicalDrive(bootArray): "create type=ld" (bootArray false; also the auto-configuration,
//   after appending its "raid" entry) and "create type=bootarray". Takes every create parameter
//   (BuildCreateOp: "stripesize" other than "default" prints its deprecation warning and leaves a
//   "stripsize" beside it over; "caching" and the other maker's SSD I/O bypass word are taken only
//   when "arrayaccelerator" and the own word gave nothing), reports left-overs, then in order: the
//   target a controller or an array; the size a number of MB (cut at its first "."), "min", "max",
//   "maxmbr", "default" or "?"; no drive parameters on an array; the unsupported-configuration
//   question (unless forced) or the drive checks (ValidateCreateDrives); sedencryption=? answered;
//   sedencryption=on needs managed SED and SED drives; the same-size and the rapid-initialisation
//   questions (unless forced); ssdoverprovisioningoptimization and volatileencryptionkeys words and
//   "?"; with user= the encryption log-in (StorageCLI::LoginEncryptionUser); then CCreateOp on the
//   first target.
// - CreateArrayR0(): "create type=arrayr0": one RAID 0 array and logical drive per drive named,
//   through the controller's OPERATION_WRITE_CREATE_ARRAY_AND_RAID0. True when performed with
//   success; false after a refusal, a declined question, a "?" answer or a failed perform (whose
//   outcome is printed, code 1).
// - CreateCachingLogicalDrive(): "create type=ldcache": the cache array (the target, the array of
//   the SSDs named, or a new one of them), then the caching logical drive for datald= on it. True
//   when created; false otherwise, a cache array this call made being deleted again when nothing
//   was created on it.
// The caller reenumerates the first target's controller when the last two answer false.
//
// Single settings (ControllerSettings.cpp, LogicalDriveSettings.cpp), one target each: the
// target's own operation answers "?" with its options, or gets the checked value and is performed
// through the shared perform frame, its outcome printed (nothing on success). A target without
// the operation gets the unavailable report. The operation object carries no argument after the
// call, whether it ran, stopped or was refused.
// - SetMnpDelay(target, value): mnpdelay, digits within the custom performance profile's range
//   (0..1440 without one). SetPostPromptTimeout(target, value): "0" or 1..255.
// - SetToggleSetting(target, value, operation, attribute, onValue, offValue, expecting):
//   enable/true, disable/false, default (the capability's default), "?"; else the expecting key.
// - SetSurfaceScan(target, mode, delay, count): surfacescanmode (disable|high|idle),
//   surfacescandelay (0..30 s, sent in tenths unless high), parallelsurfacescancount (1..max) in
//   one run of OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS.
// - SetLogicalDriveLabel(target, label): the label whole, with a warning when longer than the
//   capability allows. ReenableLogicalDrive(target). SetDeviceBlink(target, on, duration): the
//   identification LED for duration seconds (3600 when empty) or off.
//
// Thread-safety: one command line, on the executor's thread.
#pragma once

#include <string>

#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Core {
class DeviceOperation;
}

namespace KVTSCL_PRIVATE {

// A controller switch offered only when the firmware reports support (support = supportValue,
// and support2 = support2Value unless support2 is empty), set through SetToggleSetting.
struct FirmwareGatedSetting {
    const char* parameter;
    const char* attribute;
    const char* onValue;
    const char* offValue;
    const char* support;
    const char* supportValue;
    const char* support2;
    const char* support2Value;
    const char* operation;
    const char* expecting;  // catalogue key
};

// The row of a modify parameter ("surfaceanalysiseventnotify", "raid1writebuffering"); null for
// any other.
const FirmwareGatedSetting* FindFirmwareGatedSetting(const std::string& parameter);

}  // namespace KVTSCL_PRIVATE

class StorageUTILS {
public:
    explicit StorageUTILS(const CLIPrinter& output) : printer(output), facade(output) {}
    virtual ~StorageUTILS() = default;
    StorageUTILS(const StorageUTILS&) = delete;
    StorageUTILS& operator=(const StorageUTILS&) = delete;

    void SortTargetList(KVTSCL_PRIVATE::TargetList& targetList, bool physicalView) const;
    void SortDevices(KVTSCL_PRIVATE::DeviceVector& devices, bool physicalView) const;
    // caching=/arrayaccelerator= of a logical drive: "enable", "disable", "default" (enable) or
    // "?" (LogicalDriveCaching.cpp); prints the answer, the refusal or the outcome. False when
    // the operation it performed failed.
    bool SetLogicalDriveCaching(Common::shared_ptr<Core::Device> target, const std::string& value);

    bool FilterTargetsByDriveType(std::string& driveType);
    void FilterTargetsByOperationValue(const std::string& attribute, const std::string& operation,
                                       const std::string& value);
    void FilterTargetsByAttribute(const std::string& attribute, const std::string& value);

    bool ReportUnknownParameter();
    void CheckUnknownParameters(bool& failed);
    void RequireTargetType(bool& failed, const std::string& type, const std::string& error);
    void RequireOneOf(bool& failed, const std::string& text, const std::string& first,
                      const std::string& second, const std::string& third = std::string(),
                      const std::string& fourth = std::string());
    void ConfirmUnlessForced(bool& failed, bool forced, const std::string& question);
    void PerformWithAttributes(const std::string& operationName,
                               const KVTSCL_PRIVATE::AttributePairs& attributes,
                               bool continueOnError);
    void ModifySingleAttribute(const std::string& parameter, const std::string& attribute,
                               const std::string& operationName, const std::string& type,
                               const std::string& error, bool continueOnError);
    void SetFirmwareGatedSetting(const KVTSCL_PRIVATE::FirmwareGatedSetting& setting);
    void SetFirmwareGatedSetting(const std::string& parameter, const std::string& attribute,
                                 const std::string& onValue, const std::string& offValue,
                                 const std::string& support, const std::string& supportValue,
                                 const std::string& support2, const std::string& support2Value,
                                 const std::string& operationName, const std::string& expecting);
    bool DrivesDifferInSize(const Common::shared_ptr<Core::Device>& controller,
                            const std::string& drives, const std::string& driveType,
                            bool unassignedOnly = false);
    bool AllDrivesAreSED(const Common::shared_ptr<Core::Device>& controller,
                         const std::string& drives, const std::string& driveType);
    bool ValidateCreateDrives(const Common::shared_ptr<Core::Device>& controller,
                              const std::string& drives, const std::string& driveType);
    bool PrintKeyedOptions(const std::string& value, bool flag, const std::string& heading,
                           const std::string& key, KVTSCL_PRIVATE::StringMap options);

    // The create commands (CreateLogicalDrive.cpp, CreateArrayR0.cpp, CreateCachingDrive.cpp).
    void CreateLogicalDrive(bool bootArray);
    bool CreateArrayR0();
    bool CreateCachingLogicalDrive();
    // The create commands' shared checks: left-over parameters reported, or a first target that
    // is neither a controller nor an array refused (true when either printed); the drives of a
    // drive list on controller, a list the resolver refuses printed and answered false.
    bool RefuseCreateTarget();
    bool ResolveCreateDrives(const Common::shared_ptr<Core::Device>& controller,
                             const std::string& drives, const KVTSCL_PRIVATE::StringMap& aliases,
                             Core::DeviceList& selected);
    // The drives=? and drivetype=? answers of the caching create, from the cache-array
    // operation's capability on controller.
    void ListCacheArrayOptions(const Common::shared_ptr<Core::Device>& controller,
                               const Common::shared_ptr<Core::DeviceOperation>& operation,
                               const std::string& drives, const std::string& driveType);

    void SetMnpDelay(Common::shared_ptr<Core::Device> target, std::string value);
    void SetPostPromptTimeout(Common::shared_ptr<Core::Device> target, std::string value);
    void SetToggleSetting(Common::shared_ptr<Core::Device> target, std::string value,
                          const std::string& operationName, const std::string& attribute,
                          const std::string& onValue, const std::string& offValue,
                          const std::string& expecting);
    void SetSurfaceScan(Common::shared_ptr<Core::Device> target, std::string mode,
                        std::string delay, std::string count);
    void SetLogicalDriveLabel(Common::shared_ptr<Core::Device> target, std::string label);
    void ReenableLogicalDrive(Common::shared_ptr<Core::Device> target);
    void SetDeviceBlink(Common::shared_ptr<Core::Device> target, bool on, std::string duration);

    KVTSCL_PRIVATE::ParameterList parameters;
    KVTSCL_PRIVATE::TargetList targets;
    std::string commandLine;
    CLIPrinter printer;
    // Prints the outcomes of the operations performed (a copy of printer).
    CMFacade facade;
    bool syntaxError = false;
};

namespace KVTSCL_PRIVATE {

std::string JoinIdParts(const Common::vector<std::string>& parts);

// The RAID level key the operation's capability marks default for device; empty without one (or
// without an operation).
std::string GetDefaultRaidLevel(const Common::shared_ptr<Core::Device>& device,
                                const Common::shared_ptr<Core::DeviceOperation>& operation);

void CollectDevicesOfType(const Common::shared_ptr<Core::Device>& root, const std::string& type,
                          DeviceVector& devices);

}  // namespace KVTSCL_PRIVATE
