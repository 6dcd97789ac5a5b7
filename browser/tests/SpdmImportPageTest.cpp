// A certificate chain imported into an SPDM slot through the browser layer's operation pages, the
// layer started over the storage and configuration modules on a simulated controller whose SPDM
// endpoint has one free slot: the slot the controller then reports, and the files and slots the
// page refuses before anything reaches the controller.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "CONFIGMOD/operations/src/spdm/SpdmSupport.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using Operations::Spdm::ATTR_NAME_FILE_NAME;
using servicestest::InFreshProcess;

// Every SPDM command offered (page 0Eh/0Dh flags 3Fh); slot 0 holds the device's own chain,
// slot 1 is free, the others are taken.
constexpr char kSpdmMachine[] = R"({"controllers": [{"id": "ctl", "protocol": "ciss", "slot": 3,
  "model": "ZK RA-2400", "serial": "ZKT0SPDM002", "firmware": "4.00",
  "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000", "subdevice": "0x0100"},
  "overrides": {"featurePages": [{"page": 14, "subPage": 13,
    "structure": "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_0D_SPDM",
    "fields": [{"field": "bFlags", "value": 63}]}]},
  "spdm": {"version": 16, "slots": [{"status": 0, "chainBytes": 100}, {"status": 1},
    {"status": 0, "chainBytes": 32}, {"status": 0, "chainBytes": 32},
    {"status": 0, "chainBytes": 32}, {"status": 0, "chainBytes": 32},
    {"status": 0, "chainBytes": 32}, {"status": 0, "chainBytes": 32}]}}]})";

constexpr char kPlainFailure[] = "ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR";

class SpdmImportPage : public simtest::SimCommandTest {
protected:
    void SetUp() override { LoadConfig(kSpdmMachine); }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        SimCommandTest::TearDown();
    }
    std::string File(const std::string& name, std::size_t bytes) {
        std::filesystem::create_directories(dir_);
        const std::string path = dir_ + "/" + name;
        std::vector<char> data(bytes);
        for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>(i * 11 + 5);
        std::ofstream(path, std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(bytes));
        return path;
    }
    // The EBh writes since mark.
    std::size_t SpdmWrites(std::uint64_t mark) { return BmicWriteParameters(0xEB, mark).size(); }
    std::vector<std::uint8_t> SlotChain(std::size_t slot) {
        std::vector<std::uint8_t> chain;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { chain = hw.controllers[0]->spdm->slots[slot].chain; });
        return chain;
    }
    // Opens the operation's page on the selected controller and submits the pairs.
    static KVTSAL::OperationDetailsHandle Submit(
        const char* operation, std::initializer_list<std::pair<const char*, std::string>> pairs) {
        KVTSAL::GetOperationDetails(operation);
        KVTSAL::NameValueList list;
        for (const auto& [name, value] : pairs)
            list.PushBack(Common::pair<std::string, std::string>(name, value));
        return KVTSAL::ExecuteOperation(list);
    }

    static std::string NoteText(const KVTSAL::OperationDetails& page) {
        std::string text;
        for (const auto* notes : {&page.Notes, &page.ValidationNotes})
            for (const KVTSAL::OperationMessage& note : *notes)
                for (const std::string& line : note.NoteContent) text += line + "\n";
        return text;
    }

    std::string dir_ =
        std::filesystem::temp_directory_path() / ("kvt-spdm-page-" + std::to_string(::getpid()));
};

TEST_F(SpdmImportPage, AChainIsImportedIntoTheFreeSlotAndBadFilesAndSlotsSendNothing) {
    InFreshProcess([this] {
        KVTCOMMON::SetStorageLibraryModules(
            KVTCOMMON::StorageLibraryModules{.storage = &STORAGEMOD::RegisterOperations,
                                             .configuration = &CONFIGMOD::RegisterOperations});
        KVTSAL::RegisterOperations("kvt", false, false, true);
        auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
        const Common::vector<std::string> controllers =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        ASSERT_FALSE(controllers.Empty());
        ASSERT_TRUE(manager.SelectDevice(controllers[0]));

        // Refused before the controller hears of it: a file one byte too long, an empty file (a
        // plain failure, which the page shows with its unknown-error reason), and slots outside
        // 1-7 for either write (values the page's slot choice does not offer).
        struct Refusal {
            const char* what;
            const char* operation;
            std::string slot;
            std::string file;
            const char* pageStatus;
            const char* status;
        };
        const Refusal refusals[] = {
            {"32765 bytes", OPERATION_WRITE_SPDM_IMPORT_CERTIFICATE, "1", File("big.bin", 32765),
             "ExecutedWithError", kPlainFailure},
            {"empty", OPERATION_WRITE_SPDM_IMPORT_CERTIFICATE, "1", File("empty.bin", 0),
             "ExecutedWithError", kPlainFailure},
            {"import slot 0", OPERATION_WRITE_SPDM_IMPORT_CERTIFICATE, "0", File("ok.bin", 10),
             "ResubmitNeeded", "STR_ERROR_VALUE_NOT_OFFERED"},
            {"invalidate slot 8", OPERATION_WRITE_SPDM_INVALIDATE_SLOT, "8", "", "ResubmitNeeded",
             "STR_ERROR_VALUE_NOT_OFFERED"},
        };
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(r.what);
            ASSERT_TRUE(manager.SelectDevice(controllers[0]));
            const std::uint64_t mark = machine_->Log().Mark();
            const KVTSAL::OperationDetailsHandle page =
                r.file.empty() ? Submit(r.operation, {{ATTR_NAME_SLOT, r.slot}})
                               : Submit(r.operation,
                                        {{ATTR_NAME_SLOT, r.slot}, {ATTR_NAME_FILE_NAME, r.file}});
            EXPECT_EQ(r.pageStatus, page->Status);
            EXPECT_NE(std::string::npos, NoteText(*page).find(r.status)) << NoteText(*page);
            EXPECT_EQ(0u, SpdmWrites(mark));
        }
        EXPECT_TRUE(SlotChain(1).empty());

        ASSERT_TRUE(manager.SelectDevice(controllers[0]));
        const std::uint64_t mark = machine_->Log().Mark();
        const std::string chain = File("chain.bin", 32764);
        const KVTSAL::OperationDetailsHandle done =
            Submit(OPERATION_WRITE_SPDM_IMPORT_CERTIFICATE,
                   {{ATTR_NAME_SLOT, "1"}, {ATTR_NAME_FILE_NAME, chain}});
        EXPECT_TRUE(done->Status == "Executed" || done->Status == "ExecutedWithMessage")
            << done->Status;
        EXPECT_EQ((std::vector<std::uint32_t>{0x00010000}), BmicWriteParameters(0xEB, mark));
        EXPECT_EQ(32764u, SlotChain(1).size());

        // After the reenumeration the slot query reports the slot valid.
        ASSERT_TRUE(manager.SelectDevice(controllers[0]));
        Submit(OPERATION_READ_SPDM_SLOT_INFO, {{ATTR_NAME_SLOT, "1"}});
        EXPECT_EQ(
            "ATTR_VALUE_SPDM_SLOT_1_VALID_TRUE",
            manager.FindDevice(controllers[0])->GetAttributeString("ATTR_NAME_SPDM_SLOT_1_VALID"));
    });
}

}  // namespace
