// SMUCOMMON::StringMapper: the interface of a key-to-text catalogue, as the command-line engine
// reads its texts (its one implementation is CLIStringMapper, text/CLIStringMapper.h).
//
// GetString answers a key's text, or the key itself when the catalogue has none. FormatString
// answers a key's text (or, for a text that is no key, that text) with its placeholders filled:
// "<" digit name ">" (such as "<0Gen>") becomes the argument of that index, in one pass (an
// argument is never scanned again), a placeholder without an argument becomes empty. Begin and
// End bound the entries in key order.
//
// Thread-safety: an implementation is read-only once built; any thread may read it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace SMUCOMMON {

class StringMapper {
public:
    struct Entry {
        std::string_view key;
        std::string_view text;
    };
    // A position among the entries; the mapper must outlive it.
    class Position {
    public:
        Position(const StringMapper* mapper, std::size_t index) : mapper_(mapper), index_(index) {}
        Entry operator*() const { return mapper_->EntryAt(index_); }
        Position& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const Position& other) const = default;

    private:
        const StringMapper* mapper_;
        std::size_t index_;
    };

    virtual ~StringMapper() = default;
    virtual std::string GetString(std::string_view key) const = 0;
    virtual std::string FormatString(std::string_view keyOrText,
                                     const std::vector<std::string>& arguments) const = 0;
    virtual Position Begin() const = 0;
    virtual Position End() const = 0;

protected:
    // The entry at a position below End's.
    virtual Entry EntryAt(std::size_t index) const = 0;
};

// Fills the placeholders of text as FormatString does.
std::string FillPlaceholders(std::string_view text, const std::vector<std::string>& arguments);

}  // namespace SMUCOMMON
