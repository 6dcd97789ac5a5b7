// Diagnostic data trees rendered as report nodes: one node per composite as a rule, with error
// records, drive error logs, raw buffers, flattened member structures and the members shown as
// sub-tables (bit fields, indexed drive maps, port information) treated apart.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/ControllerRereads.h"
#include "LIBKVTSDL/src/DeviceDisplayNames.h"
#include "LIBKVTSDL/src/ReportFormatters.h"
#include "LIBKVTSDL/src/ReportTexts.h"
#include "LIBKVTSDL/src/ReportTree.h"
#include "STORAGEMOD/operations/src/diagnostics/DiagnosticKeys.h"
#include "VELDMOD/core/src/AttributeComposite.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace KVTSDL_PRIVATE {

namespace {

using RenderNode = CReportGenerator::DiagnosticNode;

// The device being rendered, per thread: the sections' worker renders one device while the run's
// thread reads the next (SectionWorker).
MetaValueDevice& CurrentReportDevice() {
    thread_local MetaValueDevice device;
    return device;
}

// A read of the device tree while rendering holds the tree's mutex: the run's thread may be
// changing the devices' attributes meanwhile (its operations hold the mutex while they run).
class TreeReadLock {
public:
    explicit TreeReadLock(const Core::DevicePtr& device)
        : mutex_(device ? device->GetTreeMutex() : nullptr) {
        if (mutex_) mutex_->Lock();
    }
    ~TreeReadLock() {
        if (mutex_) mutex_->Unlock();
    }
    TreeReadLock(const TreeReadLock&) = delete;
    TreeReadLock& operator=(const TreeReadLock&) = delete;

private:
    Common::shared_ptr<Core::Device::TreeMutex> mutex_;
};

// The composite's attribute map, read in place (an empty map when it holds none).
const Core::AttributeMap& MapOf(const Core::AttributeValue& value) {
    static const Core::AttributeMap* const empty = new Core::AttributeMap();
    const Core::AttributeMap* held = value.Get<Core::AttributeMap>();
    return held != nullptr ? *held : *empty;
}

const Core::AttributeMap& MapOf(const RenderNode& composite) {
    static const Core::AttributeMap* const empty = new Core::AttributeMap();
    return composite ? MapOf(composite->GetValue()) : *empty;
}

std::string TextOf(const Core::AttributeMap& map, const char* key) {
    const auto it = map.FindKey(std::string_view(key));
    return it != map.End() ? it->second.ToString() : std::string();
}

// Whether TextOf(map, key) would be text, tested without a copy of the held text.
bool MapTextIs(const Core::AttributeMap& map, const char* key, std::string_view text) {
    const auto it = map.FindKey(std::string_view(key));
    if (it == map.End()) return text.empty();
    if (const std::string* held = it->second.Get<std::string>()) return *held == text;
    return it->second.ToString() == text;
}

// The text TextOf(map, key) gives, read in place when the entry holds a text (else converted
// into spare).
std::string_view TextViewOf(const Core::AttributeMap& map, const char* key, std::string& spare) {
    const auto it = map.FindKey(std::string_view(key));
    if (it == map.End()) return std::string_view();
    if (const std::string* held = it->second.Get<std::string>()) return *held;
    spare = it->second.ToString();
    return spare;
}

using Leaf = Core::AttributeComposite::Leaf;

// Whether the name a leaf stands for is text (see SharedFieldOf).
bool LeafNameIs(const Leaf& leaf, std::string_view text);

// A child as the renderer reads it: a node, or a leaf of its parent whose node was never made
// (the members of a decoded structure), read in place without making it.
struct ChildRef {
    const RenderNode* node = nullptr;
    const Leaf* leaf = nullptr;

    const std::string& Kind() const { return leaf != nullptr ? *leaf->kind : (*node)->GetName(); }
    bool HasChildren() const { return leaf == nullptr && (*node)->ChildCount() > 0; }
    std::string Text(const char* key) const {
        if (leaf == nullptr) return TextOf(MapOf(*node), key);
        if (std::strcmp(leaf->key, key) == 0) return leaf->text;
        return TextOf(MapOf(leaf->shared), key);
    }
    std::string Name() const { return Text(ATTR_NAME_NAME); }
    // Whether Name() would be text, without a copy.
    bool NameIs(std::string_view text) const {
        return leaf != nullptr ? LeafNameIs(*leaf, text)
                               : MapTextIs(MapOf(*node), ATTR_NAME_NAME, text);
    }
};

// The children of composite in order; no leaf's node is made.
std::vector<ChildRef> ChildRefs(const RenderNode& composite) {
    std::vector<ChildRef> refs;
    const std::size_t leaves = composite->LeafCount();
    if (leaves > 0) {
        refs.reserve(leaves);
        for (std::size_t i = 0; i < leaves; ++i) {
            const Leaf& leaf = composite->LeafAt(i);
            refs.push_back(leaf.node ? ChildRef{&leaf.node, nullptr} : ChildRef{nullptr, &leaf});
        }
        return refs;
    }
    refs.reserve(composite->ChildCount());
    for (auto it = composite->ChildrenBegin(); it != composite->ChildrenEnd(); ++it)
        refs.push_back(ChildRef{&*it, nullptr});
    return refs;
}

// Whether test(child) holds for some child of composite, in order, without a list of them made
// (and no leaf's node made).
template <class Test>
bool AnyChildRef(const RenderNode& composite, Test&& test) {
    const std::size_t leaves = composite->LeafCount();
    if (leaves > 0) {
        for (std::size_t i = 0; i < leaves; ++i) {
            const Leaf& leaf = composite->LeafAt(i);
            if (test(leaf.node ? ChildRef{&leaf.node, nullptr} : ChildRef{nullptr, &leaf}))
                return true;
        }
        return false;
    }
    for (auto it = composite->ChildrenBegin(); it != composite->ChildrenEnd(); ++it)
        if (test(ChildRef{&*it, nullptr})) return true;
    return false;
}

// The decimal text of a held integer of type T into out, as the value's ToString gives it; false
// when the value holds another type.
template <class T>
bool IntegerTextInto(const Core::AttributeValue& value, std::string& out) {
    const auto* held = value.Get<T>();
    if (held == nullptr) return false;
    char digits[24];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), *held);
    out.assign(std::begin(digits), written.ptr);
    return true;
}

// value's ToString() into out: the integers a decoder holds (sizes, offsets, counts) are written
// without a formatted print each.
void ValueTextInto(const Core::AttributeValue& value, std::string& out) {
    if (IntegerTextInto<std::uint64_t>(value, out) || IntegerTextInto<unsigned int>(value, out) ||
        IntegerTextInto<unsigned short>(value, out) || IntegerTextInto<unsigned char>(value, out) ||
        IntegerTextInto<int>(value, out))
        return;
    out = value.ToString();
}

// Calls visit(key, text, value) for each entry a child holds, in key order; value is null for a
// leaf's own entry (its text is all it holds).
// A held text is passed as it is held; only other values are converted (into one buffer).
template <class Visit>
void ForEachEntry(const Core::AttributeMap& map, Visit&& visit) {
    std::string converted;
    for (auto it = map.Begin(); it != map.End(); ++it) {
        if (const std::string* held = it->second.Get<std::string>()) {
            visit(it->first, *held, &it->second);
            continue;
        }
        ValueTextInto(it->second, converted);
        visit(it->first, converted, &it->second);
    }
}

template <class Visit>
void ForEachEntry(const Leaf& leaf, Visit&& visit) {
    ForEachEntry(MapOf(leaf.shared), visit);
    const std::string key(leaf.key);
    visit(key, leaf.text, static_cast<const Core::AttributeValue*>(nullptr));
}

// Compared as views, length first: a renderer asks this of every child.
bool IsSubTableKind(std::string_view kind) {
    return kind == ATTR_NAME_INDEX || kind == ATTR_NAME_BIT_POSITION;
}

// Looked up by view: the keys come as C strings as often as texts.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
        return std::hash<std::string_view>()(key);
    }
};

// What the renderers take from an attribute key or node kind: its interned element name
// (ElementName) and its value texts, remembered by the thread: a report asks for the same few
// dozen some hundred thousand times.
// The keys a node's entries are told apart by (see MakeNodeFrom).
enum class KeyRole { kOther, kStatus, kType, kMetaValue, kOffset, kAssociation, kName };

struct KeyFacts {
    std::uint32_t element = 0;
    const ValueTextRule* texts = nullptr;
    KeyRole role = KeyRole::kOther;
};

KeyRole RoleOf(const std::string& key) {
    if (key == ATTR_NAME_STATUS) return KeyRole::kStatus;
    if (key == ATTR_NAME_TYPE) return KeyRole::kType;
    if (key == ATTR_NAME_META_VALUE) return KeyRole::kMetaValue;
    if (key == ATTR_NAME_OFFSET) return KeyRole::kOffset;
    if (key == ATTR_NAME_ASSOCIATION) return KeyRole::kAssociation;
    if (key == ATTR_NAME_NAME) return KeyRole::kName;
    return KeyRole::kOther;
}

const KeyFacts& FactsOf(std::string_view key) {
    thread_local std::unordered_map<std::string, KeyFacts, KeyHash, std::equal_to<>> known;
    const auto found = known.find(key);
    if (found != known.end()) return found->second;
    const std::string text(key);
    return known
        .emplace(text, KeyFacts{InternReportName(ElementName(text)), &ValueTextRuleOf(text),
                                RoleOf(text)})
        .first->second;
}

std::uint32_t ElementKey(std::string_view key) {
    return FactsOf(key).element;
}

// The value texts of a name.
const ValueTextRule& NameTexts() {
    thread_local const ValueTextRule* const rule = &ValueTextRuleOf(ATTR_NAME_NAME);
    return *rule;
}

PropertyHandle NewNode(std::string_view kind) {
    return MakeReportNode(ElementKey(kind));
}

// A "MetaProperty" sub-member: id, size (the value's characters unless given), type, value. A
// bit field's table makes a few of these for every bit: the entries are packed straight in key
// order, the constant one once.
void AdoptSubMember(const PropertyHandle& parent, const std::string& id, const std::string& value,
                    const std::string& size = std::string()) {
    static const std::uint32_t memberName = InternReportName(ElementName(ATTR_NAME_MEMBER));
    static const std::uint32_t idKey = InternReportName("id");
    static const std::uint32_t sizeKey = InternReportName("size");
    static const std::uint32_t valueKey = InternReportName("value");
    static const PackedAttribute* const type =
        new PackedAttribute(PackAttribute(InternReportName("type"), "char []"));
    thread_local PackedAttribute idEntry, sizeEntry, valueEntry;
    PackAttribute(idEntry, idKey, id);
    PackAttribute(sizeEntry, sizeKey, size.empty() ? std::to_string(value.size()) : size);
    PackAttribute(valueEntry, valueKey, value);
    // "id" < "size" < "type" < "value" (ReportNameBefore).
    const PackedAttribute* const entries[] = {&idEntry, &sizeEntry, type, &valueEntry};
    parent->AdoptChild(MakeReportNode(memberName, entries, 4));
}

// The leading integer of a text: blanks skipped, an optional sign, decimal digits (none: 0).
long LeadingInteger(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

// The hexadecimal digits at [from, from + count) of text, read into counter; a text too short
// for them leaves the counter as it is.
void ReadCounterDigits(const std::string& text, std::size_t from, std::size_t count,
                       const std::string& padding, unsigned int& counter) {
    if (text.size() < from + count) return;
    Common::HexStringToUInt32(padding + text.substr(from, count), counter);
}

}  // namespace

void CReportGenerator::SetCurrentDevice(const Core::DevicePtr& device) {
    CurrentReportDevice() = MetaValueDeviceOf(device);
}

void CReportGenerator::SetCurrentDevice(const MetaValueDevice& device) {
    CurrentReportDevice() = device;
}

Core::DevicePtr CReportGenerator::GetCurrentDevice() {
    return CurrentReportDevice().device;
}

namespace {

std::uint32_t MetaValueElement() {
    static const std::uint32_t key = InternReportName("metaValue");
    return key;
}

// A parentless node of kind with the attributes the entries give (see MakePropertyNode).
template <class Entries>
PropertyHandle MakeNodeFrom(const std::string& kind, bool topLevel, const Entries& entries) {
    static const std::uint32_t idKey = InternReportName("id");
    static const std::uint32_t statusKey = InternReportName("statusLevel");
    static const std::uint32_t deviceTypeKey = InternReportName("deviceType");
    static const std::uint32_t valueKey = InternReportName("value");
    const std::uint32_t metaKey = MetaValueElement();
    // Kept by the thread from node to node, with the room of their texts (nothing below makes
    // another node meanwhile).
    thread_local std::string offset;
    thread_local std::string memberName;
    thread_local AttributeBuilder attributes;
    offset.clear();
    memberName.clear();
    attributes.Clear();
    ForEachEntry(entries, [&](const std::string& key, const std::string& text,
                              const Core::AttributeValue* value) {
        const KeyFacts& facts = FactsOf(key);
        const KeyRole role =
            facts.role == KeyRole::kType && !topLevel ? KeyRole::kOther : facts.role;
        switch (role) {
            case KeyRole::kStatus:
                attributes.Set(statusKey, ValueText(ATTR_NAME_STATUS, text, std::string()));
                break;
            case KeyRole::kType:
                attributes.Set(deviceTypeKey, ValueText(ATTR_NAME_TYPE, text, std::string()));
                break;
            case KeyRole::kMetaValue:
                attributes.Set(metaKey,
                               AttributeValueText(
                                   Core::Attribute(
                                       key, value != nullptr ? *value : Core::AttributeValue(text)),
                                   CurrentReportDevice()));
                break;
            case KeyRole::kOffset:
                offset = text;
                break;
            case KeyRole::kAssociation:
                break;
            case KeyRole::kName:
                NameTexts().TextInto(text, kind, attributes.Slot(idKey));
                memberName = text;
                break;
            case KeyRole::kOther:
                facts.texts->TextInto(text, kind, attributes.Slot(facts.element));
                break;
        }
    });
    if (!memberName.empty() && attributes.Get(metaKey).empty() &&
        MayFormatMemberValue(memberName)) {
        std::string meta =
            FormatMemberValue(memberName, std::string(attributes.Get(valueKey)), offset);
        if (!meta.empty()) attributes.Set(metaKey, std::move(meta));
    }
    if (kind == ATTR_NAME_ERROR)
        attributes.Set(statusKey, ValueText(ATTR_NAME_STATUS, "Critical", std::string()));
    return MakeReportNode(ElementKey(kind), attributes);
}

// What the node of a member leaf takes from the entries it shares with the other members of its
// field (the field's name, type, size and offset): worked out once per thread for each map the
// leaves share. The leaves hold that map unchanged (a shared value is copied before it is
// changed) and so does the entry, so the map's address names it while the entry lives.
struct SharedMemberEntries {
    Core::AttributeValue holder;
    // False when a node's attributes depend on more than the shared entries and the leaf's own
    // (a meta value the device decides): such leaves take the general way.
    bool usable = false;
    // The node's name, and its attributes from the shared entries, in key order.
    std::uint32_t nodeName = 0;
    std::vector<PackedAttribute> packed;
    // What the member's meta value is worked out from.
    std::string memberName, offset;
    bool mayFormat = false;
    // The "value" attribute the shared entries give, for a leaf whose own entry gives another.
    std::string sharedValue;
    // The element of the leaf's own key, for the key last seen.
    const char* ownKey = nullptr;
    std::uint32_t ownElement = 0;
    const ValueTextRule* ownTexts = nullptr;
    bool ownUsable = false;
    // For that key, the node's entries in key order: the shared ones but the one the leaf's own
    // replaces, with a slot (null) for the leaf's own and one for its meta value. Not made when
    // a shared entry is a meta value (ordered is false: the entries are sorted leaf by leaf).
    std::vector<const PackedAttribute*> order;
    std::size_t ownSlot = 0, metaSlot = 0;
    bool ordered = false;
};

void OrderSharedEntries(SharedMemberEntries& entries) {
    const std::uint32_t metaKey = MetaValueElement();
    entries.order.clear();
    entries.ordered = false;
    std::vector<std::pair<std::uint32_t, const PackedAttribute*>> keyed;
    for (const PackedAttribute& entry : entries.packed) {
        if (entry.key == metaKey) return;
        if (entry.key != entries.ownElement) keyed.emplace_back(entry.key, &entry);
    }
    keyed.emplace_back(entries.ownElement, nullptr);
    keyed.emplace_back(metaKey, nullptr);
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return ReportNameBefore(a.first, b.first); });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        if (keyed[i].second == nullptr)
            (keyed[i].first == metaKey ? entries.metaSlot : entries.ownSlot) = i;
        entries.order.push_back(keyed[i].second);
    }
    entries.ordered = true;
}

bool IsEntryKeyOfItsOwn(const std::string& key) {
    return key == ATTR_NAME_STATUS || key == ATTR_NAME_TYPE || key == ATTR_NAME_META_VALUE ||
           key == ATTR_NAME_OFFSET || key == ATTR_NAME_ASSOCIATION || key == ATTR_NAME_NAME;
}

SharedMemberEntries MakeSharedMemberEntries(const std::string& kind,
                                            const Core::AttributeValue& shared) {
    SharedMemberEntries made;
    made.holder = shared;
    made.usable = true;
    made.nodeName = ElementKey(kind);
    AttributeBuilder attributes;
    // As MakeNodeFrom reads them (never a top-level node).
    ForEachEntry(MapOf(shared), [&](const std::string& key, const std::string& text,
                                    const Core::AttributeValue*) {
        if (key == ATTR_NAME_STATUS) {
            attributes.Set("statusLevel", ValueText(ATTR_NAME_STATUS, text, std::string()));
        } else if (key == ATTR_NAME_META_VALUE) {
            made.usable = false;
        } else if (key == ATTR_NAME_OFFSET) {
            made.offset = text;
        } else if (key == ATTR_NAME_ASSOCIATION) {
        } else if (key == ATTR_NAME_NAME) {
            attributes.Set("id", ValueText(ATTR_NAME_NAME, text, kind));
            made.memberName = text;
        } else {
            attributes.Set(ElementName(key), ValueText(key, text, kind));
        }
    });
    if (!attributes.Get("metaValue").empty()) made.usable = false;
    made.mayFormat = !made.memberName.empty() && MayFormatMemberValue(made.memberName);
    made.sharedValue = std::string(attributes.Get("value"));
    for (const AttributeBuilder::Entry& entry : attributes.Entries())
        made.packed.push_back(PackAttribute(entry.key, entry.value));
    std::sort(made.packed.begin(), made.packed.end(),
              [](const PackedAttribute& a, const PackedAttribute& b) {
                  return ReportNameBefore(a.key, b.key);
              });
    return made;
}

// The shared entries of a member leaf, or null when its node is made the general way.
// The shared entries of a member leaf as the thread worked them out, or null for a leaf of
// another kind or without a shared map.
SharedMemberEntries* SharedFieldOf(const Leaf& leaf) {
    static const std::string* const memberKind = new std::string(ATTR_NAME_MEMBER);
    const Core::AttributeMap* map = leaf.shared.Get<Core::AttributeMap>();
    if (map == nullptr || *leaf.kind != *memberKind) return nullptr;
    thread_local std::unordered_map<const Core::AttributeMap*, SharedMemberEntries> known;
    // A leaf is asked about a few times in a row (its name, then its node).
    thread_local const Core::AttributeMap* lastMap = nullptr;
    thread_local SharedMemberEntries* last = nullptr;
    if (map == lastMap) return last;
    auto found = known.find(map);
    if (found == known.end()) {
        // A thread renders a few thousand fields; past that the table starts again.
        if (known.size() > 65536) known.clear();
        found = known.emplace(map, MakeSharedMemberEntries(*leaf.kind, leaf.shared)).first;
    }
    lastMap = map;
    last = &found->second;
    return last;
}

bool LeafNameIs(const Leaf& leaf, std::string_view text) {
    // The name is the shared map's unless the leaf's own entry is the name.
    if (std::strcmp(leaf.key, ATTR_NAME_NAME) != 0)
        if (const SharedMemberEntries* shared = SharedFieldOf(leaf))
            return shared->memberName == text;
    return ChildRef{nullptr, &leaf}.Text(ATTR_NAME_NAME) == text;
}

const SharedMemberEntries* SharedEntriesOf(const Leaf& leaf) {
    SharedMemberEntries* found = SharedFieldOf(leaf);
    if (found == nullptr) return nullptr;
    SharedMemberEntries& entries = *found;
    if (!entries.usable) return nullptr;
    if (entries.ownKey != leaf.key) {
        const std::string key(leaf.key);
        const std::string element = ElementName(key);
        entries.ownKey = leaf.key;
        entries.ownElement = InternReportName(element);
        entries.ownTexts = &ValueTextRuleOf(key);
        entries.ownUsable = !IsEntryKeyOfItsOwn(key) && element != "metaValue";
        if (entries.ownUsable) OrderSharedEntries(entries);
    }
    return entries.ownUsable ? &entries : nullptr;
}

std::vector<const PackedAttribute*>& LeafEntryOrder() {
    thread_local std::vector<const PackedAttribute*> order;
    return order;
}

// A member leaf's node, as MakeNodeFrom makes it, from its field's shared entries packed once and
// the leaf's own value.
PropertyHandle MakeMemberLeafNode(const Leaf& leaf, const SharedMemberEntries& shared) {
    static const std::uint32_t valueKey = InternReportName("value");
    const std::uint32_t metaValueKey = MetaValueElement();
    thread_local PackedAttribute own, meta;
    thread_local std::string ownText;
    shared.ownTexts->TextInto(leaf.text, *leaf.kind, ownText);
    PackAttribute(own, shared.ownElement, ownText);
    std::string metaText;
    if (shared.mayFormat)
        metaText = FormatMemberValue(shared.memberName,
                                     shared.ownElement == valueKey ? ownText : shared.sharedValue,
                                     shared.offset);
    if (!metaText.empty()) PackAttribute(meta, metaValueKey, metaText);
    // The shared entries but the one the leaf's own replaces, the leaf's own and the meta value,
    // in key order.
    std::vector<const PackedAttribute*>& order = LeafEntryOrder();
    order.clear();
    if (shared.ordered) {
        for (std::size_t i = 0; i < shared.order.size(); ++i) {
            if (i == shared.ownSlot)
                order.push_back(&own);
            else if (i != shared.metaSlot)
                order.push_back(shared.order[i]);
            else if (!metaText.empty())
                order.push_back(&meta);
        }
    } else {
        for (const PackedAttribute& entry : shared.packed)
            if (entry.key != own.key) order.push_back(&entry);
        order.push_back(&own);
        if (!metaText.empty()) order.push_back(&meta);
        std::sort(order.begin(), order.end(),
                  [](const PackedAttribute* a, const PackedAttribute* b) {
                      return ReportNameBefore(a->key, b->key);
                  });
    }
    return MakeReportNode(shared.nodeName, order.data(), order.size());
}

PropertyHandle MakeLeafNode(const Leaf& leaf) {
    if (const SharedMemberEntries* shared = SharedEntriesOf(leaf))
        return MakeMemberLeafNode(leaf, *shared);
    return MakeNodeFrom(*leaf.kind, false, leaf);
}

PropertyHandle MakeNodeFrom(const ChildRef& child) {
    return child.leaf != nullptr ? MakeLeafNode(*child.leaf)
                                 : CReportGenerator::MakePropertyNode(*child.node, false);
}

// A raw byte dump of kind with the entries given (see RenderRawBuffer).
template <class Entries>
void RenderRawBufferFrom(const std::string& kind, const Entries& entries,
                         const PropertyHandle& parent) {
    AttributeBuilder attributes;
    ForEachEntry(
        entries, [&](const std::string& key, const std::string& held, const Core::AttributeValue*) {
            std::string text = ValueText(key, held, kind);
            if (key == ATTR_NAME_VALUE && text.size() > 9 && text.compare(0, 2, "0x") == 0) {
                // "0x01 0x02 0x03" -> "01 02 03": each blank-separated element without its prefix.
                std::string bytes;
                std::size_t at = 0;
                while (at < text.size()) {
                    const std::size_t end = std::min(text.find(' ', at), text.size());
                    std::string element = text.substr(at, end - at);
                    if (element.compare(0, 2, "0x") == 0) element.erase(0, 2);
                    if (!element.empty()) {
                        if (!bytes.empty()) bytes += ' ';
                        bytes += element;
                    }
                    at = end + 1;
                }
                text = bytes;
            }
            attributes.Set(ElementKey(key), text);
        });
    parent->AdoptChild(MakeReportNode(ElementKey(kind), attributes));
}

// A leaf as RenderDiagnosticNode renders the node it stands for.
void RenderLeaf(const Leaf& leaf, const PropertyHandle& parent) {
    if (std::string_view(*leaf.kind) != ATTR_NAME_MEMBER) {
        // Only members are kept as leaves by the decoders; another kind is rendered from its node.
        const RenderNode made = std::make_shared<Core::AttributeComposite>(
            *leaf.kind, Core::AttributeValue(Core::AttributeComposite::LeafMap(leaf)));
        return CReportGenerator::RenderDiagnosticNode(made, parent);
    }
    const ChildRef child{nullptr, &leaf};
    if (child.NameIs("bBuffer") || child.NameIs("bNVRAMRawHexDump"))
        return RenderRawBufferFrom(*leaf.kind, leaf, parent);
    parent->AdoptChild(MakeLeafNode(leaf));
}

void RenderChild(const ChildRef& child, const PropertyHandle& parent) {
    if (child.leaf != nullptr) return RenderLeaf(*child.leaf, parent);
    CReportGenerator::RenderDiagnosticNode(*child.node, parent);
}

void RenderGenericChild(const ChildRef& child, const PropertyHandle& parent) {
    if (child.leaf != nullptr)
        parent->AdoptChild(MakeNodeFrom(child));
    else
        CReportGenerator::RenderGeneric(*child.node, parent);
}

}  // namespace

PropertyHandle CReportGenerator::MakePropertyNode(const DiagnosticNode& composite, bool topLevel) {
    static const std::string* const none = new std::string();
    return MakeNodeFrom(composite ? composite->GetName() : *none, topLevel, MapOf(composite));
}

void CReportGenerator::RenderEachChild(const DiagnosticNode& composite,
                                       const PropertyHandle& parent) {
    AnyChildRef(composite, [&parent](const ChildRef& child) {
        RenderChild(child, parent);
        return false;
    });
}

void CReportGenerator::RenderDiagnosticNode(const DiagnosticNode& composite,
                                            const PropertyHandle& parent) {
    if (!composite || !parent) return;
    // A view: its tests against the kinds compare lengths first.
    const std::string_view kind = composite->GetName();
    std::string spare;
    const std::string_view name = TextViewOf(MapOf(composite), ATTR_NAME_NAME, spare);
    const bool hasChildren = composite->ChildCount() > 0;
    if (kind == ATTR_NAME_STRUCTURE) {
        if (hasChildren && IsErrorStructure(composite)) return RenderGeneric(composite, parent);
        if (name == "PARALLEL_SCSI_PHYSICAL_DRIVE_ERROR_LOG" ||
            name == "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG")
            return RenderDriveErrorLog(composite, parent);
        if (name == "SURFACE_STATUS") {
            if (parent->AttributeView("deviceType") == "ArrayController")
                RenderGeneric(composite, parent);
            return;
        }
        if (name == "CREATED_BY_DATA") return;
        return RenderGeneric(composite, parent);
    }
    if (kind == ATTR_NAME_MEMBER) {
        if (!hasChildren) {
            if (name == "bBuffer" || name == "bNVRAMRawHexDump")
                return RenderRawBuffer(composite, parent);
            return RenderGeneric(composite, parent);
        }
        if (HasIndexedBitFields(composite)) return RenderIndexedMember(composite, parent);
        if (HasBitPositions(composite) || name == "pwPairedDrive" ||
            name == "wExtendedPairedDrive" || name == "wDeviceNumber" ||
            name == "wPhysicalDriveEraseState" || name == "wLogicalDriveEraseState")
            return RenderBitFieldMember(composite, parent);
        return RenderGeneric(composite, parent);
    }
    if (kind == ATTR_NAME_MEMBER_STRUCTURE) {
        if (name == "boxInquiryData" || name == "alarmData")
            return RenderFlattenedStructure(composite, parent);
        if (name == "internalPortInfo" || name == "externalPortInfo" ||
            name == "additionalInternalPortInfo" || name == "additionalExternalPortInfo")
            return RenderPortInfo(composite, parent);
    }
    RenderGeneric(composite, parent);
}

void CReportGenerator::RenderGeneric(const DiagnosticNode& composite,
                                     const PropertyHandle& parent) {
    const PropertyHandle node = MakePropertyNode(composite, false);
    // A node takes at most its composite's children: room for them at once.
    node->ReserveChildren(composite->ChildCount());
    // The sense code is shown before its qualifier: a qualifier waits for the child after it.
    ChildRef qualifier;
    AnyChildRef(composite, [&](const ChildRef& child) {
        if (qualifier.node != nullptr || qualifier.leaf != nullptr) {
            const ChildRef waiting = qualifier;
            qualifier = ChildRef();
            if (child.NameIs("bSenseCode")) {
                RenderGenericChild(child, node);
                RenderGenericChild(waiting, node);
                return false;
            }
            RenderChild(waiting, node);
        }
        if (IsSubTableKind(child.Kind())) return false;
        if (child.NameIs("bQualifier"))
            qualifier = child;
        else
            RenderChild(child, node);
        return false;
    });
    if (qualifier.node != nullptr || qualifier.leaf != nullptr) RenderChild(qualifier, node);
    parent->AdoptChild(node);
}

void CReportGenerator::RenderDriveErrorLog(const DiagnosticNode& composite,
                                           const PropertyHandle& parent) {
    const PropertyHandle node = MakePropertyNode(composite, false);
    unsigned int logged = 0;
    unsigned int entries = 0;
    for (const ChildRef& child : ChildRefs(composite)) {
        const std::string name = child.Name();
        if (child.Kind() == ATTR_NAME_MEMBER && name == "dwErrorsLogged")
            ReadCounterDigits(child.Text(ATTR_NAME_VALUE), 2, 8, "", logged);
        if (name == "wEntryCount")
            ReadCounterDigits(child.Text(ATTR_NAME_VALUE), 2, 4, "0000", entries);
        if (name == "PhysicalDriveErrorLogEntries") {
            const PropertyHandle entriesNode = MakeNodeFrom(child);
            const std::vector<ChildRef> elements =
                child.node != nullptr ? ChildRefs(*child.node) : std::vector<ChildRef>();
            const std::size_t count = elements.size();
            if (logged > entries && entries != 0) {
                // The log wrapped: the oldest kept entry is the next one to be overwritten.
                const std::size_t start = logged % entries;
                for (std::size_t i = start; i < count; ++i) RenderChild(elements[i], entriesNode);
                for (std::size_t i = 0; i < start && i < count; ++i)
                    RenderChild(elements[i], entriesNode);
            } else if (logged > entries) {
                // Errors counted without an entry count: the entries as they lie.
                for (std::size_t i = 0; i < count; ++i) RenderChild(elements[i], entriesNode);
            } else {
                for (std::size_t i = 0; i < count && i < logged; ++i)
                    RenderChild(elements[i], entriesNode);
            }
            node->AdoptChild(entriesNode);
            continue;
        }
        if (!IsSubTableKind(child.Kind())) RenderChild(child, node);
    }
    parent->AdoptChild(node);
}

void RenderRawBuffer(const CReportGenerator::DiagnosticNode& composite,
                     const PropertyHandle& parent) {
    RenderRawBufferFrom(composite->GetName(), MapOf(composite), parent);
}

void CReportGenerator::RenderFlattenedStructure(const DiagnosticNode& composite,
                                                const PropertyHandle& parent) {
    if (composite->ChildCount() == 0) return;
    const ChildRef instance = ChildRefs(composite).front();
    if (instance.node != nullptr) RenderEachChild(*instance.node, parent);
}

bool IsErrorStructure(const CReportGenerator::DiagnosticNode& composite) {
    if (!composite || composite->GetName() != ATTR_NAME_STRUCTURE || composite->ChildCount() == 0)
        return false;
    // The first child only.
    bool error = false;
    AnyChildRef(composite, [&error](const ChildRef& child) {
        error = child.Kind() == ATTR_NAME_ERROR;
        return true;
    });
    return error;
}

bool HasBitPositions(const CReportGenerator::DiagnosticNode& composite) {
    return AnyChildRef(
        composite, [](const ChildRef& child) { return child.Kind() == ATTR_NAME_BIT_POSITION; });
}

bool HasIndexedBitFields(const CReportGenerator::DiagnosticNode& composite) {
    return AnyChildRef(composite, [](const ChildRef& child) {
        return child.Kind() == ATTR_NAME_INDEX && child.node != nullptr &&
               HasBitPositions(*child.node);
    });
}

PropertyHandle MakeMemberStructureNode(const CReportGenerator::DiagnosticNode& member) {
    const Core::AttributeMap& map = MapOf(member);
    const std::string name = TextOf(map, ATTR_NAME_NAME);
    const std::string value = TextOf(map, ATTR_NAME_VALUE);
    AttributeBuilder attributes;
    attributes.Set("id", ValueText(ATTR_NAME_NAME, name, std::string()));
    attributes.Set("size", ValueText(ATTR_NAME_NAME, std::to_string(value.size()), std::string()));
    attributes.Set("type", "char []");
    attributes.Set("value", ValueText(ATTR_NAME_VALUE, value, std::string()));
    return MakeReportNode(ElementKey(ATTR_NAME_MEMBER_STRUCTURE), attributes);
}

void CReportGenerator::AddBitFieldMembers(const Core::AttributeMap& bit,
                                          const PropertyHandle& instance) {
    const std::string position = TextOf(bit, ATTR_NAME_VALUE);
    const auto bitValue = bit.Find(ATTR_NAME_BIT_VALUE);
    const bool hasBitValue = bitValue != bit.End();
    bool statusSeen = false;
    for (auto it = bit.Begin(); it != bit.End(); ++it) {
        if (it->first == ATTR_NAME_ASSOCIATION) {
            AdoptSubMember(instance, "Position", position);
            const std::string device = AssociatedDeviceName(MapOf(it->second), GetCurrentDevice());
            if (!device.empty()) AdoptSubMember(instance, "Device", device);
        } else if (it->first == ATTR_NAME_META_VALUE) {
            const auto* pair = it->second.Get<Core::Attribute>();
            const std::string pairName = pair != nullptr ? pair->first : std::string();
            if (pairName != ATTR_NAME_ASSOCIATION && pairName != "ATTR_NAME_PARITY_GROUP") {
                AdoptSubMember(instance, "Position", position);
                if (hasBitValue) AdoptSubMember(instance, "Value", bitValue->second.ToString());
            }
            AdoptSubMember(instance, AttributeLabel(*it),
                           AttributeValueText(*it, CurrentReportDevice()));
        } else if (it->first == ATTR_NAME_STATUS) {
            AdoptSubMember(instance, "Status",
                           ValueText(ATTR_NAME_STATUS, it->second.ToString(), std::string()));
            statusSeen = true;
        }
    }
    if (!statusSeen) {
        static const std::string* const informational = new std::string(
            ValueText(ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_INFORMATIONAL", std::string()));
        AdoptSubMember(instance, "Status", *informational, "13");
    }
}

void CReportGenerator::RenderBitFieldMember(const DiagnosticNode& member,
                                            const PropertyHandle& parent) {
    const PropertyHandle memberNode = MakeMemberStructureNode(member);
    for (auto it = member->ChildrenBegin(); it != member->ChildrenEnd(); ++it) {
        const PropertyHandle instance = NewNode(ATTR_NAME_MEMBER_STRUCTURE_INSTANCE);
        AddBitFieldMembers(MapOf(*it), instance);
        memberNode->AdoptChild(instance);
    }
    parent->AdoptChild(memberNode);
}

Core::DevicePtr FindAssociatedDevice(const CReportGenerator::DiagnosticNode& element) {
    const Core::AttributeMap& map = MapOf(element);
    const Core::DevicePtr root = KVTCOMMON::DiscoveredRoot();
    if (!root) return Core::DevicePtr();
    for (auto it = map.Begin(); it != map.End(); ++it) {
        if (it->first != ATTR_NAME_ASSOCIATION) continue;
        Core::DeviceFinder finder(root);
        const Core::AttributeMap& criteria = MapOf(it->second);
        for (auto c = criteria.Begin(); c != criteria.End(); ++c)
            finder.AddAttribute(c->first, c->second);
        const Core::DevicePtr found = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
        if (found && found->HasAttribute(ATTR_NAME_TYPE) &&
            found->GetAttributeString(ATTR_NAME_TYPE) != ATTR_VALUE_TYPE_MOD_ROOT)
            return found;
    }
    return Core::DevicePtr();
}

void CReportGenerator::RenderIndexedMember(const DiagnosticNode& member,
                                           const PropertyHandle& parent) {
    const PropertyHandle memberNode = MakeMemberStructureNode(member);
    for (auto e = member->ChildrenBegin(); e != member->ChildrenEnd(); ++e) {
        const DiagnosticNode& element = *e;
        const std::string index = TextOf(MapOf(element), ATTR_NAME_VALUE);
        bool known = false;
        std::string name;
        {
            const TreeReadLock lock(GetCurrentDevice());
            const Core::DevicePtr device = FindAssociatedDevice(element);
            known = device && !device->GetAttributeString(ATTR_NAME_TYPE).empty();
            if (known) name = DeviceDisplayName(device);
        }
        for (auto b = element->ChildrenBegin(); b != element->ChildrenEnd(); ++b) {
            const PropertyHandle instance = NewNode(ATTR_NAME_MEMBER_STRUCTURE_INSTANCE);
            AdoptSubMember(instance, "Index", index);
            if (known)
                AdoptSubMember(instance, "Device", name);
            else
                AdoptSubMember(instance, "Device", "None", "4");
            AddBitFieldMembers(MapOf(*b), instance);
            memberNode->AdoptChild(instance);
        }
    }
    parent->AdoptChild(memberNode);
}

void CReportGenerator::RenderPortInfo(const DiagnosticNode& memberStructure,
                                      const PropertyHandle& parent) {
    const PropertyHandle memberNode = MakeMemberStructureNode(memberStructure);
    for (auto it = memberStructure->ChildrenBegin(); it != memberStructure->ChildrenEnd(); ++it) {
        const Core::AttributeMap& map = MapOf(*it);
        const long offset = LeadingInteger(TextOf(map, ATTR_NAME_OFFSET));
        const long size = LeadingInteger(TextOf(map, ATTR_NAME_SIZE));
        const long index = size >= 1 ? offset / size : offset;
        const PropertyHandle instance = MakePropertyNode(*it, false);
        AdoptSubMember(instance, "Index", Common::Int32ToDecimal(static_cast<int>(index)));
        for (const ChildRef& child : ChildRefs(*it))
            if (!IsSubTableKind(child.Kind())) RenderChild(child, instance);
        memberNode->AdoptChild(instance);
    }
    parent->AdoptChild(memberNode);
}

}  // namespace KVTSDL_PRIVATE
