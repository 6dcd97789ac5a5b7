// CLIPrinter: how the command-line engine writes: the output stream of the current command (not
// owned) and whether printing is on. A value: every object that prints keeps its own copy, which
// keeps the stream and the flag its source had when copied. A disabled printer writes nothing.
//
// - Print(text, width): the text, padded with blanks to width characters when shorter.
// - PrintLine(text, width): Print of the text and a line feed (which counts in the width).
// - PrintIndentedLines(items, prefix, suffix, width): prefix + item + suffix for each item of the
//   "*-*"-joined items, in order, repeats included; nothing for empty items. AppendIndentedLines
//   appends the same text to a line being built, for a caller that prints it whole.
// - PrintError(message, detail, code): an empty line, the message wrapped at 79 columns behind
//   "Error: " (continuation lines behind seven blanks) as one line, then the detail as a line (an
//   empty line when there is none); sets g_cliErrorCode to code and, under the exitonerror
//   setting, g_cliExitRequested. A disabled printer still sets them.
// - PrintOperationUnavailable(device, operation): the error "This operation is not supported with
//   the current configuration. ..." (code 1), followed by "\nReason: " and the text of the
//   device's reason for not offering the operation, when it gave one.
// - PrintOperationUnavailableReasons: the same, except that a "_SED" operation refused as not
//   applicable lists the three reasons of that case (two when the device's controller has managed
//   SED encryption on: "not enabled" would be false).
//
// - PrintSyntaxHelp(): the fixed overview of a bare "help": the form of a command, the target
//   formats, example targets and the help topics of the grammar's rows by group (VerbTable.h),
//   from its first empty line to its last.
//
// GetUnavailableReason(device, operation): the ATTR_VALUE_UNAVAILABLE_REASON_* key of the device's
// record for the operation it does not offer; empty without one.
//
// DeviceTitleOrder orders devices by their heading keys (the texts the show output sorts on):
// byte by byte as unsigned bytes, a key before every longer key it begins; descending (not 0)
// reverses the order. A device's key (KeyOf) is the heading of its owning controller, then the
// heading of its array (the device's own when it belongs to none) and its own heading, the last
// two with their numbers and labels zero-filled to width 6 (so logicaldrive 2 sorts before
// logicaldrive 10), each followed by a blank.
//
// Thread-safety: used on the executor's thread only (ErrorState.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/Streams.h"

namespace Core {
class Device;
}

class CLIPrinter {
public:
    CLIPrinter() = default;
    CLIPrinter(Common::OutputStream* stream, bool enabled) : stream_(stream), enabled_(enabled) {}
    virtual ~CLIPrinter() = default;
    CLIPrinter(const CLIPrinter&) = default;
    CLIPrinter& operator=(const CLIPrinter&) = default;

    void Print(const std::string& text, std::int32_t width = 0) const;
    void PrintLine(const std::string& text, std::int32_t width = 0) const;
    void PrintIndentedLines(const std::string& items, const std::string& prefix,
                            const std::string& suffix, std::int32_t width = 0) const;
    static void AppendIndentedLines(std::string& out, std::string_view items,
                                    std::string_view prefix, std::string_view suffix,
                                    std::int32_t width = 0);
    void PrintError(const std::string& message, const std::string& detail, std::int32_t code) const;
    void PrintOperationUnavailable(const Common::shared_ptr<Core::Device>& device,
                                   const std::string& operationName) const;
    void PrintOperationUnavailableReasons(const Common::shared_ptr<Core::Device>& device,
                                          const std::string& operationName) const;
    // The general syntax help a bare "help" prints (SyntaxHelp.cpp).
    void PrintSyntaxHelp() const;

    Common::OutputStream* Stream() const { return stream_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }

private:
    Common::OutputStream* stream_ = nullptr;
    bool enabled_ = true;
};

struct DeviceTitleOrder {
    CLIPrinter printer;
    std::int32_t descending = 0;

    static std::string KeyOf(const Common::shared_ptr<Core::Device>& device);

    // True when the device of keyA sorts before the device of keyB.
    bool operator()(const std::string& keyA, const std::string& keyB) const {
        return descending == 0 ? keyA < keyB : keyB < keyA;
    }
    bool operator()(const Common::shared_ptr<Core::Device>& a,
                    const Common::shared_ptr<Core::Device>& b) const {
        return (*this)(KeyOf(a), KeyOf(b));
    }
};

namespace KVTSCL_PRIVATE {

inline constexpr int kMessageWidth = 79;

std::string GetUnavailableReason(const Common::shared_ptr<Core::Device>& device,
                                 const std::string& operationName);

}  // namespace KVTSCL_PRIVATE
