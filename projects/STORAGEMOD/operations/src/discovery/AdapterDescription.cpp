/*
 * Turns the fixed-width hexadecimal texts of an adapter's address into decimal attributes on its
 * device. PublishPciLocation cuts the text into parts, and each goes through ParseHexIdentifier
 * and then SetUnlessEmpty.
 */
#include "STORAGEMOD/operations/src/discovery/AdapterDescription.h"

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

unsigned int ParseHexIdentifier(const std::string& text) {
    unsigned int value = 0;
    if (Common::HexStringToUInt32(text, value) != Common::HexOk) value = 0;
    return value;
}

void SetUnlessEmpty(Core::Device& device, const char* name, const std::string& text) {
    if (!text.empty())
        device.SetAttribute(Core::InternAttributeName(name), Core::AttributeValue(text));
}

bool PublishPciLocation(Core::Device& device, const std::string& pciLocation) {
    if (pciLocation.size() != 10) return false;
    const struct {
        const char* name;
        std::size_t at, length;
        const char* absent;
    } parts[] = {{ATTR_NAME_PCI_DOMAIN, 0, 4, "FFFF"},
                 {ATTR_NAME_PCI_BUS, 4, 2, "FF"},
                 {ATTR_NAME_PCI_DEVICE, 6, 2, "FF"},
                 {ATTR_NAME_PCI_FUNCTION, 8, 2, "FF"}};
    for (const auto& part : parts) {
        const std::string text = pciLocation.substr(part.at, part.length);
        // The marker is compared as text before parsing, so an absent part sets no attribute,
        // while a part of zeros is published as 0. For "0000031F00" the domain is 0, bus 3, device
        // 31 and function 0.
        if (text != part.absent)
            SetUnlessEmpty(device, part.name, Common::UInt32ToDecimal(ParseHexIdentifier(text)));
    }
    return true;
}

}  // namespace Operations
