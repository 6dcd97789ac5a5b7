#include "VELDMOD/core/src/AttributeComposite.h"

#include <functional>
#include <string_view>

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

}  // namespace

std::size_t AttributeComposite::FindLeafByName(const char* key, const std::string& name) const {
    if (!names_.index || names_.index->key != key) {
        names_.index = std::make_unique<NameIndex>();
        names_.index->key = key;
    }
    NameIndex& index = *names_.index;
    const std::hash<std::string_view> hash;
    const auto heldOf = [this](std::size_t i) -> const AttributeValue& {
        return leaves_[i].node ? leaves_[i].node->GetValue() : leaves_[i].shared;
    };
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
