/*
 * Performs operations on devices of a stub tree and checks the returned result, the device's
 * attributes and the debug log together. The fixture scripts the shared Hardware object,
 * reenumerates a fresh root and keeps the drive with key c0d0; tests then build a write operation
 * with a mode argument and perform it there. Log captures are created once the tree stands, so the
 * compared lines come from the performed operation alone. The last test needs no tree and performs
 * on a bare shelf device.
 */
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"
#include "COMMON/tests/LogCapture.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/LibraryOptions.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/tests/StubTree.h"
#include "VELDMOD/core/tests/TestDevices.h"

namespace {

using Common::shared_ptr;
using Core::AttributeValue;
using Core::Device;
using Core::DeviceOperation;
using Core::OperationReturn;
using stubtree::Hardware;
using Strings = std::vector<std::string>;

using stubtree::kWriteDrive;

// The general-category lines of the debug log, without their time stamps.
struct LogCapture : commontest::LogCapture {
    LogCapture() : commontest::LogCapture(Common::DebugLog::CategoryGeneral) {}
};

class PerformOperation : public ::testing::Test {
protected:
    // Hardware is shared between tests, so it is cleared before anything is scripted. Children are
    // scripted under their parent's key, with the empty key for the root, which gives the chain
    // root, c0, c0d0.
    void SetUp() override {
        stubtree::RegisterStubOperations();
        Hardware::Get().Clear();
        root_ = Schema::ModRoot::Create();
        Hardware::Get().SetChildren("", {stubtree::Spec{"controller", "c0", {}}});
        Hardware::Get().SetChildren("c0", {stubtree::DriveSpec("c0d0")});
        Device::ReenumeratePredicate everything;
        root_->Reenumerate(everything);
        drive_ = stubtree::FindKey(root_, "c0d0");
        // A fatal failure in SetUp keeps the test body from running, so no test dereferences a
        // null drive_.
        ASSERT_TRUE(drive_);
    }
    // The flags outlive a test, and one test here turns result logging on while another expects
    // results without a perform time.
    void TearDown() override {
        Core::SetLibraryOptions(false, false);
        Hardware::Get().Clear();
    }

    shared_ptr<DeviceOperation> WriteWith(const std::string& mode) {
        // NewOperation gives the caller an object of its own, so the mode argument never lands on
        // the operation the device lists.
        shared_ptr<DeviceOperation> operation = drive_->NewOperation(kWriteDrive);
        operation->SetAttribute(DeviceOperation::ACTION_ABSOLUTE, stubtree::ATTR_NAME_STUB_MODE,
                                AttributeValue(mode));
        return operation;
    }

    shared_ptr<Device> root_;
    shared_ptr<Device> drive_;
};

TEST_F(PerformOperation, StampsIdAndNameClearsArgumentsAndLogsOnlyTheStartOfASuccess) {
    shared_ptr<DeviceOperation> operation = WriteWith(stubtree::ATTR_VALUE_STUB_MODE_SLOW);
    LogCapture log;
    OperationReturn result = drive_->PerformOperation(operation);
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_EQ("PD:c0d0", result.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ(kWriteDrive, result.GetAttributeString(ATTR_NAME_OPERATION_NAME));
    // WriteWith set one argument, so the run reports 1, while the same object counts 0 once
    // PerformOperation has returned.
    EXPECT_EQ("1", result.GetAttributeString(stubtree::ATTR_NAME_STUB_ARGUMENTS))
        << "the argument reached the run";
    EXPECT_FALSE(result.HasAttribute(ATTR_NAME_PERFORM_TIME));
    EXPECT_EQ(0u, operation->ArgumentCount()) << "arguments live for one run";
    // The run leaves its mode on the drive, which is why the deleted-device test can take a
    // missing mode as proof that nothing ran.
    EXPECT_EQ(stubtree::ATTR_VALUE_STUB_MODE_SLOW,
              drive_->GetAttributeString(stubtree::ATTR_NAME_STUB_MODE));
    EXPECT_EQ((Strings{"Performing Operation:  OPERATION_STUB_WRITE_DRIVE"}), log.Lines());
}

// The result carries the id the device answers now, whatever text its own id attribute holds.
TEST_F(PerformOperation, StampsTheIdTheDeviceAnswersNotTheTextItHolds) {
    for (const std::string held : {"PD:c0d0", "PD:stale", ""}) {
        SCOPED_TRACE(held);
        drive_->SetAttribute(ATTR_NAME_UNIQUE_ID, AttributeValue(held));
        const OperationReturn result =
            drive_->PerformOperation(WriteWith(stubtree::ATTR_VALUE_STUB_MODE_FAST));
        EXPECT_EQ("PD:c0d0", result.GetAttributeString(ATTR_NAME_UNIQUE_ID));
        EXPECT_EQ(held, drive_->GetAttributeString(ATTR_NAME_UNIQUE_ID)) << "left as it was";
    }
    drive_->RemoveAttribute(ATTR_NAME_UNIQUE_ID);
    EXPECT_EQ("PD:c0d0", drive_->PerformOperation(WriteWith(stubtree::ATTR_VALUE_STUB_MODE_FAST))
                             .GetAttributeString(ATTR_NAME_UNIQUE_ID));
}

TEST_F(PerformOperation, LogsAFailedResultAttributeByAttribute) {
    LogCapture log;
    OperationReturn result =
        drive_->PerformOperation(WriteWith(stubtree::ATTR_VALUE_STUB_MODE_FAIL));
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetStatus());
    // Attribute lines come in name order and an empty line closes the block. The start line is
    // logged here just as for a success.
    EXPECT_EQ((Strings{"Performing Operation:  OPERATION_STUB_WRITE_DRIVE",
                       "ATTR_NAME_OPERATION_FAILURE_REASON = scripted failure",
                       "ATTR_NAME_OPERATION_NAME = OPERATION_STUB_WRITE_DRIVE",
                       "ATTR_NAME_STATUS = ATTR_VALUE_STATUS_FAILURE",
                       "ATTR_NAME_UNIQUE_ID = PD:c0d0", ""}),
              log.Lines());
}

TEST_F(PerformOperation, ADeletedDeviceAnswersDeletedWithoutRunning) {
    shared_ptr<DeviceOperation> operation = WriteWith(stubtree::ATTR_VALUE_STUB_MODE_SLOW);
    Hardware::Get().SetChildren("c0", {});
    Device::ReenumeratePredicate everything;
    root_->Reenumerate(everything);
    // Drops the events of the two passes, so the empty log checked below speaks for the perform
    // call alone.
    Hardware::Get().TakeEvents();

    LogCapture log;
    OperationReturn result = drive_->PerformOperation(operation);
    EXPECT_EQ(ATTR_VALUE_STATUS_DEVICE_DELETED, result.GetStatus());
    EXPECT_EQ("PD:c0d0", result.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ(kWriteDrive, result.GetAttributeString(ATTR_NAME_OPERATION_NAME));
    EXPECT_EQ(0u, operation->ArgumentCount());
    EXPECT_TRUE(Hardware::Get().TakeEvents().empty()) << "not run";
    EXPECT_FALSE(drive_->HasAttribute(stubtree::ATTR_NAME_STUB_MODE));
    // There is no start line because nothing was started, yet the result is still written out like
    // a failure.
    EXPECT_EQ((Strings{"ATTR_NAME_OPERATION_NAME = OPERATION_STUB_WRITE_DRIVE",
                       "ATTR_NAME_STATUS = ATTR_VALUE_STATUS_DEVICE_DELETED",
                       "ATTR_NAME_UNIQUE_ID = PD:c0d0", ""}),
              log.Lines());
}

TEST_F(PerformOperation, WithResultLoggingEveryResultCarriesItsTimeAndIsLogged) {
    Core::SetLibraryOptions(false, true);
    LogCapture log;
    OperationReturn result =
        drive_->PerformOperation(WriteWith(stubtree::ATTR_VALUE_STUB_MODE_FAST));
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_TRUE(std::regex_match(result.GetAttributeString(ATTR_NAME_PERFORM_TIME),
                                 std::regex("[0-9]+\\.[0-9]{6}")))
        << result.GetAttributeString(ATTR_NAME_PERFORM_TIME);
    const Strings lines = log.Lines();
    // Seven lines are the start line, five attributes and the closing empty line. In name order
    // the time follows ATTR_NAME_OPERATION_NAME, which puts it at index 2.
    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ("ATTR_NAME_PERFORM_TIME = " + result.GetAttributeString(ATTR_NAME_PERFORM_TIME),
              lines[2]);
    EXPECT_EQ("", lines.back());
}

// Its visit returns a default result and leaves the shelf alone, so the name found on the result
// can only come from PerformOperation.
class ShelfRead : public DeviceOperation, public testdevices::VisitorShelf {
public:
    ShelfRead() : DeviceOperation(0) {}
    const char* GetName() const override { return "OPERATION_TEST_SHELF_READ"; }
    int GetKind() const override { return KIND_READ; }
    OperationReturn visit(testdevices::Shelf&) override { return OperationReturn(); }
};

TEST(PerformOperationStamps, LeaveOutAnEmptyIdAndAnswerANullOperation) {
    shared_ptr<Device> shelf(new testdevices::Shelf());
    OperationReturn result = shelf->PerformOperation(shared_ptr<DeviceOperation>(new ShelfRead()));
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_FALSE(result.HasAttribute(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ("OPERATION_TEST_SHELF_READ", result.GetAttributeString(ATTR_NAME_OPERATION_NAME));
    EXPECT_FALSE(shelf->PerformOperation(shared_ptr<DeviceOperation>()).IsSuccess());
}

}  // namespace
