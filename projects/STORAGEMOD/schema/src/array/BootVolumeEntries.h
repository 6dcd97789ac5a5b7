// The controller's two boot-unit entries (CONTROLLER_PARAMETERS sPrimaryBootLUN and
// sSecondaryBootLUN, 16 bytes each): clearing the entries that name given volumes or drives, for
// the deletion of a logical drive and for drives that become array members.
//
// Thread-safety: sends through the controller's transport on the caller's thread; callers hold
// the tree mutex.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"

namespace Schema {

// A volume or drive identifier as a boot-unit entry holds it.
using BootUnitKey = std::array<std::uint8_t, 16>;

// The entries as they were before a clearing changed them (changed false: nothing was written).
struct BootEntries {
    bool changed = false;
    SenseControllerCommand<SenseControllerParametersTrait>::Buffer original;
};

// The key of a hexadecimal identifier (missing digits read as zeros); false for an identifier
// that gives all zeros, which would only match empty entries.
bool MakeBootUnitKey(std::string_view hexIdentifier, BootUnitKey& key);

// Senses the controller parameters and zeroes every entry equal to one of keys; one Set carries
// all changes, none is sent when nothing matched (or the Sense failed). No key: nothing is sent.
BootEntries ClearBootEntries(BMICDevice& controller, const std::vector<BootUnitKey>& keys);

// Writes back the entries a clearing changed.
void RestoreBootEntries(BMICDevice& controller, const BootEntries& entries);

}  // namespace Schema
