/*
 * Identifies a task by its name under its parent, building the id text on request, so attaching
 * the object changes the result of later comparisons.
 */
#include "STORAGEMOD/schema/src/controller/Tasks.h"

#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

Tasks::Tasks(const std::string& name) : name_(name) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_TASK));
}

Tasks::Tasks(const Tasks& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      DeviceOperationRegistry<Tasks>(),
      name_(other.name_) {}

Tasks::~Tasks() = default;

bool Tasks::IsSameDevice(Core::Device& other) {
    // The type test comes first, so the ids are compared only between two tasks.
    return dynamic_cast<Tasks*>(&other) && other.GetUniqueId() == GetUniqueId();
}

std::string Tasks::GetIdText() {
    return ChildIdText(*this, "Task", name_);
}

Core::OperationReturn Tasks::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorTasks>(*this, visitor);
}

}  // namespace Schema
