// What the commands that change an array's drives (add, remove, the spare commands) share: sizes
// (DriveSizeMiB, 0 without ATTR_NAME_TOTAL_BLOCKS; kNoDriveSize the largest double), associations
// in order (none when absent), the array error (code 1) and yes/no warning, the command's words
// (WordAfter: empty when none follows), a drive class's cardinalities (0 when absent; IncrementOf
// at least 1, so nothing divides by zero) and its count range line, and
// PrintSpareOperationUnavailable: the failure-mode text (an error of its own, code 1) for a
// one-drive array on a controller with predictive spare activation, else the general unavailable
// report.
// Thread-safety: the executor's thread.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Core {
class Capability;
class Device;
}  // namespace Core

namespace KVTSCL_PRIVATE {

inline constexpr double kNoDriveSize = 1.7976931348623157e308;

double DriveSizeMiB(const Common::shared_ptr<Core::Device>& drive);
Core::DeviceList AssociatedDevices(const Common::shared_ptr<Core::Device>& device,
                                   const char* association);
void PrintArrayError(const CLIPrinter& printer, const std::string& message);
bool AskArrayWarning(const std::string& question);
Common::vector<std::string> CommandWords(const std::string& line);
std::string WordAfter(const std::string& line, const std::string& verb);
std::uint64_t CardinalityOf(const Common::shared_ptr<Core::Capability>& driveClass,
                            const char* name);
std::uint64_t IncrementOf(const Common::shared_ptr<Core::Capability>& driveClass);
std::string DriveCountRangeLine(const Common::shared_ptr<Core::Capability>& driveClass);
void PrintSpareOperationUnavailable(const CLIPrinter& printer,
                                    const Common::shared_ptr<Core::Device>& array);

}  // namespace KVTSCL_PRIVATE
