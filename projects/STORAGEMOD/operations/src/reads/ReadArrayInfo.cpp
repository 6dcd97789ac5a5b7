#include "STORAGEMOD/operations/src/reads/ReadArrayInfo.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

Common::shared_ptr<Core::Device> FindPartnerLogicalDrive(Common::shared_ptr<Core::Device> drive) {
    if (!drive || !drive->HasAttribute(ATTR_NAME_SIGNATURE) ||
        !drive->HasAttribute(ATTR_NAME_SIGNATURE_OTHER))
        return Common::shared_ptr<Core::Device>();
    const Common::shared_ptr<Core::Device> adapter = Schema::FindOwningAdapter(drive->GetParent());
    if (!adapter) return Common::shared_ptr<Core::Device>();
    Core::DeviceFinder finder(adapter);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    finder.AddAttribute(ATTR_NAME_SIGNATURE,
                        Core::AttributeValue(drive->GetAttributeString(ATTR_NAME_SIGNATURE_OTHER)));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

ReadArrayInfo::ReadArrayInfo() : Core::DeviceOperation(15) {}

ReadArrayInfo::~ReadArrayInfo() = default;

Core::OperationReturn ReadArrayInfo::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
