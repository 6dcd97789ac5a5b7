// The query of a command request (or page tag) as the dispatcher takes it: items joined by "&",
// each "name=value". "PROP" names the main result's reply member ("RequestResult" when absent);
// "PN<k>" and "PV<k>" give the name and value of the parameter at position k, counted from 0
// without gaps, in either order. An empty item or one beginning with "HTTP_" ends the query. Any
// other name, a non-canonical number ("PN00"), a gap or a repeated PROP, PN or PV makes the whole
// query malformed. Each item is percent-decoded (DecodeQueryItem) before it is read, so an encoded
// "&" stays inside it.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"

namespace KVTCLIENT_PRIVATE {

struct CommandParameter {
    std::string name;   // PN<k>
    std::string value;  // PV<k>
};
using CommandParameters = Common::vector<CommandParameter>;

// The item with the fixed decoding table applied ("+" and "%20" as blanks, the upper-case
// escapes of printable ASCII punctuation and tab, "%25" last), each entry replacing all its
// occurrences. Other percent sequences stay as they are; "%2520" becomes "%20".
std::string DecodeQueryItem(const std::string& item);

// Splits one decoded item: name "PROP" (index 0), or "PN"/"PV" with its position. False for an
// item without "=" after a name, or any other name.
bool ParseQueryItem(const std::string& item, std::string& name, std::string& value,
                    std::uint32_t& index);

// Fills parameters and resultMember (both emptied first); false for a malformed query.
bool ParseCommandParameters(const std::string& query, CommandParameters& parameters,
                            std::string& resultMember);

}  // namespace KVTCLIENT_PRIVATE
