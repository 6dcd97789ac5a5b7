#include "VELDMOD/core/src/AttributeComposite.h"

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
    Leaf leaf;
    leaf.kind = kind;
    leaf.shared = shared;
    leaf.key = key;
    leaf.text = std::move(text);
    leaves_.push_back(std::move(leaf));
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
        leaf.node = std::make_shared<AttributeComposite>(*leaf.kind, AttributeValue(LeafMap(leaf)));
        leaf.shared = AttributeValue();
        leaf.text.clear();
    }
    return leaf.node;
}

namespace {

// The text a child's entry under key reads as (Core::MatchesAttributeValue compares it so).
std::string ChildNameText(const AttributeValue& held, const std::string& key) {
    const AttributeMap* map = held.Get<AttributeMap>();
    if (map == nullptr) return std::string();
    const auto entry = map->Find(key);
    if (entry == map->End()) return std::string();
    if (const std::string* text = entry->second.Get<std::string>()) return *text;
    if (const auto* text = entry->second.Get<const char*>()) return *text ? *text : "";
    if (const auto* text = entry->second.Get<char*>()) return *text ? *text : "";
    return entry->second.ToString();
}

}  // namespace

std::size_t AttributeComposite::FindLeafByName(const char* key, const std::string& name) const {
    if (!names_.index || names_.index->key != key) {
        names_.index = std::make_unique<NameIndex>();
        names_.index->key = key;
    }
    NameIndex& index = *names_.index;
    for (; index.indexed < leaves_.size(); ++index.indexed) {
        const Leaf& leaf = leaves_[index.indexed];
        index.first.emplace(
            ChildNameText(leaf.node ? leaf.node->GetValue() : leaf.shared, index.key),
            index.indexed);
    }
    const auto found = index.first.find(name);
    return found != index.first.end() ? found->second : leaves_.size();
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
