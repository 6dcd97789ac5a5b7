#include "VELDMOD/core/src/AttributeSource.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/HashedPointers.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace Core {

namespace {

struct InternedNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>()(name);
    }
};

struct InternedNames {
    Common::Synchronization::SharedTableMutex mutex;
    // Set nodes never move, so a reference to an element stays valid across rehashing.
    std::unordered_set<std::string, InternedNameHash, std::equal_to<>> names;
};

// Never destroyed: sources in static objects may still hold names while statics are destroyed.
InternedNames& InternedNameTable() {
    static InternedNames* const table = new InternedNames;
    return *table;
}

struct SharedTexts {
    Common::Synchronization::SharedTableMutex mutex;
    std::unordered_map<std::string, AttributeValue, InternedNameHash, std::equal_to<>> values;
};

SharedTexts& SharedTextTable() {
    static SharedTexts* const table = new SharedTexts;
    return *table;
}

constexpr char kValueKeyPrefix[] = "ATTR_VALUE_";
constexpr std::size_t kValueKeyPrefixSize = sizeof(kValueKeyPrefix) - 1;
constexpr char kOperationNamePrefix[] = "OPERATION_";
constexpr std::size_t kOperationNamePrefixSize = sizeof(kOperationNamePrefix) - 1;

// The length of the key's prefix (value key or operation name) when text has one and is short
// enough to be a key; else 0. Cheap first test of a key.
std::size_t SharableKeyPrefix(std::string_view text) {
    if (text.size() > 96) return 0;
    if (text.size() > kValueKeyPrefixSize &&
        std::memcmp(text.data(), kValueKeyPrefix, kValueKeyPrefixSize) == 0)
        return kValueKeyPrefixSize;
    if (text.size() > kOperationNamePrefixSize &&
        std::memcmp(text.data(), kOperationNamePrefix, kOperationNamePrefixSize) == 0)
        return kOperationNamePrefixSize;
    return 0;
}

bool IsSharableValueKey(std::string_view text) {
    const std::size_t prefix = SharableKeyPrefix(text);
    if (prefix == 0) return false;
    for (char c : text.substr(prefix))
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

bool SameText(const std::string& held, std::string_view text) {
    return held.size() == text.size() && std::memcmp(held.data(), text.data(), text.size()) == 0;
}

// A thread's memo of the tables' recent answers: a name or value key met again (every device sets
// the same few hundred) costs a compare instead of the table's lock and hash. The texts and
// answers it points to are the tables' own, which live as long as the process.
template <class Answer>
class RecentAnswers {
public:
    struct Slot {
        const std::string* text = nullptr;
        const Answer* answer = nullptr;
    };

    Slot& SlotFor(std::string_view text) {
        // The length, the 8 bytes past a key's prefix and the last 8 bytes: names and value keys
        // of one family differ there.
        std::uint64_t mix = text.size();
        std::uint64_t word;
        if (text.size() >= 8) {
            std::memcpy(&word, text.data() + text.size() - 8, 8);
            mix ^= word * 0xC2B2AE3D27D4EB4Fu;
        }
        if (text.size() >= 18) {
            std::memcpy(&word, text.data() + 10, 8);
            mix ^= word * 0x9E3779B97F4A7C15u;
        }
        return slots_[(mix * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits)];
    }

private:
    static constexpr unsigned kSlotBits = 8;
    std::array<Slot, std::size_t{1} << kSlotBits> slots_{};
};

// The value an entry stores for value: the shared holder of a value key, else value itself.
const AttributeValue& StoredAttributeValue(const AttributeValue& value) {
    const std::string* text = value.Get<std::string>();
    if (!text) return value;
    const AttributeValue* shared = SharedValueText(*text);
    return shared ? *shared : value;
}

// The lookup path is written out by hand rather than through std::string_view's compare: a
// unity batch is large enough for the compiler to stop inlining it.
constexpr char kCommonNamePrefix[] = "ATTR_NAME_";
constexpr std::size_t kPrefixEnd = sizeof(kCommonNamePrefix) - 1;
// A key orders by the 8 bytes past the prefix: the first 7 in its high bytes, the 8th (cut to
// 246) in its low byte, above the lengths 0 to 7.
constexpr std::size_t kKeyedNameEnd = kPrefixEnd + 8;
constexpr std::uint64_t kShortNameTails = 8;  // low bytes 1 to 8: 1 + length past the prefix
constexpr std::uint64_t kLongNameTail = kShortNameTails + 1;
constexpr std::uint64_t kLastLongNameTail = 0xFE;

// Names of this key are one text.
bool KeyNamesOneText(std::uint64_t key) {
    return (key & 0xFF) - 1 < kShortNameTails;
}

// Names of this key have the prefix and the same 8 bytes past it.
bool KeyNamesShareKeyedBytes(std::uint64_t key) {
    return (key & 0xFF) - kLongNameTail <= kLastLongNameTail - kLongNameTail;
}

// a before b, byte-wise, when their first `from` bytes are equal: equal words skipped, then the
// first differing byte decides (tied names differ a few bytes past the key).
bool NameBeforeFrom(std::string_view a, std::string_view b, std::size_t from) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t at = from;
    for (; at + 8 <= common; at += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a.data() + at, 8);
        std::memcpy(&y, b.data() + at, 8);
        if (x != y) break;
    }
    for (; at < common; ++at)
        if (a[at] != b[at])
            return static_cast<unsigned char>(a[at]) < static_cast<unsigned char>(b[at]);
    return a.size() < b.size();
}

// a equals b, when their first `from` bytes are equal and both are at least 8 long: compared a
// word at a time, the last word ending at the end (it may overlap bytes already compared).
bool NameEqualFrom(std::string_view a, std::string_view b, std::size_t from) {
    if (a.size() != b.size()) return false;
    std::uint64_t x;
    std::uint64_t y;
    for (std::size_t at = from; at + 8 < a.size(); at += 8) {
        std::memcpy(&x, a.data() + at, 8);
        std::memcpy(&y, b.data() + at, 8);
        if (x != y) return false;
    }
    std::memcpy(&x, a.data() + a.size() - 8, 8);
    std::memcpy(&y, b.data() + b.size() - 8, 8);
    return x == y;
}

// Two names of equal key: a before b, byte-wise. A short key names one text; others of the prefix
// share the keyed bytes, which are not compared again; the rest (names without the prefix, 8th
// bytes above 245) are compared whole.
bool TiedNameBefore(std::uint64_t key, std::string_view a, std::string_view b) {
    if (KeyNamesOneText(key)) return false;
    return NameBeforeFrom(a, b, KeyNamesShareKeyedBytes(key) ? kKeyedNameEnd : 0);
}

bool TiedNameEqual(std::uint64_t key, std::string_view a, std::string_view b) {
    if (KeyNamesOneText(key)) return true;
    if (KeyNamesShareKeyedBytes(key)) return NameEqualFrom(a, b, kKeyedNameEnd);
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// The memo of LocateEntry: where each name's search ended last on a source of that many entries
// (sources of one size are mostly of one kind, laid out alike), and how far it steps from there
// before it searches the whole list.
constexpr unsigned kPlaceSlotBits = 11;
constexpr std::size_t kPlaceSlots = std::size_t{1} << kPlaceSlotBits;
constexpr int kNearSteps = 4;
std::size_t PlaceSlot(std::uint64_t key, std::size_t size) {
    return static_cast<std::size_t>(((key + size * 0xC2B2AE3D27D4EB4Fu) * 0x9E3779B97F4A7C15u) >>
                                    (64 - kPlaceSlotBits));
}

thread_local AttributeReadLog* t_readLog = nullptr;

// This thread's place memo, found by every lookup through a pointer in the initial thread block:
// one load. The memo itself (too large for that block in a library loaded after start) takes a
// call to find, and the call would cost a lookup the saving of its registers.
[[gnu::tls_model("initial-exec")]] thread_local std::uint32_t* t_placeMemo = nullptr;

std::uint32_t* PlaceMemo() {
    if (t_placeMemo == nullptr) [[unlikely]] {
        thread_local std::array<std::uint32_t, kPlaceSlots> places{};
        t_placeMemo = places.data();
    }
    return t_placeMemo;
}

// a and b hold the same value. Mostly one holder shared by a copy (a reread hands a device the
// entries it held): known at once. Else mostly texts: no virtual compare for those.
bool SameValue(const AttributeValue& a, const AttributeValue& b) {
    if (a.SharesValueWith(b)) return true;
    const std::string* text = a.Get<std::string>();
    const std::string* otherText = text ? b.Get<std::string>() : nullptr;
    return otherText ? text == otherText || *text == *otherText : a.Equals(b);
}

}  // namespace

// ---- Internal::SharedEntries ----

namespace Internal {

namespace {

// The sharable blocks by a hash of their entries (EntriesHash), tagged with their entries' count.
// A block is here from ShareEqual until its last holder lets it go (which takes it out before it
// is freed, under its part's lock): one found here under the lock is alive and never written. It
// is searched only as a read ends. Never destroyed: sources in static objects may be let go while
// statics are destroyed.
Common::LockedHashedPointers<AttributeEntry>& SharableBlocks() {
    static auto* const table = new Common::LockedHashedPointers<AttributeEntry>;
    return *table;
}

// A word of value for EntriesHash: equal values give equal words. A text's bytes, mixed a word at
// a time (the texts of two drives may differ in one digit anywhere); a number itself; else the
// type.
std::uint64_t HashWord(const AttributeValue& value) {
    if (const std::string* text = value.Get<std::string>()) {
        std::uint64_t word = text->size();
        for (std::size_t at = 0; at < text->size(); at += 8) {
            std::uint64_t bytes = 0;
            std::memcpy(&bytes, text->data() + at, std::min<std::size_t>(8, text->size() - at));
            word = (word ^ bytes) * 0xC2B2AE3D27D4EB4Full;
            word ^= word >> 31;
        }
        return word;
    }
    if (const std::uint64_t* number = value.Get<std::uint64_t>()) return *number;
    if (const std::uint32_t* number = value.Get<std::uint32_t>()) return *number;
    if (const std::uint16_t* number = value.Get<std::uint16_t>()) return *number;
    if (const std::uint8_t* number = value.Get<std::uint8_t>()) return *number;
    if (const std::int32_t* number = value.Get<std::int32_t>())
        return static_cast<std::uint32_t>(*number);
    return reinterpret_cast<std::uintptr_t>(&value.Type());
}

// Equal entries hash alike: their names are one interned text each, and equal values (SameValue)
// are equal texts or of one type and value. Made for every device a reread changed.
std::uint32_t EntriesHash(const AttributeEntry* data, std::size_t size) {
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = size;
    for (const AttributeEntry* entry = data; entry != data + size; ++entry) {
        hash = (hash ^ reinterpret_cast<std::uintptr_t>(&entry->first)) * kMix;
        hash = (hash ^ HashWord(entry->second)) * kMix;
        hash ^= hash >> 29;
    }
    return static_cast<std::uint32_t>(hash >> 32);
}

bool SameBlockEntries(const AttributeEntry* a, const AttributeEntry* b, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (&a[i].first != &b[i].first || !SameValue(a[i].second, b[i].second)) return false;
    return true;
}

}  // namespace

AttributeEntry* SharedEntries::Allocate(std::size_t capacity) {
    void* block = ::operator new(sizeof(Header) + capacity * sizeof(AttributeEntry));
    Header* header = ::new (block) Header{{1}, static_cast<std::uint32_t>(capacity)};
    return reinterpret_cast<AttributeEntry*>(reinterpret_cast<char*>(header) + sizeof(Header));
}

void SharedEntries::Free(AttributeEntry* data, std::size_t size, std::uint32_t holders) noexcept {
    if ((holders & kSharable) != 0) ForgetSharable(data);
    std::destroy_n(data, size);
    Header* header = HeaderOf(data);
    header->~Header();
    ::operator delete(header);
}

void SharedEntries::Own(std::size_t capacity) {
    capacity = std::max<std::size_t>(capacity, size_);
    const bool alone = data_ != nullptr && Alone();
    if (alone && Capacity() == capacity) return;
    AttributeEntry* fresh = Allocate(capacity);
    if (alone) {
        std::uninitialized_move_n(data_, size_, fresh);
        Free(data_, size_, 1);
    } else {
        std::uninitialized_copy_n(data_, size_, fresh);
        Release();
    }
    data_ = fresh;
}

AttributeEntry& SharedEntries::Writable(std::size_t at) {
    if (!Alone()) Own(size_);
    return data_[at];
}

void SharedEntries::Insert(std::size_t at, AttributeEntry&& entry) {
    // A block shared or full: one of its own, grown as a full one grows.
    if (data_ == nullptr || !Alone() || size_ == Capacity()) Own(size_ + size_ / 2 + 4);
    AttributeEntry* const data = data_;
    if (at == size_) {
        std::construct_at(data + size_, std::move(entry));
    } else {
        std::construct_at(data + size_, std::move(data[size_ - 1]));
        std::move_backward(data + at, data + size_ - 1, data + size_);
        data[at] = std::move(entry);
    }
    ++size_;
}

void SharedEntries::Erase(std::size_t at) {
    if (!Alone()) {
        // A block of its own made without the entry: nothing copied to be moved again.
        AttributeEntry* fresh = Allocate(size_ - 1);
        std::uninitialized_copy_n(data_, at, fresh);
        std::uninitialized_copy(data_ + at + 1, data_ + size_, fresh + at);
        Release();
        data_ = fresh;
        --size_;
        return;
    }
    std::move(data_ + at + 1, data_ + size_, data_ + at);
    std::destroy_at(data_ + size_ - 1);
    --size_;
}

void SharedEntries::Clear() noexcept {
    if (data_ != nullptr && Alone()) {
        std::destroy_n(data_, size_);
        size_ = 0;
        return;
    }
    Release();
    data_ = nullptr;
    size_ = 0;
}

void SharedEntries::Reserve(std::size_t capacity) {
    if (capacity > Capacity()) Own(capacity);
}

void SharedEntries::ReleaseSpare() {
    if (data_ == nullptr || !Alone() || Capacity() == size_) return;
    if (size_ == 0) {
        Free(data_, 0, 1);
        data_ = nullptr;
        return;
    }
    Own(size_);
}

void SharedEntries::ForgetSharable(AttributeEntry* data) noexcept {
    const std::uint32_t hash = HeaderOf(data)->hash;
    auto& part = SharableBlocks().PartOf(hash);
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(part.mutex);
    part.table.Remove(data, hash);
}

void SharedEntries::ShareEqual() {
    // Sharable already: mostly a device a reread found as it was.
    if (data_ == nullptr || size_ == 0 ||
        (HeaderOf(data_)->holders.load(std::memory_order_acquire) & kSharable) != 0)
        return;
    const std::uint32_t hash = EntriesHash(data_, size_);
    auto& part = SharableBlocks().PartOf(hash);
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(part.mutex);
    if ((HeaderOf(data_)->holders.load(std::memory_order_acquire) & kSharable) != 0) return;
    AttributeEntry* const equal =
        part.table.Find(hash, [this](AttributeEntry* block, std::uint32_t size) {
            return size == size_ && SameBlockEntries(block, data_, size_) &&
                   Common::TakeShareOfLive(HeaderOf(block)->holders, kSharable);
        });
    if (equal != nullptr) {
        // This block is no sharable one: letting it go never reaches for the table.
        Release();
        data_ = equal;
        return;
    }
    // Made sharable, the block is never written again: the room past its entries goes first.
    ReleaseSpare();
    HeaderOf(data_)->hash = hash;
    HeaderOf(data_)->holders.fetch_or(kSharable, std::memory_order_acq_rel);
    part.table.Add(data_, hash, size_);
}

}  // namespace Internal

// AttributeNameKeyOf for names known only at run time: the keyed bytes read as one word.
std::uint64_t AttributeNameKey(std::string_view name) noexcept {
    if (name.size() < kPrefixEnd || std::memcmp(name.data(), kCommonNamePrefix, kPrefixEnd) != 0)
        return NameBeforeFrom(name, kCommonNamePrefix, 0) ? 0 : ~std::uint64_t{0};
    const std::size_t rest = name.size() - kPrefixEnd;
    if (rest < 8) return AttributeNameKeyOf(name);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(name.data()),
                                              name.size());
    const std::uint64_t keyed = Common::GetBe64(bytes, kPrefixEnd);
    const std::uint64_t eighth = keyed & 0xFF;
    return (keyed & ~std::uint64_t{0xFF}) |
           (kLongNameTail + std::min(eighth, kLastLongNameTail - kLongNameTail + 1));
}

namespace {

// This thread's memo of a table's answers, found through a pointer in the initial thread block
// (as the place memo is): no call on the way to a known answer.
template <class Answer>
[[gnu::noinline]] RecentAnswers<Answer>* MadeRecentAnswers();

template <class Answer>
[[gnu::tls_model("initial-exec")]] thread_local RecentAnswers<Answer>* t_recentAnswers = nullptr;

template <class Answer>
RecentAnswers<Answer>* MadeRecentAnswers() {
    thread_local RecentAnswers<Answer> recent;
    t_recentAnswers<Answer> = &recent;
    return &recent;
}

template <class Answer>
typename RecentAnswers<Answer>::Slot& RecentSlot(std::string_view text) {
    RecentAnswers<Answer>* recent = t_recentAnswers<Answer>;
    if (recent == nullptr) [[unlikely]]
        recent = MadeRecentAnswers<Answer>();
    return recent->SlotFor(text);
}

// A slot's text that is text itself: the text of a value stored already (a result's status, an
// operation's name set again), or an interned name handed back; known without a compare.
bool IsSlotText(const std::string* held, std::string_view text) {
    return held != nullptr && held->data() == text.data() && held->size() == text.size();
}

[[gnu::noinline]] const AttributeValue* LookUpValueText(std::string_view text,
                                                        RecentAnswers<AttributeValue>::Slot& slot) {
    if (slot.text && SameText(*slot.text, text)) return slot.answer;
    if (!IsSharableValueKey(text)) return nullptr;
    SharedTexts& table = SharedTextTable();
    auto found = [&] {
        {
            std::shared_lock<Common::Synchronization::SharedTableMutex> lock(table.mutex);
            auto known = table.values.find(text);
            if (known != table.values.end()) return known;
        }
        std::unique_lock<Common::Synchronization::SharedTableMutex> lock(table.mutex);
        auto known = table.values.find(text);
        if (known == table.values.end())
            known =
                table.values.emplace(std::string(text), AttributeValue(std::string(text))).first;
        return known;
    }();
    slot = {found->second.Get<std::string>(), &found->second};
    return &found->second;
}

[[gnu::noinline]] const std::string& LookUpName(std::string_view name,
                                                RecentAnswers<std::string>::Slot& slot) {
    if (slot.text && SameText(*slot.text, name)) return *slot.text;
    InternedNames& table = InternedNameTable();
    const std::string* interned = [&] {
        {
            std::shared_lock<Common::Synchronization::SharedTableMutex> lock(table.mutex);
            auto found = table.names.find(name);
            if (found != table.names.end()) return &*found;
        }
        std::unique_lock<Common::Synchronization::SharedTableMutex> lock(table.mutex);
        return &*table.names.emplace(name).first;
    }();
    slot = {interned, interned};
    return *interned;
}

}  // namespace

const AttributeValue* SharedValueText(std::string_view text) {
    if (SharableKeyPrefix(text) == 0) return nullptr;
    // Only value keys enter the memo, so a text found there is one. A slot names the held text
    // of its answer.
    auto& slot = RecentSlot<AttributeValue>(text);
    if (IsSlotText(slot.text, text)) return slot.answer;
    return LookUpValueText(text, slot);
}

const std::string& InternAttributeName(std::string_view name) {
    auto& slot = RecentSlot<std::string>(name);
    if (IsSlotText(slot.text, name)) return *slot.text;
    return LookUpName(name, slot);
}

// The entries' names are held texts: handed on by reference, not copied into an Attribute.
void AttributeSubscriber::SetAttributes(const AttributeMap& attributes) {
    for (const auto& [name, value] : attributes) SetAttribute(name, value);
}

void AttributeSubscriber::SetAttributes(const AttributeSource& attributes) {
    for (auto it = attributes.AttributesBegin(); it != attributes.AttributesEnd(); ++it)
        SetAttribute(it->first, it->second);
}

void AttributeSubscriber::SetAttributeUnlessEmpty(AttributeSubscriber& target,
                                                  const Attribute& attribute, bool alsoEmpty) {
    if (!alsoEmpty && attribute.second.HasEmptyText()) return;
    target.SetAttribute(attribute);
}

// Inlined into its few callers (all in this file): a lookup is one call.
[[gnu::always_inline]] inline AttributeSource::EntryPlace AttributeSource::LocateEntry(
    std::string_view name, std::uint64_t key) const {
    // Devices of one kind hold nearly the same names in nearly the same places, and callers look
    // up the same names device after device: the search starts where the name's search ended last
    // on this thread (the name's entry, or where it would stand). When that place still holds the
    // name, or still lies between the names around it (the usual cases), it answers at once, with
    // no text compared unless keys tie there; else the search steps to the name's key when that
    // is a few entries away, or searches the whole list.
    std::uint32_t& place = PlaceMemo()[PlaceSlot(key, attributes_.size())];
    const std::size_t size = attributes_.size();
    const std::size_t at = place;
    if (at < size && attributes_[at].key_ == key && TiedNameEqual(key, attributes_[at].first, name))
        return {at, true};
    const auto entryBefore = [key, name](const AttributeEntry& entry) {
        return entry.key_ < key || (entry.key_ == key && TiedNameBefore(key, entry.first, name));
    };
    const auto nameBefore = [key, name](const AttributeEntry& entry) {
        return key < entry.key_ || (entry.key_ == key && TiedNameBefore(key, name, entry.first));
    };
    if (at <= size && (at == 0 || entryBefore(attributes_[at - 1])) &&
        (at == size || nameBefore(attributes_[at])))
        return {at, false};
    // Out of line: the usual cases stay a short path.
    const auto search =
        [ this, key, name, size ](std::uint32_t & last) __attribute__((noinline))->EntryPlace {
        std::size_t to = std::min<std::size_t>(last, size);
        int steps = kNearSteps;
        while (to < size && attributes_[to].key_ < key && steps-- > 0) ++to;
        while (to > 0 && attributes_[to - 1].key_ >= key && steps-- > 0) --to;
        if ((to != 0 && attributes_[to - 1].key_ >= key) ||
            (to != size && attributes_[to].key_ < key))
            to = static_cast<std::size_t>(
                std::partition_point(
                    attributes_.begin(), attributes_.end(),
                    [key](const AttributeEntry& entry) { return entry.key_ < key; }) -
                attributes_.begin());
        // Names of the same key (never one text: that name would be the entry's): decided on
        // their text.
        if (to != size && attributes_[to].key_ == key &&
            !TiedNameEqual(key, attributes_[to].first, name))
            to = static_cast<std::size_t>(
                std::partition_point(
                    attributes_.begin() + static_cast<std::ptrdiff_t>(to), attributes_.end(),
                    [key, name](const AttributeEntry& entry) {
                        return entry.key_ == key && TiedNameBefore(key, entry.first, name);
                    }) -
                attributes_.begin());
        last = static_cast<std::uint32_t>(to);
        return {to, to != size && attributes_[to].key_ == key &&
                        TiedNameEqual(key, attributes_[to].first, name)};
    };
    return search(place);
}

AttributeSource::AttributeSource(const std::string& internedName, std::uint64_t key,
                                 const AttributeValue& storedValue) {
    // The room Set's first insert makes.
    attributes_.Reserve(4);
    attributes_.Insert(0, AttributeEntry(internedName, storedValue, key));
}

void AttributeSource::SetAttribute(const Attribute& attribute) {
    Set(attribute.first, attribute.second);
}

void AttributeSource::SetNamedAttribute(const std::string& name, const AttributeValue& value) {
    Set(name, value);
}

void AttributeSource::Set(std::string_view name, const AttributeValue& given) {
    if (AttributeReadLog::AnyOpen()) [[unlikely]]
        AttributeReadLog::NoteWhole(*this);
    const std::uint64_t key = AttributeNameKey(name);
    const AttributeValue& value = StoredAttributeValue(given);
    // Mostly a rewrite of an entry held (a reread): found where the name's last search ended.
    // Else the search ended where the name belongs.
    const EntryPlace place = LocateEntry(name, key);
    if (place.found) {
        // Rereads mostly write what is held: the stamp stays, and what was read of it holds (and
        // entries shared with a copy stay shared).
        if (SameValue(attributes_[place.at].second, value)) return;
        attributes_.Writable(place.at).second = value;
        Changed();
        return;
    }
    Changed();
    // The entry is made first: value may be one of the entries the insert moves.
    attributes_.Insert(place.at, AttributeEntry(InternAttributeName(name), value, key));
}

int AttributeSource::RemoveAttribute(const std::string& name) {
    if (AttributeReadLog::AnyOpen()) [[unlikely]]
        AttributeReadLog::NoteWhole(*this);
    const EntryPlace place = LocateEntry(name, AttributeNameKey(name));
    if (!place.found) return 0;
    attributes_.Erase(place.at);
    Changed();
    return 1;
}

const AttributeValue* AttributeSource::FindAttribute(std::string_view name,
                                                     std::uint64_t key) const {
    // The usual lookup, with no log open: the name's entry where its last search on this thread
    // ended. That path makes no call, which would cost it the saving of registers.
    if (const std::uint32_t* memo = t_placeMemo; memo != nullptr && !AttributeReadLog::AnyOpen()) {
        const std::size_t size = attributes_.size();
        const std::size_t at = memo[PlaceSlot(key, size)];
        if (at < size) {
            // Names of the common prefix; the others take the search.
            const AttributeEntry& entry = attributes_[at];
            if (entry.key_ == key &&
                (KeyNamesOneText(key) ||
                 (KeyNamesShareKeyedBytes(key) && NameEqualFrom(entry.first, name, kKeyedNameEnd))))
                return &entry.second;
        }
        // Absent: the place lies between a lower key and a higher one.
        if (at <= size && (at == 0 || attributes_[at - 1].key_ < key) &&
            (at == size || key < attributes_[at].key_))
            return nullptr;
    }
    const auto searched = [](const AttributeSource& source, std::string_view wanted,
                             std::uint64_t wantedKey) __attribute__((noinline)) {
        const EntryPlace place = source.LocateEntry(wanted, wantedKey);
        const AttributeValue* found = place.found ? &source.attributes_[place.at].second : nullptr;
        if (AttributeReadLog::AnyOpen()) [[unlikely]]
            AttributeReadLog::NoteLookup(source, wanted, found);
        return found;
    };
    return searched(*this, name, key);
}

bool AttributeSource::SameAttributes(const AttributeSource& other) const {
    if (attributes_.SharesBlockWith(other.attributes_)) return true;
    if (attributes_.size() != other.attributes_.size()) return false;
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        const AttributeEntry& a = attributes_[i];
        const AttributeEntry& b = other.attributes_[i];
        if (&a.first != &b.first || !SameValue(a.second, b.second)) return false;
    }
    return true;
}

AttributeSource& AttributeSource::operator=(const AttributeSource& other) {
    if (SameAttributes(other)) return *this;
    attributes_ = other.attributes_;
    Changed();
    return *this;
}

AttributeMap AttributeSource::GetAttributes() const {
    if (AttributeReadLog::AnyOpen()) [[unlikely]]
        AttributeReadLog::NoteWhole(*this);
    AttributeMap map;
    for (const AttributeEntry& entry : attributes_)
        map.Std().emplace_hint(map.End(), entry.first, entry.second);
    return map;
}

AttributeValue AttributeSource::GetAttribute(std::string_view name) const {
    const AttributeValue* value = FindAttribute(name);
    return value ? *value : AttributeValue();
}

std::string AttributeSource::GetAttributeString(std::string_view name) const {
    const AttributeValue* value = FindAttribute(name);
    if (!value) return std::string();
    if (const std::string* held = value->Get<std::string>()) return *held;
    return value->ToString();
}

namespace {

// The text past skip characters equals suffix.
bool TailEquals(std::string_view text, std::size_t skip, std::string_view suffix) {
    return text.size() >= skip && text.substr(skip) == suffix;
}

// The tests of a value not held as a text (a number, a list), which make its text first: out of
// line, so that the tests of held texts (nearly all) stay short.
[[gnu::noinline]] bool MadeTextEquals(const AttributeValue& value, std::string_view text) {
    return value.ToString() == text;
}

[[gnu::noinline]] bool MadeTextTailEquals(const AttributeValue& value, std::size_t skip,
                                          std::string_view suffix) {
    return TailEquals(value.ToString(), skip, suffix);
}

}  // namespace

bool AttributeSource::AttributeEquals(std::string_view name, std::uint64_t key,
                                      std::string_view text) const {
    const AttributeValue* value = FindAttribute(name, key);
    if (!value) return false;
    // A held text is compared in place, without the copy ToString makes.
    if (const std::string* held = value->Get<std::string>()) return *held == text;
    return MadeTextEquals(*value, text);
}

bool AttributeSource::HasSuffix(std::string_view name, std::uint64_t key,
                                std::string_view suffix) const {
    const AttributeValue* value = FindAttribute(name, key);
    if (!value) return false;
    // "ATTR_VALUE_" is one character longer than "ATTR_NAME_": the suffix starts at length + 1.
    const std::size_t skip = name.size() + 1;
    if (const std::string* held = value->Get<std::string>()) return TailEquals(*held, skip, suffix);
    return MadeTextTailEquals(*value, skip, suffix);
}

std::uint16_t AttributeSource::GetAttributeAsUInt16(std::string_view name) const {
    return Common::StringToUInt16(GetAttributeString(name));
}

std::uint32_t AttributeSource::GetAttributeAsUInt32(std::string_view name) const {
    return static_cast<std::uint32_t>(Common::StringToInt(GetAttributeString(name)));
}

std::uint64_t AttributeSource::GetAttributeAsUInt64(std::string_view name) const {
    return static_cast<std::uint64_t>(Common::ParseInt64Value(GetAttributeString(name)));
}

bool AttributeSource::AttributeListContains(std::string_view name, const std::string& text) const {
    const AttributeValue* value = FindAttribute(name);
    if (!value) return false;
    const AttributeValue wanted(text);
    for (const AttributeValue& element : value->ToAttributeList())
        if (element.Equals(wanted)) return true;
    return false;
}

void AttributeSource::ClearAttributes() {
    if (AttributeReadLog::AnyOpen()) [[unlikely]]
        AttributeReadLog::NoteWhole(*this);
    attributes_.Clear();
    Changed();
}

std::uint64_t AttributeSource::ContentStamp() const {
    std::uint64_t stamp = stamp_.load(std::memory_order_relaxed);
    if (stamp != 0) return stamp;
    // Numbers are never given twice, so a stamp also tells two sources apart.
    static std::atomic<std::uint64_t> next{1};
    const std::uint64_t fresh = next.fetch_add(1, std::memory_order_relaxed);
    // A reader beside this one may have given one first: both answer that one.
    return stamp_.compare_exchange_strong(stamp, fresh, std::memory_order_relaxed) ? fresh : stamp;
}

bool AttributeSource::RestoreContentStamp(std::uint64_t stamp, const AttributeSource& copy) {
    if (stamp == 0 || !SameAttributes(copy)) return false;
    stamp_.store(stamp, std::memory_order_relaxed);
    return true;
}

// ---- AttributeReadLog ----

namespace {
thread_local int t_decodedReadsKept = 0;
}  // namespace

DecodedReadsKept::DecodedReadsKept() {
    ++t_decodedReadsKept;
}
DecodedReadsKept::~DecodedReadsKept() {
    // The type walks kept for the rereads to come hold their devices: they go with the last one.
    if (--t_decodedReadsKept == 0) TypeSnapshot::ForgetKeptWalks();
}
bool DecodedReadsKept::Open() {
    return t_decodedReadsKept > 0;
}

std::atomic<int> AttributeReadLog::open_{0};

AttributeReadLog::AttributeReadLog(const AttributeSource* excluded)
    : excluded_(excluded), outer_(t_readLog) {
    if (outer_) outer_->complete_ = false;
    t_readLog = this;
    open_.fetch_add(1, std::memory_order_relaxed);
}

AttributeReadLog::~AttributeReadLog() {
    open_.fetch_sub(1, std::memory_order_relaxed);
    t_readLog = outer_;
}

bool AttributeReadLog::Kept(const AttributeSource& source) const {
    return &source != excluded_ && dynamic_cast<const Device*>(&source) != nullptr;
}

void AttributeReadLog::NoteLookup(const AttributeSource& source, std::string_view name,
                                  const AttributeValue* found) {
    if (!t_readLog) return;
    AttributeReadLog& log = *t_readLog;
    if (!log.complete_ || !log.Kept(source)) return;
    const std::string& interned = InternAttributeName(name);
    for (const Read& read : log.reads_)
        if (read.source == &source && read.name == &interned) return;
    log.reads_.push_back(Read{&source, &interned, AttributeNameKey(interned), found != nullptr,
                              found ? *found : AttributeValue(), source.ContentStamp()});
}

bool AttributeReadLog::Holds(const Read& read) {
    const std::uint64_t stamp = read.source->ContentStamp();
    if (stamp == read.stamp) return true;
    // Reads kept by many devices (each drive's of its controller) ask the same of one source: a
    // lookup of that name on that content (its stamp) that found nothing, or found that held
    // text, was answered before on this thread. The slot keeps the text's holder alive, so its
    // address names that text alone. Other values are looked up each time.
    struct Answered {
        std::uint64_t stamp = 0;
        const std::string* name = nullptr;
        bool present = false;
        AttributeValue value;
        const std::string* text = nullptr;  // value's held text, when it holds one
        bool holds = false;
    };
    // Enough slots that a drive's few dozen reads seldom meet in one.
    thread_local std::array<Answered, 256> answered;
    const std::string* text = read.present ? read.value.Get<std::string>() : nullptr;
    const bool memo = text != nullptr || !read.present;
    Answered& slot =
        answered[((stamp ^ reinterpret_cast<std::uintptr_t>(read.name)) * 0x9E3779B97F4A7C15u) >>
                 56];
    if (memo && slot.stamp == stamp && slot.name == read.name && slot.present == read.present &&
        slot.text == text)
        return slot.holds;
    const AttributeValue* value = read.source->FindAttribute(*read.name, read.key);
    const bool holds = (value != nullptr) == read.present && (!value || value->Equals(read.value));
    if (memo) slot = Answered{stamp, read.name, read.present, read.value, text, holds};
    return holds;
}

void AttributeReadLog::NoteWhole(const AttributeSource& source) {
    if (!t_readLog) return;
    AttributeReadLog& log = *t_readLog;
    if (log.Kept(source)) log.complete_ = false;
}

}  // namespace Core
