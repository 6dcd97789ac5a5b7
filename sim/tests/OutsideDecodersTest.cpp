// The default machine's replies, dumped and decoded offline by the standard tools (sg3-utils,
// installed by scripts/setup.sh): every LUN behind each controller answers INQUIRY, every VPD page
// it lists and REQUEST SENSE in both formats so the tools decode them without complaint, and the
// decoded vendor, product, serial and rotation rate are the configuration's. Mode pages, which no
// tool decodes offline, go through a small decoder written from the command set's page layout.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "sim/src/Model.h"
#include "sim/tests/SimTestSupport.h"

namespace {

using namespace simtest;

struct ToolRun {
    int status = -1;
    std::string output;
};

ToolRun Shell(const std::string& command) {
    ToolRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, n);
    run.status = pclose(pipe);
    return run;
}

bool HasTool(const std::string& name) {
    return Shell("command -v " + name + " >/dev/null").status == 0;
}

// One LUN the test asks, with what the configuration says it is.
struct Lun {
    std::string name;
    std::array<std::uint8_t, 8> address{};
    std::string vendor, product, serial;  // empty: not checked
    std::uint32_t rpm = 0;                // 0: solid state
    bool media = false;
};

class OutsideDecoders : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"sg_inq", "sg_vpd", "sg_decode_sense"})
            ASSERT_TRUE(HasTool(tool)) << tool << " is missing: run scripts/setup.sh";
        auto loaded = sim::Machine::FromFile(kvt::test::TestDir() + "/../configs/default.json");
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        machine_ = std::move(loaded.machine);
        file_ = ::testing::TempDir() + "kvt_outside_decoder.bin";
    }
    void TearDown() override { std::remove(file_.c_str()); }

    // Sends a CDB to a LUN of the controller; the data that came back (empty on failure).
    Bytes Ask(Platform::Handle h, const Lun& lun, const Bytes& cdb, std::uint32_t room,
              Answer* answer = nullptr) {
        Answer a = SendCiss(*machine_, h, lun.address.data(), cdb, L::kCissDirectionRead, room);
        EXPECT_TRUE(a.ok) << lun.name;
        if (answer) *answer = a;
        if (!a.ok || a.scsiStatus != 0) return {};
        a.data.resize(room - std::min(room, a.residual));
        return a.data;
    }
    // Writes the bytes and runs the tool on them; fails the test on a non-zero exit.
    std::string Decode(const Bytes& bytes, const std::string& command, const std::string& what) {
        {
            std::ofstream out(file_, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        const ToolRun run = Shell(command + file_);
        EXPECT_EQ(0, run.status) << what << ": " << run.output;
        return run.output;
    }

    std::vector<Lun> LunsOf(const std::string& controller) {
        std::vector<Lun> luns;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers) {
                if (c->id != controller) continue;
                Lun self;
                self.name = controller + " controller";
                self.vendor = c->vendor;
                self.product = c->model;
                self.serial = c->serial;
                luns.push_back(self);
                for (const auto& [number, ld] : c->logicalDrives) {
                    Lun l;
                    l.name = controller + " logical drive " + std::to_string(number);
                    l.address = LogicalLun(number);
                    l.vendor = c->vendor;
                    l.product = "LOGICAL VOLUME";
                    l.media = true;
                    for (const std::uint16_t index : ld.geometry.dataDrives) {
                        const sim::Drive* d = c->DriveByIndex(index);
                        if (d && d->rpm != 0 && (l.rpm == 0 || d->rpm < l.rpm)) l.rpm = d->rpm;
                    }
                    luns.push_back(l);
                }
                // One drive of each kind keeps the number of tool runs small.
                std::set<sim::DriveKind> kinds;
                for (const auto& d : c->drives) {
                    if (d->failed || !kinds.insert(d->kind).second) continue;
                    Lun l;
                    l.name = controller + " drive " + d->location;
                    l.address = PhysicalLun(d->index);
                    l.serial = d->serial;
                    l.rpm = d->rpm;
                    l.media = true;
                    luns.push_back(l);
                }
            }
        });
        return luns;
    }

    void CheckController(const std::string& controller) {
        const Platform::Handle h = OpenOrFail(*machine_, machine_->AdapterPath(controller));
        for (const Lun& lun : LunsOf(controller)) {
            SCOPED_TRACE(lun.name);
            CheckInquiry(h, lun);
            CheckVpdPages(h, lun);
            CheckRequestSense(h, lun);
            if (lun.media) CheckModePages(h, lun);
        }
        machine_->Close(h);
    }

    void CheckInquiry(Platform::Handle h, const Lun& lun) {
        const Bytes data = Ask(h, lun, {0x12, 0, 0, 0, 96, 0}, 96);
        ASSERT_GE(data.size(), 36u);
        const std::string text = Decode(data, "sg_inq --raw --inhex=", "INQUIRY");
        if (!lun.vendor.empty()) {
            EXPECT_NE(std::string::npos, text.find("Vendor identification: " + lun.vendor)) << text;
        }
        if (!lun.product.empty()) {
            EXPECT_NE(std::string::npos, text.find("Product identification: " + lun.product))
                << text;
        }
    }

    void CheckVpdPages(Platform::Handle h, const Lun& lun) {
        const Bytes list = Ask(h, lun, {0x12, 1, 0x00, 0, 255, 0}, 255);
        ASSERT_GE(list.size(), 4u);
        const std::size_t end = std::min<std::size_t>(list.size(), 4 + Common::GetBe16(list, 2));
        for (std::size_t i = 4; i < end; ++i) {
            const std::uint8_t page = list[i];
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", page);
            SCOPED_TRACE(std::string("VPD page ") + hex);
            Answer answer;
            const Bytes data = Ask(h, lun, {0x12, 1, page, 0x02, 0x00, 0}, 512, &answer);
            ASSERT_EQ(0, answer.scsiStatus) << "a listed page is answered";
            ASSERT_GE(data.size(), 4u);
            EXPECT_EQ(page, data[1]);
            EXPECT_EQ(data.size(), 4u + Common::GetBe16(data, 2)) << "length agrees";
            if (page >= 0xC0) continue;  // vendor pages: no standard decode
            const std::string text = Decode(data, "sg_vpd --raw --inhex=", hex);
            if (page == 0x80 && !lun.serial.empty()) {
                EXPECT_NE(std::string::npos, text.find(lun.serial)) << text;
            }
            if (page == 0x83) {
                EXPECT_NE(std::string::npos, text.find("designator type")) << text;
            }
            if (page == 0xB1) {
                const std::string rate = lun.rpm == 0
                                             ? std::string("Non-rotating medium")
                                             : "Nominal rotation rate: " + std::to_string(lun.rpm);
                EXPECT_NE(std::string::npos, text.find(rate)) << text;
            }
        }
    }

    void CheckRequestSense(Platform::Handle h, const Lun& lun) {
        for (const bool descriptor : {false, true}) {
            const Bytes data = Ask(
                h, lun, {0x03, descriptor ? std::uint8_t{1} : std::uint8_t{0}, 0, 0, 252, 0}, 252);
            ASSERT_GE(data.size(), 8u);
            const std::string text =
                Decode(data, "sg_decode_sense --binary=", descriptor ? "DESC=1" : "DESC=0");
            EXPECT_NE(std::string::npos,
                      text.find(descriptor ? "Descriptor format" : "Fixed format"))
                << text;
        }
    }

    // Mode pages from the page layout every command set shares: a header (mode data length,
    // block descriptor length), then pages of code (PS bit 7, SPF bit 6) and length.
    void CheckModePages(Platform::Handle h, const Lun& lun) {
        const Bytes data = Ask(h, lun, {0x5A, 0x08, 0x3F, 0, 0, 0, 0, 0x10, 0x00, 0}, 4096);
        ASSERT_GE(data.size(), 8u);
        EXPECT_EQ(data.size(), 2u + Common::GetBe16(data, 0)) << "mode data length";
        std::size_t at = 8 + Common::GetBe16(data, 6);
        bool geometry = false;
        while (at + 2 <= data.size()) {
            const std::uint8_t code = data[at] & 0x3F;
            const bool subpage = (data[at] & 0x40) != 0;
            const std::size_t length =
                subpage ? 4u + Common::GetBe16(data, at + 2) : 2u + data[at + 1];
            ASSERT_LE(at + length, data.size()) << "page " << int{code} << " runs past the end";
            // Saving is refused (saved values answer ILLEGAL REQUEST): no page may claim it.
            EXPECT_EQ(0, data[at] & 0x80) << "page " << int{code} << " marked savable";
            if (code == 0x04 && !subpage && length >= 22) {
                geometry = true;
                const std::uint16_t rate = Common::GetBe16(data, at + 20);
                EXPECT_EQ(lun.rpm == 0 ? 1u : lun.rpm, rate) << "rotation rate";
            }
            at += length;
        }
        EXPECT_EQ(at, data.size()) << "pages fill the data exactly";
        EXPECT_TRUE(geometry) << "a disk has the rigid disk geometry page";
    }

    std::unique_ptr<sim::Machine> machine_;
    std::string file_;
};

TEST_F(OutsideDecoders, EveryControllerLunDecodesAsConfigured) {
    std::vector<std::string> controllers;
    machine_->Inspect([&](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers)
            if (c->protocol != sim::ControllerProtocol::Sis) controllers.push_back(c->id);
    });
    ASSERT_FALSE(controllers.empty());
    for (const std::string& id : controllers) {
        SCOPED_TRACE(id);
        CheckController(id);
    }
}

}  // namespace
