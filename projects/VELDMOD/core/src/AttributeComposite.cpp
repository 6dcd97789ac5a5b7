#include "VELDMOD/core/src/AttributeComposite.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Core {

void AttributeComposite::ReceiveComposite(Common::shared_ptr<AttributeComposite> child) {
    if (!leaves_.empty()) {
        Leaf entry;
        entry.node = std::move(child);
        leaves_.push_back(std::move(entry));
        return;
    }
    children_.PushBack(child);
}

void AttributeComposite::ReceiveLeaf(const std::string* kind, const AttributeValue& shared,
                                     const char* key, std::string text) {
    if (leaves_.empty() && !children_.Empty()) {
        // The nodes before the first leaf keep their places as entries.
        leaves_.reserve(children_.Size() + 1);
        for (auto it = children_.Begin(); it != children_.End(); ++it) {
            Leaf entry;
            entry.node = *it;
            leaves_.push_back(std::move(entry));
        }
        children_.Clear();
    }
    // Filled where the list holds it: a decoder adds a leaf for every field it shows.
    Leaf& leaf = leaves_.emplace_back();
    leaf.kind = kind;
    leaf.shared = shared;
    leaf.key = key;
    leaf.text = std::move(text);
}

AttributeMap AttributeComposite::LeafMap(const Leaf& leaf) {
    AttributeMap map = leaf.shared.ToAttributeMap();
    // The leaf's key sorts after the shared ones.
    map.Std().emplace_hint(map.end(), leaf.key, AttributeValue(leaf.text));
    return map;
}

Common::shared_ptr<AttributeComposite> AttributeComposite::ExpandLeaf(std::size_t index) {
    Leaf& leaf = leaves_[index];
    if (!leaf.node) {
        // The node's map is filled where the node holds it: a map given to the node would be
        // copied once more.
        leaf.node =
            std::make_shared<AttributeComposite>(*leaf.kind, AttributeValue(AttributeMap()));
        *leaf.node->second.GetValue().Get<AttributeMap>() = LeafMap(leaf);
        leaf.shared = AttributeValue();
        leaf.text.clear();
    }
    return leaf.node;
}

namespace {

// Calls read with the text (a std::string_view) a child's entry under key reads as, as
// Core::MatchesAttributeValue compares it: empty without a map or without the entry.
template <class Read>
auto ReadChildName(const AttributeValue& held, const std::string& key, Read read) {
    const AttributeMap* map = held.Get<AttributeMap>();
    if (map == nullptr) return read(std::string_view());
    const auto entry = map->Find(key);
    if (entry == map->End()) return read(std::string_view());
    if (const std::string* text = entry->second.Get<std::string>())
        return read(std::string_view(*text));
    if (const auto* text = entry->second.Get<const char*>())
        return read(*text ? std::string_view(*text) : std::string_view());
    if (const auto* text = entry->second.Get<char*>())
        return read(*text ? std::string_view(*text) : std::string_view());
    const std::string converted = entry->second.ToString();
    return read(std::string_view(converted));
}

// The names' hashes of composites indexed lately on this thread whose children were all leaves,
// with the shared entries they were read from: a decoder lays one structure out for many devices,
// their leaves holding the same shared entries in the same order, so one reading of the names
// serves every device. An entry is known by the value it holds; the copies kept here hold it, so
// its address cannot pass to another value while it is remembered (and a holder that changes
// its copy changes one of its own).
struct LeafNames {
    std::string key;
    std::vector<AttributeValue> shared;
    std::vector<std::size_t> hashes;
};

constexpr std::size_t kLeafNamesKept = 4;

struct RecentLeafNames {
    std::array<LeafNames, kLeafNamesKept> kept;
    std::size_t next = 0;
};

RecentLeafNames& Recent() {
    thread_local RecentLeafNames recent;
    return recent;
}

bool SameEntries(const LeafNames& names, const char* key,
                 const std::vector<AttributeComposite::Leaf>& leaves) {
    if (names.shared.size() != leaves.size() || names.key != key) return false;
    for (std::size_t i = 0; i < leaves.size(); ++i)
        if (leaves[i].shared.Get<AttributeMap>() != names.shared[i].Get<AttributeMap>())
            return false;
    return true;
}

}  // namespace

std::size_t AttributeComposite::FindLeafByName(const char* key, const std::string& name) const {
    const auto heldOf = [this](std::size_t i) -> const AttributeValue& {
        return leaves_[i].node ? leaves_[i].node->GetValue() : leaves_[i].shared;
    };
    const std::hash<std::string_view> hash;
    if (!names_.index || names_.index->key != key) {
        names_.index = std::make_unique<NameIndex>();
        names_.index->key = key;
        const bool leavesOnly =
            !leaves_.empty() && std::none_of(leaves_.begin(), leaves_.end(),
                                             [](const Leaf& leaf) { return bool(leaf.node); });
        if (leavesOnly) {
            RecentLeafNames& recent = Recent();
            const auto same = std::find_if(
                recent.kept.begin(), recent.kept.end(),
                [&](const LeafNames& names) { return SameEntries(names, key, leaves_); });
            if (same != recent.kept.end()) {
                names_.index->hashes = same->hashes;
            } else {
                LeafNames& names = recent.kept[recent.next];
                recent.next = (recent.next + 1) % kLeafNamesKept;
                names.key = key;
                names.shared.clear();
                names.hashes.clear();
                for (std::size_t i = 0; i < leaves_.size(); ++i) {
                    names.shared.push_back(leaves_[i].shared);
                    names.hashes.push_back(
                        ReadChildName(leaves_[i].shared, names.key,
                                      [&hash](std::string_view text) { return hash(text); }));
                }
                names_.index->hashes = names.hashes;
            }
        }
    }
    NameIndex& index = *names_.index;
    index.hashes.reserve(leaves_.size());
    while (index.hashes.size() < leaves_.size())
        index.hashes.push_back(
            ReadChildName(heldOf(index.hashes.size()), index.key,
                          [&hash](std::string_view text) { return hash(text); }));
    const std::size_t wanted = hash(std::string_view(name));
    for (std::size_t i = 0; i < index.hashes.size(); ++i)
        if (index.hashes[i] == wanted &&
            ReadChildName(heldOf(i), index.key,
                          [&name](std::string_view text) { return text == name; }))
            return i;
    return leaves_.size();
}

AttributeCompositeList& AttributeComposite::Nodes() const {
    if (!leaves_.empty()) {
        names_.index.reset();
        auto* self = const_cast<AttributeComposite*>(this);
        for (std::size_t i = 0; i < leaves_.size(); ++i) children_.PushBack(self->ExpandLeaf(i));
        leaves_.clear();
        leaves_.shrink_to_fit();
    }
    return children_;
}

AttributeCompositeList::iterator AttributeComposite::RemoveComposite(
    Common::shared_ptr<AttributeComposite> child) {
    Nodes();
    for (auto it = children_.Begin(); it != children_.End(); ++it)
        if (it->Get() == child.Get()) return children_.Erase(it);
    return children_.End();
}

}  // namespace Core
