// OPERATION_WRITE_MOVE_ARRAY (and its across-the-boot-connector form) and
// OPERATION_WRITE_REPLACE_ARRAY (TransformOperations.h): an array's data moves onto as many other
// drives, or all its logical drives move onto a new array of the named drives. Both are the move
// and replace transformations that managing data drives carries out; they run that body, so the
// named drives pass the same rules (offered, unassigned, large enough) before anything is planned.
#include <string>
#include <utility>

#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformationEligibility.h"
#include "STORAGEMOD/schema/src/array/Array.h"

namespace Operations {

namespace {

using RelocateDevice = Common::shared_ptr<Core::Device>;
using RelocateCapability = Common::shared_ptr<Core::Capability>;

// The drives class that the transformation of `type` offers for the array under the root, or the
// root's reason when it offers none.
RelocateCapability RelocationCapability(const RelocateDevice& array, const char* type,
                                        bool allowed) {
    RelocateCapability root(new Core::Capability());
    if (!array || !dynamic_cast<Schema::Array*>(array.Get())) return root;
    const RelocateCapability scratch = NewTransformTypeClass(ATTR_NAME_TRANSFORMATION_TYPE);
    const RelocateCapability instance = NewTransformInstance(type, false, false);
    const bool onBoot = array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR);
    if (allowed) {
        if (type == std::string(ATTR_VALUE_TRANSFORMATION_TYPE_REPLACE_ARRAY))
            PublishReplaceDriveChoice(array, instance, scratch);
        else
            PublishMoveDriveChoice(
                array, instance, scratch, onBoot,
                type ==
                    std::string(ATTR_VALUE_TRANSFORMATION_TYPE_MOVE_ARRAY_ACROSS_BOOT_CONNECTOR));
    }
    bool any = false;
    for (auto it = instance->ChildrenBegin(); it != instance->ChildrenEnd(); ++it) {
        Core::CapabilitySubscriber::AddCapability(root, *it);
        any = true;
    }
    if (!any)
        root->SetAttribute(
            ATTR_NAME_UNAVAILABLE_REASON,
            Core::AttributeValue(
                ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE));
    return root;
}

// The transformation's own filter, then the capability's reason.
class RelocationFilter : public Core::Filter {
public:
    RelocationFilter(Common::shared_ptr<Core::Filter> first, const char* type)
        : first_(std::move(first)), type_(type) {}
    Core::FilterReturn Apply(RelocateDevice array) override {
        Core::FilterReturn answer = first_->Apply(array);
        if (!answer.IsAvailable()) return answer;
        const auto root = RelocationCapability(array, type_, true);
        if (root->HasAttribute(ATTR_NAME_UNAVAILABLE_REASON))
            ConfigFilterShape::Fail(answer,
                                    root->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON).c_str());
        return answer;
    }

private:
    Common::shared_ptr<Core::Filter> first_;
    const char* type_;
};

// Runs the data-drive management body as the transformation of `type` with the drives this
// operation names.
Core::OperationReturn RunRelocation(const Core::DeviceOperation& self, Schema::Array& array,
                                    const char* type) {
    Common::shared_ptr<WriteManageDataDrives> manage(new WriteManageDataDrives());
    manage->SetAttribute(8, ATTR_NAME_TRANSFORMATION_TYPE, Core::AttributeValue(type));
    for (const std::string& id : ChosenDriveIds(self))
        manage->SetAttribute(8, ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
    return manage->visit(array);
}

}  // namespace

WriteMoveArray::WriteMoveArray() : Core::DeviceOperation(7) {}
WriteMoveArray::~WriteMoveArray() = default;
const char* WriteMoveArray::TransformationType() const {
    return ATTR_VALUE_TRANSFORMATION_TYPE_MOVE_ARRAY;
}
Common::shared_ptr<Core::Filter> WriteMoveArray::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new RelocationFilter(
        Common::shared_ptr<Core::Filter>(new AllowMoveArrayFilter()), TransformationType()));
}
Common::shared_ptr<Core::Capability> WriteMoveArray::GetCapability(
    Common::shared_ptr<Core::Device> array) {
    return RelocationCapability(array, TransformationType(), true);
}
Core::OperationReturn WriteMoveArray::visit(Schema::Array& array) {
    return RunRelocation(*this, array, TransformationType());
}

WriteMoveArrayAcrossBootConnector::WriteMoveArrayAcrossBootConnector() : WriteMoveArray() {}
WriteMoveArrayAcrossBootConnector::~WriteMoveArrayAcrossBootConnector() = default;
const char* WriteMoveArrayAcrossBootConnector::TransformationType() const {
    return ATTR_VALUE_TRANSFORMATION_TYPE_MOVE_ARRAY_ACROSS_BOOT_CONNECTOR;
}
Common::shared_ptr<Core::Filter> WriteMoveArrayAcrossBootConnector::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new RelocationFilter(
        Common::shared_ptr<Core::Filter>(new AllowMoveArrayAcrossBootConnectorFilter()),
        TransformationType()));
}

WriteReplaceArray::WriteReplaceArray() : Core::DeviceOperation(7) {}
WriteReplaceArray::~WriteReplaceArray() = default;
Common::shared_ptr<Core::Filter> WriteReplaceArray::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new RelocationFilter(Common::shared_ptr<Core::Filter>(new AllowReplaceArrayFilter()),
                             ATTR_VALUE_TRANSFORMATION_TYPE_REPLACE_ARRAY));
}
Common::shared_ptr<Core::Capability> WriteReplaceArray::GetCapability(
    Common::shared_ptr<Core::Device> array) {
    return RelocationCapability(array, ATTR_VALUE_TRANSFORMATION_TYPE_REPLACE_ARRAY, true);
}
Core::OperationReturn WriteReplaceArray::visit(Schema::Array& array) {
    return RunRelocation(*this, array, ATTR_VALUE_TRANSFORMATION_TYPE_REPLACE_ARRAY);
}

}  // namespace Operations
