/*
 * Turns the raw query text into a list of parameters and the name of the result member.
 * ParseCommandParameters walks the query once: it cuts an item at "&", decodes it, splits it into
 * name, position and value, and puts it into the parameter being gathered, which joins the list
 * when the next position begins. Cutting comes before decoding, so an encoded "&" or "=" gets its
 * meaning only within its own item. The helpers work on views into one reused buffer, and the
 * public functions copy out what they return.
 */
#include "LIBKVTCLIENT/src/processhtmtags/QueryParameters.h"

#include <string_view>
#include <utility>

namespace KVTCLIENT_PRIVATE {

namespace {

// One row of the table: an escape as it stands in the query and the single character it gives.
struct Decoding {
    const char* encoded;
    const char* decoded;
};

// In this order; "%25" last so that a doubly encoded sequence is decoded only once.
constexpr Decoding kDecodings[] = {
    {"+", " "},    {"%20", " "}, {"%21", "!"}, {"%22", "\""}, {"%23", "#"}, {"%24", "$"},
    {"%26", "&"},  {"%27", "'"}, {"%28", "("}, {"%29", ")"},  {"%2A", "*"}, {"%2B", "+"},
    {"%2C", ","},  {"%2D", "-"}, {"%2E", "."}, {"%2F", "/"},  {"%3A", ":"}, {"%3B", ";"},
    {"%3C", "<"},  {"%3D", "="}, {"%3E", ">"}, {"%3F", "?"},  {"%40", "@"}, {"%5B", "["},
    {"%5C", "\\"}, {"%5D", "]"}, {"%5E", "^"}, {"%5F", "_"},  {"%60", "`"}, {"%7B", "{"},
    {"%7C", "|"},  {"%7D", "}"}, {"%7E", "~"}, {"%09", "\t"}, {"%25", "%"},
};

// The canonical decimal form of a 32-bit number: digits only, no leading zero.
bool ParseCanonicalIndex(std::string_view text, std::uint32_t& index) {
    // Ten digits are enough for 4294967295, the largest index, and keep the 64-bit sum below from
    // overflowing. "0" passes, "00" and "01" do not.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Ten digits can still exceed 32 bits: 4294967296 is refused here. The index is left untouched
    // on failure.
    if (value > 0xFFFFFFFFull) return false;
    index = static_cast<std::uint32_t>(value);
    return true;
}

// The item decoded into decoded (emptied first). One pass gives what the table's entries applied
// one after another in its order give: no two escapes overlap, and no decoded character begins
// or completes an escape ("%25", which gives the only "%", comes last, and what an entry wrote is
// not read again).
void DecodeInto(std::string_view item, std::string& decoded) {
    decoded.clear();
    // Each escape shrinks to one character, so the result is never longer than the item.
    decoded.reserve(item.size());
    for (std::size_t i = 0; i < item.size(); ++i) {
        const char c = item[i];
        const Decoding* match = nullptr;
        if (c == '+' || c == '%') {
            for (const Decoding& entry : kDecodings) {
                // An entry is either the lone "+" or a "%" with two digits. Near the end of the
                // item compare sees fewer characters and finds no match, so a cut-off "%2" is
                // copied as it is.
                const std::size_t length = entry.encoded[1] == '\0' ? 1 : 3;
                if (item.compare(i, length, std::string_view(entry.encoded, length)) == 0) {
                    match = &entry;
                    break;
                }
            }
        }
        if (match == nullptr) {
            decoded += c;
            continue;
        }
        decoded += match->decoded;
        // With the loop's own step this passes all three characters of the escape. In "%2520" the
        // "%25" gives "%", and reading goes on at "20", which is copied plainly.
        if (match->encoded[1] != '\0') i += 2;
    }
}

// ParseQueryItem over views into the item.
bool ParseItem(std::string_view item, std::string_view& name, std::string_view& value,
               std::uint32_t& index) {
    // The first "=" separates name and value, so later ones belong to the value: "PV0=a=b" gives
    // the value "a=b".
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos || equals == 0) return false;
    const std::string_view itemName = item.substr(0, equals);
    value = item.substr(equals + 1);
    if (itemName == "PROP") {
        name = itemName;
        index = 0;
        return true;
    }
    if (itemName.size() < 3 || (itemName.substr(0, 2) != "PN" && itemName.substr(0, 2) != "PV"))
        return false;
    if (!ParseCanonicalIndex(itemName.substr(2), index)) return false;
    name = itemName.substr(0, 2);
    return true;
}

}  // namespace

std::string DecodeQueryItem(const std::string& item) {
    std::string decoded;
    DecodeInto(item, decoded);
    return decoded;
}

bool ParseQueryItem(const std::string& item, std::string& name, std::string& value,
                    std::uint32_t& index) {
    // The views point into item, which the caller owns; they are copied into the strings only on
    // success, so name and value keep their old content on failure.
    std::string_view nameView, valueView;
    if (!ParseItem(item, nameView, valueView, index)) return false;
    name = nameView;
    value = valueView;
    return true;
}

bool ParseCommandParameters(const std::string& query, CommandParameters& parameters,
                            std::string& resultMember) {
    parameters.Clear();
    resultMember.clear();
    // The parameter being gathered and its position. The positions are 64 bits wide so that the
    // one after 4294967295 does not wrap round to 0.
    CommandParameter pending;
    std::uint64_t pendingPosition = 0;
    std::uint64_t nextPosition = 1;
    bool haveResultMember = false;
    std::string item;  // one buffer for every item's decoding
    // The "<=" lets an empty query, or the end after a last "&", come up as an empty item, which
    // ends the loop below. After the last item start becomes size + 1.
    for (std::size_t start = 0; start <= query.size();) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        DecodeInto(std::string_view(query).substr(start, end - start), item);
        start = end + 1;
        // This comes before ParseItem, which would reject an empty item and make the query
        // malformed instead of ended. Nothing after this item is looked at.
        if (item.empty() || item.compare(0, 5, "HTTP_") == 0) break;
        std::string_view name, value;
        std::uint32_t index = 0;
        if (!ParseItem(item, name, value, index)) return false;
        if (name == "PROP") {
            if (haveResultMember) return false;
            haveResultMember = true;
            // Here, as with mine below, the text is copied out of the buffer, since the views do
            // not outlive the next item's decoding.
            resultMember = value;
            continue;
        }
        const bool isName = name == "PN";
        std::string& mine = isName ? pending.name : pending.value;
        std::string& other = isName ? pending.value : pending.name;
        if (index == pendingPosition) {
            if (!mine.empty()) return false;
            mine = value;
        } else if (index == nextPosition) {
            // A new position closes the previous parameter. For "PN0=a&PV0=b&PN1=c" the item PN1
            // stores (a, b) and starts again with the name c; both strings are set anew because
            // pending was moved from.
            parameters.PushBack(std::move(pending));
            mine = value;
            other.clear();
            pendingPosition = index;
            nextPosition = static_cast<std::uint64_t>(index) + 1;
        } else {
            return false;
        }
    }
    // The last parameter has no successor to close it. With both parts empty, as after "PROP=x"
    // alone, nothing is added.
    if (!pending.name.empty() || !pending.value.empty()) parameters.PushBack(pending);
    if (!haveResultMember) resultMember = "RequestResult";
    return true;
}

}  // namespace KVTCLIENT_PRIVATE
