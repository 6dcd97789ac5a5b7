// One command line, as the executor runs it (on its thread only).
//
// RunCommandLine takes g_cliCommandText and prints through a CLIPrinter on g_cliOutputStream, every
// value the user typed on the line as a secret (SecretValues, Vocabulary.h) masked in whatever the
// line prints, however an error quotes it:
// 1. a new per-command context becomes g_cliContext (the previous one is released);
// 2. a line longer than kMaxLineLength bytes, or holding a control byte other than the tab, is
//    refused with one error and runs nothing;
// 3. the line is expanded (ExpandAbbreviations) and loses its leading blanks; g_cliErrorCode = 0;
// 4. "exit" or "quit": status kStatusExit, result 0; an empty line: status 0, result 0;
// 5. otherwise a StorageCLI gets the session state (g_cliSessionTarget, g_cliView,
//    g_cliExitOnError), parses and runs the line, and gives the state back; an exception that
//    leaves it is reported as an error;
// 6. the status: kStatusDiagnostics for a diagnostics report command, else kStatusDone; after an
//    error kStatusErrorExit once an error under exitonerror asked for the exit, else kStatusError.
// The result is g_cliErrorCode.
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
