// Loading configurations: the shipped ones compile into the firmware state they describe, and a
// malformed one gives one error naming the source, the JSON path and the fault.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "platform/src/BackEnds.h"
#include "sim/src/Install.h"
#include "sim/src/config/Config.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/tests/SimTestSupport.h"

namespace {

using namespace simtest;

TEST(SimConfig, DefaultConfigurationCompiles) {
    // The result carries either the compiled hardware or an error text. The assert on the next
    // line has to stop the test on failure, because the line after it dereferences hardware.
    const auto compiled = sim::CompileConfigurationFile(sim::DefaultConfigurationPath());
    ASSERT_TRUE(compiled.hardware) << compiled.error;
    const sim::Hardware& hw = *compiled.hardware;
    ASSERT_EQ(2u, hw.controllers.size());
    EXPECT_EQ(1u, hw.hbas.size());
    EXPECT_EQ(1u, hw.nvme.size());
    for (const auto& c : hw.controllers) {
        EXPECT_FALSE(c->logicalDrives.empty()) << c->id;
        EXPECT_FALSE(c->enclosures.empty()) << c->id;
    }
    // The two logical drives on the same three drives share one array: consecutive extents.
    const sim::Controller& ctl1 = *hw.controllers[0];
    const auto& data = ctl1.logicalDrives.at(0).geometry;
    const auto& logs = ctl1.logicalDrives.at(1).geometry;
    // Equal drive lists show that both units sit on the same array, which gives the offset checks
    // below their meaning. The first unit starts at block 0 of each drive and the second starts
    // exactly where the first ends, so the extents neither overlap nor leave a gap.
    EXPECT_EQ(data.dataDrives, logs.dataDrives);
    EXPECT_EQ(0u, data.dataOffset);
    EXPECT_EQ(data.blocksPerDrive, logs.dataOffset);
    // The spare serves that array and no other.
    EXPECT_EQ(std::vector<std::uint16_t>{3}, data.spareDrives);
    EXPECT_TRUE(ctl1.logicalDrives.at(2).geometry.spareDrives.empty());
}

TEST(SimConfig, LargeFixtureHasExtendedMaps) {
    auto machine = LoadFixture("large.json");
    ASSERT_TRUE(machine);
    // Inspect hands the hardware to a callback. A failed ASSERT inside such a lambda returns from
    // the lambda only, so the code after the Inspect call would still run.
    machine->Inspect([](const sim::Hardware& hw) {
        const sim::Controller& c = *hw.controllers[0];
        // The bounds are strict: 128 drives or 32 logical drives would not satisfy them. Shrinking
        // the fixture to either figure makes this test fail even if its maps are still the
        // extended ones.
        EXPECT_GT(c.drives.size(), 128u);
        EXPECT_GT(c.logicalDrives.size(), 32u);
        EXPECT_TRUE(c.ExtendedDriveMaps());
        // A logical drive on drives beyond index 128 keeps them in its decoded map.
        const auto& last = c.logicalDrives.rbegin()->second.geometry;
        EXPECT_EQ((std::vector<std::uint16_t>{84, 85, 86, 87}), last.dataDrives);
        // This is the check with an index above 128: the spare of logical drive 0 is drive 140,
        // while the data drives compared just before are 84 to 87.
        EXPECT_EQ(std::vector<std::uint16_t>{140}, c.logicalDrives.at(0).geometry.spareDrives);
    });
}

// The large fixture with three SATA drives on the controller's own connector, in a box that no
// enclosure lists.
TEST(SimConfig, LargeDirectFixtureAddsDirectlyAttachedSataDrives) {
    auto machine = LoadFixture("large-direct.json");
    ASSERT_TRUE(machine);
    machine->Inspect([](const sim::Hardware& hw) {
        const sim::Controller& c = *hw.controllers[0];
        // An assert rather than an expectation, because the loop below indexes up to 146 and would
        // run past the end of a shorter list.
        ASSERT_EQ(147u, c.drives.size());
        EXPECT_EQ(40u, c.logicalDrives.size());
        // The check relies on drive order: the three directly attached drives take the last
        // indexes, 144, 145 and 146, after the 144 others. Drives added to the fixture behind them
        // would move this window.
        for (std::size_t i = 144; i < 147; ++i) {
            EXPECT_EQ("1I", c.drives[i]->port);
            EXPECT_EQ(0, c.drives[i]->box);
            EXPECT_TRUE(c.drives[i]->kind == sim::DriveKind::SataHdd ||
                        c.drives[i]->kind == sim::DriveKind::SataSsd);
        }
        for (const sim::Enclosure& e : c.enclosures) EXPECT_NE("1I", e.port);
    });
}

TEST(SimConfig, MalformedConfigurationsNameTheirFault) {
    // The members of a valid controller identity without the surrounding braces, so that a case
    // can append its own keys after a comma and then close the object. The vendor is a hexadecimal
    // string and the device a plain number, so both notations are exercised by the cases that use
    // it.
    const std::string controller =
        R"("id": "c", "model": "M", "serial": "S", "pci": {"vendor": "0xC1A0", "device": 1})";
    // Each case breaks one thing in an otherwise acceptable configuration, so the error can be
    // tied to that one fault. A new case should keep to this, since one error text is searched and
    // a second fault could be the one it reports.
    struct Case {
        const char* name;
        // The complete configuration text. Cases that need a controller are joined from the shared
        // identity and a raw string, which is why their braces look unbalanced when read alone.
        std::string text;
        // Where this starts with "test.json: " it also pins the source name and the start of the
        // path. The shorter ones pin only the path and the wording, and "too big" stops at "needs"
        // so that the figures after it stay free.
        std::string expected;  // substring of the error
    };
    // Paths count array elements from 0, so /spares/0/drive is the drive of the first spare.
    // Several cases sit just past a limit: 17 connector modes against 16; one drive and eight SEPs
    // against 8 device indexes; a name of 19 emoji, which take two UTF-16 units each and so make
    // 38 against 36. The NVMe size of 1e-9 GB is one byte, far under 2048 blocks.
    const Case cases[] = {
        {"syntax", "{\"controllers\": [", "test.json: /: not valid JSON at line 1"},
        {"unknown top key", R"({"controler": []})", "test.json: /controler: unknown key"},
        {"missing model",
         R"({"controllers": [{"id": "c", "serial": "S", "pci": {"vendor": 1, "device": 1}}]})",
         "test.json: /controllers/0/model: missing"},
        {"bad drive size",
         "{\"controllers\": [{" + controller + R"(, "drives": [{"at": "1I:1:1", "gb": -3}]}]})",
         "/controllers/0/drives/0/gb: must be a positive size"},
        {"bad bay",
         "{\"controllers\": [{" + controller + R"(, "drives": [{"at": "1I-1", "gb": 300}]}]})",
         "/controllers/0/drives/0/at: expected \"<port>:<box>:<bay>\""},
        {"unknown drive",
         "{\"controllers\": [{" + controller +
             R"(, "drives": [{"at": "1I:1:1", "gb": 300}], "logicalDrives": [{"raid": "0", "drives": ["1I:1:2"]}]}]})",
         "/controllers/0/logicalDrives/0/drives/0: no drive at 1I:1:2"},
        {"raid count",
         "{\"controllers\": [{" + controller +
             R"(, "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}], "logicalDrives": [{"raid": "5", "drives": ["1I:1:1", "1I:1:2"]}]}]})",
         "/controllers/0/logicalDrives/0/raid: RAID 5 needs at least 3 drives"},
        {"too big",
         "{\"controllers\": [{" + controller +
             R"(, "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}], "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 400}]}]})",
         "/controllers/0/logicalDrives/0/gb: needs"},
        {"partly shared",
         "{\"controllers\": [{" + controller +
             R"(, "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}, {"at": "1I:1:3", "gb": 300}],
                                "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10},
                                                  {"raid": "1", "drives": ["1I:1:2", "1I:1:3"], "gb": 10}]}]})",
         "/controllers/0/logicalDrives/1/drives: shares some but not all drives"},
        {"paired drives count",
         "{\"controllers\": [{" + controller +
             R"(, "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
                                "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "pairedDrives": [1]}]}]})",
         "/controllers/0/logicalDrives/0/pairedDrives: expected one entry per drive"},
        {"original drives",
         "{\"controllers\": [{" + controller +
             R"(, "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
                                "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "originalDrives": ["1I:1:9"]}]}]})",
         "/controllers/0/logicalDrives/0/originalDrives/0: no drive at 1I:1:9"},
        {"duplicate id",
         "{\"controllers\": [{" + controller +
             "}], \"nvme\": [{\"id\": \"c\", \"model\": \"N\", \"serial\": \"S\", \"gb\": 10, "
             "\"pci\": {\"vendor\": 1, \"device\": 1}}]}",
         "/nvme/0/id: \"c\" is used by another adapter"},
        {"hex id",
         R"({"controllers": [{"id": "c", "model": "M", "serial": "S", "pci": {"vendor": "0xZZ", "device": 1}}]})",
         "/controllers/0/pci/vendor: \"0xZZ\" is not a number"},
        {"spare in array",
         "{\"controllers\": [{" + controller +
             R"(, "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
                                 "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"]}],
                                 "spares": [{"drive": "1I:1:1", "for": ["1I:1:2"]}]}]})",
         "/controllers/0/spares/0/drive: 1I:1:1 is a data drive"},
        {"replacing an unknown drive",
         "{\"controllers\": [{" + controller +
             R"(, "drives": [{"at": "1I:1:1", "gb": 300}], "logicalDrives": [{"raid": "0", "drives": ["1I:1:1"], "status": "recovering", "replacing": ["1I:1:4"]}]}]})",
         "/controllers/0/logicalDrives/0/replacing/0: no drive at 1I:1:4"},
        {"too many connector modes",
         "{\"controllers\": [{" + controller +
             R"(, "parameters": {"connectorModes": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}}]})",
         "/controllers/0/parameters/connectorModes: 16 at most"},
        {"SEPs past the device indexes",
         "{\"controllers\": [{" + controller +
             R"(, "maxPhysicalDrives": 8, "drives": [{"at": "1I:1:1", "gb": 300}],
                                "enclosures": [{"port": "1I", "box": 1, "bays": 1, "seps": 8}]}]})",
         "/controllers/0/enclosures/0: no device index left for the enclosure's SEPs"},
        {"cable key",
         "{\"controllers\": [{" + controller +
             R"(, "ports": [{"name": "1E", "kind": "external", "cable": {"colour": 1}}]}]})",
         "/controllers/0/ports/0/cable/colour: unknown key"},
        {"fault adapter", R"({"faults": [{"action": "busy", "adapter": "nope"}]})",
         "/faults/0: no adapter \"nope\""},
        {"fault sense",
         "{\"controllers\": [{" + controller +
             R"(}], "faults": [{"action": "check", "sense": [5, 36]}]})",
         "/faults/0/sense: expected [key, asc, ascq]"},
        {"zero-size GPT partition",
         "{\"controllers\": [{" + controller +
             R"(, "drives": [{"at": "1I:1:1", "gb": 300}], "logicalDrives": [{"raid": "0", "drives": ["1I:1:1"], "gb": 10,
                                 "partitions": {"style": "gpt", "entries": [{"mib": 16}, {"mib": 0}]}}]}]})",
         "test.json: /controllers/0/logicalDrives/0/partitions/entries/1/mib: 0 is out of range"},
        {"zero-size MBR entry",
         "{\"controllers\": [{" + controller +
             R"(, "drives": [{"at": "1I:1:1", "gb": 300}], "logicalDrives": [{"raid": "0", "drives": ["1I:1:1"], "gb": 10,
                                 "partitions": {"style": "mbr", "entries": [{"mib": 0}]}}]}]})",
         "test.json: /controllers/0/logicalDrives/0/partitions/entries/0/mib: 0 is out of range"},
        {"overlapping MBR partitions",
         "{\"controllers\": [{" + controller +
             R"(, "drives": [{"at": "1I:1:1", "gb": 300}], "logicalDrives": [{"raid": "0", "drives": ["1I:1:1"], "gb": 10,
                                 "partitions": {"style": "mbr", "entries": [{"mib": 100}, {"mib": 10, "start": 50}]}}]}]})",
         "test.json: /controllers/0/logicalDrives/0/partitions/entries/1: overlaps an earlier "
         "partition"},
        {"GPT name past 36 UTF-16 units",
         "{\"controllers\": [{" + controller +
             R"(, "drives": [{"at": "1I:1:1", "gb": 300}], "logicalDrives": [{"raid": "0", "drives": ["1I:1:1"], "gb": 10,
                                 "partitions": {"style": "gpt", "entries": [{"mib": 16, "name": "\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00\ud83d\ude00"}]}}]}]})",
         "test.json: /controllers/0/logicalDrives/0/partitions/entries/0/name: longer than 36 "
         "UTF-16 units"},
        {"NVMe namespace below the smallest disk",
         R"({"nvme": [{"id": "n", "model": "N", "serial": "S", "gb": 1e-9, "pci": {"vendor": 1, "device": 1}}]})",
         "test.json: /nvme/0/gb: a namespace needs at least 2048 blocks"},
        {"non-ASCII serial",
         R"({"controllers": [{"id": "c", "model": "M", "serial": "S\u00e9", "pci": {"vendor": 1, "device": 1}}]})",
         "test.json: /controllers/0/serial: holds a character that is not ASCII"},
        {"non-ASCII drive model",
         "{\"controllers\": [{" + controller +
             R"(, "drives": [{"at": "1I:1:1", "gb": 300, "model": "Disque d\u00e9mo"}]}]})",
         "test.json: /controllers/0/drives/0/model: holds a character that is not ASCII"},
        {"duplicate key",
         "{\"controllers\": [{" + controller +
             R"(, "drives": [{"at": "1I:1:1", "gb": 300, "gb": 600}]}]})",
         "test.json: /controllers/0/drives/0/gb: key given twice"},
        {"duplicate top key", R"({"name": "a", "name": "b"})", "test.json: /name: key given twice"},
        {"comment not a text", "{\"controllers\": [{" + controller + R"(, "comment": 5}]})",
         "test.json: /controllers/0/comment: expected a text"},
        {"top comment not a text", R"({"comment": ["a"]})", "test.json: /comment: expected a text"},
        {"4 TB drive on a controller without large-drive support",
         "{\"controllers\": [{" + controller +
             R"(, "largeDrives": false, "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "3E:1:1", "gb": 4000}]}]})",
         "test.json: /controllers/0/largeDrives: the controller is configured without large-drive "
         "support, but the 4000 GB drive at 3E:1:1 is over 2 TiB and needs large-drive support"},
        {"4 TB drive behind first-generation identify data",
         "{\"controllers\": [{" + controller +
             R"(, "classicIdentify": true, "drives": [{"at": "3E:1:1", "gb": 4000}]}]})",
         "test.json: /controllers/0/classicIdentify: identify data of the first generation cannot "
         "report large-drive support, but the 4000 GB drive at 3E:1:1"},
        {"4 KiB-sector array on a controller without 4 KiB-sector RAID support",
         "{\"controllers\": [{" + controller +
             R"(, "raid4k": false, "drives": [{"at": "2I:1:1", "gb": 800, "block": 4096}, {"at": "2I:1:2", "gb": 800, "block": 4096}],
                                "logicalDrives": [{"raid": "1", "drives": ["2I:1:1", "2I:1:2"]}]}]})",
         "test.json: /controllers/0/raid4k: the controller is configured without 4 KiB-sector RAID "
         "support, but the 4 KiB-sector drive at 2I:1:1 is in logical drive number 0"},
        {"4 KiB-sector spare on a controller without feature pages",
         "{\"controllers\": [{" + controller +
             R"(, "featurePages": false, "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}, {"at": "2I:1:1", "gb": 800, "block": 4096}],
                                "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"]}],
                                "spares": [{"drive": "2I:1:1", "for": ["1I:1:1"]}]}]})",
         "test.json: /controllers/0/featurePages: only the feature pages report 4 KiB-sector RAID "
         "support, but the 4 KiB-sector drive at 2I:1:1 is a spare of logical drive number 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument only labels the text as its source; no file of that name is read. It
        // is what the expected messages begin with.
        const auto loaded = sim::Machine::FromJson(c.text, "test.json");
        EXPECT_FALSE(loaded.ok());
        // A refused configuration must not leave a partly built machine behind, so the pointer is
        // checked as well as ok().
        EXPECT_EQ(nullptr, loaded.machine) << "nothing is loaded";
        // A substring search: the message may say more after the expected part. The whole message
        // is printed on failure, which shows at once whether the path or the wording changed.
        EXPECT_NE(std::string::npos, loaded.error.find(c.expected)) << loaded.error;
    }
}

// What a controller says it supports follows from the drives it carries unless the configuration
// sets it: large-drive support from a drive over 2 TiB, 4 KiB-sector RAID support from a
// 4 KiB-sector drive in an array (not from one left unassigned).
TEST(SimConfig, DriveSupportFollowsTheDrives) {
    // The last two members are the flags expected on the loaded controller, compared separately
    // because either can be set without the other.
    struct Case {
        const char* name;
        // Spliced in after the pci member and its comma, so it must hold at least one key and must
        // not end with a comma.
        const char* keys;  // controller keys after the identity
        bool largeDrives, raid4k;
    };
    // The limit lies between the first two cases. 2000 GB is 2,000,000,000,000 bytes, below the
    // 2,199,023,255,552 of 2 TiB. 4294967297 blocks is 2^32 + 1, which at 512 bytes a block is 2
    // TiB plus one block. The case without drives shows that explicit keys are enough, and the two
    // 4 KiB-sector cases differ in whether an array uses the drives.
    const Case cases[] = {
        {"2 TB drives", R"("drives": [{"at": "1I:1:1", "gb": 2000}])", false, false},
        {"just over 2 TiB", R"("drives": [{"at": "1I:1:1", "blocks": 4294967297}])", true, false},
        {"4 TB drive", R"("drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 4000}])",
         true, false},
        {"said without the drives", R"("largeDrives": true, "raid4k": true)", true, true},
        {"4 KiB-sector drive unassigned",
         R"("drives": [{"at": "1I:1:1", "gb": 800, "block": 4096}])", false, false},
        {"4 KiB-sector drives in an array",
         R"("drives": [{"at": "1I:1:1", "gb": 800, "block": 4096}, {"at": "1I:1:2", "gb": 800, "block": 4096}],
            "logicalDrives": [{"raid": "0", "drives": ["1I:1:1", "1I:1:2"]}])",
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = sim::Machine::FromJson(
            std::string(R"({"controllers": [{"id": "c", "model": "M", "serial": "S",
                "pci": {"vendor": 1, "device": 1}, )") +
                c.keys + "}]}",
            "test.json");
        // The machine is dereferenced next, so a refused configuration has to end the test here,
        // with its error shown.
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        loaded.machine->Inspect([&](const sim::Hardware& hw) {
            EXPECT_EQ(c.largeDrives, hw.controllers.at(0)->largeDrives);
            EXPECT_EQ(c.raid4k, hw.controllers.at(0)->raid4k);
        });
    }
}

TEST(SimConfig, TextLimitsCountCharacters) {
    // A GPT name of 36 characters of two UTF-8 bytes each fits its 36 UTF-16 units; a machine
    // name counts characters, not bytes.
    std::string name;
    // The doubled backslash puts the six characters of a JSON escape into the text, and the JSON
    // parser turns them into one character. The decoded name has 36 characters but 72 bytes in
    // UTF-8, so a limit of 36 counted in bytes would refuse it.
    for (int i = 0; i < 36; ++i) name += "\\u00e9";
    // The same name is used twice, as the machine's name and as the partition's, so one load
    // covers both limits.
    const std::string text = R"({"name": ")" + name +
                             R"(", "controllers": [{"id": "c", "model": "M", "serial": "S",
        "pci": {"vendor": 1, "device": 1}, "drives": [{"at": "1I:1:1", "gb": 300}],
        "logicalDrives": [{"raid": "0", "drives": ["1I:1:1"], "gb": 10,
                           "partitions": {"style": "gpt", "entries": [{"mib": 16, "name": ")" +
                             name + R"("}]}}]}]})";
    const auto loaded = sim::Machine::FromJson(text, "test.json");
    EXPECT_TRUE(loaded.ok()) << loaded.error;
}

// A logical drive's progress and SSD cache come from its configuration keys.
TEST(SimConfig, LogicalDriveStateKeys) {
    // Between them the two units use each key under test. The second names the first as its
    // primary through cacheFor, by logical drive number, while replacing names a drive by its
    // port, box and bay.
    const auto loaded = sim::Machine::FromJson(
        R"({"controllers": [{"id": "c", "model": "M", "serial": "S",
            "pci": {"vendor": "0xC1A0", "device": 1},
            "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
            "logicalDrives": [
              {"raid": "0", "drives": ["1I:1:1"], "status": "recovering", "blocksLeft": 5000000000,
               "replacing": ["1I:1:1"]},
              {"raid": "0", "drives": ["1I:1:2"], "status": "queued-for-expansion", "cacheFor": 0}]}]})",
        "test.json");
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    loaded.machine->Inspect([](const sim::Hardware& hw) {
        const auto& lds = hw.controllers[0]->logicalDrives;
        // The status words are stored as numbers: "recovering" becomes 5 here and
        // "queued-for-expansion" becomes 12 below.
        EXPECT_EQ(5, lds.at(0).unitStatus);
        // The value is chosen to be over 4,294,967,295. Kept in 32 bits it would come back as
        // 705,032,704, so this also checks the width of the field along the whole path from the
        // text.
        EXPECT_EQ(5000000000u, lds.at(0).blocksLeft);
        // The location 1I:1:1 has been resolved to the drive's index, 0, the first in the drives
        // list.
        EXPECT_EQ(std::vector<std::uint16_t>{0}, lds.at(0).replacementDrives);
        EXPECT_EQ(12, lds.at(1).unitStatus);
        // The primary is number 0, so a zero must not be taken for a missing key. The assert also
        // guards the access to the optional on the next line.
        ASSERT_TRUE(lds.at(1).ssdCache);
        EXPECT_EQ(0, lds.at(1).ssdCache->primary);
    });
}

TEST(SimConfig, MissingFileNamesTheFile) {
    const auto loaded = sim::Machine::FromFile("/nonexistent/sim.json");
    EXPECT_FALSE(loaded.ok());
    // The whole message is compared, not a part of it. There is no JSON path in it, because
    // nothing was parsed.
    EXPECT_EQ("/nonexistent/sim.json: cannot be opened", loaded.error);
}

TEST(SimConfig, FaultsFromTheConfigurationAct) {
    // The rule lets one matching command through ("after": 1) and rejects the later ones. It gives
    // no "times", so the third command is rejected like the second.
    auto machine = LoadJson(
        R"({"controllers": [{"id": "c", "model": "M", "serial": "S", "pci": {"vendor": 1, "device": 1}}],
                             "faults": [{"controller": "c", "opcode": "0x11", "after": 1, "status": "reject"}]})");
    ASSERT_TRUE(machine);
    const auto h = OpenOrFail(*machine, machine->AdapterPath("c"));
    // The same command is sent three times and only its position decides the answer: status 0
    // first, then 2, which is CHECK CONDITION, twice.
    EXPECT_EQ(0, SendBmic(*machine, h, false, 0x11, 0, 0, 1024).scsiStatus);
    EXPECT_EQ(2, SendBmic(*machine, h, false, 0x11, 0, 0, 1024).scsiStatus);
    EXPECT_EQ(2, SendBmic(*machine, h, false, 0x11, 0, 0, 1024).scsiStatus);
    // A different opcode still succeeds after the rejections, so the rule is bound to its opcode
    // and does not disable the controller.
    EXPECT_EQ(0, SendBmic(*machine, h, false, 0x64, 0, 0, 512).scsiStatus);
}

// The status a scsi-status rule answers (40, TASK SET FULL, here) comes from its scsiStatus; the
// rule is refused without one.
TEST(SimConfig, AScsiStatusFaultAnswersItsStatus) {
    auto machine = LoadJson(
        R"({"controllers": [{"id": "c", "model": "M", "serial": "S", "pci": {"vendor": 1, "device": 1}}],
                             "faults": [{"controller": "c", "opcode": "0x11", "action": "scsi-status",
                                         "scsiStatus": 40, "times": 1}]})");
    ASSERT_TRUE(machine);
    const auto h = OpenOrFail(*machine, machine->AdapterPath("c"));
    EXPECT_EQ(40, SendBmic(*machine, h, false, 0x11, 0, 0, 1024).scsiStatus);
    // "times": 1 has been used up by the command before, so the same request now gets its normal
    // answer.
    EXPECT_EQ(0, SendBmic(*machine, h, false, 0x11, 0, 0, 1024).scsiStatus);
    // The first record belongs to the faulted command and names the action with its status, so a
    // log reader can tell an injected status from one the simulated firmware chose.
    EXPECT_EQ("scsi-status 40", machine->Log().Records()[0].fault);

    // Loaded through FromJson because the refusal itself is under test and its error text is
    // needed. The rule names no adapter, so the missing status is the only thing to complain
    // about.
    const auto missing = sim::Machine::FromJson(
        R"({"faults": [{"opcode": "0x11", "action": "scsi-status"}]})", "test.json");
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(std::string::npos, missing.error.find("scsiStatus")) << missing.error;
}

TEST(SimConfig, ARawReplyAnswersItsBytesForOneMeaningOfAnOpcode) {
    // JSON has no hexadecimal numbers, so the rule is in decimal: bmic 97 is 61h and parameter
    // 4294901760 is FFFF0000h, the value passed to SendBmic below. The reply is 00 00 FF FF 02 01.
    auto machine = LoadJson(
        R"({"controllers": [{"id": "c", "model": "M", "serial": "S", "pci": {"vendor": 1, "device": 1}}],
                             "faults": [{"controller": "c", "bmic": 97, "parameter": 4294901760,
                                         "action": "raw", "reply": [0, 0, 255, 255, 2, 1]}]})");
    ASSERT_TRUE(machine);
    const auto h = OpenOrFail(*machine, machine->AdapterPath("c"));
    // Every 61h for all pages, cut to the room the host gave; other selectors run as before.
    for (int i = 0; i < 2; ++i) {
        // Sent twice to show that a rule without "times" does not wear out.
        const Answer all = SendBmic(*machine, h, false, 0x61, 0xFFFF0000, 0, 1024);
        EXPECT_EQ(0, all.commandStatus);
        EXPECT_EQ((Bytes{0, 0, 0xFF, 0xFF, 2, 1}), Bytes(all.data.begin(), all.data.begin() + 6));
        // The six configured bytes are followed by zeros up to the 1024 asked for: 6 + 1018.
        // Nothing of a regular answer may show through behind a short reply.
        EXPECT_EQ(Bytes(1018, 0), Bytes(all.data.begin() + 6, all.data.end()));
    }
    // With room for 4 bytes the reply is cut after FF FF, and the data returned is exactly that
    // long.
    EXPECT_EQ((Bytes{0, 0, 0xFF, 0xFF}), SendBmic(*machine, h, false, 0x61, 0xFFFF0000, 0, 4).data);
    // The opcode is the same but the parameter is not, so the rule must not match. Byte 3 is FFh
    // in the raw reply, so any other value there shows that a different answer was given.
    EXPECT_NE(0xFF, SendBmic(*machine, h, false, 0x61, 0x00010001, 0, 1024).data[3]);
    // The number is the length of the configured reply, 6, not the 1024 bytes of the transfer.
    EXPECT_EQ("raw 6", machine->Log().Records()[0].fault);

    // 255 is the largest value a reply byte can hold. The element 0 is accepted and 256 is not, so
    // the path must end in index 1.
    const auto bad = sim::Machine::FromJson(R"({"faults": [{"action": "raw", "reply": [0, 256]}]})",
                                            "test.json");
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(std::string::npos, bad.error.find("/faults/0/reply/1")) << bad.error;
}

TEST(SimConfig, InstallsFromThePlatformSetting) {
    // A setting without the "sim:" prefix is not a request for the simulator. Keeping requested
    // apart from installed lets a caller tell "not asked for" from "asked for but failed", which
    // is the next case.
    EXPECT_FALSE(sim::InstallForPlatform("linux").requested);
    const auto bad = sim::InstallForPlatform("sim:/nonexistent.json");
    EXPECT_TRUE(bad.requested);
    EXPECT_FALSE(bad.installed);
    EXPECT_NE(std::string::npos, bad.error.find("/nonexistent.json"));
    // Installing replaces services that belong to the whole process. The set in force is saved
    // here and put back at the end, so that tests which run later do not talk to this machine.
    Platform::ServiceSet before = Platform::Services::Current();
    const auto good =
        sim::InstallForPlatform("sim:" + kvt::test::TestDir() + "/configs/small.json");
    ASSERT_TRUE(good.installed) << good.error;
    // Compares addresses: the device service must be the installed machine itself, not another
    // object that merely behaves like it.
    EXPECT_EQ(sim::InstalledMachine(), &Platform::Services::GetDeviceIo());
    const auto adapters = sim::InstalledMachine()->Adapters();
    ASSERT_FALSE(adapters.empty());
    EXPECT_TRUE(
        Platform::Services::GetDeviceIo().Open(adapters[0].path, Platform::Access::Read).IsOpen());
    Platform::Services::Reset();
    Platform::Services::Install(before);
}

// With KVT_SIM_LOG the installed machine's log also goes, a line per record, to that file: new,
// 0600, appended to, never through a symbolic link; a line whose command changes state says so
// at its end.
TEST(SimConfig, CommandLogFileFromTheEnvironment) {
    // An array, not a pointer to the literal, because mkdtemp writes the final name over the six X
    // characters.
    char folder[] = "/tmp/kvt-sim-log-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/log";
    ::setenv(sim::kCommandLogFileVariable, file.c_str(), 1);
    Platform::ServiceSet before = Platform::Services::Current();
    // The variable is set only around this call, yet the commands sent afterwards are expected in
    // the file. Installation is therefore the moment it is read, and unsetting it keeps later
    // installations from logging there.
    const auto good =
        sim::InstallForPlatform("sim:" + kvt::test::TestDir() + "/configs/small.json");
    ::unsetenv(sim::kCommandLogFileVariable);
    ASSERT_TRUE(good.installed) << good.error;
    sim::Machine& machine = *sim::InstalledMachine();
    const auto h = OpenOrFail(machine, machine.AdapterPath(machine.Adapters()[0].id));
    SendBmic(machine, h, false, 0x11, 0, 0, 1024);
    // The flag true sends this as a write, which the log shows as 27h, where the read above shows
    // as 26h. Only the write is expected to carry the state-change mark.
    SendBmic(machine, h, true, 0x16, 0, 0, 512);
    // The file is read while the machine is still running, so each line must have reached it by
    // the time SendBmic returns.
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Exactly two lines for two commands: opening the adapter adds none. The assert also protects
    // the indexing below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("BMIC 26h op 11h"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("BMIC 27h op 16h"), std::string::npos) << lines[1];
    const std::string mark = sim::CommandLog::kChangesStateMark;
    EXPECT_FALSE(lines[0].ends_with(mark)) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(mark)) << lines[1];
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file-type bits that st_mode also holds and leaves the nine permission
    // bits for the comparison.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string link = std::string(folder) + "/link";
    // The link points to the log file itself. The real path is accepted right after the link is
    // refused, so the refusal can only come from the link and not from its target.
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    EXPECT_FALSE(machine.Log().AppendToFile(link));
    EXPECT_TRUE(machine.Log().AppendToFile(file));
    SendBmic(machine, h, false, 0x11, 0, 0, 1024);
    std::ifstream again(file);
    int count = 0;
    for (std::string line; std::getline(again, line);) ++count;
    // Two lines from before and one new one. Fewer would mean that opening the file again had
    // emptied it; more would mean that the command was written twice.
    EXPECT_EQ(count, 3);
    Platform::Services::Reset();
    Platform::Services::Install(before);
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

// The log keeps a ring of the latest records; sequence numbers, marks and the count go on.
TEST(SimConfig, CommandLogKeepsTheLatestRecords) {
    sim::CommandLog log;
    EXPECT_EQ(log.Capacity(), sim::CommandLog::kDefaultCapacity);
    log.SetCapacity(3);
    // Sequence numbers start at 1, so the five records are 1 to 5. With room for three, 1 and 2
    // are dropped.
    for (int i = 0; i < 5; ++i) log.Add(sim::CommandRecord{});
    const auto sequences = [](const std::vector<sim::CommandRecord>& records) {
        std::vector<std::uint64_t> out;
        for (const auto& r : records) out.push_back(r.sequence);
        return out;
    };
    EXPECT_EQ(sequences(log.Records()), (std::vector<std::uint64_t>{3, 4, 5}));
    // Since returns what came after the mark and leaves the marked record out: 3 gives 4 and 5.
    EXPECT_EQ(sequences(log.Since(3)), (std::vector<std::uint64_t>{4, 5}));
    // A mark before the ring, at its end or beyond it.
    EXPECT_EQ(sequences(log.Since(1)), (std::vector<std::uint64_t>{3, 4, 5}));
    EXPECT_TRUE(log.Since(5).empty());
    EXPECT_TRUE(log.Since(99).empty());
    // Count includes the records already dropped, so it is 5 while three are held. Mark is the
    // latest sequence number, so passing it to Since later yields only newer records.
    EXPECT_EQ(log.Count(), 5u);
    EXPECT_EQ(log.Mark(), 5u);
    log.Complete(1, 5, 0, 0);  // dropped already: nothing to update
    log.Complete(4, 5, 0, 0);
    // Complete finds its record by sequence number, not by position in the ring. Record 4 is the
    // second of the three held, and it is the first one after mark 3.
    EXPECT_EQ(log.Since(3)[0].error, 5u);
    // Shrinking takes effect at once and drops the oldest records first, so only 5 is left.
    log.SetCapacity(1);
    EXPECT_EQ(sequences(log.Records()), (std::vector<std::uint64_t>{5}));
    log.Clear();
    EXPECT_EQ(log.Count(), 0u);
    // Clear resets the count but not the numbering. The next record is 6, so a mark taken before
    // the clear cannot match a record added after it.
    EXPECT_EQ(log.Add(sim::CommandRecord{}), 6u);
    EXPECT_EQ(log.Count(), 1u);
    // The opcode filter keeps only the records after the mark that reached that opcode.
    log.SetCapacity(8);
    // These become records 7 to 11, behind the 6 already there. Opcode 11h falls on 7, 9 and 11,
    // and 50h only on 8. The capacity of 8 holds all six, so what is missing below was filtered
    // out and not dropped.
    for (const std::uint8_t opcode : {0x11, 0x50, 0x11, 0x12, 0x11}) {
        sim::CommandRecord record;
        record.bmicOpcode = opcode;
        log.Add(record);
    }
    EXPECT_EQ(sequences(log.BmicSince(0x11)), (std::vector<std::uint64_t>{7, 9, 11}));
    EXPECT_EQ(sequences(log.BmicSince(0x11, 7)), (std::vector<std::uint64_t>{9, 11}));
    // The only 50h record is number 8, and a mark leaves out its own record, so nothing remains.
    EXPECT_TRUE(log.BmicSince(0x50, 8).empty());
}

// The platform's registry finds the simulator by its name alone: start-up needs no sim/ header.
TEST(SimConfig, InstallsThroughThePlatformRegistry) {
    const std::vector<std::string> names = Platform::BackEndNames();
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), sim::kBackEndName));
    // The registry must pass on the same distinction as a direct installation: the name before the
    // colon was recognised, so the request counts, but the file behind it cannot be loaded.
    const auto bad = Platform::InstallBackEnd("sim:/nonexistent.json");
    EXPECT_TRUE(bad.requested);
    EXPECT_FALSE(bad.installed);
    Platform::ServiceSet before = Platform::Services::Current();
    const auto good =
        Platform::InstallBackEnd("sim:" + kvt::test::TestDir() + "/configs/small.json");
    ASSERT_TRUE(good.installed) << good.error;
    EXPECT_EQ(sim::InstalledMachine(), &Platform::Services::GetDeviceIo());
    Platform::Services::Reset();
    Platform::Services::Install(before);
}

}  // namespace

namespace {

using namespace simtest;

// The demo machine answers a whole read pass without an error, a state change or an encoding fault.
TEST(SimDefaultMachine, AnswersAReadPass) {
    // The machine is loaded directly and not installed, so the process-wide services stay
    // untouched and need no restoring.
    auto loaded = sim::Machine::FromFile(sim::DefaultConfigurationPath());
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    sim::Machine& m = *loaded.machine;
    for (const auto& a : m.Adapters()) {
        SCOPED_TRACE(a.id);
        const auto h = OpenOrFail(m, a.path);
        // The BMIC commands go only to controllers whose protocol is "0". The other adapters are
        // opened and closed again without one.
        if (a.kind == sim::AdapterKind::Controller && a.protocol == "0") {
            const Answer id = SendBmic(m, h, false, 0x11, 0, 0, 1024);
            EXPECT_EQ(0, id.scsiStatus);
            // Byte 0 of the 11h answer is taken as the number of logical drives. The loop then
            // uses 0 up to that number less one as unit numbers, so it expects them to be
            // consecutive from 0.
            for (std::uint16_t ld = 0; ld < id.data[0]; ++ld) {
                EXPECT_EQ(0, SendBmic(m, h, false, 0x50, 0, ld, 1024).scsiStatus) << ld;
                EXPECT_EQ(0, SendBmic(m, h, false, 0x12, 0, ld, 3584).scsiStatus) << ld;
                EXPECT_EQ(0, SendBmic(m, h, false, 0x10, 0, ld, 512).scsiStatus) << ld;
            }
            for (std::uint32_t drive = 0; drive < 32; ++drive) {
                // Bytes 18 to 21 of the 11h answer are read as a little-endian map with one bit
                // per drive: bit 3 set means that drive 3 exists. The loop stops at 32 because the
                // map has no more bits, and 1u keeps the shift by 31 within an unsigned type.
                if (Common::GetLe32(id.data, 18) & (1u << drive)) {
                    // The drive index travels in the top byte of the parameter, so drive 3 is sent
                    // as 03000000h.
                    EXPECT_EQ(0, SendBmic(m, h, false, 0x15, drive << 24, 0, 3072).scsiStatus)
                        << drive;
                }
            }
            EXPECT_EQ(0, SendBmic(m, h, false, 0x64, 0, 0, 512).scsiStatus);
            EXPECT_EQ(0, SendBmic(m, h, false, 0x66, 0, 0, 2048).scsiStatus);
        }
        m.Close(h);
    }
    for (const auto& d : m.Disks()) EXPECT_GT(d.blocks, 0u) << d.path;
    // Sequence numbers start at 1, so a mark of 0 covers every command of the pass. The log text
    // is printed on failure to show which command was marked.
    EXPECT_TRUE(m.Log().StateChangesSince(0).empty()) << LogText(m);
    EXPECT_EQ(0u, sim::EncodingFaultCount());
}

}  // namespace
