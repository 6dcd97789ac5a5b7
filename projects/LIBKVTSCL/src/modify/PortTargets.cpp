// The targets of the modify command's port settings (PortTargets.h).

#include "LIBKVTSCL/src/modify/PortTargets.h"

#include <set>
#include <string>

#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace KVTSCL_PRIVATE {

namespace {}  // namespace

PortTargets FindPortTargets(const Common::shared_ptr<Core::Device>& first) {
    PortTargets found;
    if (!first) return found;
    found.controller = KVTCOMMON::FindOwningController(first);
    if (!found.controller) return found;
    // The search starts at the controller, not at first, so when first is a port its sibling ports
    // are found too.
    Core::DeviceFinder finder(found.controller);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue(ATTR_VALUE_TYPE_PORT));
    finder.FindAll(found.ports, Core::DeviceFinder::DIRECTION_DOWN);
    return found;
}

bool NamesEveryPort(const TargetList& targets, const PortTargets& found) {
    // Without the empty check, no targets and no ports would match at 0 == 0. A true result lets
    // ModifyPortMode replace the targets with the controller, so doubtful cases must give false.
    if (!found.controller || found.ports.Empty() || targets.Size() != found.ports.Size())
        return false;
    std::set<std::string> ports;
    for (const Common::shared_ptr<Core::Device>& port : found.ports)
        ports.insert(port->GetUniqueId());
    std::set<std::string> named;
    for (std::size_t i = 0; i < targets.Size(); ++i) {
        const Common::shared_ptr<Core::Device>& target = targets[i].first;
        if (!IsPortDevice(target)) return false;
        const std::string id = target->GetUniqueId();
        // The sizes alone do not settle it: with ports A and B, the targets A, A pass the size
        // check, but the second insert of A fails here.
        if (ports.count(id) == 0 || !named.insert(id).second) return false;
    }
    return named.size() == ports.size();
}

bool IsPortDevice(const Common::shared_ptr<Core::Device>& device) {
    // A null device gives false, which lets NamesEveryPort call this before it dereferences the
    // target.
    return device && device->AttributeEquals("ATTR_NAME_TYPE", ATTR_VALUE_TYPE_PORT);
}

std::string TranslatedWordOrEmpty(const std::string& name, const std::string& word) {
    const std::string value = CLIValueToAttributeValue(name, word);
    // A lookup that hands the word back unchanged counts as having no row.
    return value == word ? std::string() : value;
}

}  // namespace KVTSCL_PRIVATE
