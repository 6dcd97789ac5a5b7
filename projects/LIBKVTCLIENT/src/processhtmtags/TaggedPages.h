// Pages with server-side tags: a page that exists only as its template "<name>.tag<ext>" is
// served with every tag "<!.Command?query>" replaced by the JSON reply of that command, run at
// that moment through the command dispatcher. A tag whose command fails (or whose query is
// malformed) is replaced by nothing, and a line that then produced no output disappears with its
// line break; an unfinished tag (no ">") is written as it is; the text after the last line feed
// is written without tag replacement. Tags do not nest.
// Runs under the router's mutex.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/src/Streams.h"
#include "LIBKVTCOMMON/src/AppDataResponseAcceptor.h"

namespace KVTCLIENT_PRIVATE {

// Forwards to another stream and counts what passed.
class CountingOutputStream : public Common::OutputStream {
public:
    explicit CountingOutputStream(Common::OutputStream& target) : target_(target) {}
    void Write(const char* data, const std::uint64_t& length) override {
        count_ += length;
        target_.Write(data, length);
    }
    std::uint64_t Count() const { return count_; }

private:
    Common::OutputStream& target_;
    std::uint64_t count_ = 0;
};

// Serves relativePath below root: the page file itself, or, when it names nothing or a folder,
// its template ("x.htm" -> "x.tag.htm", same folder). Both are opened beneath root only. 200 with
// the processed text committed to the acceptor; 401, nothing written, when there is no readable,
// non-empty file.
int ProcessTaggedFile(const std::string& root, const std::string& relativePath,
                      KVTCOMMON::AppDataResponseAcceptor& acceptor);
// The template path of a page path: folder part + name + ".tag" + extension.
std::string GetTemplatePath(const std::string& relativePath);

// Writes text with its tags replaced, line by line.
void ProcessTaggedLines(const std::string& text, Common::OutputStream& stream);
// Writes one line (without its line break) with its tags replaced; true when anything was
// written.
bool ReplaceTags(const std::string& line, Common::OutputStream& stream);
// Runs the command of a tag text ("Command" or "Command?query") and writes its JSON reply; true
// when it wrote one.
bool RunTagCommand(const std::string& tagText, Common::OutputStream& stream);

}  // namespace KVTCLIENT_PRIVATE
