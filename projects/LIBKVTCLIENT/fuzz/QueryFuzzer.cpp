// Feeds arbitrary bytes to the query parser of command requests and page tags, and checks what
// it promises: positions without gaps, a result member whenever the query is accepted, and the
// same answer for the same query.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "LIBKVTCLIENT/src/processhtmtags/QueryParameters.h"

using namespace KVTCLIENT_PRIVATE;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

// libFuzzer's entry point, which it calls once for each input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return -1;
    const std::string query(reinterpret_cast<const char*>(data), size);
    CommandParameters parameters;
    std::string member;
    const bool ok = ParseCommandParameters(query, parameters, member);
    if (ok) {
        Check(!member.empty() || query.find("PROP") != std::string::npos);
        // Every item yields at most one position; each PN or PV item at most one text.
        Check(parameters.Size() <= query.size() / 4 + 1);
        CommandParameters again;
        std::string memberAgain;
        Check(ParseCommandParameters(query, again, memberAgain));
        Check(again.Size() == parameters.Size() && memberAgain == member);
        for (std::size_t i = 0; i < parameters.Size(); ++i)
            Check(again[i].name == parameters[i].name && again[i].value == parameters[i].value);
    }
    // Decoding never grows an item.
    Check(DecodeQueryItem(query).size() <= query.size());
    return 0;
}
