// What the controller and host-bus-adapter discoveries share when they describe an adapter from
// its device address: identifier fields read as hexadecimal, the PCI location's parts, and the
// publishing rule that leaves empty texts out.
//
// Thread-safety: stateless.
#pragma once

#include <string>

namespace Core {
class Device;
}

namespace Operations {

// One to eight hexadecimal digits as a number; 0 for any other text, so an identifier that does
// not parse never carries a partial or stale value.
unsigned int ParseHexIdentifier(const std::string& text);

// Sets name = text on device unless text is empty.
void SetUnlessEmpty(Core::Device& device, const char* name, const std::string& text);

// A PCI location of exactly 10 hexadecimal characters (domain 4, bus 2, device 2, function 2):
// publishes ATTR_NAME_PCI_DOMAIN, _BUS, _DEVICE and _FUNCTION in decimal, each unless it is all
// F (no value); true. Any other length publishes nothing; false.
bool PublishPciLocation(Core::Device& device, const std::string& pciLocation);

}  // namespace Operations
