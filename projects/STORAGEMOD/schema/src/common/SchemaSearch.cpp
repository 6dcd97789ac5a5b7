#include "STORAGEMOD/schema/src/common/SchemaSearch.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace Schema {

namespace {

// Upward searches for each type in turn: the first type found anywhere above wins over the
// next. Filters ask this for every device and operation, so it is one walk without a finder: the
// same steps as Core::DeviceFinder's upward search (a deleted device ends the walk unmatched), the
// first match of each type kept. The walk holds the tree mutex once (Core::Device::WalkUp), and
// the type's name key is taken once, not at every step.
Core::DevicePtr FindUpwardByTypes(Core::DevicePtr device,
                                  std::initializer_list<std::string_view> types) {
    if (!device) return device;
    static const std::uint64_t typeKey = Core::AttributeNameKey(ATTR_NAME_TYPE);
    // The walk's state behind one reference: a visitor that small is held in place by the
    // std::function WalkUp takes, not allocated for each search.
    struct Search {
        const std::string_view* wanted;
        std::size_t foundRank;
        const Core::DevicePtr& start;
        Core::DevicePtr found;
    } search{types.begin(), types.size(), device, Core::DevicePtr()};
    device->WalkUp([&search](Core::Device& at, const Core::DevicePtr* handle) {
        // The type is looked up once and compared with each wanted one, as AttributeEquals would.
        if (const Core::AttributeValue* value = at.FindAttribute(ATTR_NAME_TYPE, typeKey)) {
            const std::string* held = value->Get<std::string>();
            const std::string made = held ? std::string() : value->ToString();
            const std::string_view text = held ? std::string_view(*held) : std::string_view(made);
            for (std::size_t rank = 0; rank < search.foundRank; ++rank) {
                if (text == search.wanted[rank]) {
                    search.found = handle ? *handle : search.start;
                    search.foundRank = rank;
                    break;
                }
            }
        }
        return search.foundRank != 0;
    });
    return search.found;
}

}  // namespace

Core::DevicePtr FindOwningController(Core::DevicePtr device) {
    return FindUpwardByTypes(
        device, {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER});
}

Core::DevicePtr FindArrayControllerAbove(Core::DevicePtr device) {
    return FindUpwardByTypes(device, {ATTR_VALUE_TYPE_ARRAY_CONTROLLER});
}

Core::DevicePtr FindOwningAdapter(Core::DevicePtr device) {
    return FindUpwardByTypes(device, {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, ATTR_VALUE_TYPE_HBA,
                                      ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER});
}

Core::DevicePtr FindOwningArray(Core::DevicePtr device) {
    return FindUpwardByTypes(device, {ATTR_VALUE_TYPE_ARRAY});
}

Core::DevicePtr FindNamedControllerOrTop(Core::DevicePtr device) {
    if (!device) return device;
    while (!device->HasAttribute(ATTR_NAME_CONTROLLER_NAME)) {
        Core::DevicePtr parent = device->GetParent();
        if (!parent) break;
        device = parent;
    }
    return device;
}

DeviceHandleList FindDescendants(Core::DevicePtr root, Core::Attribute criterion) {
    Core::DeviceFinder finder(root);
    finder.AddAttribute(criterion);
    DeviceHandleList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    return found;
}

DeviceHandleList FindDescendantsMatching(Core::DevicePtr root, Core::Attribute first,
                                         Core::Attribute second) {
    Core::DeviceFinder finder(root);
    finder.AddAttribute(first);
    finder.AddAttribute(second);
    DeviceHandleList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    return found;
}

DeviceHandleList FindLogicalDrives(Core::DevicePtr root) {
    return FindDevicesOfType(root, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
}

DeviceHandleList FindPhysicalDrives(Core::DevicePtr root) {
    return FindDevicesOfType(root, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
}

namespace {

// Filters and reads ask this once per device; inside a reenumeration the walk is made once per
// root and type (Core::TypeSnapshot), and what left the tree since is dropped here.
// start is told how many the snapshot holds (an upper bound of those taken) before the first.
template <class Start, class Take>
void EachListedOfType(const Core::DevicePtr& root, const char* type, Start start, Take take) {
    if (!root) return;
    const auto list = Core::TypeSnapshot::Of(root, type);
    start(list->size());
    for (const auto& device : *list)
        if (Core::TypeSnapshot::IsReachedFrom(*device, *root)) take(device);
}

}  // namespace

DeviceHandleList FindDevicesOfType(Core::DevicePtr root, const char* type) {
    DeviceHandleList found;
    EachListedOfType(
        root, type, [](std::size_t) {},
        [&](const Core::DevicePtr& device) { found.PushBack(device); });
    return found;
}

std::vector<Core::DevicePtr> DevicesOfType(const Core::DevicePtr& root, const char* type) {
    std::vector<Core::DevicePtr> found;
    // Reserved at once: a walk over hundreds of drives grew it a dozen times.
    EachListedOfType(
        root, type, [&](std::size_t most) { found.reserve(most); },
        [&](const Core::DevicePtr& device) { found.push_back(device); });
    return found;
}

void EachDeviceOfType(const Core::DevicePtr& root, const char* type,
                      Core::CallRef<void(const Core::DevicePtr&)> visit) {
    EachListedOfType(
        root, type, [](std::size_t) {}, visit);
}

void EachArrayOf(const Core::DevicePtr& controller,
                 Core::CallRef<void(const Core::DevicePtr&)> visit) {
    // A child is reached from the controller when neither is marked deleted.
    if (!controller || !controller->IsValid()) return;
    static const std::uint64_t typeKey = Core::AttributeNameKey(ATTR_NAME_TYPE);
    for (auto it = controller->ChildrenBegin(); it != controller->ChildrenEnd(); ++it)
        if (*it && (*it)->IsValid() &&
            (*it)->AttributeEquals(ATTR_NAME_TYPE, typeKey, ATTR_VALUE_TYPE_ARRAY))
            visit(*it);
}

DeviceHandleList FindPorts(Core::DevicePtr root) {
    return FindDevicesOfType(root, ATTR_VALUE_TYPE_PORT);
}

std::uint16_t GetDriveNumber(const Core::AttributeSource& device) {
    unsigned short number = 0;
    Common::ParseUInt16(number, device.GetAttributeString(ATTR_NAME_DRIVE_NUMBER));
    return number;
}

std::uint16_t GetBlockSize(const Core::AttributeSource& device) {
    const std::string text = device.GetAttributeString(ATTR_NAME_BLOCK_SIZE);
    // Only a text with digits (after blanks and one sign) counts; anything else reads as 512.
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return 512;
    unsigned short size = 0;
    Common::ParseUInt16(size, text);
    return size;
}

bool IsCacheArray(const Core::AttributeSource& device) {
    return device.AttributeEquals(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE);
}

bool IsCacheArray(const Core::DevicePtr& device) {
    return device && IsCacheArray(*device);
}

bool IsPlannedArray(const Core::DevicePtr& device) {
    if (dynamic_cast<const Array*>(device.Get()) == nullptr) return false;
    Core::DeviceFinder finder(device);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    return !finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

bool IsUnassignedDrive(const Core::AttributeSource& device) {
    return device.AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
}

bool IsUnassignedDrive(const Core::DevicePtr& device) {
    return device && IsUnassignedDrive(*device);
}

}  // namespace Schema
