// The SEP firmware flash against the simulated controller: one SEP flashed, activated, waited for
// and found again with the image's revision; ten SEPs flashed in parallel batches with one refusing
// its image; the order of a list; S-record images and the SEP that returns at a shifted address;
// the selections that are refused before anything is sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/src/sep/SEPFlashProducts.h"
#include "FLASHMOD/operations/src/sep/SEPFlashRuns.h"
#include "FLASHMOD/operations/src/sep/WriteFlashSEPFirmware.h"
#include "FLASHMOD/operations/tests/FlashTestSupport.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverHostBusAdapter.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverStorageEnclosure.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace {

using Operations::FirmwareImageRegistry;

constexpr char kNewRevision[] = "2.50";

std::vector<std::uint8_t> SepImage(std::size_t payload) {
    sim::FirmwareImage image;
    image.kind = 'E';
    image.model = "ZK BACKPLANE";
    image.version = kNewRevision;
    return sim::BuildFirmwareImage(image, payload);
}

// The bytes as S3 records of 32 data bytes, between a header and an end record.
std::vector<std::uint8_t> SRecordText(const std::vector<std::uint8_t>& bytes) {
    std::string text = "S00600004844521B\r\n";
    char hex[3];
    for (std::size_t at = 0; at < bytes.size(); at += 32) {
        const std::size_t n = std::min<std::size_t>(32, bytes.size() - at);
        std::vector<std::uint8_t> record = {
            static_cast<std::uint8_t>(n + 5), static_cast<std::uint8_t>(at >> 24),
            static_cast<std::uint8_t>(at >> 16), static_cast<std::uint8_t>(at >> 8),
            static_cast<std::uint8_t>(at)};
        record.insert(record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        unsigned sum = 0;
        text += "S3";
        for (const std::uint8_t b : record) {
            sum += b;
            std::snprintf(hex, sizeof hex, "%02X", unsigned{b});
            text += hex;
        }
        std::snprintf(hex, sizeof hex, "%02X", ~sum & 0xFFu);
        text += hex;
        text += "\r\n";
    }
    text += "S70500000000FA\r\n";
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A capability as text: "CLASS(value{CLASS(...)},value) CLASS(...)", names without their key
// prefixes, values trimmed, unique ids as "id", the batch class's maximum after a "<=".
std::string Outline(const Core::Capability& node) {
    const auto shortName = [](std::string text) {
        for (const char* prefix : {"ATTR_NAME_", "ATTR_VALUE_"})
            if (text.rfind(prefix, 0) == 0) text = text.substr(std::string(prefix).size());
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    std::string text;
    for (auto c = node.ChildrenBegin(); c != node.ChildrenEnd(); ++c) {
        const std::string name = (*c)->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME);
        text += (text.empty() ? "" : " ") + shortName(name);
        if ((*c)->HasAttribute(ATTR_NAME_MAXIMUM_VALUE))
            text += "<=" + (*c)->GetAttributeString(ATTR_NAME_MAXIMUM_VALUE);
        text += "(";
        for (auto i = (*c)->ChildrenBegin(); i != (*c)->ChildrenEnd(); ++i) {
            if (i != (*c)->ChildrenBegin()) text += ",";
            text += name == ATTR_NAME_UNIQUE_ID ? "id" : shortName((*i)->GetAttributeString(name));
            if ((*i)->ChildCount() != 0) text += "{" + Outline(**i) + "}";
        }
        text += ")";
    }
    return text;
}

class SEPFlashRuns : public flashtest::FlashOnMachine {
protected:
    void TearDown() override {
        Operations::WriteSetCapabilityMask::AnySepFlash.store(false);
        Common::DebugLog::ClearSinks();
        flashtest::FlashOnMachine::TearDown();
    }
    // The fixture with its enclosure's SEP changed by `edit`; the SEP.
    template <class Edit>
    Core::DevicePtr StartWithEditedSep(Edit edit) {
        Start(flashtest::EditedFlashConfig([&](nlohmann::json& controller) {
            controller["enclosures"][0]["sep"] = true;
            edit(controller["enclosures"][0]);
        }));
        const std::vector<Core::DevicePtr> seps = DiscoverSeps();
        return seps.empty() ? Core::DevicePtr() : seps.front();
    }
    // `count` one-bay enclosures of one product, each with its SEP; the SEPs.
    std::vector<Core::DevicePtr> StartWithSeps(int count,
                                               const std::string& model = "ZK BACKPLANE") {
        Start(flashtest::EditedFlashConfig([&](nlohmann::json& controller) {
            controller["enclosures"][0]["sep"] = true;
            controller["enclosures"][0]["model"] = model;
            for (int box = 2; box <= count; ++box)
                controller["enclosures"].push_back(
                    {{"port", "CN0"}, {"box", box}, {"bays", 1}, {"sep", true}, {"model", model}});
        }));
        return DiscoverSeps();
    }
    void CaptureLog() {
        log_ = Common::shared_ptr<Common::OutputStreamToBuffer>(new Common::OutputStreamToBuffer());
        Common::DebugLog::AddSink(Common::DebugLog::CategoryProgress, log_);
    }
    std::string Log() const { return log_ ? log_->GetString() : std::string(); }

    // Flashes one SEP from a lent image; the commands are marked first.
    Core::OperationReturn FlashOne(const Core::DevicePtr& sep,
                                   const std::vector<std::uint8_t>& image,
                                   const flashtest::Arguments& more = {}) {
        const FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::Lend(image);
        Operations::WriteFlashSEPFirmware operation;
        Set(operation, ATTR_NAME_BUFFER_ADDRESS, lease.Handle());
        Set(operation, ATTR_NAME_BUFFER_SIZE, std::to_string(image.size()));
        for (const auto& [name, value] : more) Set(operation, name, value);
        mark_ = machine_->Log().Mark();
        clock_.ClearSleeps();
        return operation.visit(static_cast<Schema::SEP&>(*sep));
    }
    // The list flash on the controller; several unique ids may be given.
    Core::OperationReturn FlashList(const std::vector<std::uint8_t>& image,
                                    const flashtest::Arguments& arguments,
                                    const std::vector<std::string>& uniqueIds = {}) {
        const FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::Lend(image);
        Operations::WriteFlashSEPFirmware operation;
        Set(operation, ATTR_NAME_BUFFER_ADDRESS, lease.Handle());
        Set(operation, ATTR_NAME_BUFFER_SIZE, std::to_string(image.size()));
        for (const auto& [name, value] : arguments) Set(operation, name, value);
        for (const std::string& id : uniqueIds) Set(operation, ATTR_NAME_UNIQUE_ID, id);
        mark_ = machine_->Log().Mark();
        clock_.ClearSleeps();
        return operation.visit(static_cast<Schema::ArrayController&>(*controller_));
    }
    static void Set(Operations::WriteFlashSEPFirmware& operation, const std::string& name,
                    const std::string& value) {
        operation.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                               Core::AttributeValue(value));
    }
    // Pause, resume and WRITE BUFFER since the mark: "98 3B:14@0 3B:15 99"; "!" when refused.
    std::string Flow() const {
        std::string text;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) {
            std::string item;
            if (r.bmicOpcode && (*r.bmicOpcode == 0x98 || *r.bmicOpcode == 0x99)) {
                item = *r.bmicOpcode == 0x98 ? "98" : "99";
            } else if (!r.bmicOpcode && r.cdb.size() >= 10 && r.cdb[0] == 0x3B) {
                item = "3B:" + std::to_string(r.cdb[1] & 0x1F);
                if ((r.cdb[1] & 0x1F) != 15)
                    item += "@" + std::to_string(Common::GetBe24(r.cdb, 3));
            } else {
                continue;
            }
            if (r.scsiStatus != 0) item += "!";
            text += (text.empty() ? "" : " ") + item;
        }
        return text;
    }
    int Sleeps(std::uint32_t milliseconds) const {
        const auto sleeps = clock_.Sleeps();
        return static_cast<int>(std::count(sleeps.begin(), sleeps.end(), milliseconds));
    }
    std::vector<std::string> EnclosureRevisions() {
        std::vector<std::string> revisions;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const sim::Enclosure& e : hw.controllers[0]->enclosures)
                revisions.push_back(e.firmware);
        });
        return revisions;
    }
    template <class F>
    void OnEnclosures(F f) {
        OnFlashController([&](sim::Controller& c) {
            for (sim::Enclosure& e : c.enclosures) f(e);
        });
    }

    Common::shared_ptr<Common::OutputStreamToBuffer> log_;
};

// ---- one SEP ----------------------------------------------------------------------------------

TEST_F(SEPFlashRuns, AGenericSepIsFlashedActivatedWaitedForAndShowsTheNewRevision) {
    Operations::WriteSetCapabilityMask::AnySepFlash.store(true);
    const Core::DevicePtr sep = StartWithEditedSep([](nlohmann::json&) {});
    ASSERT_TRUE(sep);
    CaptureLog();
    const Core::OperationReturn result = FlashOne(sep, SepImage(9000));
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ("98 3B:14@0 3B:14@4096 3B:14@8192 3B:15 99", Flow());
    const auto sleeps = clock_.Sleeps();
    ASSERT_GE(sleeps.size(), 2u);
    EXPECT_EQ(2, Sleeps(15000)) << "back at the first test: the wait ends after 30 s";
    EXPECT_EQ(15000u, sleeps.back());
    EXPECT_EQ(std::string::npos, Log().find("WARNING"));

    // The SEP comes back running the image it took.
    Reenumerate();
    const std::vector<Core::DevicePtr> again = DiscoverSeps();
    ASSERT_EQ(1u, again.size());
    std::string revision = again.front()->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION);
    revision.erase(revision.find_last_not_of(' ') + 1);
    EXPECT_EQ(kNewRevision, revision);
}

TEST_F(SEPFlashRuns, ASepThatNeverReturnsIsTestedTwentyFiveTimes) {
    Operations::WriteSetCapabilityMask::AnySepFlash.store(true);
    const Core::DevicePtr sep =
        StartWithEditedSep([](nlohmann::json& e) { e["neverReturns"] = true; });
    ASSERT_TRUE(sep);
    CaptureLog();
    const Core::OperationReturn result = FlashOne(sep, SepImage(3000));
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ(26, Sleeps(15000)) << "15 s, then 25 tests 15 s apart";
    EXPECT_NE(std::string::npos,
              Log().find("WARNING: Device did not answer ping after 375 seconds!"));
    EXPECT_EQ("99", Flow().substr(Flow().size() - 2)) << "resumed all the same";
}

TEST_F(SEPFlashRuns, ARefusedImageIsNotActivatedAndTheControllerIsResumed) {
    Operations::WriteSetCapabilityMask::AnySepFlash.store(true);
    const Core::DevicePtr sep = StartWithEditedSep([](nlohmann::json&) {});
    ASSERT_TRUE(sep);
    OnEnclosures([](sim::Enclosure& e) { e.refuseDownloadFrom = 0; });
    const Core::OperationReturn result = FlashOne(sep, SepImage(3000));
    EXPECT_EQ(ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR, result.GetStatus());
    EXPECT_EQ("98 3B:14@0! 99", Flow()) << "the generic product is not activated after an error";
    EXPECT_EQ(0, Sleeps(15000));
}

TEST_F(SEPFlashRuns, WithoutResetNothingIsActivatedOrWaitedFor) {
    Operations::WriteSetCapabilityMask::AnySepFlash.store(true);
    const Core::DevicePtr sep = StartWithEditedSep([](nlohmann::json&) {});
    ASSERT_TRUE(sep);
    const Core::OperationReturn result =
        FlashOne(sep, SepImage(3000), {{ATTR_NAME_RESET_SEP, ATTR_VALUE_RESET_SEP_FALSE}});
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ("98 3B:14@0 99", Flow());
    EXPECT_EQ(0, Sleeps(15000));
    EXPECT_EQ(std::vector<std::string>{"0.12"}, EnclosureRevisions());
}

TEST_F(SEPFlashRuns, TheImageMustBeALentOne) {
    Operations::WriteSetCapabilityMask::AnySepFlash.store(true);
    const Core::DevicePtr sep = StartWithEditedSep([](nlohmann::json&) {});
    ASSERT_TRUE(sep);
    const std::vector<std::uint8_t> image = SepImage(3000);
    Operations::WriteFlashSEPFirmware operation;
    Set(operation, ATTR_NAME_BUFFER_ADDRESS,
        std::to_string(reinterpret_cast<std::uintptr_t>(image.data())));
    Set(operation, ATTR_NAME_BUFFER_SIZE, std::to_string(image.size()));
    mark_ = machine_->Log().Mark();
    const Core::OperationReturn result = operation.visit(static_cast<Schema::SEP&>(*sep));
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus());
    EXPECT_EQ("", Flow()) << "a memory address names no image: nothing paused or sent";
}

// ---- S-record images and the shifted address --------------------------------------------------

TEST_F(SEPFlashRuns, AnSRecordProductTakesItsImageInChunksOfWholeRecords) {
    const Core::DevicePtr sep = StartWithEditedSep([](nlohmann::json& e) {
        e["model"] = "ZK BP-S02";
        e["firmware"] = "1.00";
        e["sRecordFirmware"] = true;
    });
    ASSERT_TRUE(sep);
    const std::vector<std::uint8_t> text = SRecordText(SepImage(6000));
    const Core::OperationReturn result = FlashOne(sep, text);
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    const std::string flow = Flow();
    const std::size_t second = flow.find("3B:14@", flow.find("3B:14@0") + 1);
    ASSERT_NE(std::string::npos, second);
    const std::size_t offset = std::stoul(flow.substr(second + 6));
    ASSERT_LT(offset, text.size());
    EXPECT_EQ('S', text[offset]) << "the second chunk starts at a record, by character offset";
    EXPECT_EQ('\n', text[offset - 1]);
    EXPECT_NE(std::string::npos, flow.find("3B:15 99"));
    EXPECT_EQ(std::vector<std::string>{kNewRevision}, EnclosureRevisions());

    // A malformed image: no chunk, no activation.
    std::vector<std::uint8_t> broken = text;
    std::size_t record = broken.size() / 2;
    while (broken[record] != 'S') ++record;
    broken[record] = 'X';  // a line that is no record
    EXPECT_FALSE(FlashOne(sep, broken).IsSuccess());
    EXPECT_EQ("98 99", Flow());
}

TEST_F(SEPFlashRuns, AnAddressShiftSepIsFoundAgainEightHigher) {
    const Core::DevicePtr sep = StartWithEditedSep([](nlohmann::json& e) {
        e["model"] = "ZK BP-SHIFT";
        e["firmware"] = "1.42";
        e["sRecordFirmware"] = true;
        e["shiftsAddress"] = true;
    });
    ASSERT_TRUE(sep);
    std::uint8_t before = 0, after = 0;
    OnEnclosures([&](sim::Enclosure& e) { before = e.sasAddress[7]; });
    CaptureLog();
    const Core::OperationReturn result = FlashOne(sep, SRecordText(SepImage(2000)));
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    OnEnclosures([&](sim::Enclosure& e) { after = e.sasAddress[7]; });
    EXPECT_EQ(static_cast<std::uint8_t>(before + 8), after);
    EXPECT_EQ(2, Sleeps(15000)) << "found at the first test";
    EXPECT_EQ(std::string::npos, Log().find("WARNING"));
}

// ---- lists ------------------------------------------------------------------------------------

TEST_F(SEPFlashRuns, TenSepsRunInBatchesOfFourAndOneFailureIsListed) {
    Operations::WriteSetCapabilityMask::AnySepFlash.store(true);
    const std::vector<Core::DevicePtr> seps = StartWithSeps(10);
    ASSERT_EQ(10u, seps.size());
    OnFlashController([](sim::Controller& c) { c.enclosures[4].refuseDownloadFrom = 0; });
    std::string failedId;
    for (const Core::DevicePtr& sep : seps)
        if (sep->GetAttributeString(ATTR_NAME_BOX) == "5")
            failedId = sep->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    ASSERT_FALSE(failedId.empty());

    const Core::OperationReturn result =
        FlashList(SepImage(9000), {{ATTR_NAME_PRODUCT_ID, Operations::kGenericSEPKey},
                                   {ATTR_NAME_FLASH_TYPE, ATTR_VALUE_FLASH_TYPE_PARALLEL},
                                   {ATTR_NAME_MAX_SEPS_PARALLEL_FLASHABLE, "4"}});
    ASSERT_EQ(ATTR_VALUE_STATUS_OPERATION_RETURN_LIST, result.GetStatus());
    const Core::AttributeValue list = result.GetAttribute(ATTR_NAME_OPERATION_RETURN_LIST);
    const auto* failed = list.Get<Core::OperationReturnList>();
    ASSERT_NE(nullptr, failed);
    ASSERT_EQ(1u, failed->Size());
    EXPECT_EQ(failedId, failed->begin()->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ(ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR, failed->begin()->GetStatus());

    // Each SEP's downloads, first and last record; batches never overlap and hold 4, 4 and 2.
    std::map<std::string, std::pair<std::size_t, std::size_t>> spans;
    std::size_t n = 0, pauses = 0, resumes = 0;
    for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) {
        ++n;
        if (r.bmicOpcode && *r.bmicOpcode == 0x98) ++pauses;
        if (r.bmicOpcode && *r.bmicOpcode == 0x99) ++resumes;
        if (r.bmicOpcode || r.cdb.size() < 10 || r.cdb[0] != 0x3B || (r.cdb[1] & 0x1F) != 14)
            continue;
        auto [it, first] = spans.emplace(r.device, std::make_pair(n, n));
        if (!first) it->second.second = n;
    }
    ASSERT_EQ(10u, spans.size());
    std::vector<std::pair<std::size_t, std::size_t>> ordered;
    for (const auto& [device, span] : spans) ordered.push_back(span);
    std::sort(ordered.begin(), ordered.end());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        std::size_t running = 0;
        for (const auto& other : ordered)
            if (other.first <= ordered[i].first && ordered[i].first <= other.second) ++running;
        EXPECT_LE(running, 4u) << "never more than four at once";
    }
    for (std::size_t boundary : {4u, 8u}) {
        std::size_t lastOfBatch = 0;
        for (std::size_t i = 0; i < boundary; ++i)
            lastOfBatch = std::max(lastOfBatch, ordered[i].second);
        EXPECT_LT(lastOfBatch, ordered[boundary].first) << "a batch starts after the last ends";
    }
    EXPECT_EQ(1u, pauses);
    EXPECT_EQ(1u, resumes);

    // Nine SEPs activated their image; the one that refused it keeps its revision.
    const std::vector<std::string> revisions = EnclosureRevisions();
    EXPECT_EQ(9, std::count(revisions.begin(), revisions.end(), kNewRevision));
    EXPECT_EQ("0.12", revisions[4]);
}

TEST_F(SEPFlashRuns, AListIsFlashedByActivePathBoxHighestFirst) {
    Operations::WriteSetCapabilityMask::AnySepFlash.store(true);
    std::vector<Core::DevicePtr> seps = StartWithSeps(3);
    ASSERT_EQ(3u, seps.size());
    std::map<std::string, std::string> boxOf;  // simulator device name -> active path box
    const char* const pathBoxes[] = {"1", "3", "2"};
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < seps.size(); ++i) {
        seps[i]->SetAttributeFromString(ATTR_NAME_ACTIVE_PATH_BOX, pathBoxes[i]);
        boxOf["sep CN0:" + seps[i]->GetAttributeString(ATTR_NAME_BOX)] = pathBoxes[i];
        ids.push_back(seps[i]->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    }
    const Core::OperationReturn result =
        FlashList(SepImage(1000), {{ATTR_NAME_RESET_SEP, ATTR_VALUE_RESET_SEP_FALSE}}, ids);
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    std::string order;
    for (const sim::CommandRecord& r : machine_->Log().Since(mark_))
        if (!r.bmicOpcode && r.cdb.size() >= 10 && r.cdb[0] == 0x3B) order += boxOf[r.device];
    EXPECT_EQ("321", order);
}

TEST_F(SEPFlashRuns, SelectionsThatCannotBeFlashedSendNothing) {
    Operations::WriteSetCapabilityMask::AnySepFlash.store(true);
    std::vector<Core::DevicePtr> seps = StartWithSeps(2);
    ASSERT_EQ(2u, seps.size());
    const std::string first = seps[0]->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    struct Case {
        const char* what;
        flashtest::Arguments arguments;
        std::vector<std::string> ids;
        const char* status;
        const char* named;  // the argument or reason the result names
    };
    const Case cases[] = {
        {"a product that no SEP is",
         {{ATTR_NAME_PRODUCT_ID, "ZK NOTHING"}},
         {},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_PRODUCT_ID},
        {"a product and unique ids",
         {{ATTR_NAME_PRODUCT_ID, Operations::kGenericSEPKey}},
         {first},
         ATTR_VALUE_STATUS_FAILURE,
         ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT_COMBINATION},
        {"an id of no SEP",
         {},
         {first, "no such SEP"},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_UNIQUE_ID},
        {"neither product nor ids",
         {},
         {},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_UNIQUE_ID},
    };
    for (const Case& c : cases) {
        const Core::OperationReturn result = FlashList(SepImage(1000), c.arguments, c.ids);
        EXPECT_EQ(c.status, result.GetStatus()) << c.what;
        const std::string named =
            result.HasAttribute(ATTR_NAME_ARGUMENT_NAME)
                ? result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME)
                : result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
        EXPECT_EQ(c.named, named) << c.what;
        EXPECT_EQ("", Flow()) << c.what;
    }

    // Two products in one selection would flash both with one product's mode and key.
    OnFlashController([](sim::Controller& c) { c.enclosures[1].model = "ZK BP-R0"; });
    Reenumerate();
    seps = DiscoverSeps();
    std::vector<std::string> ids;
    for (const Core::DevicePtr& sep : seps)
        ids.push_back(sep->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    const Core::OperationReturn mixed = FlashList(SepImage(1000), {}, ids);
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, mixed.GetStatus());
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT_COMBINATION,
              mixed.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    EXPECT_EQ("", Flow());
}

TEST_F(SEPFlashRuns, BehindAnAdapterEverySepIsResumedWithoutAReset) {
    Operations::WriteSetCapabilityMask::AnySepFlash.store(true);
    STORAGEMOD::RegisterOperations();
    LoadConfig(R"({"hbas": [{"id": "hba", "slot": 2, "model": "ZK HB-9208", "serial": "ZKH1",
        "pci": {"vendor": "0xC2B0", "device": "0x0087", "address": "0000:07:00.0"},
        "sasAddress": "500C1A0040000000", "phys": 8,
        "expanders": [{"id": "a", "phy": 1, "phyCount": 12, "sep": true,
          "sasAddress": "500C1A0040000100",
          "drives": [{"phy": 2, "gb": 100, "sasAddress": "500C1A0040000011"}]}]}]})");
    const Core::DevicePtr root = Schema::ModRoot::Create();
    Operations::DiscoverHostBusAdapter adapters;
    ASSERT_TRUE(adapters.visit(static_cast<Schema::ModRoot&>(*root)).IsSuccess());
    const auto found = Schema::FindDescendants(
        root, Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_HBA)));
    ASSERT_EQ(1u, found.Size());
    const Core::DevicePtr hba = *found.begin();
    Operations::DiscoverStorageEnclosure enclosures;
    enclosures.visit(static_cast<Schema::HostBusAdapter&>(*hba));
    Operations::DiscoverSEP sepDiscovery;
    for (const Core::DevicePtr& enclosure : Schema::FindDescendants(
             hba, Core::Attribute(ATTR_NAME_TYPE,
                                  Core::AttributeValue(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE))))
        sepDiscovery.visit(static_cast<Schema::StorageEnclosure&>(*enclosure));
    const auto seps = Schema::FindDescendants(
        hba, Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_SEP)));
    ASSERT_EQ(1u, seps.Size());

    const std::vector<std::uint8_t> image = SepImage(5000);
    const FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::Lend(image);
    Operations::WriteFlashSEPFirmware operation;
    Set(operation, ATTR_NAME_BUFFER_ADDRESS, lease.Handle());
    Set(operation, ATTR_NAME_BUFFER_SIZE, std::to_string(image.size()));
    Set(operation, ATTR_NAME_UNIQUE_ID, (*seps.begin())->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    Set(operation, ATTR_NAME_FLASH_TYPE, ATTR_VALUE_FLASH_TYPE_PARALLEL);
    Set(operation, ATTR_NAME_RESET_SEP, ATTR_VALUE_RESET_SEP_FALSE);
    mark_ = machine_->Log().Mark();
    const Core::OperationReturn result =
        operation.visit(static_cast<Schema::HostBusAdapter&>(*hba));
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    std::string flow;
    for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) {
        if (r.transport == sim::Transport::CsmiActivity)
            flow += std::to_string(r.controlCode) + " ";
        else if (!r.cdb.empty() && r.cdb[0] == 0x3B)
            flow += "3B ";
    }
    EXPECT_EQ("37 3B 3B 38 ", flow) << "paused and resumed over CSMI; no controller commands";
    machine_->Inspect([](const sim::Hardware& hw) {
        EXPECT_FALSE(hw.hbas[0]->expanders[0]->sepUnit.activityPaused);
    });
}

// ---- capability -------------------------------------------------------------------------------

TEST_F(SEPFlashRuns, TheCapabilityOffersProductsWhoseEverySepPassesAndTheirIds) {
    std::vector<Core::DevicePtr> seps = StartWithSeps(3, "ZK SW-P1");
    ASSERT_EQ(3u, seps.size());
    Operations::WriteFlashSEPFirmware operation;
    const std::string reset =
        "RESET_SEP(RESET_SEP_TRUE,RESET_SEP_FALSE) "
        "DISABLE_HOTPLUG_EVENTS(DISABLE_HOTPLUG_EVENTS_TRUE,DISABLE_HOTPLUG_EVENTS_FALSE)";
    const std::string tail =
        "FIRMWARE_FILE_NAME() MAX_SEPS_PARALLEL_FLASHABLE<=%(0) "
        "FLASH_TYPE(FLASH_TYPE_SERIAL,FLASH_TYPE_PARALLEL)";
    const auto withMaximum = [&tail](const char* maximum) {
        std::string text = tail;
        return text.replace(text.find('%'), 1, maximum);
    };
    EXPECT_EQ("PRODUCT_ID(ZK SW-P1{" + reset + "},UNKNOWN) UNIQUE_ID(id,id,id) " + withMaximum("3"),
              Outline(*operation.GetCapability(controller_)));
    EXPECT_EQ("FIRMWARE_FILE_NAME() " + reset, Outline(*operation.GetCapability(seps[0])));

    // One SEP below its product's minimum: its id goes, and with it the product choice.
    seps[1]->SetAttributeFromString(ATTR_NAME_FIRMWARE_REVISION, "0.01");
    EXPECT_EQ("UNIQUE_ID(id,id) " + withMaximum("2"),
              Outline(*operation.GetCapability(controller_)));
    for (const Core::DevicePtr& sep : seps)
        sep->SetAttributeFromString(ATTR_NAME_FIRMWARE_REVISION, "0.01");
    EXPECT_EQ("", Outline(*operation.GetCapability(controller_))) << "nothing to flash";
}

TEST_F(SEPFlashRuns, AProductWithoutResetChoicesOffersTheFileAlone) {
    Operations::WriteSetCapabilityMask::AnySepFlash.store(true);
    const Core::DevicePtr sep = StartWithEditedSep([](nlohmann::json&) {});
    ASSERT_TRUE(sep);
    Operations::WriteFlashSEPFirmware operation;
    EXPECT_EQ("FIRMWARE_FILE_NAME()", Outline(*operation.GetCapability(sep)));
}

}  // namespace
