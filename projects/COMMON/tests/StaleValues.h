// commontest::StaleValues: the stale values the verify mode's tests plant in kept values
// (Common::Reuse::PlantStale), one per shape of a field: each is what no read gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "COMMON/src/ReuseCheck.h"

namespace commontest {

class StaleValues final : public Common::Reuse::Stale {
public:
    void Change(bool& flag) const override { flag = !flag; }
    void Change(std::uint64_t& number) const override { number ^= 1; }
    // At the front, so that a text or bytes compared in part (an answer's first bytes) shows it.
    void Change(std::string& text) const override { text.insert(0, "(stale) "); }
    std::size_t Lose(std::size_t size) const override { return size - 1; }
};

}  // namespace commontest
