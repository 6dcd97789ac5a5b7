// TargetResolver: turns a line's target words (before its verb, expanded) into the target list,
// checks each controller it selects and holds a modifying command's controller locks while its
// handler runs. Grammar: "controller", one identification (slot=, serialnumber=, index=, first,
// all, nonqv, or iocabinet= with iobay= and iochassis=), optionally "array" and a label or "all",
// optionally a device keyword with one selector (Selectors.cpp), or "security"; at most one
// wildcard, nothing after it. Refusals are errors (code 1; quiet: unprinted). Each controller is
// checked once: locked by another process (modifying commands) is an error leaving no targets; one
// needing a firmware change, a newer application or a cache fix is shown and refused unless the
// line is "show config detail"; warnings only print. A named controller is refreshed (CopyReadsTo)
// unless the tree's discovery run by the resolution just read it. Only its own locks are freed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

class TargetResolver {
public:
    explicit TargetResolver(const CLIPrinter& printer) : printer_(printer) {}
    ~TargetResolver();
    TargetResolver(const TargetResolver&) = delete;
    TargetResolver& operator=(const TargetResolver&) = delete;

    void ResolveCommandTargets(const std::string& commandLine,
                               KVTSCL_PRIVATE::TargetList::const_iterator first,
                               KVTSCL_PRIVATE::TargetList::const_iterator last, bool quiet,
                               bool modifying, const std::string& verb);
    void CopyTargetsTo(KVTSCL_PRIVATE::TargetList& targets) const;
    void CopyReadsTo(std::vector<const Core::Device*>& devices) const;
    void AcquireControllerLocks();
    void ReleaseControllerLocks();
    const std::string& GetResolvedText() const { return arrayLabel_; }

    // The selectors below a controller or array (Selectors.cpp); each replaces the target list.
    bool SelectPhysicalDrives(const std::string& word, const std::string& label, bool ssdOnly);
    bool SelectByNamedValue(const std::string& word, const std::string& type);
    bool SelectBackplanes(const std::string& word);
    bool SelectSEPs(const std::string& word);
    bool SelectEnclosures(const std::string& word);
    bool SelectTapeDrives(const std::string& word);
    bool SelectPorts(const std::string& word);
    bool SelectLogicalDrives(const std::string& word);

    const KVTSCL_PRIVATE::TargetList& Targets() const { return targets_; }
    KVTSCL_PRIVATE::TargetList& MutableTargets() { return targets_; }

private:
    using Words = std::vector<std::string>;

    void ResolveTarget(const std::string& verb);
    void CollectTargetWords();
    bool CheckWildcards(const Words& words);
    bool CheckControllerSyntax(const Words& words);
    bool SelectControllers(const std::string& word, const std::string& verb);
    // Refreshes a selected controller, unless the discovery this resolution ran has just read it;
    // false when its own reads failed.
    bool RefreshController(const Core::DevicePtr& controller);
    void ResolveArrayPart();
    void ResolveDevicePart(const std::string& keyword, std::size_t selectorIndex);
    void ReportError(const std::string& text);
    bool ReportOnce(bool value, const std::string& text);

    void AddCheckedControllers(const Core::DeviceList& candidates, bool refresh);
    bool CheckFirmwareState(const Core::DevicePtr& controller,
                            const KVTSCL_PRIVATE::ControllerSurvey& survey);
    bool CheckApplicationVersion(const Core::DevicePtr& controller);
    bool CheckCacheModuleState(const Core::DevicePtr& controller);
    // An empty line, the controller as the plain show prints it, then the explanation: as a line
    // (asLine) or as it stands.
    void PrintRefusal(const Core::DevicePtr& controller, const std::string& explanation,
                      bool asLine);
    void RunWarnings(const Core::DevicePtr& controller,
                     const KVTSCL_PRIVATE::ControllerSurvey& survey);
    bool IsLockedElsewhere(const Core::DevicePtr& controller) const;
    bool NoControllerRejected() const;

    void FilterDrivesByArrayLabel(const std::string& label);
    void KeepSSDDrives(Core::DeviceList& devices) const;

    std::string arrayLabel_;
    std::string controllerWord_;
    Words words_;
    KVTSCL_PRIVATE::TargetList targets_;
    Core::DeviceList controllers_;
    // The lock keys this resolver took.
    std::vector<std::string> heldLockKeys_;
    // What the last resolution read afresh (CopyReadsTo).
    std::vector<const Core::Device*> refreshed_;
    // The last resolution found the tree undiscovered: its discovery read every controller.
    bool readByDiscovery_ = false;
    std::string commandLine_;
    CLIPrinter printer_;
    bool lockMode_ = false;
    bool firmwareRefused_ = false;
    bool versionRefused_ = false;
    bool cacheRefused_ = false;
    bool errorReported_ = false;
};

namespace KVTSCL_PRIVATE {

// The physical-drive selection last resolved was "all" (the show output then lists LUN numbers).
extern bool AllPhysicalDrivesTargeted;

// (text before the first delimiter, text after it up to the next; empty when none).
Common::pair<std::string, std::string> SplitNameValue(const std::string& text,
                                                      const std::string& delimiter);
std::string ToUpper(const std::string& text);
// The value of the first word name=value (exact name, non-empty value); empty when none.
std::string FindWordValue(const std::vector<std::string>& words, const std::string& name);
// The devices as targets, in order, each once (a device named again keeps its first place), each
// taking the refreshed flag it had in the old list.
void ReplaceTargetList(const Core::DeviceList& devices, TargetList& targets);
void RemoveDuplicateTargets(TargetList& targets);
// Every device at or below root (depth first, parent first) carrying each (name, text value).
Core::DeviceList FindTargetDevices(
    const Common::shared_ptr<Core::Device>& root,
    const std::vector<std::pair<std::string, std::string>>& criteria);
// FindTargetDevices for controllers and adapters: the root's own discoveries, its children, with
// nothing below them searched (none of their devices is a controller or adapter).
Core::DeviceList FindControllers(const Common::shared_ptr<Core::Device>& root,
                                 const std::vector<std::pair<std::string, std::string>>& criteria);
// The device's library caches reset, then the device reenumerated whole; false when its own reads
// and discoveries did not answer (OwnReadsSucceeded; its attributes and devices are then, in
// part, what an earlier read left).
bool RefreshTargetDevice(const Common::shared_ptr<Core::Device>& device);
// The controller's library caches reset, then its own reads alone (KVTCOMMON::
// ControllerAlonePredicate), its logical drives' statuses unasked (Operations::
// LogicalDriveStatesKept): its arrays and drives stay as the last reread left them. No full read:
// nothing is renewed of the kept reread, and the next line that shows drives reads them (its
// replay, where the controller held what it held, asks everything again).
void ReadControllerAlone(const Common::shared_ptr<Core::Device>& controller);
// The device's own reads and discoveries answered (Core::ReadsAnswered: an optional read that
// failed leaves it read).
bool OwnReadsSucceeded(const Common::shared_ptr<Core::Device>& device,
                       const Core::OperationReturnList& outcomes);

// A refused controller as the plain show prints it. The show builds on target resolution, so it
// defines this (ShowOperation.cpp) and the resolver only names it.
void ShowRefusedController(const CLIPrinter& printer,
                           const Common::shared_ptr<Core::Device>& controller);

}  // namespace KVTSCL_PRIVATE
