#include "LIBKVTSCL/src/core/SharedRoutines.h"

#include <algorithm>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/TextConversions.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/CapabilityFinder.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace KVTSCL_PRIVATE {

namespace {

bool IsWhiteSeparator(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}

// The number after the last "_" of the text (the whole text without one), as a real number.
double NumberAfterLastUnderscore(const std::string& text) {
    const std::size_t at = text.rfind('_');
    return Common::StringToDouble(at == std::string::npos ? text : text.substr(at + 1));
}

}  // namespace

Common::vector<std::string> SplitAtWhiteSpace(const std::string& text) {
    Common::vector<std::string> pieces;
    std::size_t i = 0;
    if (!text.empty() && IsWhiteSeparator(text[0])) {
        pieces.PushBack(std::string());
        while (i < text.size() && IsWhiteSeparator(text[i])) ++i;
    }
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && !IsWhiteSeparator(text[end])) ++end;
        pieces.PushBack(Common::Trim(text.substr(i, end - i)));
        while (end < text.size() && IsWhiteSeparator(text[end])) ++end;
        i = end;
    }
    return pieces;
}

void ReplaceAll(std::string& text, const std::string& searched, const std::string& replacement) {
    KVTCOMMON::ReplaceAll(text, searched, replacement);
}

void GetSlotArgumentRange(const Common::shared_ptr<Core::DeviceOperation>& operation,
                          const Common::shared_ptr<Core::Device>& device, std::uint32_t& minimum,
                          std::uint32_t& maximum) {
    if (!operation) return;
    Core::CapabilityFinder finder(operation->GetCapability(device));
    const Common::shared_ptr<Core::Capability> slot = finder.FindByAttributeName("ATTR_NAME_SLOT");
    if (!slot) return;
    unsigned int value = 0;
    Common::ParseUInt32(value, slot->GetAttributeString("ATTR_NAME_MAXIMUM_VALUE"));
    maximum = value;
    Common::ParseUInt32(value, slot->GetAttributeString("ATTR_NAME_MINIMUM_VALUE"));
    minimum = value;
}

bool IsCacheWriteRatioAboveMax(const Common::shared_ptr<Core::Device>& controller) {
    if (!controller || !controller->HasAttribute("ATTR_NAME_CACHE_RATIO") ||
        !controller->HasAttribute("ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT"))
        return false;
    const double write =
        NumberAfterLastUnderscore(controller->GetAttributeString("ATTR_NAME_CACHE_RATIO"));
    const double maximum = NumberAfterLastUnderscore(
        controller->GetAttributeString("ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT"));
    return maximum < write;
}

std::string BuildCacheRatioPrompt(const Common::shared_ptr<Core::Device>& controller) {
    std::string read = "0";
    std::string write = "0";
    if (controller && controller->HasAttribute("ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT")) {
        // Held within 0..100 as the setting holds it: the shares never wrap.
        const int maximum = std::clamp(Common::StringToInt(controller->GetAttributeString(
                                           "ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT")),
                                       0, 100);
        write = std::to_string(maximum);
        read = std::to_string(100 - maximum);
    }
    return FormatString(STR_CLI_CACHE_RATIO_ADJUST_PROMPT, {read, write});
}

}  // namespace KVTSCL_PRIVATE
