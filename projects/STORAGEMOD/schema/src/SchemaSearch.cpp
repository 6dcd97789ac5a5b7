#include "STORAGEMOD/schema/src/SchemaSearch.h"

#include <initializer_list>

#include "STORAGEMOD/schema/src/SchemaKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Schema {

namespace {

// The first of the types found upward from device, in the order given.
Common::shared_ptr<Core::Device> FindUpward(const Common::shared_ptr<Core::Device>& device,
                                            std::initializer_list<const char*> types) {
    if (!device) return {};
    Core::DeviceFinder finder(device);
    for (const char* type : types) {
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
        if (auto found = finder.FindFirst(Core::DeviceFinder::DIRECTION_UP)) return found;
    }
    return {};
}

}  // namespace

Common::shared_ptr<Core::Device> FindOwningController(Common::shared_ptr<Core::Device> device) {
    return FindUpward(device, {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER});
}

Common::shared_ptr<Core::Device> FindOwningAdapter(Common::shared_ptr<Core::Device> device) {
    return FindUpward(device,
                      {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, ATTR_VALUE_TYPE_HBA, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER});
}

}  // namespace Schema
