#include "LIBKVTCOMMON/src/services/ArrayLetters.h"

#include <string>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace KVTCOMMON {

namespace {

// The smallest drive number of the array's logical drives, -1 for none.
int SmallestDriveNumber(const Common::shared_ptr<Core::Device>& array) {
    int smallest = -1;
    for (auto it = array->ChildrenBegin(); it != array->ChildrenEnd(); ++it) {
        if (!*it || !(*it)->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
            continue;
        unsigned short number = 0;
        Common::ParseUInt16(number, (*it)->GetAttributeString(ATTR_NAME_DRIVE_NUMBER));
        if (smallest < 0 || number < smallest) smallest = number;
    }
    return smallest;
}

}  // namespace

ArrayLetterCheck::ArrayLetterCheck(const Common::shared_ptr<Core::Device>& array) {
    if (!array) return;
    const Common::shared_ptr<Core::Device> parent = array->GetParent();
    if (!parent) return;
    unsigned short number = 0;
    Common::ParseUInt16(number, array->GetAttributeString(ATTR_NAME_ARRAY_NUMBER));
    if (number == 0) return;
    // One walk lists the arrays; each earlier number takes the first of them that carries it, as
    // a search for that number would find it.
    Core::DeviceFinder finder(parent);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
    Core::DeviceList arrays;
    finder.FindAll(arrays, Core::DeviceFinder::DIRECTION_DOWN);
    for (int earlier = number - 1; earlier >= 0; --earlier) {
        const std::string text = std::to_string(earlier);
        for (const Common::shared_ptr<Core::Device>& found : arrays) {
            if (!found->AttributeEquals(ATTR_NAME_ARRAY_NUMBER, text)) continue;
            earlierSmallest_.push_back(SmallestDriveNumber(found));
            break;
        }
    }
}

bool ArrayLetterCheck::Renamed(const Core::OperationReturn& result) const {
    if (!result.HasAttribute(ATTR_NAME_DRIVE_NUMBER)) return false;
    const int created = Common::StringToInt(result.GetAttributeString(ATTR_NAME_DRIVE_NUMBER));
    for (const int smallest : earlierSmallest_)
        if (smallest > created) return true;
    return false;
}

}  // namespace KVTCOMMON
