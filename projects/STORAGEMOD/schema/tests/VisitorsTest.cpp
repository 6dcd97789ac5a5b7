#include "STORAGEMOD/schema/src/common/Visitors.h"

#include <type_traits>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "SchemaTestSupport.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

// The interfaces hold no state, so one operation may implement many and serve from any thread.
static_assert(std::is_abstract_v<Schema::VisitorModRoot>);
static_assert(std::is_abstract_v<Schema::VisitorArrayController>);
static_assert(std::is_abstract_v<Schema::VisitorTasks>);
static_assert(std::has_virtual_destructor_v<Schema::VisitorStorageVolume>);
static_assert(sizeof(Schema::VisitorSEP) == sizeof(void*), "only the vtable pointer");

// Serves controllers, arrays and physical drives, not tape drives or logical drives: the shape of
// an operation such as the requery, which is registered for tape drives yet has no tape-drive
// visitor base. Each visit answers a status naming its class.
class ServingOperation : public Schema::VisitorArrayController,
                         public Schema::VisitorArray,
                         public Schema::VisitorPhysicalDrive,
                         public Core::DeviceOperation {
public:
    ServingOperation() : Core::DeviceOperation(7) {}
    const char* GetName() const override { return "OPERATION_TEST_SERVING"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController&) override {
        return Core::OperationReturn("CONTROLLER");
    }
    Core::OperationReturn visit(Schema::Array&) override { return Core::OperationReturn("ARRAY"); }
    Core::OperationReturn visit(Schema::PhysicalDrive&) override {
        return Core::OperationReturn("PHYSICAL DRIVE");
    }
};

// Through the device's accept, each class an operation serves reaches that class's visit, and a
// class it does not serve answers "not reachable" (no error, no other class's visit).
TEST(SchemaVisitors, AnOperationReachesTheClassesItServesAndNoOther) {
    struct Case {
        const char* name;
        std::function<Common::shared_ptr<Core::Device>()> make;
        std::string status;
    };
    const Case cases[] = {
        {"controller", [] { return schematest::MakeController("3"); }, "CONTROLLER"},
        {"array",
         [] {
             return schematest::MakeArray(0, {0}, {1, 2});
         },
         "ARRAY"},
        {"physical drive",
         [] {
             return Common::shared_ptr<Core::Device>(
                 new Schema::PhysicalDrive("addr", 4, PhysicalDriveType::Data, 0));
         },
         "PHYSICAL DRIVE"},
        {"tape drive",
         [] { return Common::shared_ptr<Core::Device>(new Schema::TapeDrive("addr", 5)); },
         ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE},
        {"logical drive",
         [] { return Common::shared_ptr<Core::Device>(new Schema::LogicalDrive(1, "")); },
         ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE},
    };
    ServingOperation operation;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Common::shared_ptr<Core::Device> device = c.make();
        EXPECT_EQ(operation.visit(*device).GetStatus(), c.status);
        // A copy of the device is still of its class.
        EXPECT_EQ(operation.visit(*device->Clone()).GetStatus(), c.status);
    }
}

}  // namespace
