// The SEP flash workers against a SEP behind the simulated controller: the segments each mode
// sends, the activation and the search afterwards, a refused image, and an S-record image that is
// not one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "FLASHMOD/operations/src/sep/SEPFlashProducts.h"
#include "FLASHMOD/operations/src/sep/SEPFlashWorkers.h"
#include "FLASHMOD/operations/tests/FlashTestSupport.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverSEP.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "sim/src/Faults.h"

namespace {

class SEPFlashWorkers : public flashtest::FlashOnMachine {
protected:
    void SetUp() override {
        sep_ = StartWithSep();
        ASSERT_TRUE(sep_);
        image_.resize(10000);
        for (std::size_t i = 0; i < image_.size(); ++i)
            image_[i] = static_cast<std::uint8_t>(i * 7);
    }
    void Mark() { mark_ = machine_->Log().Mark(); }
    // The WRITE BUFFER commands since the mark: "mode:offset/length", "!" when refused.
    std::string WriteBuffers() const {
        std::string text;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) {
            if (r.cdb.size() < 10 || r.cdb[0] != 0x3B) continue;
            text += (text.empty() ? "" : " ") + std::to_string(r.cdb[1] & 0x1F) + ":" +
                    std::to_string(Common::GetBe24(r.cdb, 3)) + "/" +
                    std::to_string(Common::GetBe24(r.cdb, 6));
            if (r.scsiStatus != 0) text += "!";
        }
        return text;
    }
    std::vector<std::uint8_t> SepImage() {
        std::vector<std::uint8_t> held;
        machine_->Inspect([&](const sim::Hardware& hw) {
            held = hw.controllers[0]->enclosures[0].firmwareImage;
        });
        return held;
    }

    Core::DevicePtr sep_;
    std::vector<std::uint8_t> image_;
};

TEST_F(SEPFlashWorkers, DeferredActivationSendsRawSegmentsThenActivatesAndFindsTheSep) {
    Operations::ModeEFSEPFlashThreadable worker(sep_, Operations::kGenericSEPKey, image_.data(),
                                                static_cast<std::uint32_t>(image_.size()), true);
    EXPECT_EQ(16u, worker.GetIdentity().wwid.size());
    Mark();
    worker.Run();
    worker.ResetDevice();
    EXPECT_EQ("14:0/4096 14:4096/4096 14:8192/1808 15:0/0", WriteBuffers());
    EXPECT_FALSE(worker.IsDeviceBack()) << "restarting";
    clock_.Advance(std::chrono::seconds(20));
    EXPECT_TRUE(worker.IsDeviceBack());
    const Core::OperationReturn result = worker.GetResult();
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ(sep_->GetAttributeString(ATTR_NAME_UNIQUE_ID),
              result.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ(image_, SepImage());
}

TEST_F(SEPFlashWorkers, ARefusedImageIsStillActivatedAndKeepsItsError) {
    machine_->Inject(sim::Fault::CheckCondition(0x05, 0x2C, 0x00).OnScsi(0x3B).After(1).Times(1));
    Operations::ModeEFSEPFlashThreadable worker(sep_, Operations::kGenericSEPKey, image_.data(),
                                                static_cast<std::uint32_t>(image_.size()), true);
    Mark();
    worker.Flash();
    worker.ResetDevice();
    EXPECT_EQ("14:0/4096 14:4096/4096! 15:0/0", WriteBuffers());
    const Core::OperationReturn result = worker.GetResult();
    EXPECT_EQ(ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR, result.GetStatus());
    EXPECT_TRUE(result.HasAttribute(ATTR_NAME_ADDITIONAL_STATUS));
    EXPECT_EQ(sep_->GetAttributeString(ATTR_NAME_UNIQUE_ID),
              result.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    clock_.Advance(std::chrono::seconds(20));
    EXPECT_TRUE(worker.IsDeviceBack()) << "a refused image is still looked for";
}

TEST_F(SEPFlashWorkers, DownloadModesSendTheirSegments) {
    Operations::Mode7SEPFlashThreadable seven(sep_, "ZK EXP-M7       ", image_.data(), 5000, true);
    Mark();
    seven.Run();
    EXPECT_EQ("7:0/4096 7:4096/904", WriteBuffers());
    EXPECT_TRUE(seven.GetResult().IsSuccess());
    EXPECT_TRUE(seven.IsDeviceBack());

    Operations::ModeESEPFlashThreadable small(sep_, "ZK EXP-E256     ", image_.data(), 600, 256,
                                              true);
    Mark();
    small.Run();
    EXPECT_EQ("14:0/256 14:256/256 14:512/88", WriteBuffers());
}

TEST_F(SEPFlashWorkers, AnSRecordProductGetsNothingFromANonSRecordImage) {
    Operations::ModeEFSEPFlashThreadable worker(sep_, "ZK BP-S02       ", image_.data(),
                                                static_cast<std::uint32_t>(image_.size()), true);
    Mark();
    worker.Flash();
    worker.ResetDevice();
    EXPECT_FALSE(worker.GetResult().IsSuccess());
    EXPECT_EQ("", WriteBuffers()) << "no segment, no activation";
    EXPECT_FALSE(worker.IsDeviceBack());
}

}  // namespace
