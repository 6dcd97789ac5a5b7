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
// Thread-safety: one command line, on the executor's thread.
#pragma once

#include <string>

#include "LIBKVTSCL/src/core/CLIContainers.h"
#include "LIBKVTSCL/src/core/Printer.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"

class StorageUTILS {
public:
    explicit StorageUTILS(const CLIPrinter& printer) : printer(printer), facade(printer) {}
    virtual ~StorageUTILS() = default;
    StorageUTILS(const StorageUTILS&) = delete;
    StorageUTILS& operator=(const StorageUTILS&) = delete;

    void SortTargetList(KVTSCL_PRIVATE::TargetList& targetList, bool physicalView) const;
    void SortDevices(KVTSCL_PRIVATE::DeviceVector& devices, bool physicalView) const;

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

void CollectDevicesOfType(const Common::shared_ptr<Core::Device>& root, const std::string& type,
                          DeviceVector& devices);

}  // namespace KVTSCL_PRIVATE
