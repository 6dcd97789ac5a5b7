// One command line, as the executor runs it (on its thread only). RunCommandLine takes
// g_cliCommandText and prints through a CLIPrinter on g_cliOutputStream, every value typed on the
// line as a secret (SecretValues, Vocabulary.h) masked in whatever it prints. A new context becomes
// g_cliContext; a line over kMaxLineLength bytes or holding a control byte other than tab is
// refused with one error; the line is expanded (ExpandAbbreviations) and trimmed, g_cliErrorCode =
// 0; "exit" or "quit" gives kStatusExit, an empty line status 0; otherwise a StorageCLI runs it
// with the session state (target, view, exitonerror), an escaping exception reported as an error.
// Status: kStatusDiagnostics for a diagnostics report, else kStatusDone; after an error
// kStatusErrorExit when exitonerror asked for the exit, else kStatusError. The result is
// g_cliErrorCode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace KVTSCL_PRIVATE {

inline constexpr std::size_t kMaxLineLength = 4096;

std::int32_t RunCommandLine();

// The line can be run: at most kMaxLineLength bytes, no control byte but the tab.
bool IsAcceptableLine(const std::string& line);

}  // namespace KVTSCL_PRIVATE
