// Attribute sources, the one data carrier of the device model: ATTR_NAME_* names mapped to
// Core::AttributeValue, one entry per name, in byte-wise name order. Lookups never fail: an absent
// name reads as an empty value, empty text or false.
// Yes/no attributes: ATTR_NAME_<X> holds ATTR_VALUE_<X>_TRUE or _FALSE; tests compare only what
// follows the first (length of the name + 1) characters.
// Entries sit in one sorted array with interned names, shared values and a numeric search key, so
// a lookup reads name text only where keys tie; copies share the array until one writes.
// Thread-safety: no locks; concurrent readers are safe, of copies sharing an array too; the owner
// serialises every writer with every other access of its source (devices: the tree mutex), since
// a write may move every entry.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "COMMON/src/AttributeValue.h"

namespace Core {

class AttributeSource;

// The one process-wide copy of name's text: equal names give the same object, which lives until
// the process ends. Thread-safe; a name seen before costs a lookup under a shared lock.
const std::string& InternAttributeName(std::string_view name);

// The process-wide value holding text when text is a value key or an operation name (ATTR_VALUE_
// or OPERATION_ followed by capitals, digits and underscores, at most 96 characters: a bounded set
// the code names), so that equal keys on thousands of devices and results hold one text; null for
// any other text. Thread-safe.
const AttributeValue* SharedValueText(std::string_view text);

// The search key of an attribute name: a 64-bit number whose order agrees with the names'
// byte-wise order (key(a) < key(b) only when a < b), so a search decides on it and reads a name's
// text only when keys tie. A name beginning with "ATTR_NAME_" (nearly all) keeps the next 7
// bytes, big-endian and zero-padded, in the high bytes, and in the low byte 1 + its length past
// the prefix when that is under 8, else 9 + the 8th byte past it (255 for bytes above 245).
// Equal keys with a low byte from 1 to 8 are one name; from 9 to 254, names equal in their first
// 18 bytes. Every other name is 0 (before the prefix) or all ones (after it).
std::uint64_t AttributeNameKey(std::string_view name) noexcept;

// AttributeNameKey, written for the compiler to evaluate: a lookup by a name the code spells out
// (nearly all) then carries its key as a constant instead of making it at every call.
constexpr std::uint64_t AttributeNameKeyOf(std::string_view name) noexcept {
    constexpr std::string_view prefix = "ATTR_NAME_";
    if (name.substr(0, prefix.size()) != prefix) return name < prefix ? 0 : ~std::uint64_t{0};
    const std::size_t rest = name.size() - prefix.size();
    const std::size_t width = rest < 8 ? rest : 8;
    std::uint64_t keyed = 0;
    for (std::size_t i = 0; i < width; ++i)
        keyed |= std::uint64_t{static_cast<unsigned char>(name[prefix.size() + i])}
                 << (8 * (7 - i));
    if (rest < 8) return keyed | (rest + 1);
    const std::uint64_t eighth = keyed & 0xFF;
    return (keyed & ~std::uint64_t{0xFF}) | (9 + (eighth < 246 ? eighth : 246));
}

namespace Internal {
// The key of name, made at the call: the compiler folds it to a constant for a name the code
// spells out (a call to AttributeNameKey would make it again at every lookup).
inline std::uint64_t LookupKey(std::string_view name) noexcept {
    return AttributeNameKeyOf(name);
}
}  // namespace Internal

// One entry of an AttributeSource: the interned name and the value.
struct AttributeEntry {
    AttributeEntry(const std::string& internedName, const AttributeValue& value)
        : first(internedName), second(value), key_(AttributeNameKey(internedName)) {}
    AttributeEntry(const AttributeEntry&) = default;
    AttributeEntry(AttributeEntry&&) noexcept = default;
    // first is a reference, so assignment replaces the entry as a whole (C++20 lets the new
    // object take the old one's place).
    AttributeEntry& operator=(const AttributeEntry& other) {
        if (this != &other) {
            AttributeEntry copy(other);
            std::destroy_at(this);
            std::construct_at(this, std::move(copy));
        }
        return *this;
    }
    AttributeEntry& operator=(AttributeEntry&& other) noexcept {
        if (this != &other) {
            AttributeEntry moved(std::move(other));
            std::destroy_at(this);
            std::construct_at(this, std::move(moved));
        }
        return *this;
    }

    const std::string& first;
    AttributeValue second;

private:
    friend class AttributeSource;
    AttributeEntry(const std::string& internedName, const AttributeValue& value, std::uint64_t key)
        : first(internedName), second(value), key_(key) {}

    // AttributeNameKey(first), kept beside the value so a search step reads no name text.
    std::uint64_t key_;
};

namespace Internal {

// The entries of a source: one block with a count of the sources holding it, which a copy shares.
// A holder writes only a block it alone holds and takes a copy of its own first otherwise, so a
// write never shows in another copy, and a block is never written while another thread reads it.
// The count is atomic: copies in two trees (and kept decodings) are read, copied and dropped by
// different threads. Every holder of a block knows its entries' count (the block never changes
// while shared), so a lookup finds the count and the entries as it found a vector's.
class SharedEntries {
public:
    SharedEntries() noexcept = default;
    SharedEntries(const SharedEntries& other) noexcept : data_(other.data_), size_(other.size_) {
        if (data_ != nullptr) HeaderOf(data_)->holders.fetch_add(1, std::memory_order_relaxed);
    }
    SharedEntries(SharedEntries&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    SharedEntries& operator=(const SharedEntries& other) noexcept {
        SharedEntries copy(other);
        Swap(copy);
        return *this;
    }
    SharedEntries& operator=(SharedEntries&& other) noexcept {
        SharedEntries taken(std::move(other));
        Swap(taken);
        return *this;
    }
    ~SharedEntries() { Release(); }

    const AttributeEntry* begin() const noexcept { return data_; }
    const AttributeEntry* end() const noexcept { return data_ + size_; }
    std::size_t size() const noexcept { return size_; }
    const AttributeEntry& operator[](std::size_t at) const noexcept { return data_[at]; }
    // Both hold one block (or none): the same entries, known without a look at them.
    bool SharesBlockWith(const SharedEntries& other) const noexcept { return data_ == other.data_; }

    // The entry at `at`, to be written: the block is this holder's own after the call.
    AttributeEntry& Writable(std::size_t at);
    // Inserts entry before `at`; a full block grows by half (a device's entries stay for its
    // life, so the slack of a doubled block would too).
    void Insert(std::size_t at, AttributeEntry&& entry);
    void Erase(std::size_t at);
    void Clear() noexcept;
    void Reserve(std::size_t capacity);
    // Lets the room past the entries go when the block is this holder's own.
    void ReleaseSpare();
    // Holds, in place of its block, the block of equal entries (the same names, equal values)
    // that another holder made sharable, when there is one; else makes its own sharable (without
    // the room past its entries when it holds it alone). A sharable block is never written (every
    // holder writes a copy of its own), so sources sharing one by equal entries see nothing of
    // each other's writes.
    void ShareEqual();

private:
    struct alignas(AttributeEntry) Header {
        // The holders' count, and kSharable once the block is (ShareEqual).
        std::atomic<std::uint32_t> holders;
        std::uint32_t capacity;
        // EntriesHash of a sharable block's entries, which never change: its table entry is
        // found again without hashing them once more.
        std::uint32_t hash = 0;
    };
    static constexpr std::uint32_t kSharable = std::uint32_t{1} << 31;
    static_assert(sizeof(Header) % alignof(AttributeEntry) == 0);

    static Header* HeaderOf(AttributeEntry* data) noexcept {
        return reinterpret_cast<Header*>(reinterpret_cast<char*>(data) - sizeof(Header));
    }
    static AttributeEntry* Allocate(std::size_t capacity);
    // holders is the count the last holder dropped (with the sharable mark).
    static void Free(AttributeEntry* data, std::size_t size, std::uint32_t holders) noexcept;
    // Takes a sharable block out of ShareEqual's table.
    static void ForgetSharable(AttributeEntry* data) noexcept;

    // The block is held by this holder alone (what others held of it they dropped before) and
    // not sharable: it may be written.
    bool Alone() const noexcept {
        return HeaderOf(data_)->holders.load(std::memory_order_acquire) == 1;
    }
    std::size_t Capacity() const noexcept {
        return data_ == nullptr ? 0 : HeaderOf(data_)->capacity;
    }
    // Holds a block of its own with room for capacity entries (at least its entries).
    void Own(std::size_t capacity);
    void Release() noexcept {
        if (data_ == nullptr) return;
        const std::uint32_t holders =
            HeaderOf(data_)->holders.fetch_sub(1, std::memory_order_acq_rel);
        if ((holders & ~kSharable) == 1) Free(data_, size_, holders);
    }
    void Swap(SharedEntries& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

    AttributeEntry* data_ = nullptr;
    std::uint32_t size_ = 0;
};

}  // namespace Internal

// Receiver of attributes.
class AttributeSubscriber {
public:
    virtual ~AttributeSubscriber() = default;
    // Adds the attribute, or replaces the value of the entry of the same name.
    virtual void SetAttribute(const Attribute& attribute) = 0;
    // Removes the entry of that name; answers 1 when one was removed, else 0.
    virtual int RemoveAttribute(const std::string& name) = 0;

    // Same as SetAttribute(Attribute(name, value)).
    void SetAttribute(const std::string& name, const AttributeValue& value) {
        SetNamedAttribute(name, value);
    }
    // Hands every entry of attributes, in name order, to SetAttribute.
    void SetAttributes(const AttributeMap& attributes);
    void SetAttributes(const AttributeSource& attributes);
    // Hands attribute to target's SetAttribute unless alsoEmpty is false and its text is empty.
    static void SetAttributeUnlessEmpty(AttributeSubscriber& target, const Attribute& attribute,
                                        bool alsoEmpty = false);

protected:
    // What SetAttribute(name, value) does; a receiver that keeps the name itself overrides it to
    // spare the copy of the name an Attribute would make, and must then do what its
    // SetAttribute(const Attribute&) does.
    virtual void SetNamedAttribute(const std::string& name, const AttributeValue& value) {
        SetAttribute(Attribute(name, value));
    }
};

// Marker base of everything that publishes attributes.
class AttributePublisher {
public:
    virtual ~AttributePublisher() = default;
};

class AttributeSource : public AttributeSubscriber {
public:
    using const_iterator = const AttributeEntry*;
    using AttributeSubscriber::SetAttribute;

    AttributeSource() = default;
    // A copy holds the same entries (shared until either writes) under a stamp of its own
    // (ContentStamp).
    AttributeSource(const AttributeSource& other)
        : AttributeSubscriber(other), attributes_(other.attributes_) {}
    AttributeSource(AttributeSource&& other) noexcept
        : AttributeSubscriber(std::move(other)), attributes_(std::move(other.attributes_)) {
        other.Changed();
    }
    // Assigning the entries held already changes nothing, so the stamp stays (rereads mostly
    // hand a device back what it holds).
    AttributeSource& operator=(const AttributeSource& other);
    AttributeSource& operator=(AttributeSource&& other) noexcept {
        if (this == &other) return *this;
        attributes_ = std::move(other.attributes_);
        Changed();
        other.Changed();
        return *this;
    }
    ~AttributeSource() override = default;

    // Inserts the attribute or replaces the value of the entry of the same name (it keeps its
    // place); the value held already is kept when the new one is equal.
    void SetAttribute(const Attribute& attribute) override;
    // Removes the entry of that name; 1 when removed, 0 when there was none.
    int RemoveAttribute(const std::string& name) override;
    // SetAttribute with a text value built from text.
    void SetAttributeFromString(const std::string& name, const std::string& text) {
        SetNamedAttribute(name, AttributeValue(text));
    }

    // Lookups take the name as a view: the keys are C-string constants, and a text made of one
    // per lookup would cost more than the lookup.
    // Copy of the value; an empty-text value when absent.
    AttributeValue GetAttribute(std::string_view name) const;
    // Text of the value; empty text when absent.
    std::string GetAttributeString(std::string_view name) const;
    bool HasAttribute(std::string_view name) const {
        return FindAttribute(name, Internal::LookupKey(name)) != nullptr;
    }
    // The held value when the entry exists; null when absent. Valid until the source is written
    // (a write may give it entries of its own).
    const AttributeValue* FindAttribute(std::string_view name) const {
        return FindAttribute(name, Internal::LookupKey(name));
    }
    // The same with the name's key (AttributeNameKey(name)), made once by a caller that looks the
    // name up on many sources.
    const AttributeValue* FindAttribute(std::string_view name, std::uint64_t key) const;
    // The entry exists and its text equals text.
    bool AttributeEquals(std::string_view name, std::string_view text) const {
        return AttributeEquals(name, Internal::LookupKey(name), text);
    }
    // The same with the name's key (AttributeNameKey(name)), made once by a caller that asks it
    // often.
    bool AttributeEquals(std::string_view name, std::uint64_t key, std::string_view text) const;
    // As above; a null text counts as the empty text.
    bool AttributeEquals(std::string_view name, const char* text) const {
        return AttributeEquals(name, std::string_view(text ? text : ""));
    }
    // Yes/no tests: the value's text, past (length of name + 1) characters, is exactly "_TRUE" /
    // "_FALSE".
    bool IsAttributeTrue(std::string_view name) const {
        return HasSuffix(name, Internal::LookupKey(name), "_TRUE");
    }
    bool IsAttributeFalse(std::string_view name) const {
        return HasSuffix(name, Internal::LookupKey(name), "_FALSE");
    }
    // The text parsed as a signed decimal (leading blanks, optional sign, digits up to the first
    // other character) and taken to the width; 0 when absent or without digits.
    std::uint16_t GetAttributeAsUInt16(std::string_view name) const;
    std::uint32_t GetAttributeAsUInt32(std::string_view name) const;
    std::uint64_t GetAttributeAsUInt64(std::string_view name) const;
    // The entry holds an attribute list with an element equal to text as a text value (the
    // number 5 does not match "5").
    bool AttributeListContains(std::string_view name, const std::string& text) const;
    void ClearAttributes();
    // Lets the room the entries grew into go (a source that stays as it is for long); entries,
    // values and stamp stay.
    void ReleaseSpareRoom() { attributes_.ReleaseSpare(); }
    // The entries take memory once with those of every source holding equal entries (the same
    // device read in two trees): one block, shared until either source writes, else its own
    // without the room past them (Internal::SharedEntries::ShareEqual). Entries, values and stamp
    // stay. For a source that stays as it is for long and is mostly like another (a drive after
    // its read).
    void ShareEqualEntries() { attributes_.ShareEqual(); }

    // Entries in name order (it->first the name, it->second the value).
    inline const_iterator AttributesBegin() const;
    const_iterator AttributesEnd() const { return attributes_.end(); }
    // The entries as a map (a copy; the values share their held values).
    AttributeMap GetAttributes() const;
    inline std::size_t AttributeCount() const;
    // The same entries and values as other.
    bool SameAttributes(const AttributeSource& other) const;
    // A number no other source and no other content of this one is ever given: while it answers
    // the same, no entry has changed (a write of another value, an insert, a removal, clearing or
    // an assignment of other entries gives the next call a new one). A caller that kept what it
    // read of a source it knows is still the same object needs no look at the entries then. Safe
    // beside other readers.
    std::uint64_t ContentStamp() const;
    // Gives back stamp (an earlier ContentStamp of this source) when the entries are again those
    // of copy (a copy of this source taken then): writes that put every value back as they found
    // it (a reread finding what it read before) changed nothing a keeper of the stamp saw. False,
    // and nothing done, when the entries differ.
    bool RestoreContentStamp(std::uint64_t stamp, const AttributeSource& copy);

protected:
    // A source of one entry: the interned name (InternAttributeName), its key (AttributeNameKey)
    // and the value as SetAttribute stores it (a value key as its shared holder, SharedValueText).
    // For results made by the thousand: none of the lookups of a name and value given as texts.
    AttributeSource(const std::string& internedName, std::uint64_t key,
                    const AttributeValue& storedValue);

    void SetNamedAttribute(const std::string& name, const AttributeValue& value) override;

private:
    // SetAttribute's insert or replace.
    void Set(std::string_view name, const AttributeValue& value);
    bool HasSuffix(std::string_view name, std::uint64_t key, std::string_view suffix) const;
    // Where name's entry is (found) or would stand (the first entry not before name); key is
    // AttributeNameKey(name).
    struct EntryPlace {
        std::size_t at;
        bool found;
    };
    EntryPlace LocateEntry(std::string_view name, std::uint64_t key) const;

    // Every change of the entries: the next ContentStamp is a new number.
    void Changed() { stamp_.store(0, std::memory_order_relaxed); }

    Internal::SharedEntries attributes_;
    // The stamp given out for the present entries; 0 before one is asked for.
    mutable std::atomic<std::uint64_t> stamp_{0};
};

// Open on a thread while it runs a reread that comes again soon (the command line's refresh before
// each command): a read that can keep what it decoded, for the next read to take when nothing
// changed, keeps it only then. A read done once (start-up, a report run) would pay for the copies
// and the memory and gain nothing; what is kept already serves any later read.
class DecodedReadsKept {
public:
    DecodedReadsKept();
    ~DecodedReadsKept();
    DecodedReadsKept(const DecodedReadsKept&) = delete;
    DecodedReadsKept& operator=(const DecodedReadsKept&) = delete;

    // Whether one is open on this thread.
    static bool Open();
};

// What one thread's work read of the devices around it, for a caller that keeps what the work
// produced and must know what else that depended on. While a log is open on a thread it keeps each
// named lookup (FindAttribute and everything built on it) on a Core::Device other than the
// excluded source: the device, the name and the value found or its absence, once per device and
// name. A write to such a device or a walk over all its entries makes the log incomplete. Lookups
// on sources that are no device (results, arguments, the work's own records) are not kept.
//
// Thread-safety: a log belongs to the thread that opened it; a log opened while another is open
// makes the outer one incomplete (it does not see the lookups made meanwhile).
class AttributeReadLog {
public:
    struct Read {
        const AttributeSource* source;
        const std::string* name;  // interned
        std::uint64_t key;        // AttributeNameKey(*name)
        bool present;
        AttributeValue value;
        std::uint64_t stamp;  // source->ContentStamp() at the lookup
    };

    // A lookup made again now finds what read found (the caller knows its source is still that
    // object): at once when the source's stamp is the same, else by the lookup.
    static bool Holds(const Read& read);

    // Opens on this thread until destroyed; excluded is the source the work produces.
    explicit AttributeReadLog(const AttributeSource* excluded);
    ~AttributeReadLog();
    AttributeReadLog(const AttributeReadLog&) = delete;
    AttributeReadLog& operator=(const AttributeReadLog&) = delete;

    const std::vector<Read>& Reads() const { return reads_; }
    bool Complete() const { return complete_; }

    // Whether a log may be open on this thread: any open on any thread. A lookup while none is
    // open anywhere costs one load, not a look at this thread's log.
    static bool AnyOpen() { return open_.load(std::memory_order_relaxed) != 0; }

    // Hooks of AttributeSource: a lookup (found is null when absent), a change or a walk; nothing
    // when no log is open on this thread.
    static void NoteLookup(const AttributeSource& source, std::string_view name,
                           const AttributeValue* found);
    static void NoteWhole(const AttributeSource& source);

private:
    bool Kept(const AttributeSource& source) const;

    static std::atomic<int> open_;

    const AttributeSource* excluded_;
    AttributeReadLog* outer_;
    std::vector<Read> reads_;
    bool complete_ = true;
};

inline AttributeSource::const_iterator AttributeSource::AttributesBegin() const {
    if (AttributeReadLog::AnyOpen()) [[unlikely]]
        AttributeReadLog::NoteWhole(*this);
    return attributes_.begin();
}

inline std::size_t AttributeSource::AttributeCount() const {
    if (AttributeReadLog::AnyOpen()) [[unlikely]]
        AttributeReadLog::NoteWhole(*this);
    return attributes_.size();
}

}  // namespace Core
