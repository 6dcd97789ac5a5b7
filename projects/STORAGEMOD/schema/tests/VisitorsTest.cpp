#include "STORAGEMOD/schema/src/common/Visitors.h"

#include <type_traits>

#include <gtest/gtest.h>

#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

// Serves controllers, arrays and physical drives, not tape drives: the shape of an operation
// such as the requery, which is registered for tape drives yet has no tape-drive visitor base.
class ServingOperation : public Schema::VisitorArrayController,
                         public Schema::VisitorArray,
                         public Schema::VisitorPhysicalDrive,
                         public Core::DeviceOperation {
public:
    ServingOperation() : Core::DeviceOperation(7) {}
    const char* GetName() const override { return "OPERATION_TEST_SERVING"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Core::OperationReturn visit(Schema::ArrayController&) override {
        return Core::OperationReturn();
    }
    Core::OperationReturn visit(Schema::Array&) override { return Core::OperationReturn(); }
    Core::OperationReturn visit(Schema::PhysicalDrive&) override { return Core::OperationReturn(); }
};

TEST(SchemaVisitors, InterfacesAreStatelessAndAbstract) {
    static_assert(std::is_abstract_v<Schema::VisitorModRoot>);
    static_assert(std::is_abstract_v<Schema::VisitorArrayController>);
    static_assert(std::is_abstract_v<Schema::VisitorTasks>);
    static_assert(std::has_virtual_destructor_v<Schema::VisitorStorageVolume>);
    static_assert(sizeof(Schema::VisitorSEP) == sizeof(void*), "only the vtable pointer");
    SUCCEED();
}

TEST(SchemaVisitors, DeviceAcceptFindsTheInterfacesAnOperationImplements) {
    ServingOperation operation;
    Core::VisitorDevice& visitor = operation;
    // The cross-casts a device class's accept performs.
    EXPECT_NE(nullptr, dynamic_cast<Schema::VisitorArrayController*>(&visitor));
    EXPECT_NE(nullptr, dynamic_cast<Schema::VisitorArray*>(&visitor));
    EXPECT_NE(nullptr, dynamic_cast<Schema::VisitorPhysicalDrive*>(&visitor));
    EXPECT_EQ(nullptr, dynamic_cast<Schema::VisitorTapeDrive*>(&visitor));
    EXPECT_EQ(nullptr, dynamic_cast<Schema::VisitorModRoot*>(&visitor));
}

}  // namespace
