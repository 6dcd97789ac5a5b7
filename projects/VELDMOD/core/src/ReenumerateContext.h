// Core::ReenumerateContext: the phase and text settings that one reenumeration shares with the
// operations it runs. Phase 1 covers the top-down and association passes; phase 2 (from the
// bottom-up pass on) is the registration of write operations.
//
// Thread-safety: no locks; one reenumeration (under its tree's mutex) uses it.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"

namespace Core {

class ReenumerateContext {
public:
    explicit ReenumerateContext(std::int32_t phase = 1) : phase_(phase) {}

    std::int32_t GetPhase() const { return phase_; }
    void SetPhase(std::int32_t phase) { phase_ = phase; }
    // Phase equals 2.
    bool IsRegisterWritePhase() const { return phase_ == 2; }

    // Replaces a setting of the same name.
    void SetSetting(const std::string& name, const std::string& text) {
        settings_.Insert(name, text);
    }
    // The setting's text, empty when absent.
    std::string GetSetting(const std::string& name) const {
        auto entry = settings_.Find(name);
        return entry == settings_.End() ? std::string() : entry->second;
    }
    bool HasSetting(const std::string& name) const { return settings_.Contains(name); }

private:
    std::int32_t phase_;
    Common::map<std::string, std::string> settings_;
};

}  // namespace Core
