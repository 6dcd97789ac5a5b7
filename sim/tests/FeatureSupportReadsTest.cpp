// The controller reads behind the feature-support attributes: the managed-SED reads (E8h) from the
// controller's managed-SED state, the identify data's three generations, the feature pages every
// controller answers, the reads whose replies the field overrides reach, and fault rules that
// watch one parameter of an opcode. Values are checked at literal offsets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/src/controller/ControllerFirmware.h"
#include "sim/tests/SimTestSupport.h"

namespace {

using namespace simtest;

// Drives a simulated controller through raw opcode reads and checks the reply bytes, so what is
// under test is the path from the JSON configuration through the machine's state to fixed reply
// offsets. Load builds a machine holding a single controller and opens its adapter; Send passes
// one command and hands back whatever came of it, while Read also expects SCSI status 0 and
// returns just the data. The machine and the handle are shared fixture state, so a test that loads
// again closes the old handle first. Configurations that must be refused bypass Load and go
// straight to the parser.
constexpr char kFeatureController[] =
    R"("id": "ctl1", "model": "ZK RA-420", "serial": "ZKT01", "firmware": "2.10",
       "pci": {"vendor": "0xC1A0", "device": "0x0301"})";

// Holds one machine and one open handle at a time. A test calls Load before any Send or Read,
// since both dereference machine_.
class SimFeatureSupportReads : public ::testing::Test {
protected:
    // Splices `more` into the controller object and `top` into the root object beside
    // "controllers". Both are bare members without a leading comma or outer braces: Load(A, B)
    // gives {"controllers": [{id..., A}], B}.
    void Load(const std::string& more = "", const std::string& top = "") {
        std::string text = std::string("{\"controllers\": [{") + kFeatureController;
        // The comma is added only with text behind it, because a trailing comma would make the
        // JSON invalid.
        if (!more.empty()) text += ", " + more;
        text += "}]";
        if (!top.empty()) text += ", " + top;
        text += "}";
        machine_ = LoadJson(text);
        ASSERT_TRUE(machine_);
        h_ = OpenOrFail(*machine_, machine_->AdapterPath("ctl1"));
    }
    // machine_ is null when a load failed or when a test released it itself, and then there is no
    // handle to close. The encoding fault count is checked in either case.
    void TearDown() override {
        if (machine_) machine_->Close(h_);
        EXPECT_EQ(0u, sim::EncodingFaultCount());
    }
    // Leaves the status unjudged, so that refusals can be tested: status 2 is SCSI CHECK
    // CONDITION. The unit comes last here so it can default to 0, but SendBmic takes it before the
    // size.
    Answer Send(std::uint8_t opcode, std::uint32_t parameter, std::uint32_t size,
                std::uint16_t unit = 0) {
        return SendBmic(*machine_, h_, false, opcode, parameter, unit, size);
    }
    // Uses EXPECT and not ASSERT because GoogleTest's fatal assertions need a function that
    // returns void. After a failure the data is therefore still returned, and the caller's own
    // checks run on it.
    Bytes Read(std::uint8_t opcode, std::uint32_t parameter, std::uint32_t size,
               std::uint16_t unit = 0) {
        const Answer a = Send(opcode, parameter, size, unit);
        EXPECT_TRUE(a.ok) << a.error;
        EXPECT_EQ(0, a.scsiStatus) << "opcode " << int{opcode} << " parameter " << parameter;
        return a.data;
    }
    std::unique_ptr<sim::Machine> machine_;
    // Belongs to the current machine_, so it has to be closed before Load replaces both.
    Platform::Handle h_ = Platform::kInvalidHandle;
};

TEST_F(SimFeatureSupportReads, ManagedSedReadsReportTheConfiguredState) {
    Load(R"("managedSed": {"features": "0x1F", "mode": "0x0D", "passwordStatus": 3,
            "attemptsLeft": 4, "lockoutTimer": 600, "status": "0x281", "kmsAction": 2,
            "masterKeyIdentifier": "MK-2024-A"})");
    // The mode is read as a 32-bit little-endian word at 540 and masked, so only its low byte is
    // held to 0x0D; the other three are left open.
    EXPECT_EQ(0x0Du, Common::GetLe32(Read(0x11, 0, 1024), 540) & 0xFF)
        << "the mode word's low byte";
    const Bytes pages = Read(0x61, 0xFFFF0000, 1024);
    // PageAt gives the offset of the page's header, with 0 standing for a page that is not there.
    // The length is at +2 and the payload starts at +4, so the configured features 0x1F are the
    // first payload byte.
    const std::size_t page = PageAt(pages, 0x11, 0x01);
    ASSERT_NE(0u, page);
    EXPECT_EQ(0x1F, pages[page + 4]);
    const std::size_t drivePage = PageAt(pages, 0x06, 0x01);
    ASSERT_NE(0u, drivePage);
    EXPECT_EQ(0x10, pages[drivePage + 5] & 0x10)
        << "a controller that manages SEDs reports the drives' self-encryption state";

    // Sub-command 1 packs its fields without alignment: the password status in byte 0, the lockout
    // timer in bytes 1 to 4 (600 is 58 02 00 00) and the attempts left in byte 5.
    const Bytes password = Read(0xE8, 1, 64);
    EXPECT_EQ(3, password[0]);
    EXPECT_EQ(600u, Common::GetLe32(password, 1));
    EXPECT_EQ(4, password[5]);
    EXPECT_EQ(0x281u, Common::GetLe32(Read(0xE8, 2, 64), 0));
    EXPECT_EQ("MK-2024-A", Text(Read(0xE8, 4, 64), 0, 32));
    EXPECT_EQ(2u, Common::GetLe32(Read(0xE8, 6, 64), 0));
    // Sub-command 8 gives the same identifier with its length in front: 9 in the first four bytes,
    // the text from offset 8, and a zero at 8 + 9 = 17 showing that nothing follows it.
    const Bytes extended = Read(0xE8, 8, 640);
    EXPECT_EQ(9u, Common::GetLe32(extended, 0));
    EXPECT_EQ("MK-2024-A", Text(extended, 8, 9));
    EXPECT_EQ(0, extended[8 + 9]);

    // Other sub-commands and the writes of the family are not reads the firmware answers here.
    EXPECT_EQ(2, Send(0xE8, 3, 64).scsiStatus);
    // Covers the whole test: neither the answered reads nor the refused sub-command may have
    // logged a change of state.
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
}

// A self-encrypting drive of bay n on 1I with its further fields.
std::string SecretsDrive(int bay, const std::string& more) {
    // `more` must not be empty, since the text before it already ends in a comma. The raw string
    // is cut inside the location, so bay 2 gives "1I:1:2".
    return R"({"at": "1I:1:)" + std::to_string(bay) + R"(", "kind": "sas-ssd", "gb": 400, )" +
           more + "}";
}

// The enclosure has four bays, so the bay numbers passed to SecretsDrive have to stay within 1 to
// 4. Separators go only between drives, which also keeps a list of one valid.
std::string SecretsDrives(const std::vector<std::string>& drives) {
    std::string text = R"("enclosures": [{"port": "1I", "box": 1, "bays": 4}], "drives": [)";
    for (std::size_t k = 0; k < drives.size(); ++k) text += (k ? ", " : "") + drives[k];
    return text + "]";
}

// A drive's PSID and a foreign drive's master key are kept as hashes of the 32-byte fields the
// revert (07h) and the import (0Ah) carry: a key of a drive used under remote key management as
// the bytes its 64 hexadecimal digits give. What a drive cannot have is a configuration error,
// which names the field and never the value.
TEST_F(SimFeatureSupportReads, DriveSecretsAreKeptAsHashesOfTheirFields) {
    // Both prefixes stop right after "foreignKey": so that a case can append its own quoted value.
    // 266240 is 4096 + 262144 (0x41000), and the added bit 0x40000 is what makes the key be read
    // as hexadecimal digits and not as text.
    const std::string foreign = R"("sed": "opal", "featureFlags": 4096, "foreignKey": )";
    const std::string remote = R"("sed": "opal", "featureFlags": 266240, "foreignKey": )";
    Load(R"("managedSed": {"features": 1}, )" +
         SecretsDrives({SecretsDrive(1, R"("sed": "opal", "psid": "PSID-0001-ABCD")"),
                        SecretsDrive(2, foreign + R"("Old#Key-1")"),
                        SecretsDrive(3, remote + "\"" + std::string(64, 'a') + "\"")}));
    // Builds the zero-padded field a command would carry. The copy has no bound of its own, so the
    // input may be 32 bytes at most; the key of 0xAA bytes below fills it exactly.
    const auto field = [](const std::string& bytes) {
        std::vector<std::uint8_t> f(32, 0);
        std::copy(bytes.begin(), bytes.end(), f.begin());
        return f;
    };
    // The secrets are keyed by drive index, which is the bay less one here: the PSID of bay 1 is
    // at 0, the foreign keys of bays 2 and 3 at 1 and 2. The size checks are fatal and so leave
    // the lambda before at() could throw on a missing key.
    machine_->Inspect([&](const sim::Hardware& hw) {
        const sim::ManagedSedState& m = hw.controllers[0]->managedSed;
        ASSERT_EQ(1u, m.psids.size());
        EXPECT_TRUE(m.psids.at(0).Matches(field("PSID-0001-ABCD").data(), 32));
        // A value that differs only in its last letter must not match, so the hash has to cover
        // the text to its end.
        EXPECT_FALSE(m.psids.at(0).Matches(field("PSID-0001-ABCE").data(), 32));
        ASSERT_EQ(2u, m.foreignKeys.size());
        EXPECT_TRUE(m.foreignKeys.at(1).Matches(field("Old#Key-1").data(), 32));
        // The 64 digits "aa...a" pair up into 32 bytes of 0xAA, which is the form the match is
        // made against.
        EXPECT_TRUE(m.foreignKeys.at(2).Matches(field(std::string(32, '\xAA')).data(), 32));
    });

    // In order: a PSID of 7 characters, a PSID on a drive without "sed", a foreign key without the
    // feature flags, a text key of 33 characters for a 32-byte field, 63 hexadecimal digits where
    // 64 are needed, and 64 characters whose last is no digit.
    const std::string bad[] = {
        R"("sed": "opal", "psid": "PSID-01")",         R"("psid": "PSID-0001-ABCD")",
        R"("sed": "opal", "foreignKey": "Old#Key-1")", foreign + "\"" + std::string(33, 'k') + "\"",
        remote + "\"" + std::string(63, 'a') + "\"",   remote + "\"" + std::string(63, 'a') + "g\"",
    };
    for (const std::string& more : bad) {
        const std::string text = std::string("{\"controllers\": [{") + kFeatureController + ", " +
                                 SecretsDrives({SecretsDrive(1, more)}) + "}]}";
        // Parsed directly, as the failed result and its error text are what is examined.
        const auto loaded = sim::Machine::FromJson(text, "test.json");
        EXPECT_FALSE(loaded.ok()) << more;
        // All fragments are looked for in every error, whichever row caused it. The runs of eight
        // letters also catch a long key that is quoted only in part.
        for (const char* secret : {"PSID-01", "Old#Key-1", "kkkkkkkk", "aaaaaaaa"})
            EXPECT_EQ(std::string::npos, loaded.error.find(secret)) << loaded.error;
    }
}

TEST_F(SimFeatureSupportReads, IdentifyDataComesInThreeGenerations) {
    struct Case {
        const char* config;
        bool extended;
        bool pages;
    };
    // The generations build on one another: the classic data has neither mark, the second has the
    // extended bit alone, and the default configuration has both.
    const Case cases[] = {
        {R"("classicIdentify": true)", false, false},
        {R"("featurePages": false)", true, false},
        {"", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        Load(c.config);
        const Bytes identify = Read(0x11, 0, 1024);
        // Bit 20 of the word at 184 marks the extended data and bit 31 of the word at 268 the
        // feature pages. The page read has to agree with the second: without the bit it is
        // refused.
        EXPECT_EQ(c.extended, (Common::GetLe32(identify, 184) & 0x100000u) != 0);
        EXPECT_EQ(c.pages, (Common::GetLe32(identify, 268) & 0x80000000u) != 0);
        EXPECT_EQ(c.pages ? 0 : 2, Send(0x61, 0xFFFF0000, 1024).scsiStatus);
        // The next round's Load overwrites h_ and machine_, so this handle is closed while its
        // machine still exists.
        machine_->Close(h_);
    }
}

TEST_F(SimFeatureSupportReads, EveryControllerAnswersTheFeatureSupportPages) {
    Load();
    const Bytes pages = Read(0x61, 0xFFFF0000, 1024);
    struct Page {
        int page, sub, length;
    };
    // The length excludes the four header bytes: 11h/01h has length 1 and its single payload byte
    // is at +4, while 0Eh/0Ch has length 4 and holds one 32-bit word there.
    for (const Page& p : {Page{0x0A, 0x01, 1}, Page{0x0B, 0x01, 1}, Page{0x0E, 0x0C, 4},
                          Page{0x0E, 0x0D, 1}, Page{0x10, 0x01, 9}, Page{0x11, 0x01, 1}}) {
        SCOPED_TRACE(std::to_string(p.page) + "/" + std::to_string(p.sub));
        const std::size_t at = PageAt(pages, p.page, p.sub);
        ASSERT_NE(0u, at);
        EXPECT_EQ(p.length, Common::GetLe16(pages, at + 2));
    }
    EXPECT_EQ(6u, Common::GetLe32(pages, PageAt(pages, 0x0E, 0x0C) + 4))
        << "debug-token sub-commands";
    EXPECT_EQ(0, pages[PageAt(pages, 0x11, 0x01) + 4]) << "no managed SED by default";
}

// A controller that reads the wear gauge says so both ways and gives each SSD's wear in its
// identify data; an SSD on another controller, and a hard drive, carry none.
TEST_F(SimFeatureSupportReads, WearGaugeControllerGivesTheSsdsWear) {
    // The places in this list give the drive indexes 0, 1 and 2 that the identify reads below put
    // into the top byte of their parameter.
    const std::string drives = R"("drives": [
        {"at": "1I:1:1", "kind": "sas-ssd", "gb": 400, "percentageUsed": 96, "powerOnHours": 70000},
        {"at": "1I:1:2", "kind": "sata-ssd", "gb": 480, "smartTrip": true, "percentageUsed": 100},
        {"at": "1I:1:3", "kind": "sas-hdd", "gb": 300}])";
    struct Case {
        bool wearGauge, pages;
    };
    // Switching the gauge and the pages separately shows that the identify flag does not depend on
    // the pages being offered.
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(std::to_string(c.wearGauge) + std::to_string(c.pages));
        Load(drives + ", \"wearGauge\": " + (c.wearGauge ? "true" : "false") +
             ", \"featurePages\": " + (c.pages ? "true" : "false"));
        EXPECT_EQ(c.wearGauge, (Common::GetLe32(Read(0x11, 0, 1024), 268) & 0x1000u) != 0)
            << "dwEvenMoreControllerFlags bit 12";
        if (c.pages) {
            const Bytes pages = Read(0x61, 0xFFFF0000, 1024);
            EXPECT_EQ(c.wearGauge, (pages[PageAt(pages, 0x06, 0x01) + 4] & 0x02) != 0);
        }
        const Bytes worn = Read(0x15, 0x00000000, 3072);
        // Without the gauge 0x20 remains and 0x400 goes. The drive with the SMART trip below reads
        // 0x620 either way, so its 0x400 does not depend on the gauge.
        EXPECT_EQ(c.wearGauge ? 0x420 : 0x20, Common::GetLe16(worn, 1222));
        // Wear is given in hundredths of a percent: 96 becomes 9600, and the 100 of the second
        // drive 10000.
        EXPECT_EQ(c.wearGauge ? 9600 : 0, Common::GetLe16(worn, 1860));
        // 70000 does not fit into 16 bits and is capped at 65535; a plain cut would have given
        // 4464.
        EXPECT_EQ(c.wearGauge ? 0xFFFF : 0, Common::GetLe16(worn, 1858)) << "hours held to 16 bits";
        const Bytes tripped = Read(0x15, 0x01000000, 3072);
        EXPECT_EQ(0x620, Common::GetLe16(tripped, 1222));
        EXPECT_EQ(c.wearGauge ? 10000 : 0, Common::GetLe16(tripped, 1860));
        const Bytes hdd = Read(0x15, 0x02000000, 3072);
        EXPECT_EQ(0, Common::GetLe16(hdd, 1222));
        EXPECT_EQ(0, Common::GetLe16(hdd, 1860));
        machine_->Close(h_);
        // Releasing the machine leaves TearDown nothing to close after the last round.
        machine_.reset();
    }
}

TEST_F(SimFeatureSupportReads, FieldOverridesReachTheInterfaceActivationAndCacheRamReads) {
    // An override is addressed by structure and field name, not by opcode, and the value may be a
    // number or a hexadecimal string.
    Load(R"("overrides": {"fields": [
        {"structure": "I2C_INFO", "field": "bConfiguration", "value": 6},
        {"structure": "MCTP_INFO", "field": "bEID", "value": 33},
        {"structure": "OOB_MESSAGE_INTERFACE", "field": "bActiveInterface", "value": 2},
        {"structure": "OFA_INITIATE_STATUS_DATA", "field": "bCurrentStatus", "value": "0xFD"},
        {"structure": "LU_CACHE_RAM_INFO", "field": "wValidDataLength", "value": 23}]})");
    // The upper half of the parameter picks the structure for opcode 80h: 1 for I2C, 2 for MCTP
    // and 6 for the out-of-band message interface.
    EXPECT_EQ(6, Read(0x80, 0x10000, 256)[1]);
    EXPECT_EQ(0xDE, Read(0x80, 0x10000, 256)[0]) << "the rest as the firmware builds it";
    EXPECT_EQ(33, Read(0x80, 0x20000, 256)[0]);
    EXPECT_EQ(2, Read(0x80, 0x60000, 256)[0]);
    // Parameters 3 and 1 of the same opcode are compared to show that the override stays with its
    // structure and does not spread to the opcode's other reply.
    EXPECT_EQ(0xFD, Read(0xD4, 3, 16)[0]);
    EXPECT_EQ(0, Read(0xD4, 1, 16)[0]) << "the validate reply has a layout of its own";
    EXPECT_EQ(23u, Common::GetLe16(Read(0xC1, 0x30000, 512, 1), 0));
    EXPECT_EQ(2, Send(0x80, 0x40000, 256).scsiStatus) << "no such management read";
}

// SSD caching is offered only with its key: page 1/2 then carries the flags, version, limits and
// line sizes, and the RAM info the memory and the algorithm rows in order. A boot port makes page
// 5/1 say the controller has a boot connector.
TEST_F(SimFeatureSupportReads, SsdCachingAndTheBootConnectorFollowTheirKeys) {
    Load();
    Bytes pages = Read(0x61, 0xFFFF0000, 1024);
    EXPECT_EQ(0u, PageAt(pages, 0x01, 0x02)) << "no SSD caching without the key";
    EXPECT_EQ(0, pages[PageAt(pages, 0x05, 0x01) + 5] & 0x10);
    Bytes ram = Read(0xC1, 0x30000, 512, 1);
    // Algorithm rows are 7 bytes long and start at offset 11, so this is the type of the first row
    // and offset 16 is its sixth byte, the cache volume bits.
    EXPECT_EQ(1, ram[11]) << "one hashing row by default";
    EXPECT_EQ(0, ram[16]);
    machine_->Close(h_);

    Load(R"("ports": [{"name": "CN0", "boot": true}],
            "ssdCaching": {"version": 2, "raid1": true, "raid6": true, "lineSizesKib": [64, 256],
              "maxStripKib": 128, "memoryBytes": 5000000,
              "algorithms": [{"type": 2, "bytesPerCacheLine": 40, "fixedHeaderSize": 300,
                              "cacheVolumeBits": 30, "dataVolumeBits": 22},
                             {"type": 4, "dataVolumesPerCacheVolume": 3}]})");
    pages = Read(0x61, 0xFFFF0000, 1024);
    const std::size_t page = PageAt(pages, 0x01, 0x02);
    ASSERT_NE(0u, page);
    EXPECT_EQ(0x20 | 0x02 | 0x08 | 0x80, pages[page + 4]) << "supported, RAID 1 and 6, lines";
    EXPECT_EQ(2, pages[page + 6]) << "the version";
    EXPECT_EQ(128u, Common::GetLe32(pages, page + 7)) << "the largest strip";
    EXPECT_EQ(8u, Common::GetLe32(pages, page + 11)) << "the smallest strip";
    // Bit n stands for a line of 64 KiB shifted left by n: 64 sets bit 0 and 256 sets bit 2, which
    // gives 0x05.
    EXPECT_EQ(0x05, pages[page + 23]) << "64 and 256 KiB lines";
    EXPECT_EQ(0x10, pages[PageAt(pages, 0x05, 0x01) + 5] & 0x10) << "a boot connector";
    ram = Read(0xC1, 0x30000, 512, 1);
    // The memory size takes bytes 7 to 10, directly in front of the first row.
    EXPECT_EQ(5000000u, Common::GetLe32(ram, 7));
    // The header size is the one 16-bit field of a row: 300 is 0x012C, stored as 2C 01. The 1
    // behind it is the default number of data volumes per cache volume, which this row leaves out.
    const Bytes first(ram.begin() + 11, ram.begin() + 18);
    EXPECT_EQ((Bytes{2, 40, 0x2C, 0x01, 1, 30, 22}), first);
    const Bytes second(ram.begin() + 18, ram.begin() + 25);
    EXPECT_EQ((Bytes{4, 16, 64, 0, 3, 24, 20}), second) << "the defaults of a row";
    // The third row would begin at 11 + 2 * 7 = 25, and a type of 0 there ends the list.
    EXPECT_EQ(0, ram[25]) << "no third row";

    // In order: a line size that is not offered, a row without its type, five rows, and a key the
    // section does not know.
    const std::string bad[] = {
        R"("ssdCaching": {"lineSizesKib": [32]})",
        R"("ssdCaching": {"algorithms": [{"bytesPerCacheLine": 16}]})",
        R"("ssdCaching": {"algorithms": [{"type": 1}, {"type": 1}, {"type": 1}, {"type": 1},
                                         {"type": 1}]})",
        R"("ssdCaching": {"cache": 1})",
    };
    for (const std::string& more : bad) {
        const std::string text =
            std::string("{\"controllers\": [{") + kFeatureController + ", " + more + "}]}";
        EXPECT_FALSE(sim::Machine::FromJson(text, "test.json").ok()) << more;
    }
}

TEST_F(SimFeatureSupportReads, FaultRulesCanWatchOneParameterOfAnOpcode) {
    // "times": 0 sets no limit on the rule: parameter 6 is refused again after another parameter
    // of the same opcode has passed between.
    Load(R"("managedSed": {"features": 1, "mode": 5})",
         R"("faults": [{"controller": "ctl1", "bmic": "0xE8", "parameter": 6, "action": "reject",
                        "times": 0}])");
    EXPECT_EQ(2, Send(0xE8, 6, 64).scsiStatus);
    EXPECT_EQ(0, Send(0xE8, 2, 64).scsiStatus);
    EXPECT_EQ(2, Send(0xE8, 6, 64).scsiStatus);
    // Clears the configured rule first, so that the injected one is alone in deciding the commands
    // that follow.
    machine_->ClearFaults();
    machine_->Inject(sim::Fault::Reject().OnBmic(0x80, 0x20000));
    EXPECT_EQ(0, Send(0x80, 0x10000, 256).scsiStatus);
    EXPECT_EQ(2, Send(0x80, 0x20000, 256).scsiStatus);
    // The log is filtered by opcode, so the three E8h commands above do not count. The refused
    // command is recorded as well, with the name of the action that stopped it.
    const auto records = machine_->Log().BmicSince(0x80);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ("", records[0].fault);
    EXPECT_EQ("reject", records[1].fault);

    // A parameter without an opcode to belong to is a configuration error.
    const auto loaded = sim::Machine::FromJson(
        std::string("{\"controllers\": [{") + kFeatureController +
            R"(}], "faults": [{"controller": "ctl1", "parameter": 6, "action": "reject"}]})",
        "test.json");
    EXPECT_FALSE(loaded.ok());
    // The error gives the JSON path of the offending member, with the rule's index in "faults",
    // and the member it lacks.
    EXPECT_NE(std::string::npos, loaded.error.find("/faults/0/parameter: needs \"bmic\""))
        << loaded.error;
}

}  // namespace
