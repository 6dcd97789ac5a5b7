// The simulator's replies, dumped and decoded offline by the standard tools (sg3-utils, hdparm,
// gdisk, fdisk; installed by scripts/setup.sh): every LUN behind each controller of the default
// machine, the drives and enclosure processors behind its host bus adapter, and the LUNs of a SIS
// controller and tape drives (a machine of their own) answer INQUIRY, every VPD page it lists,
// REQUEST SENSE in both formats, its log pages, its enclosure pages and (SATA drives) ATA IDENTIFY
// so the tools decode them without complaint, and the decoded vendor, product, serial, capacity,
// block size and rotation rate are the configuration's. Partition tables the loader writes pass
// sgdisk's verification and read back through sfdisk as configured. Mode pages and NVMe identify
// data, which no tool decodes offline, go through small decoders written from the standards'
// layouts.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/nvme/NVMEIdentify.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CommandRouting.h"
#include "platform/src/DiskIoLayouts.h"
#include "platform/src/StorageQueryLayouts.h"
#include "sim/src/Model.h"
#include "sim/tests/SimCommandFixture.h"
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

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The text without blanks, so that checks do not depend on a tool's column widths.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (const char ch : text)
        if (ch != ' ' && ch != '\t' && ch != '\n') out += ch;
    return out;
}

// A number in three digits ("Slot 008").
std::string Padded(unsigned n) {
    char text[8];
    std::snprintf(text, sizeof text, "%03u", n);
    return text;
}

// Bytes as ASCII hex, 16 to a line (the tools' --inhex form).
std::string HexLines(const Bytes& bytes) {
    std::string text;
    char two[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        text += two;
        text += (i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ';
    }
    return text;
}

// A path in the temporary directory private to this process: several checkouts' suites may run
// this test at once on one machine.
std::string DecoderTempPath(const std::string& name) {
    return ::testing::TempDir() + "kvt_" + std::to_string(::getpid()) + "_" + name;
}

// Writes bytes to a file of the test's temporary directory; its path.
std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = DecoderTempPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// One LUN the test asks, with what the configuration says it is.
struct Lun {
    std::string name;
    std::array<std::uint8_t, 8> address{};
    // A device address: asked through the library's routing (SIS, CSMI) instead of the
    // controller pass-through packet.
    std::string route;
    std::string vendor, product, serial;  // empty: not checked
    std::string firmware;                 // SATA drives: the IDENTIFY firmware revision
    std::uint32_t rpm = 0;                // 0: solid state
    std::uint64_t blocks = 0;
    std::uint32_t blockSize = 0;
    std::uint8_t temperature = 0;  // 0: not checked
    unsigned bays = 0, fans = 0;   // enclosures
    bool media = false;
    bool sata = false;
    bool sep = false;
};

// A CDB through the library's routing by device address; the data area whole, the residual
// from the length the routing left in the request.
Answer SendRouted(const std::string& address, const Bytes& cdb, std::uint32_t room) {
    namespace Cmd = Interface::SysMod::Command;
    Answer a;
    a.data.assign(room, 0);
    std::uint8_t sense[64] = {};
    Cmd::SCSIRequest r;
    r.direction = Cmd::kDirectionIn;
    r.timeout = 10;
    r.cdb = cdb.data();
    r.cdbLength = static_cast<std::uint8_t>(cdb.size());
    r.buffer = a.data.data();
    r.length = room;
    r.sense = sense;
    r.senseLength = sizeof sense;
    const bool sent = Cmd::SendScsi(address, r);
    a.ok = sent || (r.lowLevelStatus == 0 && r.scsiStatus != 0);
    a.scsiStatus = r.scsiStatus;
    a.residual = room - std::min(room, r.length);
    return a;
}

class OutsideDecoders : public SimCommandTest {
protected:
    void SetUp() override {
        for (const char* tool : {"sg_inq", "sg_vpd", "sg_decode_sense"})
            ASSERT_TRUE(HasTool(tool)) << tool << " is missing: run scripts/setup.sh";
        auto loaded = sim::Machine::FromFile(kvt::test::TestDir() + "/../configs/default.json");
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        Install(std::move(loaded.machine));
        file_ = DecoderTempPath("outside_decoder.bin");
    }
    void TearDown() override {
        std::remove(file_.c_str());
        SimCommandTest::TearDown();
    }

    // Sends a CDB to a LUN; the data that came back (empty on failure).
    Bytes Ask(Platform::Handle h, const Lun& lun, const Bytes& cdb, std::uint32_t room,
              Answer* answer = nullptr) {
        Answer a = lun.route.empty() ? SendCiss(*machine_, h, lun.address.data(), cdb,
                                                L::kCissDirectionRead, room)
                                     : SendRouted(lun.route, cdb, room);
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
                // A SIS controller's LUNs are reached through its management device.
                const bool sis = c->protocol == sim::ControllerProtocol::Sis;
                Lun self;
                self.name = controller + " controller";
                if (sis) self.route = AdapterAddress(controller);
                self.vendor = c->vendor;
                self.product = c->model;
                self.serial = c->serial;
                luns.push_back(self);
                for (const auto& [number, ld] : c->logicalDrives) {
                    Lun l;
                    l.name = controller + " logical drive " + std::to_string(number);
                    l.address = LogicalLun(number);
                    if (sis)
                        l.route = DeviceAddressOf(controller, "CISS:" + HexOf(l.address.data(), 8),
                                                  "LOCAL_LOGICAL_DEVICE");
                    l.vendor = c->vendor;
                    l.product = "LOGICAL VOLUME";
                    l.blocks = ld.geometry.blocks;
                    l.blockSize = ld.geometry.blockSize;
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
                    if (sis) l.route = PhysicalAddress(controller, d->index);
                    l.serial = d->serial;
                    l.product = d->model;
                    l.firmware = d->firmware;
                    l.rpm = d->rpm;
                    l.blocks = d->blocks;
                    l.blockSize = d->blockSize;
                    l.temperature = d->temperature;
                    l.media = true;
                    l.sata = sim::IsSata(d->kind);
                    luns.push_back(l);
                }
                for (const sim::ReportedDevice& device : c->devices) {
                    if (device.kind != sim::ReportedDevice::Kind::Tape || device.masked) continue;
                    Lun l;
                    l.name = controller + " tape " + std::to_string(device.index);
                    l.address = PhysicalLun(device.index);
                    if (sis) l.route = PhysicalAddress(controller, device.index, "TAPE_DRIVE");
                    l.vendor = device.vendor;
                    l.product = device.model;
                    l.serial = device.serial;
                    luns.push_back(l);
                }
                for (const auto& e : c->enclosures) {
                    if (!e.sep) continue;
                    Lun l;
                    l.name = controller + " enclosure " + e.port + ":" + std::to_string(e.box);
                    l.address = PhysicalLun(e.sepIndex);
                    l.product = e.model;
                    l.bays = e.bays;
                    l.fans = e.fans;
                    l.sep = true;
                    luns.push_back(l);
                }
            }
        });
        return luns;
    }

    // A drive of a host bus adapter (through CSMI SSP), as configured.
    Lun HbaDriveLun(const std::string& hba, const sim::Drive& d) {
        Lun l;
        l.name = hba + " drive " + d.location;
        l.route = HbaDeviceAddress(hba, d.sasAddress, "PHYSICAL_DRIVE");
        l.serial = d.serial;
        l.product = d.model;
        l.firmware = d.firmware;
        l.rpm = d.rpm;
        l.blocks = d.blocks;
        l.blockSize = d.blockSize;
        l.temperature = d.temperature;
        l.media = true;
        l.sata = sim::IsSata(d.kind);
        return l;
    }

    // One drive of each kind behind the host bus adapter (directly or behind its expanders) and
    // the enclosure processors of its expanders.
    std::vector<Lun> LunsOfHba(const std::string& hba) {
        std::vector<Lun> luns;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& a : hw.hbas) {
                if (a->id != hba) continue;
                std::set<sim::DriveKind> kinds;
                const auto add = [&](const sim::Drive& d) {
                    if (!d.failed && kinds.insert(d.kind).second)
                        luns.push_back(HbaDriveLun(hba, d));
                };
                for (const auto& d : a->drives) add(*d);
                for (const auto& e : a->expanders) {
                    for (const auto& d : e->drives) add(*d);
                    if (!e->sep) continue;
                    Lun l;
                    l.name = hba + " enclosure processor of " + e->id;
                    l.route = HbaDeviceAddress(hba, e->sepSasAddress, "SEP");
                    l.product = e->sepUnit.model;
                    l.bays = e->sepUnit.bays;
                    l.fans = e->sepUnit.fans;
                    l.sep = true;
                    luns.push_back(l);
                }
            }
        });
        return luns;
    }

    void CheckController(const std::string& controller) {
        CheckLuns(machine_->AdapterPath(controller), LunsOf(controller));
    }

    // Every check that applies to each LUN; `path` is the adapter's node (the controller
    // pass-through packet's).
    void CheckLuns(const std::string& path, const std::vector<Lun>& luns) {
        const Platform::Handle h = OpenOrFail(*machine_, path);
        for (const Lun& lun : luns) {
            SCOPED_TRACE(lun.name);
            CheckInquiry(h, lun);
            CheckVpdPages(h, lun);
            CheckRequestSense(h, lun);
            CheckLogPages(h, lun);
            if (lun.media) CheckModePages(h, lun);
            if (lun.media) CheckCapacity(h, lun);
            if (lun.sata) CheckAtaIdentify(h, lun);
            if (lun.sep) CheckEnclosurePages(h, lun);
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
            EXPECT_NE(std::string::npos,
                      text.find("Product identification: " + lun.product.substr(0, 16)))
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
            const Bytes data = Ask(h, lun, {0x12, 1, page, 0x04, 0x00, 0}, 1024, &answer);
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
            if (page == 0x89) {
                EXPECT_TRUE(Contains(text, lun.product)) << text;
                EXPECT_TRUE(Contains(text, lun.serial)) << text;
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

    // Log pages from the supported-pages list; vendor pages (30h and up) have no standard decode.
    void CheckLogPages(Platform::Handle h, const Lun& lun) {
        const Bytes list = Ask(h, lun, {0x4D, 0, 0x40, 0, 0, 0, 0, 0x01, 0x00, 0}, 256);
        ASSERT_GE(list.size(), 4u);
        EXPECT_EQ(list.size(), 4u + Common::GetBe16(list, 2)) << "page length";
        for (std::size_t i = 4; i < list.size(); ++i) {
            const std::uint8_t page = list[i] & 0x3F;
            if (page >= 0x30) continue;
            SCOPED_TRACE("log page " + std::to_string(page));
            const Bytes data = Ask(
                h, lun,
                {0x4D, 0, static_cast<std::uint8_t>(0x40 | page), 0, 0, 0, 0, 0x10, 0x00, 0}, 4096);
            ASSERT_GE(data.size(), 4u);
            EXPECT_EQ(page, data[0] & 0x3F);
            EXPECT_EQ(data.size(), 4u + Common::GetBe16(data, 2)) << "page length";
            const std::string text = Decode(data, "sg_logs --raw --in=", "LOG SENSE");
            EXPECT_FALSE(Contains(text, "malformed")) << text;
            EXPECT_FALSE(Contains(text, "bad")) << text;
            if (page == 0x0D && lun.temperature != 0) {
                EXPECT_TRUE(Contains(
                    text, "Current temperature = " + std::to_string(lun.temperature) + " C"))
                    << text;
            }
        }
    }

    // READ CAPACITY (16) against the configuration.
    void CheckCapacity(Platform::Handle h, const Lun& lun) {
        const Bytes data = Ask(h, lun, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32);
        ASSERT_EQ(32u, data.size());
        EXPECT_EQ(lun.blocks, Common::GetBe64(data, 0) + 1) << "blocks";
        EXPECT_EQ(lun.blockSize, Common::GetBe32(data, 8)) << "block size";
    }

    // ATA IDENTIFY DEVICE through the translation layer (ATA PASS-THROUGH (16), PIO data-in),
    // decoded by hdparm from its word dump.
    void CheckAtaIdentify(Platform::Handle h, const Lun& lun) {
        const Bytes data =
            Ask(h, lun, {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0}, 512);
        ASSERT_EQ(512u, data.size());
        std::string words;
        char word[8];
        for (std::size_t i = 0; i < 256; ++i) {
            std::snprintf(word, sizeof word, "%04x", Common::GetLe16(data, 2 * i));
            words += word;
            words += i % 8 == 7 ? '\n' : ' ';
        }
        const ToolRun run = Shell("hdparm --Istdin < " + WriteFile("kvt_identify.txt", words));
        ASSERT_EQ(0, run.status) << run.output;
        const std::string text = Squeezed(run.output);
        EXPECT_TRUE(Contains(text, "Checksum:correct")) << run.output;
        EXPECT_TRUE(Contains(text, "ModelNumber:" + Squeezed(lun.product) + "SerialNumber:" +
                                       lun.serial + "FirmwareRevision:" + lun.firmware))
            << run.output;
        EXPECT_TRUE(Contains(text, "LBA48useraddressablesectors:" + std::to_string(lun.blocks)))
            << run.output;
        EXPECT_TRUE(Contains(text, "LogicalSectorsize:" + std::to_string(lun.blockSize) + "bytes"))
            << run.output;
        EXPECT_TRUE(Contains(text, lun.rpm == 0
                                       ? std::string("SolidStateDevice")
                                       : "NominalMediaRotationRate:" + std::to_string(lun.rpm)))
            << run.output;
    }

    // The enclosure's diagnostic pages as sg_ses decodes them: the pages it lists, and the
    // configuration, status and element descriptor pages joined.
    void CheckEnclosurePages(Platform::Handle h, const Lun& lun) {
        const Bytes list = Ask(h, lun, {0x1C, 0x01, 0x00, 0x10, 0x00, 0}, 4096);
        ASSERT_GE(list.size(), 4u);
        std::string hex;
        for (std::size_t i = 4; i < list.size(); ++i) {
            const std::uint8_t page = list[i];
            if (page == 0x00) continue;
            SCOPED_TRACE("diagnostic page " + std::to_string(page));
            const Bytes data = Ask(h, lun, {0x1C, 0x01, page, 0x10, 0x00, 0}, 4096);
            ASSERT_GE(data.size(), 4u);
            EXPECT_EQ(page, data[0]);
            EXPECT_EQ(data.size(), 4u + Common::GetBe16(data, 2)) << "page length";
            hex += HexLines(data);
        }
        const std::string file = WriteFile("kvt_ses.txt", hex);
        const ToolRun configuration = Shell("sg_ses --status --page=cf --inhex=" + file);
        ASSERT_EQ(0, configuration.status) << configuration.output;
        const std::string text = Squeezed(configuration.output);
        EXPECT_TRUE(Contains(text, "product:" + Squeezed(lun.product) + "rev:")) << text;
        EXPECT_TRUE(
            Contains(text, "Elementtype:Deviceslot,subenclosureid:0numberofpossibleelements:" +
                               std::to_string(lun.bays)))
            << text;
        EXPECT_TRUE(Contains(text, "Elementtype:Cooling,subenclosureid:0numberofpossibleelements:" +
                                       std::to_string(lun.fans)))
            << text;
        // Status and element descriptors joined by element.
        const ToolRun joined = Shell("sg_ses --status --join --inhex=" + file);
        ASSERT_EQ(0, joined.status) << joined.output;
        EXPECT_TRUE(Contains(joined.output, "Slot " + Padded(lun.bays) + " [1," +
                                                std::to_string(lun.bays - 1) + "]"))
            << joined.output;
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

TEST_F(OutsideDecoders, HostBusAdapterDrivesAndEnclosureProcessorsDecodeAsConfigured) {
    std::vector<std::string> hbas;
    machine_->Inspect([&](const sim::Hardware& hw) {
        for (const auto& a : hw.hbas) hbas.push_back(a->id);
    });
    ASSERT_FALSE(hbas.empty());
    for (const std::string& id : hbas) {
        SCOPED_TRACE(id);
        const std::vector<Lun> luns = LunsOfHba(id);
        const auto has = [&](auto pick) { return std::any_of(luns.begin(), luns.end(), pick); };
        EXPECT_TRUE(has([](const Lun& l) { return l.sata; })) << "a SATA drive";
        EXPECT_TRUE(has([](const Lun& l) { return l.media && !l.sata; })) << "a SAS drive";
        EXPECT_TRUE(has([](const Lun& l) { return l.sep; })) << "an enclosure processor";
        CheckLuns(machine_->AdapterPath(id), luns);
    }
}

// A SIS controller with a logical drive and a tape, and a tape behind a RAID controller.
constexpr char kSisAndTapes[] = R"({"controllers": [
  {"id": "sis", "protocol": "sis", "slot": 6, "model": "ZK RS-3100", "serial": "ZKT0DECODE1",
   "firmware": "1.60", "pci": {"vendor": "0xC1A0", "device": "0x0285"},
   "management": {"bus": 0, "target": 63, "lun": 0},
   "drives": [{"at": "0:1:1", "kind": "sata-hdd", "gb": 1000},
              {"at": "0:1:2", "kind": "sata-hdd", "gb": 1000},
              {"at": "0:1:3", "kind": "sas-ssd", "gb": 400}],
   "logicalDrives": [{"raid": "0", "drives": ["0:1:1", "0:1:2"], "gb": 500, "name": "stripe"}],
   "devices": [{"kind": "tape", "index": 300, "vendor": "ZEKTRA", "model": "ZL TAPE 7",
                "serial": "TP0043", "firmware": "L4A2"}]},
  {"id": "raid", "slot": 3, "model": "ZK RA-420", "serial": "ZKT0DECODE2", "firmware": "2.10",
   "pci": {"vendor": "0xC1A0", "device": "0x0301"},
   "drives": [{"at": "1I:1:1", "gb": 300}],
   "devices": [{"kind": "tape", "index": 300, "at": "2E:1:4", "vendor": "ZEKTRA",
                "model": "ZL TAPE 7", "serial": "TP0042", "firmware": "L4A2"}]}]})";

TEST_F(OutsideDecoders, SisControllerLunsAndTapesDecodeAsConfigured) {
    scope_.reset();
    machine_.reset();
    adapters_.clear();
    LoadConfig(kSisAndTapes);
    // The SIS controller, its logical drive, a drive of each kind and its tape; the RAID
    // controller, its drive and its tape.
    const std::pair<const char*, std::size_t> controllers[] = {{"sis", 5}, {"raid", 3}};
    for (const auto& [id, count] : controllers) {
        SCOPED_TRACE(id);
        EXPECT_EQ(count, LunsOf(id).size());
        CheckController(id);
    }
}

// ---- partition tables on the operating system's disks -------------------------------------

// SCSI pass-through to an operating-system disk: the data that came back, empty on failure.
Bytes AskDisk(sim::Machine& m, Platform::Handle h, const Bytes& cdb, std::uint32_t room) {
    Bytes data(room, 0);
    L::ScsiPassThroughDirectWithSense spt{};
    spt.sptd.length = sizeof spt.sptd;
    spt.sptd.cdbLength = static_cast<std::uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), spt.sptd.cdb);
    spt.sptd.dataIn = L::kScsiDataIn;
    spt.sptd.dataTransferLength = room;
    spt.sptd.dataBuffer = L::AddressOf(data.data());
    spt.sptd.senseInfoLength = 32;
    spt.sptd.senseInfoOffset = offsetof(L::ScsiPassThroughDirectWithSense, sense);
    std::uint32_t returned = 0, error = 0;
    if (!m.IoControl(h, Platform::IoControl::kScsiPassThroughDirect, &spt, sizeof spt, &spt,
                     sizeof spt, returned, error) ||
        spt.sptd.scsiStatus != 0)
        return {};
    data.resize(spt.sptd.dataTransferLength);
    return data;
}

Bytes DecoderRead16(std::uint64_t lba, std::uint32_t blocks) {
    Bytes cdb(16, 0);
    cdb[0] = 0x88;
    Common::PutBe64(cdb, 2, lba);
    Common::PutBe32(cdb, 10, blocks);
    return cdb;
}

// Disks with the tables the loader writes: MBR with a gap, GPT with names (one not ASCII), and
// a disk small enough that the protective MBR's end fits the CHS form.
constexpr char kPartitionedDisks[] = R"({
  "controllers": [{"id": "ctl", "slot": 1, "model": "ZK RA-420", "serial": "ZKTP1",
    "pci": {"vendor": "0xC1A0", "device": "0x0301"},
    "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
    "logicalDrives": [
      {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 20, "name": "sys",
       "partitions": {"style": "mbr", "entries": [{"mib": 100, "type": "basic"},
                                                  {"mib": 500, "start": 200, "type": "ldm"}]}},
      {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10, "name": "data",
       "partitions": {"style": "gpt", "entries": [{"mib": 16, "type": "msr", "name": "Microsoft reserved"},
                                                  {"mib": 200, "type": "basic", "name": "Donn\u00e9es"}]}}]}],
  "nvme": [{"id": "nv", "slot": 5, "model": "ZK NV-3200", "serial": "ZKN1000001",
    "pci": {"vendor": "0xC3C0", "device": "0x2263"}, "gb": 2,
    "partitions": {"style": "gpt", "entries": [{"mib": 100, "type": "efi", "name": "EFI system"}]}}]
})";

struct TablePartition {
    std::uint64_t start, size;  // blocks
    std::string type, name;     // sfdisk's type and name texts (bytes past ASCII as \xNN)
};

struct TableCase {
    std::string unit;  // the disk's unit ("ld0", "ns1")
    bool gpt;
    std::vector<TablePartition> partitions;
};

TEST(OutsideDecodersDisks, PartitionTablesPassSgdiskAndReadBackThroughSfdisk) {
    for (const char* tool : {"sgdisk", "sfdisk"})
        ASSERT_TRUE(HasTool(tool)) << tool << " is missing: run scripts/setup.sh";
    auto loaded = sim::Machine::FromJson(kPartitionedDisks, "disks.json");
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    sim::Machine& m = *loaded.machine;
    const TableCase cases[] = {
        {"ld0", false, {{2048, 204800, "7", ""}, {409600, 1024000, "42", ""}}},
        {"ld1",
         true,
         {{2048, 32768, "E3C9E316-0B5C-4DB8-817D-F92DF00215AE", "Microsoft reserved"},
          {34816, 409600, "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", R"(Donn\xc3\xa9es)"}}},
        {"ns1", true, {{2048, 204800, "C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI system"}}},
    };
    const auto disks = m.Disks();
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.unit);
        const sim::DiskInfo* disk = nullptr;
        for (const auto& d : disks)
            if (d.unit == c.unit) disk = &d;
        ASSERT_NE(nullptr, disk);
        ASSERT_EQ(512u, disk->blockSize);
        // The image: the first and the last MiB read from the disk, zeros between.
        const Platform::Handle h = OpenOrFail(m, disk->path);
        constexpr std::uint32_t kBlocks = 2048;
        const Bytes head = AskDisk(m, h, DecoderRead16(0, kBlocks), kBlocks * 512);
        const Bytes tail =
            AskDisk(m, h, DecoderRead16(disk->blocks - kBlocks, kBlocks), kBlocks * 512);
        m.Close(h);
        ASSERT_EQ(kBlocks * 512u, head.size());
        ASSERT_EQ(kBlocks * 512u, tail.size());
        const std::string path = DecoderTempPath("disk_" + c.unit + ".img");
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(head.data()),
                      static_cast<std::streamsize>(head.size()));
            out.seekp(static_cast<std::streamoff>((disk->blocks - kBlocks) * 512));
            out.write(reinterpret_cast<const char*>(tail.data()),
                      static_cast<std::streamsize>(tail.size()));
        }
        // The protective MBR (UEFI): one entry of type EEh from block 1, CHS start 0/0/2, CHS end
        // the last block's (255 heads, 63 sectors) or FFFFFFh past cylinder 1023.
        if (c.gpt) {
            EXPECT_EQ(0xEE, head[446 + 4]);
            EXPECT_EQ((Bytes{0x00, 0x02, 0x00}), Bytes(head.begin() + 447, head.begin() + 450));
            const std::uint64_t last = disk->blocks - 1, cylinder = last / (255 * 63);
            const Bytes end =
                cylinder > 1023
                    ? Bytes{0xFF, 0xFF, 0xFF}
                    : Bytes{static_cast<std::uint8_t>(last / 63 % 255),
                            static_cast<std::uint8_t>((last % 63 + 1) | ((cylinder >> 2) & 0xC0)),
                            static_cast<std::uint8_t>(cylinder)};
            EXPECT_EQ(end, Bytes(head.begin() + 451, head.begin() + 454));
            EXPECT_EQ(1u, Common::GetLe32(head, 446 + 8));
            EXPECT_EQ(std::min<std::uint64_t>(last, 0xFFFFFFFF), Common::GetLe32(head, 446 + 12));
        }
        const ToolRun verify = Shell("sgdisk -v " + path);
        EXPECT_EQ(0, verify.status) << verify.output;
        EXPECT_TRUE(Contains(verify.output, "No problems found")) << verify.output;
        const ToolRun dump = Shell("sfdisk --dump " + path);
        ASSERT_EQ(0, dump.status) << dump.output;
        std::string compact;
        for (const char ch : dump.output)
            if (ch != ' ') compact += ch;
        EXPECT_TRUE(Contains(compact, c.gpt ? "label:gpt" : "label:dos")) << dump.output;
        for (const TablePartition& p : c.partitions) {
            std::string entry = "start=" + std::to_string(p.start) +
                                ",size=" + std::to_string(p.size) + ",type=" + p.type;
            EXPECT_TRUE(Contains(compact, entry)) << entry << "\n" << dump.output;
            if (!p.name.empty()) {
                EXPECT_TRUE(Contains(dump.output, "name=\"" + p.name + "\"")) << dump.output;
            }
        }
        std::remove(path.c_str());
    }
}

// ---- NVMe identify --------------------------------------------------------------------------

// Identify data decoded from the NVMe standard's layouts (not the simulator's code),
// against the configuration and the operating system's device identifier.
class OutsideDecodersNvme : public SimCommandTest {
protected:
    void SetUp() override {
        auto loaded = sim::Machine::FromFile(kvt::test::TestDir() + "/../configs/default.json");
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        Install(std::move(loaded.machine));
    }
};

class IdentifyDescriptors : public NVMEIdentify {
public:
    IdentifyDescriptors() : NVMEIdentify(1, 0x03) {}
};

std::string AsciiField(const std::uint8_t* data, std::size_t at, std::size_t length) {
    std::string text(reinterpret_cast<const char*>(data + at), length);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

TEST_F(OutsideDecodersNvme, IdentifyDataAgreesWithTheConfigurationAndTheOperatingSystem) {
    std::string model, serial, firmware;
    std::uint16_t vendor = 0;
    std::uint64_t blocks = 0;
    machine_->Inspect([&](const sim::Hardware& hw) {
        const auto& n = *hw.nvme.front();
        model = n.model;
        serial = n.serial;
        firmware = n.firmware;
        vendor = n.pci.vendor;
        blocks = n.namespaces.front()->blocks;
    });
    ConcreteNVMEDevice nvme(AdapterAddress("nvme1"));
    NVMEIdentifyController controller;
    ASSERT_TRUE(controller.Execute(nvme));
    const std::uint8_t* c = controller.GetData();
    const std::span<const std::uint8_t> cb(c, NVMEIdentify::kSize);
    EXPECT_EQ(vendor, Common::GetLe16(cb, 0));
    EXPECT_EQ(serial, AsciiField(c, 4, 20));
    EXPECT_EQ(model, AsciiField(c, 24, 40));
    EXPECT_EQ(firmware, AsciiField(c, 64, 8));
    const std::uint32_t version = Common::GetLe32(cb, 80);
    EXPECT_GE(version, 0x00010300u) << "namespace identification descriptors need 1.3";
    EXPECT_EQ(1u, Common::GetLe32(cb, 516)) << "namespaces";
    // SUBNQN (768-1023): a name is required from 1.2.1; NUL-padded ASCII.
    const std::string subnqn = AsciiField(c, 768, 256);
    EXPECT_EQ(0u, subnqn.rfind("nqn.", 0)) << subnqn;
    EXPECT_EQ(std::string::npos, subnqn.find('\0')) << "one name, then padding";

    NVMEIdentifyNamespace ns;
    ASSERT_TRUE(ns.Execute(nvme));
    const std::span<const std::uint8_t> nb(ns.GetData(), NVMEIdentify::kSize);
    EXPECT_EQ(blocks, Common::GetLe64(nb, 0)) << "NSZE";
    const std::uint8_t format = nb[26] & 0x0F;
    EXPECT_LE(format, nb[25]) << "FLBAS within NLBAF";
    EXPECT_EQ(9, nb[128 + 4 * format + 2]) << "LBADS of 512-byte blocks";
    const Bytes nguid(nb.begin() + 104, nb.begin() + 120);
    const Bytes eui64(nb.begin() + 120, nb.begin() + 128);
    EXPECT_NE(Bytes(16, 0), nguid);
    EXPECT_NE(Bytes(8, 0), eui64);

    IdentifyDescriptors descriptors;
    ASSERT_TRUE(descriptors.Execute(nvme));
    const std::uint8_t* d = descriptors.GetData();
    Bytes listedEui, listedNguid;
    for (std::size_t at = 0; at + 4 <= NVMEIdentify::kSize && d[at] != 0;) {
        const std::size_t length = d[at + 1];
        ASSERT_LE(at + 4 + length, NVMEIdentify::kSize);
        if (d[at] == 0x01) listedEui.assign(d + at + 4, d + at + 4 + length);
        if (d[at] == 0x02) listedNguid.assign(d + at + 4, d + at + 4 + length);
        at += 4 + length;
    }
    EXPECT_EQ(eui64, listedEui);
    EXPECT_EQ(nguid, listedNguid);

    // The operating system's device identifier of the namespace's disk is the same EUI-64, and
    // its INQUIRY revision the firmware revision's first four characters.
    std::string path;
    for (const auto& disk : machine_->Disks())
        if (disk.adapterId == "nvme1") path = disk.path;
    ASSERT_FALSE(path.empty());
    const Platform::Handle h = OpenOrFail(*machine_, path);
    L::StoragePropertyQuery query{};
    query.propertyId = L::kStorageDeviceIdProperty;
    query.queryType = L::kStorageStandardQuery;
    Bytes answer(1024, 0);
    std::uint32_t returned = 0, error = 0;
    ASSERT_TRUE(machine_->IoControl(h, Platform::IoControl::kStorageQueryProperty, &query,
                                    sizeof query, answer.data(),
                                    static_cast<std::uint32_t>(answer.size()), returned, error));
    ASSERT_GE(returned, L::kStorageDeviceIdFirstOffset + L::kStorageIdentifierDataOffset);
    const auto id = L::Load<L::StorageIdentifier>(answer.data(), L::kStorageDeviceIdFirstOffset);
    EXPECT_EQ(L::kStorageIdTypeEui64, id.type);
    const std::size_t at = L::kStorageDeviceIdFirstOffset + L::kStorageIdentifierDataOffset;
    ASSERT_LE(at + id.identifierSize, returned);
    EXPECT_EQ(eui64, Bytes(answer.begin() + static_cast<std::ptrdiff_t>(at),
                           answer.begin() + static_cast<std::ptrdiff_t>(at + id.identifierSize)));
    const Bytes inquiry = AskDisk(*machine_, h, {0x12, 0, 0, 0, 96, 0}, 96);
    machine_->Close(h);
    ASSERT_GE(inquiry.size(), 36u);
    EXPECT_EQ(firmware.substr(0, 4), AsciiField(inquiry.data(), 32, 4));
}

}  // namespace
