// CLIPrinter: the output stream of the current command (not owned) and whether printing is on; a
// value, each copy keeping its source's stream and flag. A disabled printer writes nothing but
// still sets the error state. PrintError(message, detail, code): an empty line, the message wrapped
// at 79 columns behind "Error: ", the detail line (empty without one); sets g_cliErrorCode and,
// under exitonerror, g_cliExitRequested. PrintOperationUnavailable(Reasons): the "not supported
// with the current configuration" error (code 1) with the device's reason (GetUnavailableReason,
// empty without one). PrintSyntaxHelp: a bare "help"'s overview. DeviceTitleOrder orders devices by
// heading keys (unsigned bytes, a key before every longer one it begins; descending reverses):
// controller, array (or own) and own heading, numbers zero-filled to 6, so logicaldrive 2 sorts
// before 10. Thread-safety: the executor's thread only (ErrorState.h).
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
