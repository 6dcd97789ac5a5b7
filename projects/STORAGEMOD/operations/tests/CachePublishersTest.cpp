// The cache publishers of the controller read on hand-built firmware data (literal offsets, so a
// catalogue lookup that went astray shows): cache feature support, sizes, transformation cache
// and ratios, cache and battery status, and the backup-power rows.

#include <gtest/gtest.h>

#include <string>

#include "FirmwareBuffers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerCache.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

using namespace Operations;
using buffers::Put;

// CACHE_CONFIG_STATUS offsets.
enum CacheField : std::size_t {
    // The read, write and total sizes are 16-bit values that become KiB after the shift at kShift.
    kReadSize = 4,
    kWriteSize = 6,
    kConfigFlags = 15,
    // Length the reply claims for itself. Fields beyond it are not used: with 228 the installed
    // map, which starts at offset 228, does not count, with 232 it does.
    kFixedLength = 24,
    // Bit 0 makes the status OK, bits 1 and 2 mark a disabled cache, and bit 31 says that the read
    // and write sizes are overridden.
    kStatus = 32,
    kDisableCode = 36,
    kTotalSize = 38,
    kBatteryCount = 40,
    // One bit per charged battery. The good-count row prints this map as a plain number.
    kBatteryStatus = 42,
    kParityRead = 44,
    kFailedBatteries = 208,
    kBoardPresent = 210,
    // Left shift for the sizes, of which the low five bits count: 38 acts like 6.
    kShift = 217,
    kNonBacked = 218,
    // When the two percentages add up to 100 they give the current ratio; otherwise it is worked
    // out from the read and write sizes.
    kPercentRead = 224,
    kPercentWrite = 225,
    kDefaultRead = 226,
    kDefaultWrite = 227,
    // Map of the batteries that are fitted; a battery missing from it is not expected to be
    // charged.
    kInstalled = 228,
    kSupportFlags = 230,
    kBackupStatus = 232,
    kBackups = 233,
    kLastBackup = 235,
    kVersionMajor = 243,
    kHardwareError = 245,
    kGreenFlags = 247,
    kBravikStatus = 248,
    kOverriddenRead = 269,
    kOverriddenWrite = 271,
};

// A SENSE_FEATURE buffer of the given pages: code, sub-page, wPageLength, data bytes.
struct Page {
    std::uint8_t page, sub;
    // Stated apart from the data, so that a page can claim length 0 and still carry a byte that
    // the reader must ignore.
    std::uint16_t length;
    std::initializer_list<std::uint8_t> data;
};
FeaturePageData Pages(std::initializer_list<Page> pages) {
    FeaturePageData buffer;
    // Pages start after a four-byte buffer header, whose bytes 2 and 3 receive the total length at
    // the end.
    std::size_t at = 4;
    for (const Page& p : pages) {
        buffer.Bytes()[at] = p.page;
        buffer.Bytes()[at + 1] = p.sub;
        Put(buffer, at + 2, p.length, 2);
        std::size_t data = at + 4;
        for (std::uint8_t b : p.data) buffer.Bytes()[data++] = b;
        // Advances by the declared length, not by the number of data bytes. Pages {1, 1, 1,
        // {0x13}} and {1, 3, 1, {0x01}} start at 4 and 9 and end at 14. If the first declares
        // length 0, the second starts at 8 and overwrites the stray 0x13.
        at += 4 + p.length;
    }
    // The total counts the four header bytes too: 14 in the two-page example.
    Put(buffer, 2, at, 2);
    return buffer;
}

// Identify data with one configured logical drive unless said otherwise.
IdentifyData CacheIdentify(std::uint8_t logicalDrives = 1) {
    // Byte 0 is the number of configured logical drives. With 0 the current cache ratio falls back
    // to the default one, which is why most size tests keep at least one drive.
    IdentifyData identify;
    identify.Bytes()[0] = logicalDrives;
    return identify;
}

// The publishers are called directly on one controller object, without a simulator. Rows stay on
// that object between calls, which some tests use to check removal and others undo by calling
// SetUp again.
class CachePublishers : public ::testing::Test {
protected:
    // Also called by hand inside loops: it replaces both the root and the controller, so
    // attributes, RAID mode and the transformation settings from the previous case are gone.
    void SetUp() override {
        root_ = Schema::ModRoot::Create();
        device_ = Common::shared_ptr<Core::Device>(new Schema::ArrayController("", 32, 128, "c"));
        root_->ReceiveDevice(device_);
    }
    // The cast holds because SetUp is the one place that assigns device_, and it assigns an
    // ArrayController.
    Schema::ArrayController& C() { return static_cast<Schema::ArrayController&>(*device_); }
    std::string Attr(const char* name) { return C().GetAttributeString(name); }
    bool Has(const char* name) { return C().HasAttribute(name); }
    void Set(const char* name, const std::string& value) {
        C().SetAttributeFromString(name, value);
    }
    // A usable cache: cache operations supported, a board present.
    void Usable() {
        // These two attributes suffice for a controller that is not software RAID: the status
        // tests publish rows with kBoardPresent left at 0. With software RAID the board byte must
        // be set as well.
        Set(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED, ATTR_VALUE_CACHE_OPERATIONS_SUPPORTED_TRUE);
        Set(ATTR_NAME_IS_SOFTWARE_RAID, "ATTR_VALUE_IS_SOFTWARE_RAID_FALSE");
    }
    void Sizes(const CacheConfigStatusData& status, const IdentifyData& identify = CacheIdentify(),
               const FeaturePageData& pages = FeaturePageData(), bool pagesSupported = false,
               bool split = false) {
        PublishCacheSizes(C(), status, identify, pages, pagesSupported, split);
    }
    void Status(const CacheConfigStatusData& status, const IdentifyData& identify = CacheIdentify(),
                const SubsystemData& subsystem = SubsystemData()) {
        // Passes an empty page buffer and false, so features are read from the identify flags. The
        // call also publishes the size rows when the cache is usable, and battery rows even when
        // it is not.
        PublishCacheStatus(C(), status, identify, subsystem, FeaturePageData(), false);
    }

    Common::shared_ptr<Core::Device> root_;
    Common::shared_ptr<Core::Device> device_;
};

// ---- feature support ----

TEST_F(CachePublishers, CacheFeaturesFromPagesOrTheEvenMoreFlags) {
    // bFlags 0x13: split, read-allocation error, backup-power status; page 1/3 bit 0: override.
    PublishCacheFeatureSupport(C(), CacheIdentify(), Pages({{1, 1, 1, {0x13}}, {1, 3, 1, {0x01}}}),
                               true);
    EXPECT_EQ("ATTR_VALUE_HAS_SPLITCACHE_TRUE", Attr(ATTR_NAME_HAS_SPLITCACHE));
    EXPECT_EQ("ATTR_VALUE_SPLITCACHE_READ_ALLOCATION_ERROR_TRUE",
              Attr(ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR));
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED));
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_CACHE_READ_WRITE_OVERRIDE_SUPPORTED));

    // A cache page of length 0 says nothing; the override page still counts.
    PublishCacheFeatureSupport(C(), CacheIdentify(), Pages({{1, 1, 0, {0x13}}, {1, 3, 1, {0x01}}}),
                               true);
    // The 0x13 byte is present in the call but lies outside the declared length, so the TRUE of
    // the first call is replaced by FALSE.
    EXPECT_EQ("ATTR_VALUE_HAS_SPLITCACHE_FALSE", Attr(ATTR_NAME_HAS_SPLITCACHE));
    EXPECT_TRUE(C().IsAttributeFalse(ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED));
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_CACHE_READ_WRITE_OVERRIDE_SUPPORTED));
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR))
        << "only ever written TRUE";

    // Without pages: dwEvenMoreControllerFlags bits 13 and 26, valid beyond 268 bytes with bit 20.
    IdentifyData identify = CacheIdentify();
    // 0x100000 is bit 20, which vouches for the later flag field. The length of 269 is the
    // smallest that goes beyond 268, and 0x2000 is bit 13, split cache. Bit 26 stays clear, so the
    // override support must come out false.
    Put(identify, 184, 0x100000, 4);
    Put(identify, 240, 269, 4);
    Put(identify, 268, 0x2000, 4);
    C().SetRaidModeActive(false);
    PublishCacheFeatureSupport(C(), identify, FeaturePageData(), false);
    // The FALSE seen here was left by the page call above; with RAID mode off the flags would say
    // TRUE but are not applied.
    EXPECT_EQ("ATTR_VALUE_HAS_SPLITCACHE_FALSE", Attr(ATTR_NAME_HAS_SPLITCACHE))
        << "not written outside RAID mode";
    C().SetRaidModeActive(true);
    PublishCacheFeatureSupport(C(), identify, FeaturePageData(), false);
    EXPECT_EQ("ATTR_VALUE_HAS_SPLITCACHE_TRUE", Attr(ATTR_NAME_HAS_SPLITCACHE));
    // Was TRUE until now, so the clear bit 26 is actively written as FALSE.
    EXPECT_TRUE(C().IsAttributeFalse(ATTR_NAME_CACHE_READ_WRITE_OVERRIDE_SUPPORTED));

    // No battery write cache: page 3/1 bit 0, or dwYetMoreControllerFlags bit 27.
    PublishNoBatteryWriteCacheSupport(C(), CacheIdentify(), Pages({{3, 1, 1, {0x01}}}), true);
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE));
    // The same data byte with length 0: the page counts as empty and the support row turns FALSE.
    PublishNoBatteryWriteCacheSupport(C(), CacheIdentify(), Pages({{3, 1, 0, {0x01}}}), true);
    EXPECT_TRUE(C().IsAttributeFalse(ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE));
    // 0x8000000 is bit 27 and replaces the bit 20 set earlier in the same field.
    Put(identify, 184, 0x8000000, 4);
    PublishNoBatteryWriteCacheSupport(C(), identify, FeaturePageData(), false);
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE));
}

// ---- sizes ----

TEST_F(CachePublishers, SizesAreShiftedKibAndTwiceThatInBlocks) {
    struct Case {
        std::uint16_t total;
        std::uint8_t shift;
        std::uint16_t nonBacked;
        const char *blocks, *kib, *backedBlocks, *backedKib, *nonBackedKib, *hasBbwc;
    };
    // 16 << 6 is 1024 KiB, or 2048 blocks, the same as 1024 unshifted. In the last row the
    // non-backed size equals the total, leaving 1024 - 1024 = 0 for the backed rows.
    const Case cases[] = {
        {1024, 0, 0, "2048", "1024", "2048", "1024", "0", "TRUE"},
        {16, 6, 0, "2048", "1024", "2048", "1024", "0", "TRUE"},
        {16, 38, 0, "2048", "1024", "2048", "1024", "0", "TRUE"},  // the shift counts modulo 32
        {1024, 0, 1024, "2048", "1024", "0", "0", "1024", "FALSE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " << " + std::to_string(c.shift));
        CacheConfigStatusData status;
        Put(status, kTotalSize, c.total, 2);
        status.Bytes()[kShift] = c.shift;
        Put(status, kNonBacked, c.nonBacked, 2);
        Sizes(status);
        EXPECT_EQ(c.blocks, Attr(ATTR_NAME_CACHE_SIZE_TOTAL));
        EXPECT_EQ(c.kib, Attr(ATTR_NAME_CACHE_SIZE_TOTAL_KB));
        EXPECT_EQ(c.backedBlocks, Attr(ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC));
        EXPECT_EQ(c.backedKib, Attr(ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC_KB));
        EXPECT_EQ(c.nonBackedKib, Attr(ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC_KB));
        // Expected FALSE in the last case as well, where nothing is battery-backed; CACHE_HAS_BBWC
        // is the row that tells that case apart.
        EXPECT_EQ("ATTR_VALUE_CACHE_MEMORY_NOT_FULLY_BATTERY_BACKED_FALSE",
                  Attr(ATTR_NAME_CACHE_MEMORY_NOT_FULLY_BATTERY_BACKED));
        EXPECT_EQ(std::string("ATTR_VALUE_CACHE_HAS_BBWC_") + c.hasBbwc,
                  Attr(ATTR_NAME_CACHE_HAS_BBWC));
    }
    // Relies on the wholly non-backed case being the last of the table, since the controller is
    // not renewed inside the loop. A backed share of 0 leaves nothing for writes, hence 100 to 0.
    EXPECT_EQ(ATTR_VALUE_CACHE_RATIO_100_0, Attr(ATTR_NAME_DEFAULT_CACHE_RATIO))
        << "nothing battery-backed";
}

TEST_F(CachePublishers, ReadAndWriteRowsAndTheCurrentRatio) {
    struct Case {
        std::uint8_t readPercent, writePercent;
        std::uint16_t read, write;
        std::uint8_t logicalDrives;
        // Whether read and write size rows are expected. They are missing when the percentages
        // already add up to 100 and when both sizes are 0.
        bool rows;
        const char* ratio;
    };
    // Shares are rounded to the nearest five: 333 of 1000 is 33.3 percent and gives 35, 667 is
    // 66.7 and gives 65. With both sizes 0 the ratio is 100 to 0 without a division.
    const Case cases[] = {
        {0, 0, 300, 700, 1, true, "ATTR_VALUE_CACHE_RATIO_30_70"},
        {0, 0, 333, 667, 1, true, "ATTR_VALUE_CACHE_RATIO_35_65"},
        {25, 75, 250, 750, 1, false, "ATTR_VALUE_CACHE_RATIO_25_75"},
        {0, 0, 0, 0, 1, false, "ATTR_VALUE_CACHE_RATIO_100_0"},
        // No logical drive: the current ratio is the default.
        {0, 0, 300, 700, 0, true, "ATTR_VALUE_CACHE_RATIO_50_50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        // A fresh controller per case, because size rows from an earlier case would make the
        // checks for missing rows fail.
        SetUp();
        CacheConfigStatusData status;
        Put(status, kTotalSize, 1000, 2);
        Put(status, kReadSize, c.read, 2);
        Put(status, kWriteSize, c.write, 2);
        status.Bytes()[kPercentRead] = c.readPercent;
        status.Bytes()[kPercentWrite] = c.writePercent;
        Sizes(status, CacheIdentify(c.logicalDrives));
        EXPECT_EQ(c.rows, Has(ATTR_NAME_CACHE_SIZE_READ_KB));
        EXPECT_EQ(c.rows, Has(ATTR_NAME_CACHE_SIZE_WRITE));
        if (c.rows) {
            // Read is compared in KiB and write in blocks, so both units are covered: for 300 and
            // 700 the rows are 300 and 1400.
            EXPECT_EQ(std::to_string(c.read), Attr(ATTR_NAME_CACHE_SIZE_READ_KB));
            EXPECT_EQ(std::to_string(2 * c.write), Attr(ATTR_NAME_CACHE_SIZE_WRITE));
        }
        EXPECT_EQ(c.ratio, Attr(ATTR_NAME_CACHE_RATIO));
        // The whole 1000 is battery-backed and the firmware gives no default of its own, which
        // results in an even split whatever the current sizes are.
        EXPECT_EQ(ATTR_VALUE_CACHE_RATIO_50_50, Attr(ATTR_NAME_DEFAULT_CACHE_RATIO));
    }
    // The extended count stands for 255 configured drives: 0 of them, the default.
    IdentifyData none = CacheIdentify(0xFF);
    // A count byte of 0xFF refers to the two-byte count at offset 154.
    Put(none, 154, 0, 2);
    CacheConfigStatusData status;
    Put(status, kTotalSize, 1000, 2);
    // 25 and 75 would give a ratio of their own if a drive were counted, so the 50 to 50 below
    // shows that the default was used.
    status.Bytes()[kPercentRead] = 25;
    status.Bytes()[kPercentWrite] = 75;
    Sizes(status, none);
    EXPECT_EQ(ATTR_VALUE_CACHE_RATIO_50_50, Attr(ATTR_NAME_CACHE_RATIO));
}

TEST_F(CachePublishers, ASplitCacheWritesReadAndWriteButNoTotal) {
    CacheConfigStatusData status;
    Put(status, kTotalSize, 1000, 2);
    Put(status, kNonBacked, 400, 2);
    Put(status, kReadSize, 250, 2);
    Put(status, kWriteSize, 750, 2);
    status.Bytes()[kPercentRead] = 25;
    status.Bytes()[kPercentWrite] = 75;
    // The last argument marks the cache as split. The size rows then appear although 25 and 75 add
    // up to 100, which would suppress them for a cache that is not split.
    Sizes(status, CacheIdentify(), FeaturePageData(), false, true);
    EXPECT_FALSE(Has(ATTR_NAME_CACHE_SIZE_TOTAL));
    EXPECT_EQ("500", Attr(ATTR_NAME_CACHE_SIZE_READ));
    EXPECT_EQ("750", Attr(ATTR_NAME_CACHE_SIZE_WRITE_KB));
    // The backed size is still worked out from the firmware's total, 1000 - 400 = 600, even though
    // no total row is written.
    EXPECT_EQ("600", Attr(ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC_KB));
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_CACHE_MEMORY_NOT_FULLY_BATTERY_BACKED));
    // Without a total row there is no share to take: 0, and the default ratio follows from it.
    EXPECT_EQ("0.000000", Attr(ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT));
    EXPECT_EQ("ATTR_VALUE_CACHE_RATIO_100_0", Attr(ATTR_NAME_DEFAULT_CACHE_RATIO));
}

TEST_F(CachePublishers, DefaultRatioFromTheBackedShareOrTheFirmwareDefault) {
    CacheConfigStatusData status;
    Put(status, kTotalSize, 1000, 2);
    Put(status, kNonBacked, 300, 2);
    Sizes(status, CacheIdentify(0));
    // (1000 - 300) / 1000 leaves at most 70 percent for writes, and with no firmware default that
    // share becomes the default ratio.
    EXPECT_EQ("70.000000", Attr(ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT));
    EXPECT_EQ("ATTR_VALUE_CACHE_RATIO_30_70", Attr(ATTR_NAME_DEFAULT_CACHE_RATIO));
    // The firmware's default write share, cut to a multiple of five, wins.
    status.Bytes()[kDefaultWrite] = 77;
    Sizes(status, CacheIdentify(0));
    // 77 is cut to 75 and accepted although it exceeds the backed share of 70.
    EXPECT_EQ("ATTR_VALUE_CACHE_RATIO_25_75", Attr(ATTR_NAME_DEFAULT_CACHE_RATIO));
    EXPECT_EQ("ATTR_VALUE_CACHE_RATIO_25_75", Attr(ATTR_NAME_CACHE_RATIO));

    // Two models publish no ratios.
    Set(ATTR_NAME_CONTROLLER_NAME, "ATTR_VALUE_CONTROLLER_NAME_PERVAN_048");
    // Sizes leaves an existing ratio row alone for such a model, so the one from the calls above
    // has to be removed for the check to mean anything.
    C().RemoveAttribute(ATTR_NAME_DEFAULT_CACHE_RATIO);
    Sizes(status);
    EXPECT_FALSE(Has(ATTR_NAME_DEFAULT_CACHE_RATIO));
}

TEST_F(CachePublishers, OverriddenRatioFromTheOverriddenSizes) {
    CacheConfigStatusData status;
    Put(status, kTotalSize, 1000, 2);
    // 1 of 8 is 12.5 percent and 7 of 8 is 87.5. Both lie halfway between multiples of five and go
    // down, to 10 and 85.
    Put(status, kOverriddenRead, 1, 2);
    Put(status, kOverriddenWrite, 7, 2);
    Sizes(status);
    EXPECT_FALSE(Has(ATTR_NAME_CACHE_RATIO_OVERRIDDEN)) << "dwStatus bit 31 clear";
    Put(status, kStatus, 0x80000000, 4);
    Sizes(status);
    // Each share rounded on its own: they need not add up to 100.
    EXPECT_EQ("ATTR_VALUE_CACHE_RATIO_OVERRIDDEN_10_85", Attr(ATTR_NAME_CACHE_RATIO_OVERRIDDEN));
    // The override bit is still set, but the sum of the two sizes is now 0. The row from the
    // previous call must be removed as well, not just left unwritten.
    Put(status, kOverriddenRead, 0, 2);
    Put(status, kOverriddenWrite, 0, 2);
    Sizes(status);
    EXPECT_FALSE(Has(ATTR_NAME_CACHE_RATIO_OVERRIDDEN)) << "nothing overridden, no division";
}

TEST_F(CachePublishers, TransformationCacheCappedUnlessTheFirmwareTakesALargeOne) {
    CacheConfigStatusData status;
    // 40000 KiB is 80000 blocks, above the cap of 65535. The KiB row is half of the capped block
    // count, cut to 32767.
    Put(status, kTotalSize, 40000, 2);
    Put(status, kBatteryCount, 1, 2);
    // Sizes takes the battery state from this attribute and not from the status buffer, so it has
    // to be set before the call.
    Set(ATTR_NAME_BATTERY_STATUS, ATTR_VALUE_BATTERY_STATUS_OK);
    Sizes(status);
    EXPECT_EQ("65535", Attr(ATTR_NAME_TRANSFORMATION_CACHE_SIZE));
    EXPECT_EQ("32767", Attr(ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB));
    EXPECT_EQ("ATTR_VALUE_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE_FALSE",
              Attr(ATTR_NAME_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE));

    // Page 0Ch/1 bFlags1 bit 1, once the firmware version and model are known.
    const FeaturePageData large = Pages({{0x0C, 1, 1, {0x02}}});
    // The page announces large caches, yet the cap stays until both a firmware version and a model
    // name are there to be judged.
    Sizes(status, CacheIdentify(), large, true);
    EXPECT_EQ("65535", Attr(ATTR_NAME_TRANSFORMATION_CACHE_SIZE)) << "no firmware version";
    Set(ATTR_NAME_FIRMWARE_VERSION, "3.00");
    Set(ATTR_NAME_CONTROLLER_NAME, "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001");
    Sizes(status, CacheIdentify(), large, true);
    EXPECT_EQ("80000", Attr(ATTR_NAME_TRANSFORMATION_CACHE_SIZE));
    EXPECT_EQ("40000", Attr(ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB));

    // The controller's own size comes first; batteries that are not fine give none.
    C().SetTransformationCacheSize(300);
    Sizes(status, CacheIdentify(), large, true);
    EXPECT_EQ("600", Attr(ATTR_NAME_TRANSFORMATION_CACHE_SIZE));
    // The battery state is checked before any size, so even the controller's own 300 yields 0.
    Set(ATTR_NAME_BATTERY_STATUS, ATTR_VALUE_BATTERY_STATUS_NOT_FULLY_CHARGED);
    Sizes(status, CacheIdentify(), large, true);
    EXPECT_EQ("0", Attr(ATTR_NAME_TRANSFORMATION_CACHE_SIZE));
    // Without batteries only powerless transformation has one.
    Put(status, kBatteryCount, 0, 2);
    Sizes(status, CacheIdentify(), large, true);
    EXPECT_EQ("0", Attr(ATTR_NAME_TRANSFORMATION_CACHE_SIZE));
    C().SetPowerlessTransformationSupported(true);
    Sizes(status, CacheIdentify(), large, true);
    EXPECT_EQ("300", Attr(ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB));

    // Without pages: bControllerFlags bit 2 with cache operations; the 2.02 model from 1.22 on.
    IdentifyData flagged = CacheIdentify();
    flagged.Bytes()[41] = 0x04;
    // Clears what the steps above set, so that the size comes from the 40000 of the cache status
    // again.
    C().SetTransformationCacheSize(0);
    C().SetPowerlessTransformationSupported(false);
    Put(status, kBatteryCount, 1, 2);
    Set(ATTR_NAME_BATTERY_STATUS, ATTR_VALUE_BATTERY_STATUS_OK);
    Set(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED, ATTR_VALUE_CACHE_OPERATIONS_SUPPORTED_TRUE);
    Sizes(status, flagged);
    // Bit 2 of byte 41 lifts the cap here, with pages reported as unsupported and the cache
    // operations row set to TRUE.
    EXPECT_EQ("80000", Attr(ATTR_NAME_TRANSFORMATION_CACHE_SIZE));
    // For this model the flag alone is not enough: 1.20 is below the required 1.22 and keeps the
    // cap, 1.22 itself passes.
    Set(ATTR_NAME_CONTROLLER_NAME, CacheModels::kLargeCacheFirmwareModel);
    Set(ATTR_NAME_FIRMWARE_VERSION, "1.20");
    Sizes(status, flagged);
    EXPECT_EQ("65535", Attr(ATTR_NAME_TRANSFORMATION_CACHE_SIZE));
    Set(ATTR_NAME_FIRMWARE_VERSION, "1.22");
    Sizes(status, flagged);
    EXPECT_EQ("80000", Attr(ATTR_NAME_TRANSFORMATION_CACHE_SIZE));
}

TEST_F(CachePublishers, SurfaceAnalysisNeedsFirmwareBelowTheModelsThreshold) {
    struct Case {
        const char* name;
        const char* version;
        bool update;
    };
    // The threshold version itself no longer needs an update, as 1.74 shows. A trailing letter
    // does not stop 5.17b from being compared, text without a number counts as the lowest version,
    // and a model without a threshold is not flagged even at 0.10.
    const Case cases[] = {
        {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_041", "1.70", true},
        {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_041", "1.74", false},
        {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_043", "5.17b", true},
        {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_047", "2.02", false},
        {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_041", "release", true},  // reads as 0
        {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_001", "0.10", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.version);
        Set(ATTR_NAME_CONTROLLER_NAME, c.name);
        Set(ATTR_NAME_FIRMWARE_VERSION, c.version);
        // An empty status is enough, since the answer depends on the model name and the firmware
        // version.
        Sizes(CacheConfigStatusData());
        EXPECT_EQ(c.update, C().IsAttributeTrue(ATTR_NAME_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE));
    }
}

TEST_F(CachePublishers, NothingOutsideRaidModeWithoutPowerlessTransformation) {
    CacheConfigStatusData status;
    Put(status, kTotalSize, 1024, 2);
    C().SetRaidModeActive(false);
    C().SetTransformationCacheSize(100);
    // Counting attributes catches any row that is added, whatever its name. The 100 set above
    // would otherwise be good for a transformation cache row.
    const std::size_t before = C().AttributeCount();
    Sizes(status);
    EXPECT_EQ(before, C().AttributeCount());
    // Powerless transformation lets the sizes through even though RAID mode is still off.
    C().SetPowerlessTransformationSupported(true);
    Sizes(status);
    EXPECT_EQ("2048", Attr(ATTR_NAME_CACHE_SIZE_TOTAL));
    EXPECT_FALSE(Has(ATTR_NAME_CACHE_PARITY_READ_ERRORS)) << "the cache is not usable";
    Usable();
    // The parity error row additionally needs a usable cache, which is why Usable has to come
    // before this call.
    Put(status, kParityRead, 7, 2);
    Sizes(status);
    EXPECT_EQ("7", Attr(ATTR_NAME_CACHE_PARITY_READ_ERRORS));
}

// ---- cache and battery status ----

TEST_F(CachePublishers, CacheStatusStateAndDisableCode) {
    struct Case {
        std::uint32_t status;
        std::uint16_t code;
        const char* cacheStatus;
        const char* state;        // "" none
        const char* disableCode;  // "" none
        const char* controllerState;
    };
    // Bit 0 wins for the status: 0x3 and 0xF are OK although disable bits are set. The disable
    // code row follows a nonzero code, not the status, so 0x3 with code 2 has one. Codes without a
    // name, such as 34 and 500, share the unknown code and one state. In 0x80008 bits 0 to 2 are
    // clear, hence not configured, while its other bits supply the state.
    const Case cases[] = {
        {0x1, 0, ATTR_VALUE_CACHE_STATUS_OK, "", "", ""},
        {0x0, 0, ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED, "", "", ""},
        {0x6, 2, ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED,
         "ATTR_VALUE_CACHE_STATE_DISABLED_REQUIRES_REBOOT",
         "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BY_COMMAND_0XC2", ""},
        {0x2, 33, ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED,
         "ATTR_VALUE_CACHE_STATE_DISABLED_CABLE_ERROR",
         "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_CABLE_TO_BACKUP_SOURCE_ERROR", ""},
        {0x2, 34, ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED,
         "ATTR_VALUE_CACHE_STATE_DISABLED_RUN_ZOR",
         "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED", ""},
        {0x2, 500, ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED,
         "ATTR_VALUE_CACHE_STATE_DISABLED_RUN_ZOR",
         "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED", ""},
        {0x3, 2, ATTR_VALUE_CACHE_STATUS_OK, "",
         "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BY_COMMAND_0XC2", ""},
        {0x2, 17, ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED,
         "ATTR_VALUE_CACHE_STATE_DISABLED_READ_ERROR",
         "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNRECOVERABLE_ECC_READ_ERRORS",
         ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM},
        // Later dwStatus bits replace the reason; an incompatible module marks the controller.
        {0x80008, 0, ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED,
         "ATTR_VALUE_CACHE_STATE_DISABLED_INCOMPATIBLE_CACHE_MODULE", "",
         ATTR_VALUE_CONTROLLER_STATE_INCOMPATIBLE_CACHE_MODULE_ATTACHED},
        {0xF, 1, ATTR_VALUE_CACHE_STATUS_OK, "ATTR_VALUE_CACHE_STATE_VALID_DATA_FOUND_IN_CACHE",
         "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_LOW_BATTERIES", ""},
        {0x31, 0, ATTR_VALUE_CACHE_STATUS_OK, "ATTR_VALUE_CACHE_STATE_ERROR_DETECTED_RUN_ZOR", "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " code " + std::to_string(c.code));
        // State rows and the controller state are missing in many cases, so leftovers from the
        // case before must not survive.
        SetUp();
        Usable();
        CacheConfigStatusData status;
        Put(status, kStatus, c.status, 4);
        Put(status, kDisableCode, c.code, 2);
        status.Bytes()[kBoardPresent] = 1;
        Status(status);
        EXPECT_EQ(c.cacheStatus, Attr(ATTR_NAME_CACHE_STATUS));
        EXPECT_EQ(*c.state != '\0', Has(ATTR_NAME_CACHE_STATE));
        EXPECT_EQ(c.state, Attr(ATTR_NAME_CACHE_STATE));
        EXPECT_EQ(c.disableCode, Attr(ATTR_NAME_CACHE_STATE_DISABLE_CODE));
        EXPECT_EQ(c.controllerState, Attr(ATTR_NAME_CONTROLLER_STATE));
        // CACHE_DISABLED looks at bits 1 and 2 alone: 0x3 reports status OK and disabled at once.
        EXPECT_EQ((c.status & 0x6) != 0, C().IsAttributeTrue(ATTR_NAME_CACHE_DISABLED));
    }
}

TEST_F(CachePublishers, TheFailsafeAndDirtyCacheStatesWinOverTheOthers) {
    CacheConfigStatusData status;
    // By itself this value gives the incompatible-module state, as the table above shows; the
    // failsafe flag set next has to displace it.
    Put(status, kStatus, 0x80008, 4);
    IdentifyData identify = CacheIdentify();
    Put(identify, 184, 0x100000, 4);
    Put(identify, 240, 269, 4);
    // 0x8000000 is bit 27 of the later flag field. It is honoured because bit 20 at offset 184 and
    // the length of 269 are in place.
    Put(identify, 268, 0x8000000, 4);
    Usable();
    Status(status, identify);
    EXPECT_EQ(ATTR_VALUE_CACHE_STATE_DEGRADED_MODULE_RUNNING_AT_FAILSAFE_SPEED,
              Attr(ATTR_NAME_CACHE_STATE));

    // Code 0 (wrong board) while a flash-backed module holds data for logical drives.
    for (const char* count : {"2", "0"}) {
        SCOPED_TRACE(count);
        SetUp();
        Usable();
        // The count is taken from this attribute: the identify data says one drive in both rounds,
        // and still the results differ.
        Set(ATTR_NAME_LOGICAL_DRIVE_COUNT, count);
        CacheConfigStatusData dirty;
        Put(dirty, kStatus, 0x2, 4);
        // This status byte and the 0x06 in the identify data stay the same in both rounds, so the
        // drive count alone turns the wrong-board state into the dirty-cache state.
        dirty.Bytes()[kBravikStatus + 2] = 0x01;
        IdentifyData reporting = CacheIdentify();
        reporting.Bytes()[121] = 0x06;
        Status(dirty, reporting);
        const bool isDirty = std::string(count) == "2";
        EXPECT_EQ(isDirty ? ATTR_VALUE_CACHE_STATE_DISABLED_DIRTY_QUELLAN_CACHE
                          : "ATTR_VALUE_CACHE_STATE_DISABLED_WRONG_BOARD",
                  Attr(ATTR_NAME_CACHE_STATE));
        // The dirty-cache state also keeps the cache problem off the controller state, which the
        // wrong-board state raises.
        EXPECT_EQ(isDirty ? "" : ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM,
                  Attr(ATTR_NAME_CONTROLLER_STATE));
        EXPECT_EQ("0", Attr(ATTR_NAME_CACHE_AUTO_REVISION));
    }
}

TEST_F(CachePublishers, AnUnusableCacheKeepsNoStatusAndTheControllersTransformationCache) {
    Set(ATTR_NAME_CACHE_STATUS, "left from before");
    C().SetTransformationCacheSize(5000);
    CacheConfigStatusData status;
    Put(status, kStatus, 0x1, 4);
    Put(status, kTotalSize, 1024, 2);
    Status(status);  // no cache operations: not usable
    // The planted value must be removed, since an unusable cache may not keep a status from an
    // earlier read.
    EXPECT_FALSE(Has(ATTR_NAME_CACHE_STATUS));
    EXPECT_FALSE(Has(ATTR_NAME_CACHE_SIZE_TOTAL));
    // Twice the controller's own 5000 KiB. The 1024 in the status buffer plays no part while the
    // cache is unusable.
    EXPECT_EQ("10000", Attr(ATTR_NAME_TRANSFORMATION_CACHE_SIZE));
    EXPECT_EQ("5000", Attr(ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB));
    EXPECT_EQ("ATTR_VALUE_POWERLESS_TRANSFORMATION_SUPPORT_FALSE",
              Attr(ATTR_NAME_POWERLESS_TRANSFORMATION_SUPPORT));
    EXPECT_EQ("ATTR_VALUE_CACHE_BOARD_PRESENT_FALSE", Attr(ATTR_NAME_CACHE_BOARD_PRESENT));

    // Software RAID with a board is usable.
    Set(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED, ATTR_VALUE_CACHE_OPERATIONS_SUPPORTED_TRUE);
    Set(ATTR_NAME_IS_SOFTWARE_RAID, "ATTR_VALUE_IS_SOFTWARE_RAID_TRUE");
    // The board byte is what makes the difference for software RAID; the status and total rows
    // withheld above now appear from the same buffer.
    status.Bytes()[kBoardPresent] = 1;
    status.Bytes()[kConfigFlags] = 0x02;
    Status(status);
    EXPECT_EQ(ATTR_VALUE_CACHE_STATUS_OK, Attr(ATTR_NAME_CACHE_STATUS));
    EXPECT_EQ("2048", Attr(ATTR_NAME_CACHE_SIZE_TOTAL));
    EXPECT_EQ("ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED", Attr(ATTR_NAME_NO_BATTERY_WRITE_CACHE));
}

TEST_F(CachePublishers, BatteryRows) {
    struct Case {
        std::uint16_t count, charged, failed, installed;
        std::uint32_t fixedLength, status;
        std::uint16_t code;
        std::uint8_t board;
        const char* batteryStatus;  // "" none
    };
    // Battery 0 alone is charged in rows one, three and four. It suffices in row three, where the
    // map lists no other battery; in row one the length of 228 hides the map and the count of 2
    // applies. Codes 12 and 23 on a disabled cache overrule the charge bits, in opposite
    // directions. A failed battery outranks full charge, and without a board there is no status.
    const Case cases[] = {
        {2, 0x0001, 0, 0, 228, 0, 0, 1, ATTR_VALUE_BATTERY_STATUS_NOT_FULLY_CHARGED},
        {2, 0x0003, 0, 0, 228, 0, 0, 1, ATTR_VALUE_BATTERY_STATUS_OK},
        {2, 0x0001, 0, 0x0001, 232, 0, 0, 1, ATTR_VALUE_BATTERY_STATUS_OK},
        {2, 0x0001, 0, 0x0003, 232, 0, 0, 1, ATTR_VALUE_BATTERY_STATUS_NOT_FULLY_CHARGED},
        {2, 0x0003, 0, 0x0003, 232, 0x2, 12, 1, ATTR_VALUE_BATTERY_STATUS_NOT_FULLY_CHARGED},
        {2, 0x0000, 0, 0x0003, 232, 0x2, 23, 1, ATTR_VALUE_BATTERY_STATUS_OK},
        {2, 0x0003, 0x8001, 0x0003, 232, 0, 0, 1, ATTR_VALUE_BATTERY_STATUS_FAILED},
        {2, 0x0003, 0, 0x0003, 232, 0, 0, 0, ""},  // no board
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batteryStatus);
        SetUp();
        CacheConfigStatusData status;
        Put(status, kBatteryCount, c.count, 2);
        Put(status, kBatteryStatus, c.charged, 2);
        Put(status, kFailedBatteries, c.failed, 2);
        Put(status, kInstalled, c.installed, 2);
        Put(status, kFixedLength, c.fixedLength, 4);
        Put(status, kStatus, c.status, 4);
        Put(status, kDisableCode, c.code, 2);
        status.Bytes()[kBoardPresent] = c.board;
        // The function is checked directly and then through its row: an empty result must lead to
        // a missing row, not to an empty one.
        EXPECT_EQ(c.batteryStatus, GetBatteryStatus(status));
        Status(status);
        // The pack count does not depend on the board, so it is there even in the last case.
        EXPECT_EQ("2", Attr(ATTR_NAME_BATTERY_PACK_COUNT));
        EXPECT_EQ(c.batteryStatus, Attr(ATTR_NAME_BATTERY_STATUS));
        EXPECT_EQ(*c.batteryStatus != '\0', Has(ATTR_NAME_BATTERY_STATUS));
    }

    // The failed batteries by number; the good count for the families that report it.
    CacheConfigStatusData status;
    // The board byte stays 0 in this buffer: the failed list and the good count are published
    // without it.
    Put(status, kBatteryCount, 2, 2);
    Put(status, kBatteryStatus, 0x0002, 2);
    Put(status, kFailedBatteries, 0x8001, 2);
    Set(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN);
    Status(status);
    const Core::AttributeList failed =
        C().GetAttribute(ATTR_NAME_BATTERY_FAILED_LIST).ToAttributeList();
    ASSERT_EQ(2u, failed.Size());
    EXPECT_EQ(Core::AttributeValue(std::uint8_t{0}), failed.Std().front());
    EXPECT_EQ(Core::AttributeValue(std::uint8_t{15}), failed.Std().back());
    // The map 0x0002 stands for one charged battery, but the row shows the number 2.
    EXPECT_EQ("2", Attr(ATTR_NAME_BATTERY_GOOD_COUNT)) << "the raw map";

    // No batteries: no battery row stays.
    SetUp();
    // Planted rows with a battery count of 0 in the status: both have to be taken away.
    Set(ATTR_NAME_BATTERY_STATUS, ATTR_VALUE_BATTERY_STATUS_OK);
    Set(ATTR_NAME_BATTERY_PACK_COUNT, "3");
    Status(CacheConfigStatusData());
    EXPECT_FALSE(Has(ATTR_NAME_BATTERY_STATUS));
    EXPECT_FALSE(Has(ATTR_NAME_BATTERY_PACK_COUNT));
}

TEST_F(CachePublishers, ModuleRowsOverridesAndFlags) {
    SubsystemData subsystem;
    // The length at offset 704 ends the reply after byte 1256. That admits the width, which starts
    // there, and excludes the transfer rate at 1258 although its bytes are filled in.
    Put(subsystem, 704, 1257, 4);
    Put(subsystem, 1256, 72, 2);
    Put(subsystem, 1258, 2400, 2);
    CacheConfigStatusData status;
    // Bit 31 marks the sizes as overridden; the other bit set is 0x20000.
    Put(status, kStatus, 0x80020000, 4);
    status.Bytes()[kSupportFlags] = 0x24;
    status.Bytes()[kConfigFlags] = 0x04;
    IdentifyData identify = CacheIdentify();
    Put(identify, 184, 0x80000000, 4);
    Status(status, identify, subsystem);
    EXPECT_EQ("72", Attr(ATTR_NAME_CACHE_MODULE_MEMORY_DATA_WIDTH));
    EXPECT_FALSE(Has(ATTR_NAME_CACHE_MODULE_MEMORY_TRANSFER_RATE)) << "1257 bytes only";
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_CACHE_READ_WRITE_OVERRIDDEN));
    // The sizes are 0, but the override bit is set, so the rows are written with 0 instead of
    // being left out.
    EXPECT_EQ("0", Attr(ATTR_NAME_CACHE_READ_OVERRIDDEN_KIB));
    EXPECT_EQ("0", Attr(ATTR_NAME_CACHE_WRITE_OVERRIDDEN_KIB));
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_FLASH_MEMORY_DETACHED));
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_FIRMWARE_CAN_WAIT_FOR_CACHE_ROOM));
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_WAIT_FOR_CACHE_ROOM));
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_FIRMWARE_ALLOWS_RECOVER_CACHE_MODULE));
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_BRAVIK_SUPPORTED));
    EXPECT_TRUE(C().IsAttributeFalse(ATTR_NAME_BRAVIK_INSTALLED));

    Put(status, kStatus, 0, 4);
    // The reverse situation: a size of 3 with bit 31 clear. The bit decides, and the rows of the
    // first call are removed.
    Put(status, kOverriddenRead, 3, 2);
    status.Bytes()[kSupportFlags] = 0;
    // The empty subsystem data claims no length, so the width is neither rewritten nor removed.
    Status(status, CacheIdentify(), SubsystemData());
    EXPECT_FALSE(Has(ATTR_NAME_CACHE_READ_OVERRIDDEN_KIB));
    EXPECT_FALSE(Has(ATTR_NAME_WAIT_FOR_CACHE_ROOM));
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_FLASH_MEMORY_DETACHED)) << "never written FALSE";
    EXPECT_EQ("72", Attr(ATTR_NAME_CACHE_MODULE_MEMORY_DATA_WIDTH)) << "kept without a reply";
}

// ---- backup power ----

TEST_F(CachePublishers, BackupPowerRowsFollowTheirSupport) {
    CacheConfigStatusData status;
    status.Bytes()[kBackupStatus] = 3;
    Put(status, kBackups, 12, 2);
    // The largest 32-bit value must print as 4294967295; handled as a signed number it would come
    // out as -1.
    Put(status, kLastBackup, 0xFFFFFFFF, 4);
    status.Bytes()[kVersionMajor] = 2;
    // Two error bits are set at once, yet the row can name just one error.
    Put(status, kHardwareError, 0x0006, 2);
    // Bit 1 alone, so that the enable and set rows differ and cannot be mixed up unnoticed.
    status.Bytes()[kGreenFlags] = 0x02;
    Set(ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED,
        "ATTR_VALUE_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED_TRUE");
    PublishBackupPowerStatus(C(), status);
    EXPECT_EQ("ATTR_VALUE_BACKUP_POWER_STATUS_CHARGED", Attr(ATTR_NAME_BACKUP_POWER_STATUS));
    EXPECT_EQ("12", Attr(ATTR_NAME_TOTAL_NUMBER_OF_BACKUPS));
    EXPECT_EQ("4294967295", Attr(ATTR_NAME_LAST_BACKUP_TIME));
    EXPECT_EQ("0", Attr(ATTR_NAME_LAST_RESTORE_TIME));
    EXPECT_EQ("2", Attr(ATTR_NAME_GREEN_BACKUP_VERSION_MAJOR));
    EXPECT_EQ("0", Attr(ATTR_NAME_GREEN_BACKUP_VERSION_MINOR));
    EXPECT_EQ("ATTR_VALUE_BACKUP_HARDWARE_ERROR_REGION_ERROR",
              Attr(ATTR_NAME_BACKUP_HARDWARE_ERROR));
    EXPECT_TRUE(C().IsAttributeFalse(ATTR_NAME_GREEN_BACKUP_PRESERVATION_ENABLE));
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_GREEN_BACKUP_PRESERVATION_SET));

    // A status number without a name still leaves the row in place, with an empty value, which is
    // why Has and Attr are both checked.
    status.Bytes()[kBackupStatus] = 9;
    // A nonzero error value without a named bit becomes the unknown error, distinct from the 0
    // below, which means no error.
    Put(status, kHardwareError, 0x0100, 2);
    PublishBackupPowerStatus(C(), status);
    EXPECT_TRUE(Has(ATTR_NAME_BACKUP_POWER_STATUS));
    EXPECT_EQ("", Attr(ATTR_NAME_BACKUP_POWER_STATUS));
    EXPECT_EQ("ATTR_VALUE_BACKUP_HARDWARE_ERROR_UNKNOWN_ERROR",
              Attr(ATTR_NAME_BACKUP_HARDWARE_ERROR));
    Put(status, kHardwareError, 0, 2);
    PublishBackupPowerStatus(C(), status);
    EXPECT_EQ("ATTR_VALUE_BACKUP_HARDWARE_ERROR_NO_ERROR", Attr(ATTR_NAME_BACKUP_HARDWARE_ERROR));

    // Support gone: the nine rows go too.
    const std::size_t withRows = C().AttributeCount();
    // The support row already exists, so this changes its value and not the attribute count; the
    // drop of nine is due to the publisher alone.
    Set(ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED,
        "ATTR_VALUE_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED_FALSE");
    PublishBackupPowerStatus(C(), status);
    EXPECT_EQ(withRows - 9, C().AttributeCount());
    EXPECT_FALSE(Has(ATTR_NAME_GREEN_BACKUP_PRESERVATION_SET));
}

}  // namespace
