// Keys of the command-line engine's own messages. Every message the engine prints is one of these
// keys (or a device-model key), looked up in the command-line text catalogue
// (htmlroot/strings/CLIStrings.json, see CLIStringMapper.h); scripts/check-keys.py finds each key
// declared here and fails when the catalogue has no text for it. Constants only.
#pragma once

#define KVT_CLI_KEY(key) inline constexpr char key[] = #key;

namespace KVTSCL_PRIVATE {

// The printer's error layout and the unavailable-operation reports.
KVT_CLI_KEY(STR_CLI_ERROR_PREFIX)
KVT_CLI_KEY(STR_CLI_OPERATION_NOT_SUPPORTED_WITH_CONFIGURATION)
KVT_CLI_KEY(STR_CLI_UNAVAILABLE_REASON)
KVT_CLI_KEY(STR_CLI_SED_NOT_APPLICABLE_REASONS)

// The question before a forced cache ratio change: <0read>, <1write> are the percentages.
KVT_CLI_KEY(STR_CLI_CACHE_RATIO_ADJUST_PROMPT)

}  // namespace KVTSCL_PRIVATE
