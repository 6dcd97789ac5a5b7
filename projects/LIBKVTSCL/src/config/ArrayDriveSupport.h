// What the commands that change an array's drives (add, remove, the spare commands) share.
//
// - DriveSizeMiB(drive): ATTR_NAME_TOTAL_BLOCKS in MiB as a floating value (0 without it).
// - kNoDriveSize: the smallest size before any drive was seen (the largest double).
// - AssociatedDevices(device, association): the devices of that association, in order; none
//   when the device lacks it.
// - PrintArrayError(printer, message): the message as an error with no detail, code 1.
// - AskArrayWarning(question): the question's text as a yes/no warning; true for yes.
// - CommandWords(line): the words of the command line; WordAfter(line, verb): the word that
//   follows the first word verb (empty when none does).
// - CardinalityOf(driveClass, name): a cardinality attribute of a drive class as an unsigned
//   number (0 when absent or not a number); IncrementOf(driveClass): its increment, at least 1,
//   so a class that publishes none or 0 never divides by zero.
// - DriveCountRangeLine(driveClass): "Select <max> drives maximum, <min> minimum, in increments
//   of <increment>." and a line end, the numbers as the class holds them.
// - PrintSpareOperationUnavailable(printer, array): why the array offers no spare operation:
//   on a controller with predictive spare activation support and an array of one drive the
//   failure-mode text (printed as an error form of its own, code 1), else the general
//   unavailable report.
//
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
