// The controller-cache writes against the simulated controller: the flush and disable (C2h), the
// disable flag and map of the cache configuration (C0h unit byte 0) and the changes and ends of an
// SSD-cache pair (C0h unit byte 1), each read back through the commands that report them.

#include <gtest/gtest.h>

#include <cstring>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/src/ByteOrder.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace simtest;

class SimCacheWrites : public SimCommandTest {
protected:
    void SetUp() override {
        Load("status.json");
        MakePair();
    }
    // Logical drive 7 caches drive 0, with dirty lines.
    void MakePair() {
        OnController("ctl1", [](sim::Controller& c) {
            sim::LogicalDrive cache;
            cache.number = 7;
            cache.config = c.logicalDrives.at(0).config;
            cache.ssdCache = sim::SsdCacheUnit{};
            cache.ssdCache->primary = 0;
            cache.ssdCache->dirtyLines = 9;
            c.logicalDrives[7] = std::move(cache);
        });
    }
    std::optional<sim::SsdCacheUnit> Pair() {
        std::optional<sim::SsdCacheUnit> unit;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                if (c->id == "ctl1" && c->logicalDrives.count(7))
                    unit = c->logicalDrives.at(7).ssdCache;
        });
        return unit;
    }
    // An LU_CACHE_CREATE naming primary with the policy and limits.
    static SetSSDCacheChangeParameters::Buffer Change(std::uint16_t primary, std::uint8_t policy,
                                                      std::uint8_t maxWrite, std::uint8_t maxRead) {
        SetSSDCacheChangeParameters::Buffer b;
        std::memset(b.Bytes(), 0, b.ByteSize());
        const std::span<std::uint8_t> bytes(b.Bytes(), b.ByteSize());
        bytes[3] = 1;
        bytes[4] = policy;
        Common::PutLe16(bytes, 5, primary);
        Common::PutLe32(bytes, 7, 128);
        bytes[11] = maxWrite;
        bytes[12] = maxRead;
        return b;
    }
};

// Sub-command 5 takes a policy of 1-3 and limits up to 64 for the pair's own primary; the
// settings sense reports them. Anything else is refused and leaves the pair as it was.
TEST_F(SimCacheWrites, ChangeParametersNamesThePairAndStaysInRange) {
    ConcreteBMICDevice ctl = Bmic("ctl1");
    struct Case {
        const char* what;
        std::uint16_t unit, primary;
        std::uint8_t policy, maxWrite, maxRead;
        bool accepted;
    } cases[] = {
        {"write-back, limits at the top", 7, 0, 3, 64, 64, true},
        {"a limit over 64", 7, 0, 3, 65, 0, false},
        {"an unknown policy", 7, 0, 4, 0, 0, false},
        {"another primary", 7, 1, 2, 0, 0, false},
        {"a unit that is no cache volume", 0, 0, 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const sim::SsdCacheUnit before = *Pair();
        SetSSDCacheChangeParameters change(Change(c.primary, c.policy, c.maxWrite, c.maxRead),
                                           c.unit);
        EXPECT_EQ(c.accepted, change.Execute(ctl));
        const sim::SsdCacheUnit after = *Pair();
        EXPECT_EQ(c.accepted ? c.policy : before.writePolicy, after.writePolicy);
        EXPECT_EQ(c.accepted ? c.maxWrite : before.maxWriteCommands, after.maxWriteCommands);
    }
    SenseControllerCacheConfigSettings settings(7);
    ASSERT_TRUE(settings.Execute(ctl));
    EXPECT_EQ(3, settings.GetBytes()[4]);
    EXPECT_EQ(64, settings.GetBytes()[11]);
    EXPECT_EQ(64, settings.GetBytes()[12]);
}

// Both destroys end the pair named by its cache volume; the primary's number is refused.
TEST_F(SimCacheWrites, DestroyNamesTheCacheVolume) {
    ConcreteBMICDevice ctl = Bmic("ctl1");
    for (const std::uint32_t mode : {2u, 3u}) {
        SCOPED_TRACE(mode);
        MakePair();
        SetSSDCacheDestroy byPrimary(mode, 0);
        EXPECT_FALSE(byPrimary.Execute(ctl));
        EXPECT_TRUE(Pair().has_value());
        SetSSDCacheDestroy destroy(mode, 7);
        EXPECT_TRUE(destroy.Execute(ctl));
        EXPECT_FALSE(Pair().has_value());
    }
}

// C2h writes the dirty lines out; its disable flag turns the cache off, which C1h reports, and
// the flag clear turns it back on. The disable flag of a C0h is kept and reported as well.
TEST_F(SimCacheWrites, FlushDisablesOnRequestAndTheDisableFlagIsKept) {
    ConcreteBMICDevice ctl = Bmic("ctl1");
    OnController("ctl1", [](sim::Controller& c) { c.cacheDirtyLines = 5; });
    const auto status = [&] {
        SenseControllerCommand<SenseControllerCacheConfigStatusTrait> sense;
        EXPECT_TRUE(sense.Execute(ctl));
        return sense.GetBuffer();
    };
    SetControllerCommand<FlushDisableCacheTrait>::Buffer flush;
    std::memset(flush.Bytes(), 0, flush.ByteSize());
    SetControllerCommand<FlushDisableCacheTrait> flushOnly(flush);
    ASSERT_TRUE(flushOnly.Execute(ctl));
    EXPECT_EQ(0u, status().Bytes()[32] & 0x2u) << "still caching";
    std::uint32_t dirty = 1;
    machine_->Inspect([&](const sim::Hardware& hw) { dirty = hw.controllers[0]->cacheDirtyLines; });
    EXPECT_EQ(0u, dirty);

    auto copy = status();
    copy.Bytes()[8] = 1;  // bDisableFlag
    SetControllerCommand<SetControllerCacheConfigStatusTrait> set(copy);
    ASSERT_TRUE(set.Execute(ctl));
    EXPECT_EQ(1, status().Bytes()[8]);

    flush.Bytes()[0] = 1;
    SetControllerCommand<FlushDisableCacheTrait> disable(flush);
    ASSERT_TRUE(disable.Execute(ctl));
    std::string state;
    machine_->Inspect([&](const sim::Hardware& hw) { state = hw.controllers[0]->cacheState; });
    EXPECT_EQ("disabled", state);

    // The flag clear turns the cache back on.
    flush.Bytes()[0] = 0;
    SetControllerCommand<FlushDisableCacheTrait> enable(flush);
    ASSERT_TRUE(enable.Execute(ctl));
    machine_->Inspect([&](const sim::Hardware& hw) { state = hw.controllers[0]->cacheState; });
    EXPECT_EQ("ok", state);
}

}  // namespace
