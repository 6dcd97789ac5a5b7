// CShowOp: the show operation. A show command builds one with its printer and flags and runs it
// over its sorted targets (RunOnTargets); Perform picks the printer by ATTR_NAME_TYPE and prints,
// never handing back an operation. Only the detail listings of enclosures and SEPs read hardware
// (their reads, on the spot). The public flags come from ShowOptions (targetArrayLabel and
// backplaneView set after construction). Headings print once per run of devices sharing them (the
// New...Heading calls answer text only when it changes). PrintAttributeLine: a padded line per
// "*-*" entry of the attribute's trimmed text. RunOnTargets starts the spare rotation empty; a new
// object in summary mode starts the SSD totals at zero, and copies keep totals and headings, so a
// nested listing continues the outer one. A device of no known kind is the error "Cannot show this
// device. Not supported by show command." (code 1) and the run goes on.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"

class CLIStringMapper;
namespace KVTSCL_PRIVATE {
struct ControllerListing;
}

namespace KVTSCL_PRIVATE {

// The flags a show starts with, named at the call: CShowOp show(printer, {.detail = true}).
struct ShowOptions {
    bool detail = false;
    bool configView = false;
    bool ldBlankLineDone = false;
    bool physicalView = false;
    bool ssdInfo = false;
    bool ssdSummary = false;
    bool configListing = false;
};

}  // namespace KVTSCL_PRIVATE

class CShowOp : public CPerformOp {
public:
    explicit CShowOp(const CLIPrinter& printer, const KVTSCL_PRIVATE::ShowOptions& options = {});
    CShowOp(const CShowOp& other) = default;
    CShowOp& operator=(const CShowOp& other) = default;
    ~CShowOp() override = default;

    bool Perform(Common::shared_ptr<Core::Device> device,
                 Common::shared_ptr<Core::DeviceOperation>& operation) override;
    // RunForTarget for each target, in order.
    void RunOnTargets(const KVTSCL_PRIVATE::TargetList& targets);

    void PrintAttributeLine(const Common::shared_ptr<Core::Device>& device,
                            const std::string& attributeName, const std::string& label,
                            const std::string& suffix, std::uint32_t indentLevels,
                            std::int32_t width) const;
    std::string NewControllerHeading(const std::string& heading);
    std::string NewEnclosureHeading(const Common::shared_ptr<Core::Device>& device);

    // Drive groups and paths (DriveGroupHeadings.cpp, MultiDomainPaths.cpp).
    std::string PhysicalDriveGroupHeading(Common::shared_ptr<Core::Device> device);
    void PrintMultiDomainPaths(Common::shared_ptr<Core::Device> device) const;

    // The printers, one per kind of device.
    void ShowPhysicalDrive(Common::shared_ptr<Core::Device> device, bool printGroupHeading,
                           bool printControllerHeading);
    void ShowNonQuorvexPhysicalDrive(Common::shared_ptr<Core::Device> device);
    void ShowTapeDrive(Common::shared_ptr<Core::Device> device);
    void ShowLogicalDrive(Common::shared_ptr<Core::Device> device);
    void ShowRemoteVolume(Common::shared_ptr<Core::Device> device);
    void ShowArray(Common::shared_ptr<Core::Device> device);
    void ShowController(Common::shared_ptr<Core::Device> device);
    void ShowPort(Common::shared_ptr<Core::Device> device);
    void ShowFailedController(Common::shared_ptr<Core::Device> device);
    void ShowUnmanagedHBA(Common::shared_ptr<Core::Device> device);
    void ShowStorageEnclosure(Common::shared_ptr<Core::Device> device);
    void ShowStorageEnclosureCompact(Common::shared_ptr<Core::Device> device);
    void ShowSEPOrExpander(Common::shared_ptr<Core::Device> device);
    // The UBM backplanes below a SEP or expander (its detail listing ends with them).
    void ShowUBMBackplanes(Common::shared_ptr<Core::Device> device);

    // Single controller shows (ControllerInfoShows.cpp): the out-of-band interface's active and
    // pending sets, the manufacturing record and the debug token (each read on request), the
    // expander minimum scan duration and the SPDM identity.
    void ShowOOBInterfaceConfiguration(Common::shared_ptr<Core::Device> device);
    void ShowManufacturingData(Common::shared_ptr<Core::Device> device);
    void ShowDebugToken(Common::shared_ptr<Core::Device> device);
    void ShowExpanderScanDuration(Common::shared_ptr<Core::Device> device);
    void ShowSPDMInformation(Common::shared_ptr<Core::Device> device);

    // The operating-system disks a drive presents, with their partitions (DiskNames.cpp): the
    // disk-name line at indentLevels, the mount-point and partition lines behind prefix.
    void PrintDiskNames(Common::shared_ptr<Core::Device> device, const std::uint32_t& indentLevels,
                        const std::string& prefix) const;

    // SSD wear-out (SsdWearout.cpp): a controller's or adapter's SSD counts and SSDs (reenumerated
    // first; in summary mode only added to the process-wide totals), the totals of a summary run
    // (printed, then cleared), and a drive's wear-out lines.
    void ShowSSDWearoutSummary(Common::shared_ptr<Core::Device> device,
                               const std::string& driveType);
    void PrintSSDTotals() const;
    void PrintSSDWearout(Common::shared_ptr<Core::Device> drive) const;

    // "show nvmeslots" (NvmeSlotShow.cpp): reenumerates the whole tree, then lists its NVMe slots
    // by controller and unique id, one line each or (detailed) a block each.
    void ShowNVMePCIInformation(bool detailed);
    // Controller show (ControllerShow.cpp, ControllerClosingShow.cpp): the reasons a controller
    // needs a reboot, the note on drives exposed to the operating system that its encryption does
    // not cover, and one boot volume line (ATTR_NAME_BOOT_VOLUME_PRIMARY or _SECONDARY; nothing
    // for another name).
    void PrintRebootReasons(Common::shared_ptr<Core::Device> controller) const;
    void PrintExposedDriveNotes(Common::shared_ptr<Core::Device> controller) const;
    void PrintBootVolumes(Common::shared_ptr<Core::Device> controller,
                          const std::string& attributeName) const;

    std::string targetArrayLabel;
    CLIPrinter showPrinter;
    CMFacade facade;
    std::string lastControllerHeading;
    std::string lastDriveGroup;
    std::string lastEnclosureHeading;
    bool detail = false;
    bool configView = false;
    bool ldBlankLineDone = false;
    bool pdBlankLineDone = false;
    bool arrayBlankLineDone = true;
    bool physicalView = false;
    bool ssdInfo = false;
    bool ssdSummary = false;
    bool configListing = false;
    bool backplaneView = false;

private:
    Common::shared_ptr<Core::Device> ownedParent;
    Common::shared_ptr<Core::Device> parentOwner;
    bool ownerNamed = false;
    Common::shared_ptr<Core::Device> namedOwner;
    std::string ownerName;
    // The parent an unassigned drive's walk to its group climbed from without meeting an array or
    // a drive, and the device insertions counted then (DriveGroupHeadings.cpp).
    Common::shared_ptr<Core::Device> climbedParent;
    std::uint64_t climbedInsertions = 0;
    // The display texts of the drive lines, shared by the drives of the show.
    mutable KVTSCL_PRIVATE::DisplayTexts driveTexts;

    // The owning controller of a drive, kept for the drive's parent while the next drives share
    // it (a run of drives shares an enclosure or a port), and the controller heading text of
    // that controller (GetControllerDisplayName), kept while the next drives share it.
    const Common::shared_ptr<Core::Device>& DriveOwner(
        const Common::shared_ptr<Core::Device>& drive);
    const std::string& OwnerName(const Common::shared_ptr<Core::Device>& owner);
    void ShowPhysicalDriveSummary(const Common::shared_ptr<Core::Device>& drive,
                                  const Common::shared_ptr<Core::Device>& owner) const;
    // Appends the drive's entry from its address up to its status (valid: IsValidPhysicalDrive of
    // the drive).
    void MakeDriveEntryHead(std::string& line, const Common::shared_ptr<Core::Device>& drive,
                            bool valid) const;
    void ShowPhysicalDriveDetail(const Common::shared_ptr<Core::Device>& drive) const;
    void PrintPhysicalDriveSecurity(const Common::shared_ptr<Core::Device>& drive,
                                    const Common::shared_ptr<Core::Device>& controller) const;
    // The logical-drive forms and the parts of its listing (LogicalDriveShow.cpp).
    void ShowLogicalDriveSummary(const Common::shared_ptr<Core::Device>& drive,
                                 const std::string& status) const;
    void ShowLogicalDriveDetail(const Common::shared_ptr<Core::Device>& drive,
                                const std::string& status) const;
    void PrintBootVolumeLine(const Common::shared_ptr<Core::Device>& drive) const;
    void PrintDriveGroups(const Common::shared_ptr<Core::Device>& drive, const char* groupType,
                          const char* numberName, const std::string& label) const;
    void PrintSsdCaching(const Common::shared_ptr<Core::Device>& drive) const;
    void PrintSsdCacheStatistics(const Common::shared_ptr<Core::Device>& drive) const;
    // The array forms (ArrayShow.cpp) and the port listing (PortShow.cpp).
    void ShowArraySummary(const Common::shared_ptr<Core::Device>& array) const;
    void ShowArrayDetail(const Common::shared_ptr<Core::Device>& array) const;
    void PrintSplitMirrorRelation(const Common::shared_ptr<Core::Device>& array) const;
    void ShowPortDetail(const Common::shared_ptr<Core::Device>& port) const;
    // A controller's one-line entry and the stretches of its full listing, in print order.
    void ShowControllerEntry(const Common::shared_ptr<Core::Device>& controller) const;
    // PrintControllerGeneral also fills in the listing's NVRAM status, controller devices and
    // logical-drive presence for the stretches after it.
    void PrintControllerGeneral(KVTSCL_PRIVATE::ControllerListing& listing) const;
    void PrintControllerCache(const KVTSCL_PRIVATE::ControllerListing& listing) const;
    void PrintControllerEncryption(const KVTSCL_PRIVATE::ControllerListing& listing) const;
    void PrintControllerSedDriverAndModes(const KVTSCL_PRIVATE::ControllerListing& listing) const;
    void PrintControllerClosing(const KVTSCL_PRIVATE::ControllerListing& listing) const;
};

namespace KVTSCL_PRIVATE {

// The display text of one attribute value through mapper (FormatAttributeValueWithMapper with an
// empty device type).
std::string FormatValueText(const std::string& attributeName, const std::string& value,
                            const Common::shared_ptr<CLIStringMapper>& mapper);

// The catalogue text of an attribute name followed by ": ".
std::string CatalogueLabel(const std::string& name);

// Empties the SSD totals of "show ssdinfo summary" (a summary run starts from zero).
void ResetSSDTotals();

// Appends entry to list, behind ", " unless the list is still empty.
void AppendListEntry(std::string& list, const std::string& entry);

// Seconds as "H hrs M mins S secs" ("1 hr", "1 min", "1 sec" for ones; every part always there).
std::string FormatDuration(std::uint32_t seconds);

}  // namespace KVTSCL_PRIVATE
