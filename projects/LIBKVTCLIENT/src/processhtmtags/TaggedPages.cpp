/*
 * Serves a page by copying its text to the reply and running the commands in its tags on the way.
 * ProcessTaggedFile finds and reads the file, ProcessTaggedLines cuts it into lines, ReplaceTags
 * cuts a line into plain text and tags, and RunTagCommand parses and dispatches one tag. All write
 * to the same stream in page order, and whether a line keeps its break depends on the bytes
 * counted for it.
 */
#include "LIBKVTCLIENT/src/processhtmtags/TaggedPages.h"

#include "LIBKVTCLIENT/src/AppDataDispatcher.h"
#include "LIBKVTCOMMON/src/FilesBeneath.h"
#include "LIBKVTCOMMON/src/JSON.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "LIBKVTCOMMON/src/Paths.h"

namespace KVTCLIENT_PRIVATE {

namespace {
constexpr char kTagStart[] = "<!.";
}

std::string GetTemplatePath(const std::string& relativePath) {
    // The added "/" gives even a bare "x.htm" a folder part, from which substr(1) takes it off
    // again.
    const std::string rooted = "/" + relativePath;
    const std::string extension = KVTCOMMON::GetExtension(KVTCOMMON::GetFileName(rooted));
    return KVTCOMMON::GetDirectoryPart(rooted).substr(1) +
           KVTCOMMON::GetFileNameWithoutExtension(rooted) + ".tag" + extension;
}

int ProcessTaggedFile(const std::string& root, const std::string& relativePath,
                      KVTCOMMON::AppDataResponseAcceptor& acceptor) {
    std::string path = relativePath;
    KVTCOMMON::BeneathFile file = KVTCOMMON::ReadBeneath(root, path);
    // Only a missing name or a folder leads to the template; any other result that is not a file
    // ends in 401 without trying it.
    if (file.kind == KVTCOMMON::BeneathKind::Missing ||
        file.kind == KVTCOMMON::BeneathKind::Folder) {
        path = GetTemplatePath(relativePath);
        file = KVTCOMMON::ReadBeneath(root, path);
    }
    if (file.kind != KVTCOMMON::BeneathKind::File || file.content.empty()) return 401;
    KVTCOMMON::Logger::Print("Processing Tagged File: %s", (root + "/" + path).c_str());
    ProcessTaggedLines(file.content, acceptor.GetStream());
    acceptor.Commit();
    return 200;
}

void ProcessTaggedLines(const std::string& text, Common::OutputStream& stream) {
    std::size_t start = 0;
    for (std::size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1) {
        std::size_t end = feed;
        // The test end > start keeps the look back within this line; for a text starting with a
        // line feed it would otherwise read before the first character.
        const bool carriageReturn = end > start && text[end - 1] == '\r';
        if (carriageReturn) --end;
        const std::string line = text.substr(start, end - start);
        // An empty line keeps its break, while a line whose tags all gave nothing loses it.
        const bool wrote = !line.empty() && ReplaceTags(line, stream);
        if (line.empty() || wrote) stream.WriteText(carriageReturn ? "\r\n" : "\n");
    }
    if (start < text.size()) stream.WriteString(text.substr(start));
}

bool ReplaceTags(const std::string& line, Common::OutputStream& stream) {
    CountingOutputStream counted(stream);
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t tag = line.find(kTagStart, at);
        if (tag == std::string::npos) {
            counted.WriteString(line.substr(at));
            break;
        }
        // The first ">" closes the tag, even one within the query, so a parameter must carry it as
        // "%3E".
        const std::size_t close = line.find('>', tag + 3);
        if (close == std::string::npos) {
            counted.WriteString(line.substr(at));
            break;
        }
        if (tag > at) counted.WriteString(line.substr(at, tag - at));
        // In "a<!.Cmd?x>b" tag is 1 and close is 9, so five characters from 4 are taken: "Cmd?x".
        // The result is not needed, as the counter shows what was written.
        RunTagCommand(line.substr(tag + 3, close - tag - 3), counted);
        at = close + 1;
    }
    return counted.Count() > 0;
}

bool RunTagCommand(const std::string& tagText, Common::OutputStream& stream) {
    if (tagText.empty()) return false;
    const std::size_t question = tagText.find('?');
    const std::string command = tagText.substr(0, question);
    const std::string query =
        question == std::string::npos ? std::string() : tagText.substr(question + 1);
    CommandParameters parameters;
    std::string resultMember;
    // A malformed query stops here, before any command is run.
    if (!ParseCommandParameters(query, parameters, resultMember)) return false;
    KVTCOMMON::JSONObject reply;
    std::string error;
    bool exitRequested = false;
    if (!DispatchAppDataCommand(command, parameters, resultMember, error, reply, stream,
                                exitRequested))
        return false;
    stream.WriteString(reply.ToString());
    return true;
}

}  // namespace KVTCLIENT_PRIVATE
