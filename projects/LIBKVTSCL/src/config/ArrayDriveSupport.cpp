/*
 * Turns device and capability attributes into the numbers, lists and texts the array commands work
 * with, and prints their errors. A null pointer or absent attribute gives zero, an empty list or
 * empty text in the reading helpers, so a result of zero can also mean that nothing was reported.
 * Nothing is cached: each call reads the attributes again, so a result is only as fresh as the
 * device it came from.
 */
#include "LIBKVTSCL/src/config/ArrayDriveSupport.h"

#include <string>

#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSCL_PRIVATE {

double DriveSizeMiB(const Common::shared_ptr<Core::Device>& drive) {
    if (!drive || !drive->HasAttribute("ATTR_NAME_TOTAL_BLOCKS")) return 0.0;
    const std::int64_t blocks = ParseInteger(drive->GetAttributeString("ATTR_NAME_TOTAL_BLOCKS"));
    // A negative count is clamped first, because the cast to unsigned would turn -1 into an
    // enormous drive.
    return ConvertSize(blocks < 0 ? 0 : static_cast<std::uint64_t>(blocks), 3);
}

Core::DeviceList AssociatedDevices(const Common::shared_ptr<Core::Device>& device,
                                   const char* association) {
    Core::DeviceList devices;
    if (!device || !device->HasAssociation(association)) return devices;
    const Common::shared_ptr<Core::DeviceAssociation> found = device->GetAssociation(association);
    if (!found) return devices;
    // Null entries are dropped, so callers can dereference every element of the result.
    for (auto it = found->DevicesBegin(); it != found->DevicesEnd(); ++it)
        if (*it) devices.PushBack(*it);
    return devices;
}

void PrintArrayError(const CLIPrinter& printer, const std::string& message) {
    printer.PrintError(message, std::string(), 1);
}

bool AskArrayWarning(const std::string& question) {
    std::string unused;
    return AskUser(question, true, unused);
}

Common::vector<std::string> CommandWords(const std::string& line) {
    return SplitString(line, true, ' ');
}

std::string WordAfter(const std::string& line, const std::string& verb) {
    const Common::vector<std::string> words = CommandWords(line);
    // Writing the bound as i + 1 keeps words[i + 1] in range and holds for an empty list, where
    // Size() - 1 would wrap. The first match wins: for "x add y" and the verb "add", i = 1 matches
    // and "y" is returned.
    for (std::size_t i = 0; i + 1 < words.Size(); ++i)
        if (words[i] == verb) return words[i + 1];
    return std::string();
}

std::uint64_t CardinalityOf(const Common::shared_ptr<Core::Capability>& driveClass,
                            const char* name) {
    std::uint64_t value = 0;
    // The null test must come before the attribute is read. A failed parse returns a literal 0, so
    // a partly written value never gets out.
    if (!driveClass || !driveClass->HasAttribute(name) ||
        !ParseDecimalDigits(driveClass->GetAttributeString(name), value))
        return 0;
    return value;
}

std::uint64_t IncrementOf(const Common::shared_ptr<Core::Capability>& driveClass) {
    const std::uint64_t increment =
        CardinalityOf(driveClass, "ATTR_NAME_CARDINALITY_MULTIPLE_INCREMENT");
    return increment < 1 ? 1 : increment;
}

std::string DriveCountRangeLine(const Common::shared_ptr<Core::Capability>& driveClass) {
    // A missing attribute leaves a blank in the line, where CardinalityOf would give 0; the
    // attribute's text is shown unparsed.
    const auto text = [&driveClass](const char* name) {
        return driveClass && driveClass->HasAttribute(name) ? driveClass->GetAttributeString(name)
                                                            : std::string();
    };
    return FormatString(STR_CLI_ARRAY_DRIVE_COUNT_RANGE,
                        {text("ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM"),
                         text("ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM"),
                         text("ATTR_NAME_CARDINALITY_MULTIPLE_INCREMENT")}) +
           "\n";
}

void PrintSpareOperationUnavailable(const CLIPrinter& printer,
                                    const Common::shared_ptr<Core::Device>& array) {
    const char* operation = "OPERATION_WRITE_MANAGE_SPARE_DRIVE";
    const Common::shared_ptr<Core::Device> controller = KVTCOMMON::FindOwningController(array);
    // All three conditions must hold, and the controller is tested for null before it is read. Any
    // other reason falls through to the general report.
    if (GetUnavailableReason(array, operation) ==
            "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_ONE_PHYSICAL_DRIVE" &&
        controller &&
        controller->AttributeEquals("ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED",
                                    "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_TRUE")) {
        printer.Print("\nError: ");
        printer.PrintLine(WrapText(LookupText(STR_CLI_OPERATION_NOT_SUPPORTED_WITH_CONFIGURATION),
                                   std::string(), kMessageWidth));
        printer.PrintLine(LookupText(STR_CLI_FAILURE_SPARE_MODE_REASON));
        printer.PrintLine(std::string());
        // This text goes out through Print and PrintLine, not PrintError with its code argument,
        // so the error code is set by hand.
        SetErrorCode(1);
        return;
    }
    printer.PrintOperationUnavailable(array, operation);
}

}  // namespace KVTSCL_PRIVATE
