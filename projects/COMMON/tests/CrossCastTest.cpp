#include "COMMON/src/CrossCast.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CastBase {
    virtual ~CastBase() = default;
    int base = 0;
};
struct CastTarget {
    virtual ~CastTarget() = default;
    int target = 0;
};
// CastTarget at different distances from CastBase, or none.
struct Plain : CastBase {
    int plain = 0;
};
struct BaseFirst : CastBase, CastTarget {};
struct TargetFirst : CastTarget, CastBase {
    int padding[5] = {};
};
// The same base twice, at two places of one object.
struct LeftBase : CastBase {};
struct RightBase : CastBase {
    int padding[3] = {};
};
struct Twice : LeftBase, CastTarget, RightBase {};

// Objects of every kind asked in turn, and each again after the others: every answer is the one
// dynamic_cast gives, whatever was asked before on the thread.
TEST(CachedCrossCast, AnswersWhatDynamicCastAnswersWhateverWasAskedBefore) {
    Plain plain;
    BaseFirst baseFirst;
    TargetFirst targetFirst;
    Twice twice;
    struct Case {
        std::string name;
        CastBase* from;
    };
    const std::vector<Case> cases = {
        {"no target", &plain},
        {"target after the base", &baseFirst},
        {"target before the base", &targetFirst},
        {"left of two bases", static_cast<LeftBase*>(&twice)},
        {"right of two bases", static_cast<RightBase*>(&twice)},
    };
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + ", round " + std::to_string(round));
            EXPECT_EQ(dynamic_cast<CastTarget*>(c.from),
                      Common::CachedCrossCast<CastTarget>(*c.from));
        }
        for (auto it = cases.rbegin(); it != cases.rend(); ++it) {
            SCOPED_TRACE(it->name + " in reverse, round " + std::to_string(round));
            EXPECT_EQ(dynamic_cast<CastTarget*>(it->from),
                      Common::CachedCrossCast<CastTarget>(*it->from));
        }
    }
    EXPECT_EQ(nullptr, Common::CachedCrossCast<CastTarget>(static_cast<CastBase&>(plain)));
    EXPECT_EQ(static_cast<CastTarget*>(&twice),
              Common::CachedCrossCast<CastTarget>(*static_cast<RightBase*>(&twice)));
}

}  // namespace
