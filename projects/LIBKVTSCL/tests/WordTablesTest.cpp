// The two word tables between attribute keys and command-line words: every row against its
// golden file, and the rows that break their neighbours' pattern.

#include <gtest/gtest.h>

#include <string>

#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "tests/support/Golden.h"

namespace {

using KVTSCL_PRIVATE::AttributeKeyToCLIWord;
using KVTSCL_PRIVATE::CLIValueToAttributeValue;

// Flattens the key table to one line per row, in the order the table iterates, so a row that is
// added, dropped or changed shows up as a difference from the golden text.
TEST(WordTables, EveryKeyWordRow) {
    std::string text;
    for (const auto& [key, word] : KVTSCL_PRIVATE::AttributeKeyWordTable())
        text += key + " -> " + word + "\n";
    kvt::test::ExpectGolden("perform/key-words.txt", text);
}

// The table has two levels: an attribute name, then the words accepted for it. Each word stands in
// quotes so that an empty word or a blank at its end stays visible in the golden text.
TEST(WordTables, EveryValueWordRow) {
    std::string text;
    for (const auto& [name, words] : KVTSCL_PRIVATE::AttributeValueWordTable())
        for (const auto& [word, value] : words)
            text += name + " \"" + word + "\" -> " + value + "\n";
    kvt::test::ExpectGolden("perform/value-words.txt", text);
}

// Every lookup here passes an empty device handle, so these words must come from the key alone. A
// key without a row comes back unchanged, and the match is exact: the lower-case spelling of
// ATTR_NAME_RAID and the one with a trailing blank are both returned as given.
TEST(WordTables, KeysToWords) {
    struct Case {
        const char* key;
        const char* word;
    };
    for (const Case& c : {
             // The interface rows are the irregular ones: ATTR_VALUE_INTERFACE_SAS_SMR_DM gives
             // the display text "SAS SMR-DM", while its 4K neighbour gives the underscored word
             // "sas_hdd_smr_dm_4k".
             Case{"ATTR_NAME_ARRAY_ACCELERATOR", "caching"},
             Case{"ATTR_NAME_RAID", "raid"},
             Case{"attr_name_raid", "attr_name_raid"},
             Case{"ATTR_NAME_RAID ", "ATTR_NAME_RAID "},
             Case{"ATTR_NAME_TARGET_COUNT", "ATTR_NAME_TARGET_COUNT"},
             Case{"", ""},
             Case{"ATTR_VALUE_INTERFACE_SAS_SMR_DM", "SAS SMR-DM"},
             Case{"ATTR_VALUE_INTERFACE_SAS_SMR_DM_4K", "sas_hdd_smr_dm_4k"},
             Case{"ATTR_VALUE_INTERFACE_SAS_4K", "sas_hdd_4k"},
             Case{"ATTR_VALUE_ARRAY_DRIVE_SAS_HDD_SMR_DM", "sas_hdd_smr_dm"},
             Case{"ATTR_VALUE_ARRAY_DRIVE_SAS_HDD_OPAL_SED_SMR_DM_4K",
                  "sas_hdd_opal_sed_smr_dm_4k"},
             // Shingled recording exists for SATA and SAS hard disks only.
             Case{"ATTR_VALUE_ARRAY_DRIVE_NVME_HDD_SMR_DM",
                  "ATTR_VALUE_ARRAY_DRIVE_NVME_HDD_SMR_DM"},
             Case{"ATTR_VALUE_ARRAY_DRIVE__HDD", "ATTR_VALUE_ARRAY_DRIVE__HDD"},
             Case{"ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_50", "high"},
             Case{"ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE", "None"},
         }) {
        // All rows share one expectation, so the trace is what tells which key failed.
        SCOPED_TRACE(c.key);
        EXPECT_EQ(AttributeKeyToCLIWord(Common::shared_ptr<Core::Device>(), c.key), c.word);
    }
}

// Only the SSD I/O bypass word follows the device: the maker's vendor ids give its own word.
TEST(WordTables, AccelerationModeWordFollowsTheControllersVendor) {
    struct Case {
        const char* vendor;
        const char* word;
    };
    // A null vendor stands for no controller at all, not for a controller with an empty vendor id.
    for (const Case& c : {Case{"ZL", "ssdbrisklane"}, Case{"Vantor", "ssdbrisklane"},
                          Case{"ZK", "ssdiobypass"}, Case{nullptr, "ssdiobypass"}}) {
        SCOPED_TRACE(c.vendor ? c.vendor : "empty handle");
        Common::shared_ptr<Core::Device> controller;
        // Without a vendor the handle stays empty, and the lookup must still answer, with the same
        // word as for a vendor id that has no special one.
        if (c.vendor) {
            controller = kvt_test::NewPlainDevice();
            controller->SetAttributeFromString("ATTR_NAME_CONTROLLER_NAME", "ctl");
            controller->SetAttributeFromString("ATTR_NAME_CONTROLLER_VENDOR_ID", c.vendor);
        }
        EXPECT_EQ(AttributeKeyToCLIWord(controller, "ATTR_NAME_ACCELERATION_MODE"), c.word);
        // The control: on the same handle, a key that does not depend on the vendor must keep its
        // one word.
        EXPECT_EQ(AttributeKeyToCLIWord(controller, "ATTR_NAME_RAID"), "raid");
    }
}

// The way back, from a typed word to the attribute value. A word the name has no row for is
// returned unchanged, and so is any word under a name without rows, such as ATTR_NAME_KEK_NAME.
TEST(WordTables, WordsToValues) {
    struct Case {
        const char* name;
        const char* word;
        const char* value;
    };
    // Case counts: "enable" is translated and "Enable" is not, while "KPW" and "kpw" both give
    // RAID 6. The read request size takes "3" as well as "512" for the same value.
    // ATTR_NAME_INTERFACE translates in both directions, and ATTR_NAME_NONSED_TYPE reduces a drive
    // type to its plain form, so the SATA_HDD_OPAL_SED_SMR_DM_4K value becomes the SATA_HDD one.
    for (const Case& c : {
             Case{"ATTR_NAME_ARRAY_ACCELERATOR", "enable", "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED"},
             Case{"ATTR_NAME_ARRAY_ACCELERATOR", "Enable", "Enable"},
             Case{"ATTR_NAME_RAID", "1+0tvl", "ATTR_VALUE_RAID_10TVL"},
             Case{"ATTR_NAME_RAID", "KPW", "ATTR_VALUE_RAID_6"},
             Case{"ATTR_NAME_RAID", "kpw", "ATTR_VALUE_RAID_6"},
             Case{"ATTR_NAME_RAID", "1+0 ", "1+0 "},
             Case{"ATTR_NAME_RAID", "", ""},
             Case{"ATTR_NAME_TARGET_COUNT", "?", "?"},
             Case{"ATTR_NAME_KEK_NAME", "enable", "enable"},
             Case{"ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE", "3",
                  "ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_512"},
             Case{"ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE", "512",
                  "ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_512"},
             Case{"ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE", "7", "7"},
             Case{"ATTR_NAME_SPINDOWN_SPARES_POLICY", "Enabled",
                  "ATTR_VALUE_SPINDOWN_SPARES_SUPPORTED_TRUE"},
             Case{"ATTR_NAME_SPINDOWN_SPARES_POLICY", "enable", "enable"},
             Case{"ATTR_NAME_WAIT_FOR_CACHE_ROOM", "enable", "ATTR_VALUE_WAIT_FOR_CACHE_ROOM_TRUE"},
             Case{"ATTR_NAME_PORT_PHY_LIMIT", "1.50gbps", "ATTR_VALUE_PORT_PHY_LIMIT_1GB"},
             Case{"ATTR_NAME_INTERFACE", "nvme_ssd_opal_sed",
                  "ATTR_VALUE_ARRAY_DRIVE_NVME_SSD_OPAL_SED"},
             Case{"ATTR_NAME_INTERFACE", "ATTR_VALUE_ARRAY_DRIVE_NVME_SSD_OPAL_SED",
                  "nvme_ssd_opal_sed"},
             Case{"ATTR_NAME_INTERFACE", "nvme_ssd_smr_dm", "nvme_ssd_smr_dm"},
             Case{"ATTR_NAME_NONSED_TYPE", "ATTR_VALUE_ARRAY_DRIVE_SATA_HDD_OPAL_SED_SMR_DM_4K",
                  "ATTR_VALUE_ARRAY_DRIVE_SATA_HDD"},
             Case{"ATTR_NAME_NONSED_TYPE", "ATTR_VALUE_ARRAY_DRIVE_NVME_SSD_4K",
                  "ATTR_VALUE_ARRAY_DRIVE_NVME_SSD"},
             Case{"ATTR_NAME_NONSED_TYPE", "sata_hdd", "sata_hdd"},
         }) {
        // Many rows share a name, so the trace needs the word too; the quotes tell "1+0 " from
        // "1+0" and show the empty word.
        SCOPED_TRACE(std::string(c.name) + " \"" + c.word + "\"");
        EXPECT_EQ(CLIValueToAttributeValue(c.name, c.word), c.value);
    }
}

}  // namespace
