/*
 * Collects the list once, in the constructor, by turning the location text of each matching device
 * node into numbers. ScanNumbers does the parsing, and its count of numbers read decides what
 * happens next: the numbers are copied, the location stays at its zero defaults, or the loop ends.
 * The list is filled only there; GetDevices hands out copies of it.
 */
#include "STORAGEMOD/operations/src/discovery/NVMeSlotDiscovery.h"

#include <cctype>
#include <climits>
#include <string>

#include "platform/src/ConfigManager.h"
#include "platform/src/Services.h"

namespace {

// Reads ints from text the way the C library's scanf reads "%d" and literal text (white space in
// the format matches any run of white space, even none), without its undefined behaviour on
// numbers out of range: those saturate. Answers how many numbers were read before the first
// mismatch; stops at `count` numbers.
int ScanNumbers(const std::string& text, const char* format, int* out, int count) {
    std::size_t at = 0;
    int read = 0;
    const auto skipSpace = [&] {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    };
    for (const char* f = format; *f != '\0' && read < count; ++f) {
        if (std::isspace(static_cast<unsigned char>(*f))) {
            skipSpace();
        } else if (f[0] == '%' && f[1] == 'd') {
            ++f;
            skipSpace();
            bool negative = false;
            if (at < text.size() && (text[at] == '+' || text[at] == '-'))
                negative = text[at++] == '-';
            if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
                return read;
            long long value = 0;
            // Digits past the range are still consumed, but value stops growing once it exceeds
            // INT_MAX, so the long long cannot overflow. Eleven nines stop at 9999999999 after the
            // tenth digit, skip the last one and are stored as INT_MAX.
            for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
                if (value <= INT_MAX) value = value * 10 + (text[at] - '0');
            if (negative) value = -value;
            out[read++] = static_cast<int>(value > INT_MAX   ? INT_MAX
                                           : value < INT_MIN ? INT_MIN
                                                             : value);
        } else {
            if (at >= text.size() || text[at] != *f) return read;
            ++at;
        }
    }
    // Reached when the format is used up or count numbers were read; text after that point is not
    // looked at.
    return read;
}

}  // namespace

NVMeSlotDiscovery::NVMeSlotDiscovery() {
    Platform::ConfigManager& cm = Platform::Services::GetConfigManager();
    for (const Platform::DevNode node : cm.AllNodes()) {
        std::uint32_t uiNumber = 0;
        std::string location;
        std::string service;
        if (!cm.NodeUiNumber(node, uiNumber) ||
            !cm.NodeText(node, Platform::NodeProperty::LocationInformation, location) ||
            !cm.NodeText(node, Platform::NodeProperty::Service, service))
            continue;
        _DeviceList device;
        // The service is tested before the location is parsed, so an unfamiliar location text on
        // some other kind of device cannot end the search.
        if (service == "stornvme")
            device.driverKind = kDriverNative;
        else if (service == "talvex_vp")
            device.driverKind = kDriverTalvex;
        else
            continue;
        int numbers[4] = {};
        // The word "segment" picks the format. "PCI segment 0 bus 3, device 0, function 0" must
        // match from its first word, as ScanNumbers does not search for a starting point.
        if (location.find("segment") != std::string::npos) {
            const int read =
                ScanNumbers(location, "PCI segment %d bus %d, device %d, function %d", numbers, 4);
            if (read == 4) {
                device.segmentNumber = numbers[0];
                device.busNumber = numbers[1];
                device.deviceNumber = numbers[2];
                device.functionNumber = numbers[3];
            } else if (read != 3) {
                break;
            }
        } else {
            if (ScanNumbers(location, "PCI bus %d, device %d, function %d", numbers, 3) != 3) break;
            device.busNumber = numbers[0];
            device.deviceNumber = numbers[1];
            device.functionNumber = numbers[2];
        }
        device.slotNumber = static_cast<std::int16_t>(uiNumber);
        devices_.PushBack(device);
    }
}

NVMeSlotDiscovery::~NVMeSlotDiscovery() = default;
