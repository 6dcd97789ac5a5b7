#include "LIBKVTSDL/src/ReportTree.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <new>
#include <unordered_map>

#include "COMMON/src/Synchronization.h"

namespace KVTSDL_PRIVATE {

namespace {

// The current root and its report kind; the lock guards the handle and the flag, not the tree
// (a tree is complete before it becomes the current one, and is not changed afterwards).
struct CurrentReport {
    Common::Synchronization::LeafMutex mutex;
    PropertyHandle root;
    bool ssdWear = false;
};

CurrentReport& Current() {
    static auto* current = new CurrentReport();
    return *current;
}

}  // namespace

// ---- interned names

namespace {

// The names of nodes and attribute keys, each stored once; an index never changes its text.
// Texts are read without the lock (an index is handed out only after its slot is set).
class ReportNames {
public:
    static constexpr std::size_t kSlots = 1u << 16;

    static constexpr std::uint32_t kFull = 0xFFFFFFFFu;

    std::uint32_t Index(std::string_view text) {
        const std::uint32_t index = IndexIfRoom(text);
        // Past the table's slots a name shares the last one's text (a report has a few dozen).
        return index != kFull ? index : kSlots - 1;
    }
    // The text's index, or kFull when it is new and the table has no slot left. Each thread
    // keeps the indexes it was given (a text's index never changes), so the report's rendering
    // threads take the table's lock only for texts new to them.
    std::uint32_t IndexIfRoom(std::string_view text) {
        thread_local std::unordered_map<std::string_view, std::uint32_t> known;
        const auto seen = known.find(text);
        if (seen != known.end()) return seen->second;
        std::lock_guard<Common::Synchronization::TableMutex> lock(mutex_);
        std::uint32_t index = kFull;
        const auto found = byText_.find(text);
        if (found != byText_.end()) {
            index = found->second;
        } else {
            index = static_cast<std::uint32_t>(texts_.size());
            if (index >= kSlots) return kFull;
            texts_.emplace_back(text);
            prefixes_[index].store(PrefixOf(text), std::memory_order_relaxed);
            slots_[index].store(&texts_.back(), std::memory_order_release);
            byText_.emplace(texts_.back(), index);
        }
        // The key views the table's own copy, which lives as long as the table.
        known.emplace(Text(index), index);
        return index;
    }
    const std::string& Text(std::uint32_t index) const {
        const std::string* text =
            index < kSlots ? slots_[index].load(std::memory_order_acquire) : nullptr;
        static const std::string* const none = new std::string();
        return text != nullptr ? *text : *none;
    }
    // Whether the text of a sorts before that of b. Most names differ in their first eight
    // bytes, which each slot keeps as one number ordered as the texts are.
    bool Before(std::uint32_t a, std::uint32_t b) const {
        if (a == b) return false;
        const std::uint64_t pa = a < kSlots ? prefixes_[a].load(std::memory_order_acquire) : 0;
        const std::uint64_t pb = b < kSlots ? prefixes_[b].load(std::memory_order_acquire) : 0;
        if (pa != pb) return pa < pb;
        return Text(a) < Text(b);
    }

private:
    // The first eight bytes big-endian, zero-padded: a shorter text that is a prefix of a longer
    // one gets the smaller or an equal number, and equal numbers leave the order to the texts.
    static std::uint64_t PrefixOf(std::string_view text) {
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i)
            prefix = prefix << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
        return prefix;
    }

    Common::Synchronization::TableMutex mutex_;
    std::deque<std::string> texts_;
    std::unordered_map<std::string_view, std::uint32_t> byText_;
    std::unique_ptr<std::atomic<const std::string*>[]> slots_ {
        new std::atomic<const std::string*>[ kSlots ]()
    };
    std::unique_ptr<std::atomic<std::uint64_t>[]> prefixes_ {
        new std::atomic<std::uint64_t>[ kSlots ]()
    };
};

ReportNames& ReportNameTable() {
    static auto* names = new ReportNames();
    return *names;
}

void WriteNumber(std::string& out, std::uint32_t value) {
    do {
        unsigned char byte = value & 0x7F;
        value >>= 7;
        if (value != 0) byte |= 0x80;
        out += static_cast<char>(byte);
    } while (value != 0);
}

}  // namespace

const std::string& InternedReportName(std::uint32_t index) {
    return ReportNameTable().Text(index);
}

// ---- nodes

Property::Property(std::string_view name)
    : name_(&ReportNameTable().Text(ReportNameTable().Index(name))) {}

Property::Property(std::uint32_t name) : name_(&ReportNameTable().Text(name)) {}

Property::~Property() = default;

const PropertyList& Property::Empty() {
    static const auto* empty = new PropertyList();
    return *empty;
}

bool Property::AddChild(PropertyHandle) {
    return false;
}

PropertyHandle Property::GetSelf() const {
    if (!parent_) return GetReportRoot(std::string());
    for (auto it = parent_->ChildrenBegin(); it != parent_->ChildrenEnd(); ++it)
        if (it->Get() == this) return *it;
    return PropertyHandle();
}

namespace {

// The value of the first entry of a block whose key matches, read without resolving the values
// of the entries passed over.
template <class Matches>
std::string_view FindPackedValue(const unsigned char* block, Matches matches) {
    if (block == nullptr) return std::string_view();
    const unsigned char* at = block;
    const std::uint32_t count = PackedAttributes::ReadNumber(at);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t head = PackedAttributes::ReadNumber(at);
        const bool interned = (head & 1) != 0;
        if (matches(head >> 1)) {
            if (interned) return InternedReportName(PackedAttributes::ReadNumber(at));
            const std::uint32_t length = PackedAttributes::ReadNumber(at);
            return std::string_view(reinterpret_cast<const char*>(at), length);
        }
        const std::uint32_t skipped = PackedAttributes::ReadNumber(at);
        if (!interned) at += skipped;
    }
    return std::string_view();
}

}  // namespace

std::string_view Property::AttributeView(std::string_view key) const {
    return FindPackedValue(attributes_.get(), [key](std::uint32_t index) {
        return ReportNameTable().Text(index) == key;
    });
}

std::string_view Property::AttributeView(const ReportKey& key) const {
    return FindPackedValue(attributes_.get(),
                           [&key](std::uint32_t index) { return index == key.index; });
}

void Property::AttributeViews(const ReportKey& first, std::string_view& firstValue,
                              const ReportKey& second, std::string_view& secondValue) const {
    firstValue = secondValue = std::string_view();
    const unsigned char* at = attributes_.get();
    if (at == nullptr) return;
    const std::uint32_t count = PackedAttributes::ReadNumber(at);
    bool firstFound = false, secondFound = false;
    for (std::uint32_t i = 0; i < count && !(firstFound && secondFound); ++i) {
        const std::uint32_t head = PackedAttributes::ReadNumber(at);
        const bool interned = (head & 1) != 0;
        const std::uint32_t key = head >> 1;
        // An interned value (length = its index) or the held bytes.
        const std::uint32_t number = PackedAttributes::ReadNumber(at);
        const auto* held = reinterpret_cast<const char*>(at);
        if (!interned) at += number;
        // The first entry of a key answers, as AttributeView reads it; only the values taken
        // are resolved.
        const bool isFirst = !firstFound && key == first.index;
        const bool isSecond = !secondFound && key == second.index;
        if (!isFirst && !isSecond) continue;
        const std::string_view value = interned ? std::string_view(InternedReportName(number))
                                                : std::string_view(held, number);
        if (isFirst) {
            firstValue = value;
            firstFound = true;
        }
        if (isSecond) {
            secondValue = value;
            secondFound = true;
        }
    }
}

ReportKey::ReportKey(std::string_view name) : index(InternReportName(name)) {}

ReportName::ReportName(std::string_view text)
    : text_(&ReportNameTable().Text(ReportNameTable().Index(text))), matches_(*text_ == text) {}

namespace {

// The keys whose values are interned: a field's label, type and size, which repeat for every
// device (a few thousand distinct texts over hundreds of thousands of fields). Values, messages
// and names are held in the block.
bool InternsValues(std::uint32_t key) {
    static const std::uint32_t kKeys[] = {ReportNameTable().Index("id"),
                                          ReportNameTable().Index("type"),
                                          ReportNameTable().Index("size")};
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

}  // namespace

namespace {

// Appends one entry as a block holds it. Short values cost less held than named by an index; a
// value the full table cannot take is held too, never shown as another one.
void AppendPackedEntry(std::string& packed, std::uint32_t key, std::string_view value) {
    if (value.size() >= 3 && InternsValues(key)) {
        const std::uint32_t index = ReportNameTable().IndexIfRoom(value);
        if (index != ReportNames::kFull) {
            WriteNumber(packed, key << 1 | 1);
            WriteNumber(packed, index);
            return;
        }
    }
    WriteNumber(packed, key << 1);
    WriteNumber(packed, static_cast<std::uint32_t>(value.size()));
    packed.append(value);
}

}  // namespace

PackedAttribute PackAttribute(std::uint32_t key, std::string_view value) {
    PackedAttribute entry;
    PackAttribute(entry, key, value);
    return entry;
}

void PackAttribute(PackedAttribute& entry, std::uint32_t key, std::string_view value) {
    entry.key = key;
    entry.bytes.clear();
    AppendPackedEntry(entry.bytes, key, value);
}

bool ReportNameBefore(std::uint32_t a, std::uint32_t b) {
    return ReportNameTable().Before(a, b);
}

namespace {

// The buffer a thread makes blocks in before they are copied to their place.
std::string& PackingBuffer() {
    thread_local std::string packed;
    return packed;
}

}  // namespace

std::string_view Property::Pack(const PackedEntry* entries, std::size_t count) {
    std::string& packed = PackingBuffer();
    packed.clear();
    std::size_t bytes = 5;
    for (std::size_t i = 0; i < count; ++i) bytes += 10 + entries[i].value.size();
    packed.reserve(bytes);
    WriteNumber(packed, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        AppendPackedEntry(packed, entries[i].key, entries[i].value);
    return packed;
}

std::string_view Property::Concatenate(const PackedAttribute* const* entries, std::size_t count) {
    std::string& packed = PackingBuffer();
    packed.clear();
    WriteNumber(packed, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) packed.append(entries[i]->bytes);
    return packed;
}

void Property::OwnBlock(std::string_view bytes) {
    auto* block = new unsigned char[bytes.size()];
    std::memcpy(block, bytes.data(), bytes.size());
    attributes_.Own(block);
}

void Property::SetPackedAttributes(const PackedAttribute* const* entries, std::size_t count) {
    OwnBlock(Concatenate(entries, count));
}

namespace {

// The packed entries of a block, in their order.
template <class Add>
void UnpackEntries(const unsigned char* block, Add add) {
    if (block == nullptr) return;
    const unsigned char* read = block;
    const std::uint32_t held = PackedAttributes::ReadNumber(read);
    for (std::uint32_t i = 0; i < held; ++i) {
        std::string_view value;
        const std::uint32_t key = PackedAttributes::ReadEntry(read, value);
        add(key, value);
    }
}

}  // namespace

void Property::SetAttribute(std::string_view key, std::string_view value) {
    AttributeBuilder one;
    one.Set(key, std::string(value));
    SetAttributes(one);
}

void Property::SetAttributes(const AttributeBuilder& attributes) {
    OwnBlock(Merge(attributes));
}

std::string_view Property::Merge(const AttributeBuilder& attributes) const {
    // The held entries and the new ones merged by key text; a new value replaces a held one. The
    // list is the thread's, kept from node to node (Pack does not come back here).
    thread_local std::vector<PackedEntry> entries;
    entries.clear();
    UnpackEntries(attributes_.get(), [&](std::uint32_t key, std::string_view value) {
        entries.push_back(PackedEntry{key, value});
    });
    const ReportNames& names = ReportNameTable();
    for (const AttributeBuilder::Entry& added : attributes.Entries()) {
        auto place = entries.begin();
        while (place != entries.end() && names.Before(place->key, added.key)) ++place;
        if (place != entries.end() && place->key == added.key)
            place->value = added.value;
        else
            entries.insert(place, PackedEntry{added.key, added.value});
    }
    // The views point into the old block and the builder, both alive until the new block is made.
    return Pack(entries.data(), entries.size());
}

void AttributeBuilder::Set(std::string_view key, std::string value) {
    Set(ReportNameTable().Index(key), std::move(value));
}

void AttributeBuilder::Set(std::uint32_t index, std::string value) {
    Slot(index) = std::move(value);
}

std::string& AttributeBuilder::Slot(std::uint32_t index) {
    for (std::size_t i = 0; i < used_; ++i)
        if (entries_[i].key == index) {
            entries_[i].value.clear();
            return entries_[i].value;
        }
    if (used_ == entries_.size()) {
        // A node has a handful of attributes: room for them at the first.
        if (entries_.empty()) entries_.reserve(8);
        entries_.emplace_back();
    }
    Entry& entry = entries_[used_++];
    entry.key = index;
    entry.value.clear();
    return entry.value;
}

std::string_view AttributeBuilder::Get(std::string_view key) const {
    for (const Entry& entry : Entries())
        if (ReportNameTable().Text(entry.key) == key) return entry.value;
    return std::string_view();
}

std::string_view AttributeBuilder::Get(std::uint32_t key) const {
    for (const Entry& entry : Entries())
        if (entry.key == key) return entry.value;
    return std::string_view();
}

std::uint32_t InternReportName(std::string_view name) {
    return ReportNameTable().Index(name);
}

std::vector<std::pair<std::string, std::string>> Property::Attributes() const {
    std::vector<std::pair<std::string, std::string>> copies;
    ForEachAttribute([&](const std::string& name, std::string_view value) {
        copies.emplace_back(name, std::string(value));
    });
    return copies;
}

bool Property::AdoptChild(const PropertyHandle& child) {
    if (!child || !AddChild(child)) return false;
    child->parent_ = this;
    return true;
}

PropertyHandle MakeReportNode(std::string_view name) {
    return PropertyHandle(std::make_shared<PropertyComposite>(name));
}

PropertyHandle MakeReportNode(std::uint32_t name) {
    return PropertyHandle(std::make_shared<PropertyComposite>(name));
}

namespace {

// Room asked for behind the next node a thread makes, and where it was given.
struct NodeTail {
    std::size_t bytes = 0;
    unsigned char* at = nullptr;
};

NodeTail& NextNodeTail() {
    thread_local NodeTail tail;
    return tail;
}

// Allocates a node with its count and the tail the thread asked for behind them (at an even
// address, as a borrowed block must be).
template <class T>
struct TailAllocator {
    using value_type = T;
    TailAllocator() = default;
    template <class U>
    TailAllocator(const TailAllocator<U>&) {}  // NOLINT(google-explicit-constructor): rebinding
    T* allocate(std::size_t n) {
        constexpr std::size_t kAlign = alignof(std::max_align_t);
        const std::size_t head = (n * sizeof(T) + kAlign - 1) / kAlign * kAlign;
        NodeTail& tail = NextNodeTail();
        auto* bytes = static_cast<unsigned char*>(::operator new(head + tail.bytes));
        tail.at = bytes + head;
        return reinterpret_cast<T*>(bytes);
    }
    void deallocate(T* p, std::size_t) { ::operator delete(p); }
    template <class U>
    bool operator==(const TailAllocator<U>&) const {
        return true;
    }
};

}  // namespace

PropertyHandle MakeReportNode(std::uint32_t name, std::string_view block) {
    NodeTail& tail = NextNodeTail();
    tail.bytes = block.size();
    auto node = std::allocate_shared<PropertyComposite>(TailAllocator<PropertyComposite>(), name);
    unsigned char* at = tail.at;
    tail.bytes = 0;
    std::memcpy(at, block.data(), block.size());
    node->attributes_.Borrow(at);
    return PropertyHandle(std::move(node));
}

PropertyHandle MakeReportNode(std::uint32_t name, const PackedAttribute* const* entries,
                              std::size_t count) {
    return MakeReportNode(name, Property::Concatenate(entries, count));
}

PropertyHandle MakeReportNode(std::uint32_t name, const AttributeBuilder& attributes) {
    static const PropertyComposite* const none = new PropertyComposite(std::uint32_t{0});
    return MakeReportNode(name, none->Merge(attributes));
}

PropertyComposite::~PropertyComposite() = default;

PropertyList::const_iterator PropertyComposite::ChildrenBegin() const {
    return children_ ? children_->cbegin() : Property::ChildrenBegin();
}

PropertyList::const_iterator PropertyComposite::ChildrenEnd() const {
    return children_ ? children_->cend() : Property::ChildrenEnd();
}

void PropertyComposite::ReserveChildren(std::size_t count) {
    if (count == 0) return;
    if (!children_) children_ = std::make_unique<PropertyList>();
    children_->reserve(count);
}

bool PropertyComposite::AddChild(PropertyHandle child) {
    if (!children_) children_ = std::make_unique<PropertyList>();
    children_->push_back(std::move(child));
    return true;
}

void PropertyComposite::Write(Common::OutputStream& stream, int format, bool ssdWear, int depth) {
    if (ssdWear) {
        if (format == kFormatText) WriteTextReport(stream, *this, true);
        if (format == kFormatJSON) WriteSSDWearJSON(stream, depth);
        return;
    }
    if (format == kFormatXML) WriteXML(stream, depth);
    if (format == kFormatHTML) WriteHTMLReport(stream, *this);
    if (format == kFormatText) WriteTextReport(stream, *this, false);
}

PropertyHandle GetReportRoot(const std::string& name) {
    CurrentReport& current = Current();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(current.mutex);
    if (!current.root || !name.empty()) current.root = MakeReportNode(name);
    return current.root;
}

void SetReportRoot(const PropertyHandle& root, bool ssdWear) {
    CurrentReport& current = Current();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(current.mutex);
    current.root = root;
    current.ssdWear = ssdWear;
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    out.append(text, start, std::string::npos);
    return out;
}

std::string GetValueText(const Property& node) {
    std::string text;
    GetValueText(node, text);
    return text;
}

void GetValueText(const Property& node, std::string& out) {
    static const ReportKey value("value"), metaValue("metaValue");
    out.clear();
    std::string_view held, meta;
    node.AttributeViews(value, held, metaValue, meta);
    if (held.empty()) {
        out = "empty";
        return;
    }
    if (!meta.empty()) out.append(meta).append(" (");
    out.append(held);
    if (!meta.empty()) out.append(")");
}

void WriteBlanks(Common::OutputStream& stream, std::size_t count) {
    static const std::string* const blanks = new std::string(256, ' ');
    for (std::size_t left = count; left > 0;) {
        const std::size_t part = std::min(left, blanks->size());
        stream.Write(blanks->data(), part);
        left -= part;
    }
}

void CReportGenerator::SetSSDWear(bool ssdWear) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(Current().mutex);
    Current().ssdWear = ssdWear;
}

bool CReportGenerator::IsSSDWear() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(Current().mutex);
    return Current().ssdWear;
}

void CReportGenerator::WriteOutput(int format, Common::OutputStream& stream) {
    if (format < 0 || format > 3) return;
    PropertyHandle root;
    bool ssdWear = false;
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(Current().mutex);
        if (!Current().root) Current().root = MakeReportNode(std::string());
        root = Current().root;
        ssdWear = Current().ssdWear;
    }
    root->Write(stream, format, ssdWear, 0);
}

std::string CReportGenerator::GetOutput(int format) {
    if (format < 0 || format > 3) return std::string();
    Common::OutputStreamToBuffer buffer;
    WriteOutput(format, buffer);
    std::string text = buffer.GetString();
    // A zero byte a device field brought in is dropped rather than ending the report there.
    std::erase(text, '\0');
    if (format == kFormatXML && !text.empty()) return std::string(kXMLDeclaration) + text;
    return text;
}

}  // namespace KVTSDL_PRIVATE
