/*
 * Writes padded text to the current command's stream and turns failures into wrapped errors that
 * also set the shared error state. Lines go through Print, while item lists are assembled first
 * and written in one call; both paths stop early when printing is off or there is no stream. For a
 * refused operation, GetUnavailableReason reads the reason key recorded on the device, the key
 * becomes text behind the general message, and PrintError reports the two together with code 1.
 */
#include "LIBKVTSCL/src/base/Printer.h"

#include <string_view>

#include "COMMON/inc/Containers.h"
#include "COMMON/src/CompilerQuirks.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"

namespace {

// The leading line feed puts the reason on its own line, which WrapText then indents under the
// message. An empty reason adds nothing, so the general message stands alone.
std::string ReasonSuffix(const std::string& reason) {
    if (reason.empty()) return std::string();
    KVT_GCC12_BOGUS_RESTRICT(
        return "\n" + KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_UNAVAILABLE_REASON) +
                   KVTSCL_PRIVATE::LookupText(reason);)
}

}  // namespace

void CLIPrinter::Print(const std::string& text, std::int32_t width) const {
    if (!enabled_ || stream_ == nullptr) return;
    // Signed 64-bit arithmetic lets text longer than width give a negative padding, where unsigned
    // sizes would wrap to a huge count. Such text is written whole, never cut.
    const std::int64_t padding =
        static_cast<std::int64_t>(width) - static_cast<std::int64_t>(text.size());
    if (padding >= 1) {
        std::string padded = text;
        padded.append(static_cast<std::size_t>(padding), ' ');
        stream_->WriteString(padded);
        return;
    }
    stream_->WriteString(text);
}

void CLIPrinter::PrintLine(const std::string& text, std::int32_t width) const {
    Print(text + "\n", width);
}

void CLIPrinter::PrintIndentedLines(const std::string& items, const std::string& prefix,
                                    const std::string& suffix, std::int32_t width) const {
    if (items.empty() || !enabled_ || stream_ == nullptr) return;
    std::string lines;
    AppendIndentedLines(lines, items, prefix, suffix, width);
    stream_->WriteString(lines);
}

void CLIPrinter::AppendIndentedLines(std::string& out, std::string_view items,
                                     std::string_view prefix, std::string_view suffix,
                                     std::int32_t width) {
    // Each item ends with a separator, the last one's implied.
    constexpr std::string_view separator = Common::StringList::Separator;
    // A separator at the very end adds no further item, but two in a row give a line of just
    // prefix and suffix.
    for (std::size_t start = 0; start < items.size();) {
        std::size_t end = items.find(separator, start);
        if (end == std::string_view::npos) end = items.size();
        const std::size_t begun = out.size();
        out += prefix;
        out += items.substr(start, end - start);
        out += suffix;
        // The width covers prefix, item and suffix together: with width 10 and lengths 3, 4 and 1,
        // two blanks follow. Measuring from begun leaves out what the caller already had in out.
        const std::size_t length = out.size() - begun;
        if (static_cast<std::int64_t>(width) > static_cast<std::int64_t>(length))
            out.append(static_cast<std::size_t>(width) - length, ' ');
        // After the last item this lands beyond items.size(), which ends the loop.
        start = end + separator.size();
    }
}

void CLIPrinter::PrintError(const std::string& message, const std::string& detail,
                            std::int32_t code) const {
    PrintLine(std::string());
    PrintLine(KVTSCL_PRIVATE::WrapText(
        message, KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_ERROR_PREFIX),
        KVTSCL_PRIVATE::kMessageWidth));
    PrintLine(detail);
    // Set whether or not anything was printed, so callers can test the code even with a disabled
    // printer. A later error replaces an earlier code.
    KVTSCL_PRIVATE::g_cliErrorCode = code;
    if (KVTSCL_PRIVATE::g_cliExitOnErrorSetting) KVTSCL_PRIVATE::g_cliExitRequested = true;
}

void CLIPrinter::PrintOperationUnavailable(const Common::shared_ptr<Core::Device>& device,
                                           const std::string& operationName) const {
    PrintError(KVTSCL_PRIVATE::LookupText(
                   KVTSCL_PRIVATE::STR_CLI_OPERATION_NOT_SUPPORTED_WITH_CONFIGURATION) +
                   ReasonSuffix(KVTSCL_PRIVATE::GetUnavailableReason(device, operationName)),
               std::string(), 1);
}

void CLIPrinter::PrintOperationUnavailableReasons(const Common::shared_ptr<Core::Device>& device,
                                                  const std::string& operationName) const {
    const std::string reason = KVTSCL_PRIVATE::GetUnavailableReason(device, operationName);
    std::string suffix;
    // Both conditions are needed: another reason, or an operation without "_SED" in its name, gets
    // the plain reason text below.
    if (reason == "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE" &&
        operationName.find("_SED") != std::string::npos) {
        // Without an owning controller sedOn stays false and the general SED text is chosen.
        const Common::shared_ptr<Core::Device> controller = KVTCOMMON::FindOwningController(device);
        const bool sedOn =
            controller && controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED");
        KVT_GCC12_BOGUS_RESTRICT(
            suffix = "\n" + KVTSCL_PRIVATE::LookupText(
                                sedOn ? KVTSCL_PRIVATE::STR_CLI_SED_NOT_APPLICABLE_REASONS_SED_ON
                                      : KVTSCL_PRIVATE::STR_CLI_SED_NOT_APPLICABLE_REASONS);)
    } else {
        suffix = ReasonSuffix(reason);
    }
    PrintError(KVTSCL_PRIVATE::LookupText(
                   KVTSCL_PRIVATE::STR_CLI_OPERATION_NOT_SUPPORTED_WITH_CONFIGURATION) +
                   suffix,
               std::string(), 1);
}

namespace KVTSCL_PRIVATE {

std::string GetUnavailableReason(const Common::shared_ptr<Core::Device>& device,
                                 const std::string& operationName) {
    // A null device and an operation not recorded as unavailable both give the empty reason, so
    // callers need no check of their own.
    if (!device || !device->HasUnavailableOperation(operationName)) return std::string();
    const Common::shared_ptr<Core::AttributeSource> record =
        device->GetUnavailableOperation(operationName);
    return record ? record->GetAttributeString("ATTR_NAME_UNAVAILABLE_REASON") : std::string();
}

}  // namespace KVTSCL_PRIVATE
