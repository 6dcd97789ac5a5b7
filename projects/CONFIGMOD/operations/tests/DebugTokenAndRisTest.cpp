// Debug tokens and drive statistics over a simulated controller: the token file's bounds and the
// controller's refusals in words; the predictive-failure count written into both statistics sets
// with nothing else changed; the fault-injection parameters the page offers.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceOperations.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceWriteKeys.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"

namespace {

// One controller with a single drive: Drive() below expects exactly one match. The limits of 32
// and 128 are the same as those passed to Start in SetUp.
constexpr char kTokenMachine[] = R"({"controllers": [{"id": "ctl", "protocol": "ciss", "slot": 3,
  "model": "ZK RA-2400", "serial": "ZKT0TOKEN1", "firmware": "4.00",
  "pci": {"vendor": "0xC1A0", "device": "0x0501"}, "maxLogicalDrives": 32,
  "maxPhysicalDrives": 128, "enclosures": [{"port": "CN0", "box": 1, "bays": 8}],
  "drives": [{"at": "CN0:1:1", "kind": "sas-hdd", "gb": 600}]}]})";

// Gives each test a started controller and a directory of its own for token files. Send and
// ModifyRis clear the log just before they run, so a look at the log afterwards shows only the
// latest operation.
class TokenAndRis : public configtest::ControllerOnMachine {
protected:
    void SetUp() override {
        Start(kTokenMachine, 32, 128);
        // The process id keeps test processes that run side by side out of each other's files.
        // Tests in one process reuse the name one after another, which works because TearDown
        // removes the directory.
        dir_ = std::filesystem::temp_directory_path() / ("kvt-token-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        // The override replaces the base version, so the base has to be called by name or its own
        // cleanup would not run.
        configtest::ControllerOnMachine::TearDown();
    }
    std::string TokenFile(const std::string& name, std::size_t bytes) {
        const std::string path = (dir_ / name).string();
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete when its path is returned. A size of 0 still creates the file, which makes it a
        // different case from a missing one.
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'T');
        return path;
    }
    // A token-sized file only its owner may read.
    std::string PrivateFile(const std::string& name) {
        // 300 bytes lie well within the size bounds, so a refusal can only come from the
        // permissions.
        const std::string path = TokenFile(name, 300);
        // This replaces the whole mode and so takes away access for group and others. The test
        // itself, as owner, can still read the file, so the operation must look at the mode and
        // not wait for a failed open.
        std::filesystem::permissions(
            path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        return path;
    }
    template <class Operation>
    Core::OperationReturn Send(const std::string& path) {
        // The operation type is the template argument, so validation and invalidation run through
        // the same steps and differ only in what they send.
        Operation operation;
        operation.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                               ATTR_NAME_DEBUG_TOKEN_FILE_NAME, Core::AttributeValue(path));
        machine_->Log().Clear();
        return operation.visit(Controller());
    }
    // The 6Fh commands since the last send: "parameter/length".
    std::vector<std::string> TokenCommands() {
        std::vector<std::string> sent;
        // Validating a 65536-byte file gives "2/65536" and invalidating with a 300-byte one gives
        // "1/300". An empty list means that nothing was sent.
        for (const auto& r : machine_->Log().BmicSince(0x6F))
            sent.push_back(std::to_string(r.bmicParameter) + "/" + std::to_string(r.length));
        return sent;
    }
    Schema::PhysicalDrive& Drive() {
        const auto drives = Schema::FindDescendants(
            controller_,
            Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)));
        // EXPECT is used because ASSERT works only in functions that return nothing. Callers fetch
        // the drive anew for each use and keep no reference across a fresh read of the tree.
        EXPECT_EQ(1u, drives.Size());
        return static_cast<Schema::PhysicalDrive&>(**drives.begin());
    }
    Core::OperationReturn ModifyRis(const char* option) {
        Operations::WriteModifyRIS modify;
        modify.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_MODIFY_RIS_OPTIONS,
                            Core::AttributeValue(option));
        machine_->Log().Clear();
        // This operation visits the drive, while the token operations visit the controller.
        return modify.visit(Drive());
    }
    // What the drive's statistics set reads now.
    std::vector<std::uint8_t> Statistics(std::uint8_t set) {
        std::vector<std::uint8_t> bytes;
        // The read is executed on the controller and names the drive by its map index. Set 0 is
        // the factory set and set 1 the reset one. If the read fails the result stays empty.
        SenseMNPStatistics read(static_cast<std::uint16_t>(Drive().GetDriveMapIndex()), set, 0x02);
        if (read.Execute(Controller()))
            bytes.assign(read.GetBytes(), read.GetBytes() + read.GetBufferSize());
        return bytes;
    }

    std::filesystem::path dir_;
};

TEST_F(TokenAndRis, TheTokenFileGoesWholeWithinItsBounds) {
    EXPECT_TRUE(Send<Operations::WriteValidateDebugToken>(TokenFile("limit", 65536)).IsSuccess());
    // 65536 bytes is the largest size accepted, and the file goes out in one command and not in
    // pieces. One byte more is refused in the table below.
    EXPECT_EQ(std::vector<std::string>{"2/65536"}, TokenCommands());

    const std::string fifo = (dir_ / "fifo").string();
    // Nothing ever opens this pipe for writing, so an operation that opened it in the ordinary
    // blocking way would hang the test.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    // The expected reason for the last row depends on who runs the test: a user who can read the
    // file gets the refusal by permissions, any other a failed read.
    const struct {
        std::string path;
        const char* reason;
    } refused[] = {
        {TokenFile("over", 65537), ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_SIZE_ERROR},
        {TokenFile("empty", 0), ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_READ_FAILED},
        {(dir_ / "missing").string(), ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_READ_FAILED},
        {fifo, ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_READ_FAILED},  // never waits for a writer
        // A file the host keeps from its users is no token, whoever names it.
        {PrivateFile("secret"), ATTR_VALUE_OPERATION_FAILURE_REASON_DEBUG_TOKEN_FILE_REFUSED},
        {"/etc/shadow", ::access("/etc/shadow", R_OK) == 0
                            ? ATTR_VALUE_OPERATION_FAILURE_REASON_DEBUG_TOKEN_FILE_REFUSED
                            : ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_READ_FAILED},
    };
    for (const auto& c : refused) {
        const auto result = Send<Operations::WriteInvalidateDebugToken>(c.path);
        EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetAttributeString(ATTR_NAME_STATUS)) << c.path;
        EXPECT_EQ(c.reason, result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
        // Each refusal has to come before the controller is contacted, so the log must hold no
        // token command at all.
        EXPECT_TRUE(TokenCommands().empty()) << c.path;
    }
    // No file name is set here. That is a missing argument, unlike a name that leads to no file.
    Operations::WriteValidateDebugToken missing;
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
              missing.visit(Controller()).GetAttributeString(ATTR_NAME_STATUS));
}

TEST_F(TokenAndRis, InvalidationSpendsATokenAndARepeatIsRefusedInWords) {
    const std::string token = TokenFile("token", 300);
    EXPECT_TRUE(Send<Operations::WriteValidateDebugToken>(token).IsSuccess());
    const auto invalidated = Send<Operations::WriteInvalidateDebugToken>(token);
    EXPECT_TRUE(invalidated.IsSuccess());
    EXPECT_EQ(std::vector<std::string>{"1/300"}, TokenCommands());
    // The same file is sent a second time. The controller's refusal must come back as its own
    // reason and not as a general failure.
    const auto again = Send<Operations::WriteInvalidateDebugToken>(token);
    EXPECT_FALSE(again.IsSuccess());
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_DEBUG_TOKEN_ALREADY_INVALIDATED,
              again.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    // Another sense is no known refusal.
    machine_->Inject(sim::Fault::CheckCondition(0x05, 0x20, 0x00).OnBmic(0x6F));
    // The same token was accepted at the start of the test, so the injected condition is the
    // cause. It is not among the known refusals and ends as an unknown error.
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR,
              Send<Operations::WriteValidateDebugToken>(token).GetAttributeString(
                  ATTR_NAME_OPERATION_FAILURE_REASON));
}

TEST_F(TokenAndRis, TokenFiltersFollowSupportAndWhatRemains) {
    Operations::WriteInvalidateDebugToken invalidate;
    Operations::WriteValidateDebugToken validate;
    // No token in force: the controller reports none to invalidate.
    EXPECT_EQ("0", controller_->GetAttributeString(ATTR_NAME_DEBUG_TOKEN_INVALIDATION_REMAINING));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NO_DEBUG_TOKEN_REMAINING,
              configtest::Reason(invalidate.pFilterImpl()->Apply(controller_)));
    // Validation does not depend on the remaining count, so it is offered even at zero.
    EXPECT_EQ("available", configtest::Reason(validate.pFilterImpl()->Apply(controller_)));
    ASSERT_TRUE(Send<Operations::WriteValidateDebugToken>(TokenFile("t", 64)).IsSuccess());
    // The filters answer from attributes in the tree, so the controller must be read again before
    // the new token shows in the count.
    Reenumerate();
    EXPECT_EQ("3", controller_->GetAttributeString(ATTR_NAME_DEBUG_TOKEN_INVALIDATION_REMAINING));
    EXPECT_EQ("available", configtest::Reason(invalidate.pFilterImpl()->Apply(controller_)));
    // Three invalidations still remain, so the count cannot be the cause. The one support
    // attribute for invalidation also governs whether validation is offered.
    controller_->SetAttributeFromString(ATTR_NAME_DEBUG_TOKEN_INVALIDATION_SUPPORTED,
                                        "ATTR_VALUE_DEBUG_TOKEN_INVALIDATION_SUPPORTED_FALSE");
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_DEBUG_TOKEN_INVALIDATION_NOT_SUPPORTED,
              configtest::Reason(validate.pFilterImpl()->Apply(controller_)));
}

TEST_F(TokenAndRis, APredictiveFailureIsWrittenIntoBothSetsAndNothingElse) {
    // Both sets are saved before the change, as the later comparison needs the original bytes.
    const std::vector<std::uint8_t> factory = Statistics(0), reset = Statistics(1);
    // Also catches a failed read, which would return an empty vector.
    ASSERT_EQ(512u, factory.size());
    ASSERT_TRUE(ModifyRis(ATTR_VALUE_MODIFY_RIS_OPTIONS_SET_PREDICTIVE_FAIL).IsSuccess());
    // One write for each set.
    EXPECT_EQ(2u, machine_->Log().BmicSince(0xF3).size());
    for (const auto& [set, before] : {std::pair{0, factory}, std::pair{1, reset}}) {
        std::vector<std::uint8_t> expected = before;
        // The count is a little-endian 32-bit value at offset 208, so bytes 208 to 211 become 1,
        // 0, 0, 0. Comparing the full buffer then shows that no other byte moved.
        Common::PutLe32(expected, 208, 1);
        EXPECT_EQ(expected, Statistics(static_cast<std::uint8_t>(set))) << "set " << set;
    }
    ASSERT_TRUE(ModifyRis(ATTR_VALUE_MODIFY_RIS_OPTIONS_CLEAR_PREDICTIVE_FAIL).IsSuccess());
    // Clearing writes the count back to 0 in both sets.
    EXPECT_EQ(0u, Common::GetLe32(Statistics(0), 208));
    EXPECT_EQ(0u, Common::GetLe32(Statistics(1), 208));
}

TEST_F(TokenAndRis, AFailedFactoryReadWritesNothing) {
    machine_->Inject(sim::Fault::Reject().OnBmic(0xA0));
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE,
              ModifyRis(ATTR_VALUE_MODIFY_RIS_OPTIONS_SET_PREDICTIVE_FAIL)
                  .GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_TRUE(machine_->Log().BmicSince(0xF3).empty());
    // The count stops at the first set: once that has failed, the second is not read either.
    EXPECT_EQ(2u, machine_->Log().BmicSince(0xA0).size()) << "the two reads of the first set";
    EXPECT_EQ(
        ATTR_VALUE_STATUS_ARGUMENT_INVALID,
        ModifyRis("ATTR_VALUE_MODIFY_RIS_OPTIONS_OTHER").GetAttributeString(ATTR_NAME_STATUS));
    // An option that is absent and one that is unknown have different statuses: missing here,
    // invalid above.
    Operations::WriteModifyRIS none;
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
              none.visit(Drive()).GetAttributeString(ATTR_NAME_STATUS));
}

TEST_F(TokenAndRis, FaultInjectionOffersItsDefaults) {
    Operations::WriteSetInjectFault inject;
    const auto capability = inject.GetCapability(controller_);
    const auto first = capability->FindCapability(ATTR_NAME_INJECT_FAULT_TIME_TO_FIRST_ERROR);
    const auto between = capability->FindCapability(ATTR_NAME_INJECT_FAULT_TIME_BETWEEN_ERRORS);
    const auto type = capability->FindCapability(ATTR_NAME_INJECT_FAULT_TYPE);
    // The lookups may come back null, so they are checked before they are used.
    ASSERT_TRUE(first && between && type);
    EXPECT_EQ("1", first->GetAttributeString(ATTR_NAME_MINIMUM_VALUE));
    EXPECT_EQ("1", first->GetAttributeString(ATTR_NAME_DEFAULT_VALUE));
    // Zero is allowed between errors, while the time to the first error starts at 1.
    EXPECT_EQ("0", between->GetAttributeString(ATTR_NAME_MINIMUM_VALUE));
    const auto lockup = type->FindInstanceByValue(ATTR_VALUE_INJECT_FAULT_TYPE_LOCKUP);
    ASSERT_TRUE(lockup);
    // For a parameter with a list of choices the default is marked on the choice itself, so the
    // test asks whether the attribute is present and not for its value.
    EXPECT_TRUE(lockup->HasAttribute(ATTR_NAME_DEFAULT_VALUE));
}

}  // namespace
