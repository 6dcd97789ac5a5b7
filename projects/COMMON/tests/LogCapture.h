// Collects what the debug log writes for a category mask during a test, for tests of every layer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"

namespace commontest {

// Owns the debug log's sinks for its lifetime: other sinks are cleared and the log resumed; on
// destruction the sinks are cleared and the log resumed again. Not thread-safe to construct while
// another test logs.
class LogCapture {
public:
    explicit LogCapture(int mask) : stream_(std::make_shared<Common::OutputStreamToBuffer>()) {
        Common::DebugLog::ClearSinks();
        Common::DebugLog::Resume();
        Common::DebugLog::AddSink(mask, Common::shared_ptr<Common::OutputStream>(stream_));
    }
    ~LogCapture() {
        Common::DebugLog::ClearSinks();
        Common::DebugLog::Resume();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines, each without its "[YYYY-MM-DD HH:MM:SS] " stamp.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        const std::string all = stream_->GetString();
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(start, end - start);
            if (line.size() >= 22 && line[0] == '[' && line[20] == ']' && line[21] == ' ')
                line = line.substr(22);
            lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }
    // The same lines, each ended by a newline.
    std::string Text() const {
        std::string out;
        for (const std::string& line : Lines()) out += line + "\n";
        return out;
    }

private:
    std::shared_ptr<Common::OutputStreamToBuffer> stream_;
};

}  // namespace commontest
