// The feature-support publishers of the controller read over a simulated controller: rows from
// the feature pages or the identify data (and its generations), the RAID-mode gate and the
// capability-mask switches, the commands the managed-SED, SSD-caching, management-interface and
// activation publishers send, and reads bounded by the page and the reply.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "ControllerOnSimulator.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/PublishOFAProgress.h"
#include "STORAGEMOD/operations/src/reads/ReadArrayControllerInfo.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerRows.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "VELDMOD/core/src/ReenumerateContext.h"

namespace {

using Operations::WriteSetCapabilityMask;

// Model name that Start uses unless a test passes another. The management-interface test also
// relies on it as the model whose I2C interface is not probed.
constexpr char kFeaturePervan[] = "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001";
// A model whose I2C interface is probed (the schema's I2C-capable models).
constexpr char kI2CModel[] = "ATTR_VALUE_CONTROLLER_NAME_PORTELL_003";

// Builds the JSON for a machine with one controller, whose id ctl is the key that OnController
// uses later. The argument is a list of extra members without a leading comma; the comma is added
// just when there is something to append, since a trailing one would make the JSON invalid.
std::string FeatureMachine(const std::string& more) {
    return R"({"controllers": [{"id": "ctl", "slot": 2, "model": "ZK RA-420", "serial": "ZKT01",
        "firmware": "2.10", "cache": {"mib": 2048},
        "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000", "subdevice": "0x0100",
                "address": "0000:02:00.0"})" +
           (more.empty() ? std::string() : ", " + more) + "}]}";
}

// One field to set in a page override. The name has to belong to the structure that the same Page
// call names.
struct PageField {
    const char* field;
    std::uint64_t value;
};

// Fixture for the feature publishers. A test calls Start, shapes the simulated controller with
// Override, Page or ManagedSed, then calls Publish, which reads the identify data and pages afresh
// and runs one publisher on them. Rows stay on the controller between Publish calls, so a test can
// seed a row, or publish twice, to tell a row that was removed from one that was left alone. Start
// must come first, because the other helpers address the controller it creates.
class FeatureSupport : public storagetest::ControllerOnSimulator {
protected:
    // The switches are static members, so a value left by one test would carry over into the next
    // one in the same process. Resetting them here also covers a test that stopped early on a
    // failed assertion.
    void TearDown() override {
        WriteSetCapabilityMask::ResetSwitches();
        storagetest::ControllerOnSimulator::TearDown();
    }
    // A machine with one controller (replacing an earlier one) and its device below a root.
    void Start(const std::string& more = "", const char* name = kFeaturePervan) {
        StartController(FeatureMachine(more), name);
    }
    // Sets one field of a structure the simulated controller answers with; index picks the element
    // of an array field, as in pbFeaturesSupported 6. A publisher sees the change after the next
    // ReadInputs, because it works on the copies held by the fixture.
    void Override(const char* structure, const char* field, std::uint64_t value,
                  std::uint64_t index = 0) {
        OnController("ctl", [&](sim::Controller& c) {
            c.overrides.SetField(structure, field, value, index);
        });
    }
    // Page and sub-page answered in the layout of structure with wPageLength length.
    void Page(std::uint8_t page, std::uint8_t sub, const char* structure, std::uint16_t length,
              std::initializer_list<PageField> fields) {
        OnController("ctl", [&](sim::Controller& c) {
            sim::FeaturePageOverride& o = c.overrides.Page(page, sub);
            o.structure = structure;
            // The length is independent of the fields set below, so a test can give a value to a
            // field that lies beyond the page's end and check that it does not count.
            o.length = length;
            for (const PageField& f : fields) o.SetField(f.field, f.value);
        });
    }
    // Changes the managed-SED state in place, so whatever the callback does not touch keeps its
    // value from an earlier call.
    void ManagedSed(const std::function<void(sim::ManagedSedState&)>& change) {
        OnController("ctl", [&](sim::Controller& c) { change(c.managedSed); });
    }
    // The identify data and feature pages as the pass reads them.
    void ReadInputs() {
        SenseControllerCommand<IdentifyControllerTrait> identify;
        // A failed ASSERT in a helper returns from the helper and marks the test as failed; it
        // does not end the test body that called it.
        ASSERT_TRUE(identify.Execute(Controller()));
        identify_ = identify.GetBuffer();
        pagesSupported_ = Operations::IdentifySupportsFeaturePages(identify_);
        // Starting from fresh page data keeps the pages of an earlier controller out of the result
        // when the new one has no feature pages or the read below fails.
        pages_ = Operations::FeaturePageData();
        GetSenseFeaturePages pages;
        // The page command is sent just when the identify data announces feature pages. Its
        // failure is not an assertion: the page data then stays as freshly constructed.
        if (pagesSupported_ && pages.Execute(Controller()))
            std::memcpy(pages_.Bytes(), pages.GetBytes(),
                        std::min(pages_.ByteSize(), pages.GetBufferSize()));
    }
    using Publisher = void (*)(Schema::ArrayController&, const Operations::IdentifyData&,
                               const Operations::FeaturePageData&, bool);
    // Reads the inputs and runs one feature publisher (all of them by default).
    void Publish(Publisher publisher = &Operations::PublishControllerFeatures) {
        // Reading again on each call lets a test change an override and publish a second time
        // without further preparation.
        ReadInputs();
        // The mark is taken after the inputs are read, so Parameters reports what the publisher
        // itself sends and not the identify and page reads before it.
        mark_ = machine_->Log().Mark();
        publisher(Controller(), identify_, pages_, pagesSupported_);
    }
    // The parameters of the commands of an opcode since the last publisher started.
    std::vector<std::uint32_t> Parameters(std::uint8_t opcode) const {
        // The parameters come back in the order of the log, and the tests compare whole vectors,
        // so they check the order of the reads as well as their number. Rejected commands appear
        // too.
        std::vector<std::uint32_t> parameters;
        for (const sim::CommandRecord& r : machine_->Log().BmicSince(opcode, mark_))
            parameters.push_back(r.bmicParameter);
        return parameters;
    }
    // An empty result does not tell a row with empty text from an absent one; where that
    // difference matters the tests also ask Has.
    std::string Attr(const char* name) { return Controller().GetAttributeString(name); }
    bool Has(const char* name) { return Controller().HasAttribute(name); }
    // "TRUE", "FALSE" or "" (absent) for a yes/no row.
    std::string Flag(const char* name) {
        // Absence is checked first so that a row that was not written can be told from one written
        // as FALSE, a difference many tests below depend on. A value that is neither yes nor no
        // comes back with a question mark in front, so it matches no expectation and shows up in
        // the failure message.
        if (!Has(name)) return "";
        if (Controller().IsAttributeTrue(name)) return "TRUE";
        if (Controller().IsAttributeFalse(name)) return "FALSE";
        return "?" + Attr(name);
    }

    // Copy of the identify data from the last ReadInputs; the tests that call a publisher directly
    // pass it on.
    Operations::IdentifyData identify_;
    Operations::FeaturePageData pages_;
    // Result of the identify check in ReadInputs. It is handed to the publishers to choose between
    // the feature pages and the identify data as the source of the rows.
    bool pagesSupported_ = false;
    // Log position from which Parameters starts counting. Publish and PublishInterfaces move it.
    std::uint64_t mark_ = 0;
};

// Has to be a compile-time constant, because the last test also uses it as a template argument to
// look up fields of this structure.
constexpr char kRaidPage[] = "SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1";

// ---- RAID, erase, I/O and drive rows ----

TEST_F(FeatureSupport, KpwFollowsTheRaid6LevelOfTheIdentifyData) {
    // The values sit on both edges of the accepted range: 0xC0 and 0xC9 are its ends and give
    // TRUE, while 0xBF and 0xCA lie one step outside and give FALSE.
    for (const auto& [level, kpw] : {std::pair{0xBF, "FALSE"}, std::pair{0xC0, "TRUE"},
                                     std::pair{0xC9, "TRUE"}, std::pair{0xCA, "FALSE"}}) {
        SCOPED_TRACE(level);
        // With feature pages off, the publisher has to take these rows from the identify byte set
        // next.
        Start(R"("featurePages": false)");
        Override("IDENTIFY_CONTROLLER", "bRAID6Support", level);
        Publish(&Operations::PublishRaidFeatureSupport);
        // Both rows follow the same level, so they are expected to agree in each round.
        EXPECT_EQ(kpw, Flag(ATTR_NAME_IS_KPW_SUPPORTED));
        EXPECT_EQ(kpw, Flag(ATTR_NAME_INCONSISTENCY_REPAIR_POLICY_SUPPORTED));
    }
}

// The split-mirror bit is set in both rounds and just bit 26 of the flag word changes, so a FALSE
// in the second round can come from the software-RAID flag alone.
TEST_F(FeatureSupport, SoftwareRaidControllersSplitNoMirrors) {
    for (const bool softwareRaid : {false, true}) {
        SCOPED_TRACE(softwareRaid);
        Start(R"("featurePages": false)");
        Override("IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags",
                 0x00500000u | (softwareRaid ? 0x04000000u : 0u));
        Override("IDENTIFY_CONTROLLER", "pbFeaturesSupported", 0x40);  // byte 0: split mirror
        Publish();
        EXPECT_EQ(softwareRaid ? "TRUE" : "FALSE", Flag(ATTR_NAME_IS_SOFTWARE_RAID));
        EXPECT_EQ(softwareRaid ? "FALSE" : "TRUE", Flag(ATTR_NAME_SPLIT_MIRROR_SUPPORTED));
    }
}

// The RAID page's rows, each read only within the page: a 4-byte field cut by wPageLength keeps
// only its bytes inside the page.
TEST_F(FeatureSupport, RaidPageRowsReadOnlyWhatThePageHolds) {
    // A page length and the rows that depend on how many bytes of the RAID level bitmap it
    // includes. The rows from the first three bytes are the same for each length and are checked
    // with literals.
    struct Case {
        std::uint16_t length;
        const char* nway;
        const char* kpw;
        const char* raid50;
        const char* raid60;
    };
    // The bitmap starts at data byte 4 and is stored low byte first, so 0x0590 is 90 05 00 00.
    // Length 4 holds none of it and it reads as 0. Length 5 holds the byte 0x90, which gives KPW
    // and RAID 50. Length 8 holds it all, and 0x05 in the second byte adds n-way mirroring and
    // RAID 60.
    for (const Case& c :
         {Case{4, "FALSE", "FALSE", "FALSE", "FALSE"}, Case{5, "FALSE", "TRUE", "TRUE", "FALSE"},
          Case{8, "TRUE", "TRUE", "TRUE", "TRUE"}}) {
        SCOPED_TRACE(c.length);
        Start();
        Page(0x02, 0x01, kRaidPage, c.length,
             {{"bFlags", 0x53},
              {"bFlags2", 0x74},
              {"bFlagsForSpares", 0x09},
              {"dwRAIDLevelSupportBitmap", 0x0590}});
        Publish(&Operations::PublishRaidFeatureSupport);
        // bFlags 0x53: MPG, clear configuration, reorder, split mirror; not online split.
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_MPG_SUPPORTED));
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_CLEAR_CONTROLLER_CONFIG_SUPPORTED));
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_FIRMWARE_SUPPORTS_REORDER_COMMAND));
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_SPLIT_MIRROR_SUPPORTED));
        EXPECT_EQ("FALSE", Flag(ATTR_NAME_ONLINE_SPLIT_MIRROR_SUPPORTED));
        // bFlags2 0x74: overprovisioning, parity RAID, 4K, minimum strip size.
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_SUPPORTED));
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION_SUPPORTED));
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_4K_RAID_SUPPORTED));
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED));
        // Both spare rows come from bFlagsForSpares, which is the third data byte and so lies
        // inside even the shortest page used here.
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_ROAMING_SPARES_SUPPORTED));
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_SPINDOWN_SPARES_SUPPORTED));
        // dwRAIDLevelSupportBitmap 0x0590 read from as many bytes as the page holds.
        EXPECT_EQ(c.nway, Flag(ATTR_NAME_NWAY_MIRRORING_SUPPORTED));
        EXPECT_EQ(c.kpw, Flag(ATTR_NAME_IS_KPW_SUPPORTED));
        EXPECT_EQ(c.kpw, Flag(ATTR_NAME_INCONSISTENCY_REPAIR_POLICY_SUPPORTED));
        EXPECT_EQ(c.raid50, Flag(ATTR_NAME_RAID_50_SUPPORTED));
        EXPECT_EQ(c.raid60, Flag(ATTR_NAME_RAID_60_SUPPORTED));
    }
}

// Rows from dwEvenMoreControllerFlags and dwExtraControllerFlags count only where the identify
// data reaches them: never in the classic generation, the first from a fixed length above 268,
// the second above 286.
TEST_F(FeatureSupport, LaterIdentifyFlagWordsCountOnlyWhereTheDataReachesThem) {
    // Rows taken from dwEvenMoreControllerFlags when there are no feature pages. They are expected
    // to switch together, since all the bits behind them are set below.
    const char* const evenMoreRows[] = {
        ATTR_NAME_ROAMING_SPARES_SUPPORTED,
        ATTR_NAME_IS_ROLLBACK_SUPPORTED,
        ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED,
        ATTR_NAME_ENHANCED_RPI_SUPPORTED,
        ATTR_NAME_RAPID_REBUILD_SUPPORTED,
        ATTR_NAME_GASGAUGE_SUPPORTED,
        ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED,
        ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED,
        ATTR_NAME_IO_BYPASS_SUPPORTED,
        ATTR_NAME_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL};
    // Rows taken from dwExtraControllerFlags, the word that needs the longer fixed structure.
    // Logical-drive erase also depends on this word but is checked apart, because its bit has the
    // opposite sense.
    const char* const extraRows[] = {ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_SUPPORTED,
                                     ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED,
                                     ATTR_NAME_CLEAR_CONTROLLER_CONFIG_SUPPORTED,
                                     ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED,
                                     ATTR_NAME_MODIFY_REBUILD_MODE_SUPPORTED,
                                     ATTR_NAME_ALL_RAID_RPI_SUPPORTED,
                                     ATTR_NAME_BMIC_SENSOR_SUPPORTED,
                                     ATTR_NAME_HBA_MODE_LED_SUPPORT,
                                     ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED,
                                     ATTR_NAME_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED,
                                     ATTR_NAME_LONG_BOX_CONNECTOR_NAME_SUPPORTED,
                                     ATTR_NAME_DCACHE_ERROR_HANDLING_SUPPORTED,
                                     ATTR_NAME_ICACHE_ERROR_HANDLING_SUPPORTED};
    // An identify generation and length, with whether each of the two flag words is expected to
    // count.
    struct Case {
        const char* config;
        std::uint64_t fixedLength;
        bool evenMore;
        bool extra;
    };
    // The classic round claims 1024 bytes, far above both limits, so its FALSE rows can come just
    // from the generation. 268 is not above the first limit; 286 is above the first but not the
    // second; 287 is the shortest length at which both words count.
    for (const Case& c :
         {Case{R"("featurePages": false, "classicIdentify": true)", 1024, false, false},
          Case{R"("featurePages": false)", 268, false, false},
          Case{R"("featurePages": false)", 286, true, false},
          Case{R"("featurePages": false)", 287, true, true}}) {
        SCOPED_TRACE(std::string(c.config) + " " + std::to_string(c.fixedLength));
        Start(c.config);
        Override("IDENTIFY_CONTROLLER", "dwFixedStructureLength", c.fixedLength);
        // Every bit but the feature pages' (31).
        Override("IDENTIFY_CONTROLLER", "dwEvenMoreControllerFlags", 0x7FFFFFFF);
        // Sets each bit except bit 6, the one that denies logical-drive erase. With that bit
        // clear, the erase row is TRUE as soon as the word counts.
        Override("IDENTIFY_CONTROLLER", "dwExtraControllerFlags", 0xFFFFFFBF);
        Publish();
        // Confirms that the rows below come from the identify data. Bit 31 was left out of the
        // flag word for this reason, as it would announce feature pages and change the source.
        EXPECT_FALSE(pagesSupported_);
        for (const char* row : evenMoreRows)
            EXPECT_EQ(c.evenMore ? "TRUE" : "FALSE", Flag(row)) << row;
        for (const char* row : extraRows) EXPECT_EQ(c.extra ? "TRUE" : "FALSE", Flag(row)) << row;
        // The bit says "no logical-drive erase": clear, it counts only where the word does.
        EXPECT_EQ(c.extra ? "TRUE" : "FALSE", Flag(ATTR_NAME_LOGICAL_DRIVE_ERASE_SUPPORTED));
    }
}

TEST_F(FeatureSupport, ErasePageRowsAndTheSanitizeLock) {
    constexpr char kErasePage[] = "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE";
    // A page length and lock byte with the expected lock rows; sanitizeRows says whether the
    // length reaches bSanitizeEraseSupport at all.
    struct Case {
        std::uint16_t length;
        std::uint64_t lock;
        const char* freeze;
        const char* antifreeze;
        bool sanitizeRows;
    };
    // The lock byte is the third data byte. At length 2 its 0x03 lies outside, so both lock rows
    // are FALSE although both bits are set. At length 3, 0x02 gives antifreeze and 0x01 gives
    // freeze. Length 1 cuts off the sanitize byte too.
    for (const Case& c :
         {Case{2, 0x03, "FALSE", "FALSE", true}, Case{3, 0x02, "FALSE", "TRUE", true},
          Case{3, 0x01, "TRUE", "FALSE", true}, Case{1, 0x03, "FALSE", "FALSE", false}}) {
        SCOPED_TRACE(std::to_string(c.length) + " " + std::to_string(c.lock));
        Start();
        Page(0x04, 0x02, kErasePage, c.length,
             {{"bWriteEraseSupport", 0x06},
              {"bSanitizeEraseSupport", 0x05},
              {"bSanitizeLockSupport", c.lock}});
        Publish(&Operations::PublishEraseAndRebuildFeatureSupport);
        EXPECT_EQ("FALSE", Flag(ATTR_NAME_DRIVE_ERASE_ON_RAID));
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_DRIVE_ERASE_ON_HBA));
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_DRIVE_ERASE_ON_MIXED));
        // When the page ends before the sanitize byte these rows are absent, unlike the lock rows,
        // which are written as FALSE. A reader can thus tell an unanswered question from a no.
        EXPECT_EQ(c.sanitizeRows ? "TRUE" : "", Flag(ATTR_NAME_SANITIZE_ON_RAID));
        EXPECT_EQ(c.sanitizeRows ? "FALSE" : "", Flag(ATTR_NAME_SANITIZE_ON_HBA));
        EXPECT_EQ(c.freeze, Flag(ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED));
        EXPECT_EQ(c.antifreeze, Flag(ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED));
    }
    // Without the page none of its rows is written; from the identify data the fixed ones are.
    Start();
    // Feature pages remain supported here and just this one is gone, which is a different case
    // from a controller without any pages.
    OnController("ctl", [](sim::Controller& c) { c.overrides.RemovePage(0x04, 0x02); });
    Publish(&Operations::PublishEraseAndRebuildFeatureSupport);
    EXPECT_EQ("", Flag(ATTR_NAME_DRIVE_ERASE_ON_RAID));
    EXPECT_EQ("", Flag(ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED));
    // The sensor row does not depend on the erase page, so it is still written.
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_BMIC_SENSOR_SUPPORTED));
    Start(R"("featurePages": false)");
    Publish(&Operations::PublishEraseAndRebuildFeatureSupport);
    // These two values are constants of the identify path: no override feeds them in this round.
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_DRIVE_ERASE_ON_RAID));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_DRIVE_ERASE_ON_HBA));
    EXPECT_EQ("", Flag(ATTR_NAME_SANITIZE_ON_RAID));
}

TEST_F(FeatureSupport, DriveRowsWithoutTheDrivePageKeepTheEarlierNcq) {
    Start();
    // Takes the drive page away while the controller still reports feature pages.
    OnController("ctl", [](sim::Controller& c) { c.overrides.RemovePage(0x06, 0x01); });
    // Seeds a TRUE that the publisher must leave as it is. Had it written a default, the row would
    // have become FALSE.
    Controller().SetAttributeFromString(ATTR_NAME_NCQ_SUPPORTED,
                                        Operations::Rows::YesNo(ATTR_NAME_NCQ_SUPPORTED, true));
    Publish(&Operations::PublishDriveFeatureSupport);
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_NCQ_SUPPORTED));
    // The three rows show three outcomes for the same absent page: NCQ keeps its earlier value,
    // long product ids become FALSE and the SED row is not written.
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_DRIVE_LONG_PRODUCT_ID_SUPPORT));
    EXPECT_EQ("", Flag(ATTR_NAME_SED_INFO_SUPPORTED));

    // Drive and carrier authentication is the one OEM's only.
    for (const char* oem :
         {ATTR_VALUE_CONTROLLER_OEM_ID_VANTOR, "ATTR_VALUE_CONTROLLER_OEM_ID_QPN"}) {
        SCOPED_TRACE(oem);
        Start();
        Page(0x06, 0x01, "SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1", 3, {{"bFlags3", 0x01}});
        // The publisher takes the OEM from the controller's attribute, so it has to be set before
        // Publish. The page bit is the same in both rounds and the OEM alone decides the row.
        Controller().SetAttributeFromString(ATTR_NAME_CONTROLLER_OEM_ID, oem);
        Publish(&Operations::PublishDriveFeatureSupport);
        // Comparing through std::string compares the text; two char pointers would be compared by
        // address.
        EXPECT_EQ(std::string(oem) == ATTR_VALUE_CONTROLLER_OEM_ID_VANTOR ? "TRUE" : "FALSE",
                  Flag(ATTR_NAME_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT));
        // Here the page is present with no NCQ bit set, so FALSE is written, in contrast to the
        // first part, where the absent page left the row alone.
        EXPECT_EQ("FALSE", Flag(ATTR_NAME_NCQ_SUPPORTED));
    }
}

// A controller that leaves RAID mode: of the RAID rows only clearing the configuration remains,
// the rows outside the gate are still written, and SSD caching says nothing at all.
TEST_F(FeatureSupport, OutsideRaidModeOnlyTheUngatedRowsAreWritten) {
    Start();
    Page(0x01, 0x02, "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE", 20, {{"bFlags", 0x20}});
    // A first pass in RAID mode puts the rows in place. Without it, their absence after the mode
    // change would prove nothing.
    Publish();
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_SSD_CACHING_SUPPORTED));
    EXPECT_TRUE(Has(ATTR_NAME_PARITY_RAID_SUPPORTED));
    EXPECT_TRUE(Has(ATTR_NAME_VOD_SUPPORTED));
    // These rows are taken away by hand so that the second pass has to show whether it writes
    // them: the sensor and MPS rows must come back and the caching rows must not. The RAID rows
    // stay in place, so their absence later has to come from the calls below.
    for (const char* name : {ATTR_NAME_BMIC_SENSOR_SUPPORTED, ATTR_NAME_MPS_MRRS_SUPPORTED,
                             ATTR_NAME_SSD_CACHING_SUPPORTED, ATTR_NAME_SSD_CACHING_VERSION})
        Controller().RemoveAttribute(name);

    Override("IDENTIFY_CONTROLLER", "bCurrentControllerMode", 1);
    ReadInputs();
    Schema::ArrayController& controller = Controller();
    // The publishers ask the controller whether RAID mode is active, and that state is set from
    // the identify data here. Publish does not do it, so this call has to come between the
    // override and the second pass.
    ApplyFeaturePages(controller, identify_, pages_, pagesSupported_);
    // Without this precondition the checks that follow would be run against a controller still in
    // RAID mode.
    ASSERT_FALSE(controller.IsRaidModeActive());
    Publish();
    for (const char* name :
         {ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_SUPPORTED, ATTR_NAME_ROAMING_SPARES_SUPPORTED,
          ATTR_NAME_SPINDOWN_SPARES_SUPPORTED, ATTR_NAME_FIRMWARE_SUPPORTS_REORDER_COMMAND,
          ATTR_NAME_MPG_SUPPORTED, ATTR_NAME_PARITY_RAID_SUPPORTED,
          ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION_SUPPORTED, ATTR_NAME_NWAY_MIRRORING_SUPPORTED,
          ATTR_NAME_SPLIT_MIRROR_SUPPORTED, ATTR_NAME_ONLINE_SPLIT_MIRROR_SUPPORTED,
          ATTR_NAME_IS_KPW_SUPPORTED, ATTR_NAME_INCONSISTENCY_REPAIR_POLICY_SUPPORTED,
          ATTR_NAME_RAID_50_SUPPORTED, ATTR_NAME_RAID_60_SUPPORTED, ATTR_NAME_4K_RAID_SUPPORTED,
          ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED})
        EXPECT_FALSE(Has(name)) << name;
    EXPECT_TRUE(Has(ATTR_NAME_CLEAR_CONTROLLER_CONFIG_SUPPORTED));
    EXPECT_TRUE(Has(ATTR_NAME_BMIC_SENSOR_SUPPORTED));
    EXPECT_TRUE(Has(ATTR_NAME_MPS_MRRS_SUPPORTED));
    EXPECT_TRUE(Has(ATTR_NAME_DRIVE_ERASE_ON_RAID));
    EXPECT_FALSE(Has(ATTR_NAME_SSD_CACHING_SUPPORTED));
    EXPECT_FALSE(Has(ATTR_NAME_SSD_CACHING_VERSION));
    // 0xC1 is the opcode of the cache-RAM read that the caching publisher sends when caching is
    // supported.
    EXPECT_TRUE(Parameters(0xC1).empty()) << "no cache-RAM read either";
}

TEST_F(FeatureSupport, CapabilityMaskSwitchesOverrideTheController) {
    // Sanitize off: FALSE from either source.
    for (const bool pages : {true, false}) {
        SCOPED_TRACE(pages);
        // Both sources are prepared in both rounds and the feature-page setting decides which is
        // read. The page bits would give sanitize support, and so would bit 11 of the extra flag
        // word.
        Start(pages ? "" : R"("featurePages": false)");
        Page(0x04, 0x01, "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1", 4, {{"bFlags1", 0x84}});
        // The extra flag word counts from a fixed length of 287 on, so the length is raised well
        // above that to make its sanitize bit visible.
        Override("IDENTIFY_CONTROLLER", "dwFixedStructureLength", 1024);
        Override("IDENTIFY_CONTROLLER", "dwExtraControllerFlags", 0x800);
        Publish(&Operations::PublishEraseAndRebuildFeatureSupport);
        // Shows that the source itself says yes, so the FALSE after the switch is turned off can
        // be put down to the switch.
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED));
        WriteSetCapabilityMask::SanitizeSupport = false;
        Publish(&Operations::PublishEraseAndRebuildFeatureSupport);
        EXPECT_EQ("FALSE", Flag(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED));
        // The page's 0x84 also carries drive erase, whereas the identify data has nothing set for
        // it. The switch leaves both answers unchanged.
        EXPECT_EQ(pages ? "TRUE" : "FALSE", Flag(ATTR_NAME_DRIVE_ERASE_SUPPORTED))
            << "the other rows stay";
        // Needed inside the loop: the next round again expects TRUE before it turns the switch
        // off.
        WriteSetCapabilityMask::ResetSwitches();
    }

    // Brisklane off: I/O bypass FALSE from the identify data, from the page as the page says.
    for (const bool pages : {true, false}) {
        SCOPED_TRACE(pages);
        // The two sources treat this switch differently, so each round gives I/O bypass a set bit
        // in the source it reads: bit 1 of the page's bFlags or bit 17 of the identify word.
        Start(pages ? "" : R"("featurePages": false)");
        Page(0x08, 0x01, "SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1", 1, {{"bFlags", 0x02}});
        if (!pages) Override("IDENTIFY_CONTROLLER", "dwEvenMoreControllerFlags", 0x20000);
        WriteSetCapabilityMask::BrisklaneSupport = false;
        Publish(&Operations::PublishIoFeatureSupport);
        EXPECT_EQ(pages ? "TRUE" : "FALSE", Flag(ATTR_NAME_IO_BYPASS_SUPPORTED));
        WriteSetCapabilityMask::ResetSwitches();
    }

    // Lumbrel off: only SSD caching FALSE, nothing else of it and no cache-RAM read.
    Start(R"("featurePages": false)");
    // Byte 6 holds the caching feature bits and byte 7 the version. With the switch on, the same
    // values publish a version and size rows, as the identify test further down shows.
    Override("IDENTIFY_CONTROLLER", "pbFeaturesSupported", 0x1F, 6);
    Override("IDENTIFY_CONTROLLER", "pbFeaturesSupported", 2, 7);
    WriteSetCapabilityMask::LumbrelSupport = false;
    Publish(&Operations::PublishSsdCachingSupport);
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_SSD_CACHING_SUPPORTED));
    EXPECT_FALSE(Has(ATTR_NAME_SSD_CACHING_VERSION));
    EXPECT_FALSE(Has(ATTR_NAME_SSD_CACHING_MAX_STRIP_SIZE_KB));
    EXPECT_TRUE(Parameters(0xC1).empty());
}

// ---- connectivity, firmware services and command pages ----

TEST_F(FeatureSupport, NvmeStripSizeOnlyWithNvmeConfiguration) {
    // The maximum strip size is 256 in both pages. With bit 0 set it is published; with 0x02 alone
    // both NVMe rows are FALSE and the size is left out.
    for (const auto& [flags, configuration] : {std::pair{0x03, true}, std::pair{0x02, false}}) {
        SCOPED_TRACE(flags);
        Start();
        // The cast is needed because flags is an int variable and brace initialisation does not
        // accept an implicit narrowing to an unsigned type.
        Page(0x0D, 0x01, "SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1", 4,
             {{"bNVMeFlags", static_cast<std::uint64_t>(flags)}, {"wMaxNVMeStripSize", 256}});
        Publish(&Operations::PublishNVMeFeatureSupport);
        EXPECT_EQ(configuration ? "TRUE" : "FALSE", Flag(ATTR_NAME_CONTROLLER_SUPPORTS_NVME));
        EXPECT_EQ(configuration ? "TRUE" : "FALSE",
                  Flag(ATTR_NAME_CONTROLLER_SUPPORTS_NVME_CONFIGURATION));
        EXPECT_EQ(configuration ? "256" : "", Attr(ATTR_NAME_NVME_MAX_STRIPSIZE_KB));
    }
}

TEST_F(FeatureSupport, DebugTokenInvalidationNeedsBothSubcommands) {
    // 0x02 and 0x04 each offer one of the two subcommands, and just 0x06, which has both bits,
    // gives TRUE. A test for any common bit would wrongly pass the first two.
    for (const auto& [subcommands, supported] :
         {std::pair{0x02, "FALSE"}, std::pair{0x04, "FALSE"}, std::pair{0x06, "TRUE"}}) {
        SCOPED_TRACE(subcommands);
        Start();
        Page(0x0E, 0x0C, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_C_SECURITY", 4,
             {{"dwSupportedSubcommands", static_cast<std::uint64_t>(subcommands)}});
        Publish(&Operations::PublishMiscellaneousFeatureSupport);
        EXPECT_EQ(supported, Flag(ATTR_NAME_DEBUG_TOKEN_INVALIDATION_SUPPORTED));
    }
}

// Covers a default with a known name, one without, and one written as empty text. The bitmaps are
// published as plain decimal numbers, so 0x1F becomes 31 and 0x0E becomes 14.
TEST_F(FeatureSupport, ConnectivityRateLimitsAndTheirDefaults) {
    constexpr char kPage[] = "SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1";
    Start();
    Page(0x05, 0x01, kPage, 8,
         {{"bFlags", 0x01},
          {"bFlags2", 0x22},
          {"bHighRateLimitDefault", 0x07},
          {"bSupportedHighRateBitmap", 0x1F},
          {"bInternalPCIeRateLimitDefault", 6},
          {"bInternalPCIeSupportedRateBitmap", 0x0E},
          {"bExternalPCIeRateLimitDefault", 4}});
    Publish(&Operations::PublishConnectivityFeatureSupport);
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_DUAL_DOMAIN_ENABLED));
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_MULTI_PATH_SUPPORTED));
    // Code 0x07 has no name for the high rate limit, yet the row must exist with empty text. Attr
    // alone would also return empty text for an absent row, hence the check with Has.
    EXPECT_TRUE(Has(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_DEFAULT));
    EXPECT_EQ("", Attr(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_DEFAULT)) << "written empty";
    EXPECT_EQ("31", Attr(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_BITMAP));
    // Code 6 has no generation name either, but for the internal PCIe limit this gives the
    // explicit unknown value instead of empty text. Code 4 on the external side maps to generation
    // 4.
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_PORT_INTERNAL_PCIE_RATE_LIMIT_DEFAULT_UNKNOWN,
              Attr(ATTR_NAME_CONTROLLER_PORT_INTERNAL_PCIE_RATE_LIMIT_DEFAULT));
    EXPECT_EQ("14", Attr(ATTR_NAME_CONTROLLER_PORT_INTERNAL_PCIE_RATE_LIMIT_BITMAP));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_PORT_EXTERNAL_PCIE_RATE_LIMIT_DEFAULT_GEN_4,
              Attr(ATTR_NAME_CONTROLLER_PORT_EXTERNAL_PCIE_RATE_LIMIT_DEFAULT));

    // A page with bFlags only: no rate limit, so no values.
    Start();
    // bFlags2 is set to the same 0x22 as before but lies past a length of 1, so it counts as 0 and
    // the rate-limit and boot-connector rows turn FALSE.
    Page(0x05, 0x01, kPage, 1, {{"bFlags", 0x01}, {"bFlags2", 0x22}});
    Publish(&Operations::PublishConnectivityFeatureSupport);
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED));
    EXPECT_FALSE(Has(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_DEFAULT));
}

// Runs all the publishers without overriding a page, so the values of the first half rest on what
// the simulated controller answers by itself. A change to its default pages shows up here.
TEST_F(FeatureSupport, CommandPagesOfTheSimulatedController) {
    Start();
    Publish();
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CONFIG));
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CMD_GET_DEFAULTS));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_DEFAULT,
              Attr(ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT));
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_DEBUG_TOKEN_INVALIDATION_SUPPORTED));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_IS_SOFTWARE_RAID));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_SMR_VIRTUALIZATION_SUPPORTED));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_SPDM_GET_AUTHORITY_KEY_ID_SUPPORTED));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED));

    // Without feature pages the page-only rows are FALSE and the reboot row is not written.
    Start(R"("featurePages": false)");
    Publish();
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CONFIG));
    // The same row is FALSE above, where the page answered. Here it is absent, so the two cases
    // stay distinguishable.
    EXPECT_EQ("", Flag(ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_CONTROLLER_SUPPORTS_REBOOT_REASONS));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_ID_PHYS_DRIVE_INFO_SUPPORTED));
    // Debug-token invalidation is likewise left out without pages, while the rows around it fall
    // back to FALSE.
    EXPECT_EQ("", Flag(ATTR_NAME_DEBUG_TOKEN_INVALIDATION_SUPPORTED));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_CONTROLLER_OFA_SUPPORTED));
}

// ---- managed SED and SPDM ----

TEST_F(FeatureSupport, ManagedSedModeDecidesTheReadsSent) {
    // A mode byte and the parameters of the 0xE8 reads it must lead to, in order.
    struct Case {
        std::uint8_t mode;
        std::vector<std::uint32_t> sent;
    };
    // Bit 3 sends read 1 before the others. Bit 0 sends read 2 and then the identifier read 4.
    // With bit 2 as well, read 6 comes before 2, and 8 replaces 4. So 0x0D, which is 8 + 4 + 1,
    // gives 1, 6, 2, 8, and mode 0 sends nothing.
    for (const Case& c : {Case{0x01, {2, 4}}, Case{0x05, {6, 2, 8}}, Case{0x08, {1}},
                          Case{0x0D, {1, 6, 2, 8}}, Case{0x00, {}}}) {
        SCOPED_TRACE(int{c.mode});
        Start();
        ManagedSed([&](sim::ManagedSedState& m) {
            // Support comes from the feature byte and not from the mode, so the supported row is
            // TRUE even in the round with mode 0.
            m.features = 0x01;
            m.mode = c.mode;
            m.masterKeyIdentifier = "MK-7";
        });
        Publish(&Operations::PublishManagedSedStatus);
        EXPECT_EQ(c.sent, Parameters(0xE8));
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED));
        EXPECT_EQ((c.mode & 0x01) ? "TRUE" : "FALSE",
                  Flag(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED));
        // The lockout timer comes with read 1, so it follows bit 3 and is present even when
        // managed SED is not enabled, as in mode 0x08.
        EXPECT_EQ((c.mode & 0x08) != 0,
                  Has(ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_LOCKOUT_TIMER));
        EXPECT_EQ((c.mode & 0x01) != 0, Has(ATTR_NAME_CONTROLLER_MANAGED_SED_REKEYING));
        if (c.mode == 0x01) {
            // Read 4 delivers the identifier as text, which is published unchanged.
            EXPECT_EQ("MK-7", Attr(ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER));
        }
        if (c.mode == 0x05) {
            // Read 8 delivers the identifier as bytes, published as two hexadecimal digits each:
            // M, K, the hyphen and 7 are 4D, 4B, 2D and 37.
            EXPECT_EQ("4D4B2D37", Attr(ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER));
        }
    }
}

TEST_F(FeatureSupport, ManagedSedRowsFromTheStateRead) {
    Start();
    ManagedSed([](sim::ManagedSedState& m) {
        m.features = 0x11;
        // Mode 0x0D is the richest of the modes above and sends all four reads 1, 6, 2 and 8, so
        // that each group of rows can be checked at once.
        m.mode = 0x0D;
        m.passwordStatus = 0x02;
        m.attemptsLeft = 3;
        m.lockoutTimer = 900;
        // 0x204 has bits 2 and 9 set. Bit 9 lies in the second byte, so the two activity rows
        // expected to be TRUE show that the status is read wider than one byte.
        m.status = 0x204;
        m.kmsAction = 7;
        // Bytes that are not printable text. The expected 0ABC01 shows that the leading zero of a
        // byte is kept and that the digits are upper case.
        m.masterKeyIdentifier = std::string("\x0A\xBC\x01", 3);
    });
    Publish(&Operations::PublishManagedSedStatus);
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_CONTROLLER_MANAGED_SED_LOCAL_MODE_SUPPORT));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_CONTROLLER_MANAGED_SED_REMOTE_MODE_ADAPTER_PASSWORD_SUPPORT));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_SET));
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_SUSPENDED));
    EXPECT_EQ("3", Attr(ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_UNLOCK_ATTEMPTS_LEFT));
    EXPECT_EQ("900", Attr(ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_LOCKOUT_TIMER));
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_CONTROLLER_MANAGED_SED_REKEYING));
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CREATE_KEY));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_REKEY));
    // Action 7 has no name, so the row gets the unknown value; it is not left out.
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_MANAGED_SED_KMS_ACTION_UNKNOWN,
              Attr(ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_ACTION));
    EXPECT_EQ("0ABC01", Attr(ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER));

    // A failing key-manager read: no activity row and no identifier, the rest as before; the
    // key-manager action keeps its last value.
    machine_->Inject(sim::Fault::Reject().OnBmic(0xE8, 6));
    Publish(&Operations::PublishManagedSedStatus);
    // The rejected read 6 is still in the log, and reads 2 and 8 do not follow it: the failure
    // ends the sequence.
    EXPECT_EQ((std::vector<std::uint32_t>{1, 6}), Parameters(0xE8));
    // The first pass wrote such rows on this same controller, so the failing pass has to remove
    // them; activity from an earlier read must not look current.
    for (const char* name : {ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
                             ATTR_NAME_CONTROLLER_MANAGED_SED_UNLOCKING_OR_IMPORTING,
                             ATTR_NAME_CONTROLLER_MANAGED_SED_REKEYING,
                             ATTR_NAME_CONTROLLER_MANAGED_SED_FOREIGN_SEDS_PRESENT,
                             ATTR_NAME_CONTROLLER_MANAGED_SED_SECURING_VOLUME,
                             ATTR_NAME_CONTROLLER_MANAGED_SED_TAKING_OWNERSHIP,
                             ATTR_NAME_CONTROLLER_MANAGED_SED_REVERTING_OR_DISABLING,
                             ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_MASTER_KEY,
                             ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_REKEY,
                             ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CREATE_KEY,
                             ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER})
        EXPECT_FALSE(Has(name)) << name;
    // This row comes from read 1, which succeeded before the failure, so it is still there.
    EXPECT_EQ("3", Attr(ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_UNLOCK_ATTEMPTS_LEFT));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_MANAGED_SED_KMS_ACTION_UNKNOWN,
              Attr(ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_ACTION));

    // An empty extended identifier publishes empty text.
    machine_->ClearFaults();
    // The other fields keep their values, so the mode still leads to the extended identifier read,
    // which now returns nothing.
    ManagedSed([](sim::ManagedSedState& m) { m.masterKeyIdentifier.clear(); });
    // After the failed pass the identifier row is absent, so its presence now shows that this pass
    // wrote it.
    Publish(&Operations::PublishManagedSedStatus);
    EXPECT_TRUE(Has(ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER));
    EXPECT_EQ("", Attr(ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER));
}

TEST_F(FeatureSupport, WithoutFeaturePagesNoManagedSedReadAndNoSpdm) {
    Start(R"("featurePages": false)");
    ManagedSed([](sim::ManagedSedState& m) {
        // The feature and mode bytes would lead to several reads on a controller with feature
        // pages, so the empty list is the result of the page gate.
        m.features = 0x01;
        m.mode = 0x0F;
    });
    Publish();
    EXPECT_TRUE(Parameters(0xE8).empty());
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED));
    // Support is answered with FALSE, but the state behind it is not known and so is not
    // published.
    EXPECT_FALSE(Has(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_SPDM_GET_CONTROLLER_INFO_SUPPORTED));

    Start();
    // One byte with one bit set. The other SPDM rows must be FALSE, which shows that each row
    // tests its own bit.
    Page(0x0E, 0x0D, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_0D_SPDM", 1, {{"bFlags", 0x20}});
    Publish(&Operations::PublishSpdmSupport);
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_SPDM_GET_AUTHORITY_KEY_ID_SUPPORTED));
    for (const char* name :
         {ATTR_NAME_SPDM_GET_CONTROLLER_INFO_SUPPORTED, ATTR_NAME_SPDM_GET_SLOT_INFO_SUPPORTED,
          ATTR_NAME_SPDM_GET_CERT_CHAIN_SUPPORTED, ATTR_NAME_SPDM_SET_SECURITY_CERT_SUPPORTED,
          ATTR_NAME_SPDM_SET_INVALIDATE_SLOT_SUPPORTED})
        EXPECT_EQ("FALSE", Flag(name)) << name;
}

// ---- SSD caching ----

TEST_F(FeatureSupport, SsdCachingFromTheCachePage) {
    constexpr char kPage[] = "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE";
    // A page length and flag byte with the rows that change with them.
    struct Case {
        std::uint16_t length;
        std::uint64_t flags;
        const char* maxStripe;  // "" when not written
        const char* line64;
        const char* line128;
    };
    // 0xBE has bit 7, a configurable cache line: at length 20 the line sizes come from the bitmap
    // 0x06, giving 128 KB but not 64 KB, and no maximum stripe size is written. At length 15 that
    // bitmap and the sizes are cut, so the 64 KB defaults apply. 0x3E lacks bit 7, so the stripe
    // size 4096 is published and the bitmap is ignored.
    for (const Case& c :
         {Case{20, 0xBE, "", "FALSE", "TRUE"}, Case{15, 0xBE, "64", "TRUE", "FALSE"},
          Case{20, 0x3E, "4096", "TRUE", "FALSE"}}) {
        SCOPED_TRACE(c.length);
        Start();
        Page(0x01, 0x02, kPage, c.length,
             {{"bFlags", c.flags},
              {"bLUCacheVersion", 2},
              {"dwMaxStripSize", 1024},
              {"dwMinStripSize", 16},
              {"dwMaxStripeSize", 4096},
              {"dwMinStripeSize", 32},
              {"bSupportedCacheLineSizes", 0x06}});
        Publish(&Operations::PublishSsdCachingSupport);
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_SSD_CACHING_SUPPORTED));
        EXPECT_EQ("2", Attr(ATTR_NAME_SSD_CACHING_VERSION));
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_SSD_CACHING_RAID6_RAID60_ENABLED));
        EXPECT_EQ("FALSE", Flag(ATTR_NAME_SSD_CACHING_4K_DATA_VOLS_SUPPORTED));
        // A strip size that the page does not hold is published as the default 64, not as 0.
        // Length 15 takes that path and length 20 delivers the 1024.
        EXPECT_EQ(c.length >= 16 ? "1024" : "64", Attr(ATTR_NAME_SSD_CACHING_MAX_STRIP_SIZE_KB));
        EXPECT_EQ(c.maxStripe, Attr(ATTR_NAME_SSD_CACHING_MAX_STRIPE_SIZE_KB));
        EXPECT_EQ((c.flags & 0x80) ? "TRUE" : "FALSE",
                  Flag(ATTR_NAME_SSD_CACHING_CONFIG_CACHE_LINE_SUPPORTED));
        EXPECT_EQ(c.line64, Flag(ATTR_NAME_SSD_CACHING_64KB_CACHE_LINE_SUPPORTED));
        EXPECT_EQ(c.line128, Flag(ATTR_NAME_SSD_CACHING_128KB_CACHE_LINE_SUPPORTED));
        // Each supported case sends exactly one cache-RAM read, with this parameter.
        EXPECT_EQ((std::vector<std::uint32_t>{0x30000}), Parameters(0xC1));
    }

    // bFlags bit 5 clear: only the supported row.
    Start();
    // 0x1E keeps the flags below bit 5 set, so the result shows that those flags count for nothing
    // without it.
    Page(0x01, 0x02, kPage, 20, {{"bFlags", 0x1E}});
    Publish(&Operations::PublishSsdCachingSupport);
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_SSD_CACHING_SUPPORTED));
    EXPECT_FALSE(Has(ATTR_NAME_SSD_CACHING_VERSION));
    EXPECT_TRUE(Parameters(0xC1).empty());
}

// The feature byte is 0x1F in both rounds, so the RAID level bits are set even for version 1.
// Their rows turn TRUE just when byte 7 reports version 2.
TEST_F(FeatureSupport, SsdCachingFromTheIdentifyDataNeedsVersion2ForRaidLevels) {
    for (const auto& [version, raid] : {std::pair{1, "FALSE"}, std::pair{2, "TRUE"}}) {
        SCOPED_TRACE(version);
        Start(R"("featurePages": false)");
        Override("IDENTIFY_CONTROLLER", "pbFeaturesSupported", 0x1F, 6);
        Override("IDENTIFY_CONTROLLER", "pbFeaturesSupported", static_cast<std::uint64_t>(version),
                 7);
        Publish(&Operations::PublishSsdCachingSupport);
        EXPECT_EQ(std::to_string(version), Attr(ATTR_NAME_SSD_CACHING_VERSION));
        EXPECT_EQ(raid, Flag(ATTR_NAME_SSD_CACHING_RAID1_RAID10_ENABLED));
        EXPECT_EQ(raid, Flag(ATTR_NAME_SSD_CACHING_RAID5_WRITEBACK_ENABLED));
        // The identify data supplies no sizes here, so these are the built-in values of this path,
        // as is the 64 KB cache line.
        EXPECT_EQ("64", Attr(ATTR_NAME_SSD_CACHING_MIN_STRIPE_SIZE_KB));
        EXPECT_EQ("8", Attr(ATTR_NAME_SSD_CACHING_MIN_STRIP_SIZE_KB));
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_SSD_CACHING_64KB_CACHE_LINE_SUPPORTED));
    }
}

// The valid length counts the algorithm entries; a length below the fixed part counts none.
TEST_F(FeatureSupport, CacheRamEntriesFollowTheValidLength) {
    // A reported valid length and the number of algorithm entries it must yield.
    struct Case {
        std::uint64_t validLength;
        int entries;
    };
    // 23 bytes cover two entries and 9 cover none. For 5 and 0, an unsigned subtraction of the
    // fixed part would wrap to a huge count, so they must be caught first. 0xFFFF claims far more
    // than the structure holds and is limited to its four entries.
    for (const Case& c : {Case{23, 2}, Case{9, 0}, Case{5, 0}, Case{0, 0}, Case{0xFFFF, 4}}) {
        SCOPED_TRACE(c.validLength);
        Start(R"("featurePages": false)");
        // Bit 0 of byte 6 is enough for caching to count as supported, which is what gets the
        // cache-RAM read sent.
        Override("IDENTIFY_CONTROLLER", "pbFeaturesSupported", 0x01, 6);
        Override("LU_CACHE_RAM_INFO", "wValidDataLength", c.validLength);
        // 300 does not fit in one byte; reading just the low byte would give 44.
        Override("LU_CACHE_RAM_INFO", "wAlgo1FixedHeaderSizeBytes", 300);
        Publish(&Operations::PublishSsdCachingSupport);
        // The memory rows belong to the fixed part and are expected in each round, even for a
        // valid length of 0.
        EXPECT_TRUE(Has(ATTR_NAME_SSD_CACHING_MEMORY_AVAILABLE));
        EXPECT_EQ("0", Attr(ATTR_NAME_SSD_CACHING_MEMORY_USED));
        // One row per entry is checked. As the entries are counted from the front, an entry that
        // is present implies the ones before it.
        EXPECT_EQ(c.entries > 0, Has(ATTR_NAME_SSD_CACHING_ALGO0_TYPE));
        EXPECT_EQ(c.entries > 1, Has(ATTR_NAME_SSD_CACHING_ALGO1_FIXED_HEADER_SIZE));
        EXPECT_EQ(c.entries > 2, Has(ATTR_NAME_SSD_CACHING_ALGO2_TYPE));
        EXPECT_EQ(c.entries > 3, Has(ATTR_NAME_SSD_CACHING_ALGO3_MAXDATAVOL_BITS));
        if (c.entries > 1) {
            EXPECT_EQ("300", Attr(ATTR_NAME_SSD_CACHING_ALGO1_FIXED_HEADER_SIZE));
        }
    }
}

// ---- management interfaces ----

TEST_F(FeatureSupport, ManagementInterfaceSupportFromThePageOrAProbe) {
    constexpr char kPage[] = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND";
    // The page answers everything here, so the publisher has no reason to ask the controller
    // further.
    Start();
    Page(0x0E, 0x03, kPage, 5, {{"bSubcommandsSupported", 0x1F}, {"bInterfacesEnabled", 0x03}});
    Publish(&Operations::PublishManagementInterfaceSupport);
    for (const char* name :
         {ATTR_NAME_CONTROLLER_I2C_SET_SUPPORTED, ATTR_NAME_CONTROLLER_I2C_GET_SUPPORTED,
          ATTR_NAME_CONTROLLER_MCTP_GET_SUPPORTED, ATTR_NAME_CONTROLLER_MCTP_SET_SUPPORTED,
          ATTR_NAME_CONTROLLER_I2C_ENABLED, ATTR_NAME_CONTROLLER_MCTP_ENABLED,
          ATTR_NAME_OOB_MESSAGING_INTERFACE_SUPPORTED})
        EXPECT_EQ("TRUE", Flag(name)) << name;
    // 0x80 is the opcode of the interface reads, and a probe would show up under it.
    EXPECT_TRUE(Parameters(0x80).empty()) << "no probe";

    // I2C get clear: a probe model learns its I2C interface from a read; others send nothing.
    for (const char* model : {kI2CModel, kFeaturePervan}) {
        SCOPED_TRACE(model);
        Start("", model);
        // 0x0C offers the MCTP subcommands but not the I2C ones, which is what leads to the probe.
        // At length 2 the byte with the enabled interfaces lies outside the page, so its 0x02 must
        // not count.
        Page(0x0E, 0x03, kPage, 2, {{"bSubcommandsSupported", 0x0C}, {"bInterfacesEnabled", 0x02}});
        Publish(&Operations::PublishManagementInterfaceSupport);
        const bool probe = std::string(model) == kI2CModel;
        // The probe is the I2C information read, parameter 0x10000. When it succeeds, it sets both
        // I2C rows below to TRUE, although the page did not.
        EXPECT_EQ(probe ? std::vector<std::uint32_t>{0x10000} : std::vector<std::uint32_t>{},
                  Parameters(0x80));
        EXPECT_EQ(probe ? "TRUE" : "FALSE", Flag(ATTR_NAME_CONTROLLER_I2C_GET_SUPPORTED));
        EXPECT_EQ(probe ? "TRUE" : "FALSE", Flag(ATTR_NAME_CONTROLLER_I2C_ENABLED));
        EXPECT_EQ("TRUE", Flag(ATTR_NAME_CONTROLLER_MCTP_GET_SUPPORTED));
        EXPECT_EQ("FALSE", Flag(ATTR_NAME_CONTROLLER_MCTP_ENABLED)) << "beyond wPageLength 2";
    }
}

// Tests the interface reads apart from the support publisher. PublishInterfaces writes the support
// rows itself, so a test controls them without a feature page, and then counts just the commands
// that the interface reads send.
class ManagementInterfaces : public FeatureSupport {
protected:
    // Support rows as the support publisher leaves them, then the interface reads.
    void PublishInterfaces(bool oob = true) {
        // The offset 10 is the length of ATTR_NAME_; the rest of the name goes between ATTR_VALUE_
        // and _TRUE, which is how the yes value of such a row is spelled.
        for (const char* name :
             {ATTR_NAME_CONTROLLER_I2C_GET_SUPPORTED, ATTR_NAME_CONTROLLER_I2C_ENABLED,
              ATTR_NAME_CONTROLLER_MCTP_GET_SUPPORTED, ATTR_NAME_CONTROLLER_MCTP_ENABLED})
            Controller().SetAttributeFromString(name,
                                                std::string("ATTR_VALUE_") + (name + 10) + "_TRUE");
        // This row decides whether the out-of-band read is sent at all, so a test can leave that
        // read out and watch the other two.
        Controller().SetAttributeFromString(
            ATTR_NAME_OOB_MESSAGING_INTERFACE_SUPPORTED,
            Operations::Rows::YesNo(ATTR_NAME_OOB_MESSAGING_INTERFACE_SUPPORTED, oob));
        mark_ = machine_->Log().Mark();
        Operations::PublishManagementInterfaces(Controller());
    }
};

// Walks through values with a name, values without one and the reserved code 0xFF, on a controller
// that already holds earlier rows. Seeding two of them with old shows which rows are cleared and
// which are kept.
TEST_F(ManagementInterfaces, TheThreeReadsAndWhatTheyPublish) {
    Start();
    Override("OOB_MESSAGE_INTERFACE", "bActiveInterface", 2);
    Override("OOB_MESSAGE_INTERFACE", "bActiveI2CConfig", 0x06);
    Override("OOB_MESSAGE_INTERFACE", "bActiveI2CSlaveAddr", 0x42);
    Override("OOB_MESSAGE_INTERFACE", "bPendingInterface", 0xFF);
    // 0x0E splits into 6 and 8: the 6 is the clock code checked below and the 8 stands for clock
    // stretching.
    Override("I2C_INFO", "bConfiguration", 0x0E);
    // The pending interface is disabled here, so this old row must go, while the old clock speed
    // on the next line must stay because its code has no name.
    Controller().SetAttributeFromString(ATTR_NAME_OOB_I2C_PENDING_PBSI_CLOCK_SPEED, "old");
    Controller().SetAttributeFromString(ATTR_NAME_CONTROLLER_I2C_CLOCK_SPEED, "old");
    PublishInterfaces();
    // Out-of-band, I2C and MCTP information, in this order. The out-of-band read comes first, and
    // its failure stops the others, as the next test shows.
    EXPECT_EQ((std::vector<std::uint32_t>{0x60000, 0x10000, 0x20000}), Parameters(0x80));
    EXPECT_EQ(ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_MCTP,
              Attr(ATTR_NAME_OOB_ACTIVE_MESSAGING_INTERFACE));
    EXPECT_EQ(ATTR_VALUE_OOB_I2C_ACTIVE_MCTP_SMBUS_DEVICE_TYPE_ARP,
              Attr(ATTR_NAME_OOB_I2C_ACTIVE_MCTP_SMBUS_DEVICE_TYPE));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_OOB_I2C_ACTIVE_MCTP_VDM_DISCOVERY_NOTIFY));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_OOB_I2C_ACTIVE_MCTP_USE_STATIC_EIDS));
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_OOB_I2C_ACTIVE_MCTP_SMBUS_CHANNEL_ENABLED));
    // The address 0x42 is published in decimal.
    EXPECT_EQ("66", Attr(ATTR_NAME_OOB_I2C_ACTIVE_SLAVE_ADDRESS));
    EXPECT_EQ(ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_DISABLE,
              Attr(ATTR_NAME_OOB_PENDING_MESSAGING_INTERFACE));
    EXPECT_FALSE(Has(ATTR_NAME_OOB_I2C_PENDING_PBSI_CLOCK_SPEED)) << "removed, not written";
    // With the pending interface disabled there is no address to report, so none is written.
    EXPECT_FALSE(Has(ATTR_NAME_OOB_I2C_PENDING_SLAVE_ADDRESS));
    // Clock code 6 names no speed: the earlier one stays, the rest is written.
    EXPECT_EQ("old", Attr(ATTR_NAME_CONTROLLER_I2C_CLOCK_SPEED));
    EXPECT_EQ("222", Attr(ATTR_NAME_CONTROLLER_I2C_ADDRESS));
    EXPECT_EQ("ATTR_VALUE_CONTROLLER_I2C_CLOCK_STRETCHING_ENABLED",
              Attr(ATTR_NAME_CONTROLLER_I2C_CLOCK_STRETCHING));
    EXPECT_EQ("8", Attr(ATTR_NAME_CONTROLLER_MCTP_EID));
    EXPECT_EQ("2", Attr(ATTR_NAME_CONTROLLER_MCTP_BUS));

    // An active interface without a name keeps the earlier one and writes no I2C row.
    Override("OOB_MESSAGE_INTERFACE", "bActiveInterface", 7);
    // The rows of the first pass are still on the controller, so this pass has to drop the active
    // I2C details while it leaves the active interface alone.
    PublishInterfaces();
    EXPECT_EQ(ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_MCTP,
              Attr(ATTR_NAME_OOB_ACTIVE_MESSAGING_INTERFACE));
    EXPECT_FALSE(Has(ATTR_NAME_OOB_I2C_ACTIVE_MCTP_SMBUS_DEVICE_TYPE));
}

// The row seeded with kept separates a failed read from a successful one: after a success the
// stale I2C rows are cleared, but a failure must not touch them.
TEST_F(ManagementInterfaces, AFailingOutOfBandReadEndsTheReads) {
    Start();
    machine_->Inject(sim::Fault::Reject().OnBmic(0x80, 0x60000));
    Controller().SetAttributeFromString(ATTR_NAME_OOB_I2C_ACTIVE_PBSI_CLOCK_SPEED, "kept");
    PublishInterfaces();
    // The I2C and MCTP reads are absent although their support rows are TRUE.
    EXPECT_EQ((std::vector<std::uint32_t>{0x60000}), Parameters(0x80));
    EXPECT_EQ("kept", Attr(ATTR_NAME_OOB_I2C_ACTIVE_PBSI_CLOCK_SPEED));
    for (const char* name :
         {ATTR_NAME_OOB_ACTIVE_MESSAGING_INTERFACE, ATTR_NAME_CONTROLLER_I2C_ADDRESS,
          ATTR_NAME_CONTROLLER_I2C_CLOCK_STRETCHING, ATTR_NAME_CONTROLLER_MCTP_EID})
        EXPECT_FALSE(Has(name)) << name;

    // Without the out-of-band command the other two go on.
    PublishInterfaces(false);
    // The rejection is still in force but is aimed at parameter 0x60000, which is not sent this
    // time, so the remaining two reads succeed.
    EXPECT_EQ((std::vector<std::uint32_t>{0x10000, 0x20000}), Parameters(0x80));
}

// ---- online firmware activation and surface analysis ----

TEST_F(FeatureSupport, OnlineActivationFromItsPage) {
    constexpr char kPage[] = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA";
    Start();
    // In bOFASupport, bit 0 is support, bit 1 enabled and bit 2 soft reset. 0x05 is therefore
    // supported with soft reset but not enabled.
    Page(0x0E, 0x06, kPage, 3, {{"bOFASupport", 0x05}, {"bOFAVersion", 2}});
    // A delay left from an earlier activation, which must be gone once activation is found to be
    // off.
    Controller().SetAttributeFromString(ATTR_NAME_OFA_DELAY_TIME_SET, "10");
    Publish(&Operations::PublishOnlineFirmwareActivation);
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_CONTROLLER_OFA_SUPPORTED));
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_CONTROLLER_OFA_ENABLED));
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_CONTROLLER_OFA_SOFT_RESET_SUPPORTED));
    EXPECT_EQ("2", Attr(ATTR_NAME_CONTROLLER_OFA_VERSION));
    // Since activation is off, this status is derived from the page alone, and no 0xD4 read is
    // sent.
    EXPECT_EQ(ATTR_VALUE_OFA_STATUS_NOT_ENABLED, Attr(ATTR_NAME_OFA_STATUS));
    EXPECT_FALSE(Has(ATTR_NAME_OFA_DELAY_TIME_SET));
    EXPECT_TRUE(Parameters(0xD4).empty());

    // Too short for the version: not supported, and nothing else written.
    Start();
    // 0x07 sets all three bits, but the version byte lies past length 2. The publisher then treats
    // the whole page as unusable, not just the version.
    Page(0x0E, 0x06, kPage, 2, {{"bOFASupport", 0x07}, {"bOFAVersion", 2}});
    Publish(&Operations::PublishOnlineFirmwareActivation);
    EXPECT_EQ("FALSE", Flag(ATTR_NAME_CONTROLLER_OFA_SUPPORTED));
    EXPECT_FALSE(Has(ATTR_NAME_CONTROLLER_OFA_ENABLED));
    EXPECT_FALSE(Has(ATTR_NAME_OFA_STATUS));

    // Enabled: the status read, its outcome not the caller's.
    Start();
    Page(0x0E, 0x06, kPage, 3, {{"bOFASupport", 0x03}, {"bOFAVersion", 1}});
    // With activation enabled the status comes from the controller, and 0xFF is the code for
    // nothing running.
    Override("OFA_INITIATE_STATUS_DATA", "bCurrentStatus", 0xFF);
    Publish(&Operations::PublishOnlineFirmwareActivation);
    EXPECT_EQ((std::vector<std::uint32_t>{3}), Parameters(0xD4));
    EXPECT_EQ(ATTR_VALUE_OFA_STATUS_NOT_RUNNING, Attr(ATTR_NAME_OFA_STATUS));
}

TEST_F(FeatureSupport, ActivationProgressByStatusCode) {
    // A status code and the rows it must leave. The three numbers are the same for each code, so
    // the code alone decides which are published.
    struct Case {
        std::uint8_t code;
        const char* status;
        const char* percent;  // "" when absent
        const char* delaySet;
        const char* delayRemaining;
    };
    // The percentage appears for 0xFB, 0x03 and 0x00 but not while initiation is pending or when
    // nothing runs. The delays appear for the pending and delaying codes. A code without a name,
    // such as 0x00, gives the unknown status and still reports its percentage.
    const Case cases[] = {
        {0xFD, ATTR_VALUE_OFA_STATUS_INITIATE_PENDING, "", "30", "1"},
        {0xFB, ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING, "40", "30", "1"},
        {0x03, ATTR_VALUE_OFA_STATUS_FINAL_CHECK, "40", "", ""},
        {0x00, ATTR_VALUE_OFA_STATUS_UNKNOWN, "40", "", ""},
        {0xFF, ATTR_VALUE_OFA_STATUS_NOT_RUNNING, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.code});
        Start();
        Override("OFA_INITIATE_STATUS_DATA", "bCurrentStatus", c.code);
        Override("OFA_INITIATE_STATUS_DATA", "bPercentComplete", 40);
        Override("OFA_INITIATE_STATUS_DATA", "wDelayTimeSet", 30);
        // The two rows are set by hand because the activation publisher, which normally writes
        // them, does not run in this test.
        for (const char* name :
             {ATTR_NAME_CONTROLLER_OFA_SUPPORTED, ATTR_NAME_CONTROLLER_OFA_ENABLED})
            Controller().SetAttributeFromString(name, Operations::Rows::YesNo(name, true));
        // A stale 9 that must either be replaced by the 1 from the simulated controller or be
        // removed, depending on the code.
        Controller().SetAttributeFromString(ATTR_NAME_OFA_DELAY_TIME_REMAINING, "9");
        Core::OperationReturn result;
        Operations::PublishOFAProgress(Controller(), result);
        EXPECT_TRUE(result.IsSuccess());
        EXPECT_EQ(c.status, Attr(ATTR_NAME_OFA_STATUS));
        EXPECT_EQ(c.percent, Attr(ATTR_NAME_OFA_STATUS_PERCENT_COMPLETE));
        EXPECT_EQ(c.delaySet, Attr(ATTR_NAME_OFA_DELAY_TIME_SET));
        EXPECT_EQ(c.delayRemaining, Attr(ATTR_NAME_OFA_DELAY_TIME_REMAINING));
    }

    // A failed read: the caller's result carries it and no state is left.
    machine_->Inject(sim::Fault::Reject().OnBmic(0xD4, 3));
    Core::OperationReturn result;
    Operations::PublishOFAProgress(Controller(), result);
    EXPECT_FALSE(result.IsSuccess());
    // The last round left a not-running status on this controller. Its absence shows that a failed
    // read removes the old state.
    EXPECT_FALSE(Has(ATTR_NAME_OFA_STATUS));
    EXPECT_FALSE(Has(ATTR_NAME_OFA_STATUS_PERCENT_COMPLETE));
}

TEST_F(FeatureSupport, SurfaceAnalysisDelayAndParallelScans) {
    // The fields of the surface status that are varied, with the rows they must give.
    struct Case {
        std::uint64_t delay;
        std::uint64_t length;
        std::uint64_t maxScans;
        const char* shortDelay;
        const char* aggressive;
        const char* parallel;
        const char* current;
        const char* maximum;
    };
    // The short delay is in tens, rounded down: 35 becomes 3 and 1 becomes 0. A delay of 1 means
    // aggressive mode, 0 does not. Parallel scans need a structure of at least 1448 bytes and a
    // limit above 1: 1447 with limit 4 fails on length, 1466 and 1448 with limit 1 fail on the
    // limit.
    const Case cases[] = {
        {35, 1466, 1, "3", "FALSE", "FALSE", "", ""},
        {1, 1447, 4, "0", "TRUE", "FALSE", "", ""},
        {0, 1448, 4, "0", "FALSE", "TRUE", "2", "4"},
        {0, 1448, 1, "0", "FALSE", "FALSE", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.delay) + " " + std::to_string(c.length));
        Start();
        Override("SURFACE_STATUS", "wSurfaceDelay", c.delay);
        Override("SURFACE_STATUS", "dwFixedStructureLength", c.length);
        Override("SURFACE_STATUS", "bMaxParallelScanLimit", c.maxScans);
        Override("SURFACE_STATUS", "bCurrentParallelScanLimit", 2);
        // A stale count that must be replaced when parallel scans are supported and removed when
        // they are not.
        Controller().SetAttributeFromString(ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT, "9");
        ReadInputs();
        SenseControllerCommand<SenseSurfaceStatusTrait> surface;
        ASSERT_TRUE(surface.Execute(Controller()));
        // Called directly, because this publisher takes the surface status in place of the feature
        // pages and so does not fit the signature that Publish uses.
        Operations::PublishSurfaceAnalysis(Controller(), identify_, surface.GetBuffer());
        EXPECT_EQ(c.shortDelay, Attr(ATTR_NAME_SURFACE_ANALYSIS_DELAY));
        EXPECT_EQ(std::to_string(c.delay), Attr(ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED));
        EXPECT_EQ(c.aggressive, Flag(ATTR_NAME_SURFACE_ANALYSIS_MODE_AGGRESSIVE));
        EXPECT_EQ(c.parallel, Flag(ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED));
        EXPECT_EQ(c.current, Attr(ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT));
        EXPECT_EQ(c.maximum, Attr(ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT));

        // Bit 11 of the identify flags: the removed rows stay away, the others keep their value.
        Override("IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags", 0x00500800);
        // The publisher works on the copy in identify_, so the changed flag word has no effect
        // until it is read again. The surface data is unchanged and is used a second time.
        ReadInputs();
        Operations::PublishSurfaceAnalysis(Controller(), identify_, surface.GetBuffer());
        EXPECT_FALSE(Has(ATTR_NAME_SURFACE_ANALYSIS_DELAY));
        EXPECT_FALSE(Has(ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED));
        EXPECT_EQ(std::to_string(c.delay), Attr(ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED));
    }
}

// ---- the whole pass ----

TEST_F(FeatureSupport, AReadPassWithEveryFeatureSendsNoWrite) {
    // Mode 13 is 0x0D, the combination that leads to all the managed-SED reads of the table above.
    Start(R"("managedSed": {"features": 31, "mode": 13, "masterKeyIdentifier": "MK"})");
    Page(0x0E, 0x06, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA", 3, {{"bOFASupport", 0x07}});
    Page(0x0E, 0x03, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND", 5,
         {{"bSubcommandsSupported", 0x1F}, {"bInterfacesEnabled", 0x03}});
    Page(0x01, 0x02, "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE", 20, {{"bFlags", 0x20}});
    // The pass runs through visit and not through Publish, so the test keeps its own log position.
    const std::uint64_t mark = machine_->Log().Mark();
    Operations::ReadArrayControllerInfo operation;
    operation.SetReenumerateContext(
        Common::shared_ptr<Core::ReenumerateContext>(new Core::ReenumerateContext(1)));
    EXPECT_TRUE(operation.visit(Controller()).IsSuccess());
    // A discovery pass must leave the controller as it was, so no logged command may have changed
    // state.
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    // Shows that the interface, cache, activation and managed-SED reads were all sent; otherwise
    // an empty list of state changes would say little.
    for (const std::uint8_t opcode : {0x80, 0xC1, 0xD4, 0xE8})
        EXPECT_FALSE(machine_->Log().BmicSince(opcode, mark).empty()) << int{opcode};
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED));
    EXPECT_EQ("TRUE", Flag(ATTR_NAME_SSD_CACHING_SUPPORTED));
    EXPECT_TRUE(Has(ATTR_NAME_OFA_STATUS));
    EXPECT_TRUE(Has(ATTR_NAME_CONTROLLER_MCTP_EID));
}

// ---- reads bounded by the page and the buffer ----

TEST(FeaturePageView, FieldsReadNothingPastThePageOrTheBuffer) {
    Operations::FeaturePageData pages;
    std::uint8_t* b = pages.Bytes();
    const std::uint64_t size = pages.ByteSize();
    // The offsets below are worked out for a 1024-byte buffer, which is also the total length
    // written into its header, 0x0400 with the low byte first.
    ASSERT_EQ(1024u, size);
    // One page of 12 data bytes whose header sits 6 bytes before the buffer's end; wTotalLength
    // claims a whole buffer.
    b[2] = 0x00;
    b[3] = 0x04;
    // The first page header follows the 4-byte header of the buffer. Each page has its own 4-byte
    // header, with the length in bytes 2 and 3.
    const std::uint64_t at = 4;
    b[at] = 0x01;  // a filler page up to the last one
    b[at + 1] = 0x01;
    // 1024 - 6 - 4 - 4 = 1010 data bytes, so the next page header falls at 4 + 4 + 1010 = 1018,
    // exactly 6 bytes before the end. The length is stored as F2 03.
    const std::uint64_t filler = size - 6 - at - 4;
    b[at + 2] = static_cast<std::uint8_t>(filler);
    b[at + 3] = static_cast<std::uint8_t>(filler >> 8);
    const std::uint64_t last = size - 6;
    b[last] = 0x02;
    b[last + 1] = 0x01;
    // The page claims 12 data bytes from offset 1022 on, but just two exist. The page length alone
    // would therefore allow reads past the buffer.
    b[last + 2] = 12;
    b[last + 4] = 0x53;  // bFlags
    b[last + 5] = 0x74;  // bFlags2
    // The view has to step over the filler page to find this one, and it counts as present
    // although its data is cut off by the end of the buffer.
    const Operations::FeaturePageView page(pages, 0x02, 0x01);
    ASSERT_TRUE(page.IsPresent());
    const auto& flags = StructureCatalogue::CatalogueField<kRaidPage, "bFlags">();
    const auto& flags2 = StructureCatalogue::CatalogueField<kRaidPage, "bFlags2">();
    const auto& spares = StructureCatalogue::CatalogueField<kRaidPage, "bFlagsForSpares">();
    const auto& levels =
        StructureCatalogue::CatalogueField<kRaidPage, "dwRAIDLevelSupportBitmap">();
    // The two flag bytes sit at offsets 1022 and 1023, the last two bytes of the buffer, and are
    // still read in full.
    EXPECT_EQ(0x53u, page.NumberInPage(flags));
    EXPECT_EQ(0x74u, page.NumberInPage(flags2));
    EXPECT_EQ(0u, page.NumberInPage(spares)) << "past the buffer";
    // The level bitmap starts at data byte 4, which would be offset 1026. It lies wholly outside
    // the buffer and reads as 0.
    EXPECT_EQ(0u, page.NumberInPage(levels));
}

}  // namespace
