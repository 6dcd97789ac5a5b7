// StorageUTILS: the per-command context, one per line, and the routines handlers share through it,
// defined beside what they serve (TargetFilters.cpp, OperationRoutines.cpp, ControllerSettings.cpp,
// LogicalDriveSettings.cpp, src/create), so a handler folder needs only this header. A handler
// relies on: parameters keep the typed order; what a handler leaves is reported as unknown, secret
// values masked; a target's refreshed flag is set once a show reread it (sorting keeps it, a filter
// clears it); a show rereads none the line's target resolution read already (ReadInLine); a failure
// flag belongs to the calling handler: set, a routine does nothing; a reporting routine sets it;
// none clears it; sorting is bytewise and stable, spare placements start empty each sort; an
// operation carries no argument after a call here; after a false CreateArrayR0 or
// CreateCachingLogicalDrive the caller rereads the first target's controller.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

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

// How StorageUTILS::SetLogicalDriveCaching reports its outcome: as a command of its own, or as
// a step of another command.
struct CachingReport {
    bool step = false;
};

}  // namespace KVTSCL_PRIVATE

class StorageUTILS {
public:
    explicit StorageUTILS(const CLIPrinter& output) : printer(output), facade(output) {}
    virtual ~StorageUTILS() = default;
    StorageUTILS(const StorageUTILS&) = delete;
    StorageUTILS& operator=(const StorageUTILS&) = delete;

    // True when sorting the result again, or any part of it in its order, keeps that order: no
    // spare's placement depended on the devices keyed before it. False for a list left unsorted.
    bool SortTargetList(KVTSCL_PRIVATE::TargetList& targetList, bool physicalView) const;
    bool SortDevices(KVTSCL_PRIVATE::DeviceVector& devices, bool physicalView) const;
    // caching=/arrayaccelerator= of a logical drive: "enable", "disable", "default" (enable) or
    // "?" (LogicalDriveCaching.cpp); prints the answer, the refusal or the outcome. False when
    // the operation it performed failed. As a step of another command (a create, whose own
    // words say what was done) a setting the drive had already is not reported.
    bool SetLogicalDriveCaching(Common::shared_ptr<Core::Device> target, const std::string& value,
                                KVTSCL_PRIVATE::CachingReport report = {});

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
    // The devices this line's target resolution read afresh: what a show would only read again.
    std::vector<const Core::Device*> readInLine;
    bool ReadInLine(const Core::Device* device) const;
};

namespace KVTSCL_PRIVATE {

// The drive id parts joined by ":" without a trailing "*" ("1I", "1", "*" give "1I:1:").
std::string JoinIdParts(const Common::vector<std::string>& parts);

// The RAID level key the operation's capability marks default for device; empty without one (or
// without an operation).
std::string GetDefaultRaidLevel(const Common::shared_ptr<Core::Device>& device,
                                const Common::shared_ptr<Core::DeviceOperation>& operation);

// Appends the devices of that ATTR_VALUE_TYPE_* below root (arrays each followed by their
// spares), then drops every repeat of the whole vector.
void CollectDevicesOfType(const Common::shared_ptr<Core::Device>& root, const std::string& type,
                          DeviceVector& devices);
// CollectDevicesOfType for each type in turn, the repeats dropped once at the end (the same
// vector: the first of each stays first however often it is dropped).
void CollectDevicesOfTypes(const Common::shared_ptr<Core::Device>& root,
                           std::initializer_list<const char*> types, DeviceVector& devices);

}  // namespace KVTSCL_PRIVATE
