// Attribute composites, the diagnostic data tree: a (name, value) pair owning an ordered list of
// child composites by counted handle. Children keep insertion order (one may be added twice);
// removal compares identity and takes the first match; its own text is empty. Diagnostic readers
// derive from AttributeCompositePublisher.
// Compact leaves: many alike childless children may be added as leaves, entries sharing one
// attribute map plus their own (key, text), the key sorting after the shared ones.
// ChildrenBegin/ChildrenEnd, RemoveComposite or ExpandLeaf make their nodes, so readers see nodes
// as before; LeafCount/LeafAt read entries without making any. Once a composite holds a leaf, later
// children are kept as entries too, so order holds.
// Thread-safety: no locks; a tree belongs to one thread at a time (a const walk may make nodes).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/AttributeValue.h"

namespace Core {

class AttributeComposite;
using AttributeCompositeList = Common::list<Common::shared_ptr<AttributeComposite>>;

// Receiver of child composites.
class AttributeCompositeSubscriber {
public:
    virtual ~AttributeCompositeSubscriber() = default;
    // Appends child at the end (duplicates are not looked for).
    virtual void ReceiveComposite(Common::shared_ptr<AttributeComposite> child) = 0;
    // Removes the first child that is the same object; answers the position after it (the end
    // when there was none).
    virtual AttributeCompositeList::iterator RemoveComposite(
        Common::shared_ptr<AttributeComposite> child) = 0;
};

// Marker base of the producers of composites.
class AttributeCompositePublisher {
public:
    virtual ~AttributeCompositePublisher() = default;
};

class AttributeComposite : public Common::pair<std::string, AttributeValue>,
                           public AttributeCompositeSubscriber {
public:
    // One child as the composite keeps it while it holds leaves: a node, or a leaf whose node is
    // not made (node empty).
    struct Leaf {
        // The kind (the node's name); outlives the tree.
        const std::string* kind = nullptr;
        // The entries shared with other leaves: a value holding an attribute map.
        AttributeValue shared;
        // The leaf's own entry: (key, text); key outlives the tree.
        const char* key = nullptr;
        std::string text;
        Common::shared_ptr<AttributeComposite> node;
    };

    // Empty name, empty-text value, no children.
    AttributeComposite() = default;
    AttributeComposite(const std::string& name, const AttributeValue& value)
        : Common::pair<std::string, AttributeValue>(name, value) {}
    ~AttributeComposite() override = default;

    // Text conversion: always empty.
    std::string ToString() const override { return std::string(); }

    const std::string& GetName() const { return first; }
    const AttributeValue& GetValue() const { return second; }

    void ReceiveComposite(Common::shared_ptr<AttributeComposite> child) override;
    AttributeCompositeList::iterator RemoveComposite(
        Common::shared_ptr<AttributeComposite> child) override;

    // Appends a leaf (see above): the child (*kind, the map shared holds + (key, text)).
    void ReceiveLeaf(const std::string* kind, const AttributeValue& shared, const char* key,
                     std::string text);
    // Room for count more children before the leaves' list grows (a decoder knows how many
    // members its structure has at most).
    void ReserveLeaves(std::size_t count) {
        leaves_.reserve((leaves_.empty() ? children_.Size() : leaves_.size()) + count);
    }

    // Children in insertion order (the leaves' nodes made first).
    AttributeCompositeList::iterator ChildrenBegin() { return Nodes().Begin(); }
    AttributeCompositeList::iterator ChildrenEnd() { return Nodes().End(); }
    AttributeCompositeList::const_iterator ChildrenBegin() const { return Nodes().Begin(); }
    AttributeCompositeList::const_iterator ChildrenEnd() const { return Nodes().End(); }
    std::size_t ChildCount() const { return leaves_.empty() ? children_.Size() : leaves_.size(); }

    // The children as kept while the composite holds leaves, in order: LeafCount() is 0 when it
    // holds none (then the children are read through ChildrenBegin/ChildrenEnd).
    std::size_t LeafCount() const { return leaves_.size(); }
    const Leaf& LeafAt(std::size_t index) const { return leaves_[index]; }
    // The node of the child at index (made when it is a leaf), kept in place of the leaf, so that
    // what is changed in it shows in the tree.
    Common::shared_ptr<AttributeComposite> ExpandLeaf(std::size_t index);
    // The map a leaf stands for.
    static AttributeMap LeafMap(const Leaf& leaf);
    // The index of the first child (leaf or node) whose entry under key (a name key) reads name,
    // a child without a map or without that entry reading as the empty name; LeafCount() when
    // there is none. For a composite holding leaves. The names are indexed as they are first
    // searched (the children added since, at each search): a child's name does not change once
    // it is added, so a decoder's many searches of one structure read each member once. A leaf's
    // name is read from its shared entries: key is never a leaf's own key.
    std::size_t FindLeafByName(const char* key, const std::string& name) const;

private:
    // The hash of every child's name, in child order (a hit is confirmed against the child).
    struct NameIndex {
        std::string key;
        std::vector<std::size_t> hashes;
    };
    // Not copied with the composite (a copy indexes its own leaves when searched).
    struct NameIndexHolder {
        NameIndexHolder() = default;
        NameIndexHolder(const NameIndexHolder&) {}
        NameIndexHolder& operator=(const NameIndexHolder&) {
            index.reset();
            return *this;
        }
        std::unique_ptr<NameIndex> index;
    };

    // The children as nodes: the leaves' nodes are made and the leaves let go first.
    AttributeCompositeList& Nodes() const;

    mutable AttributeCompositeList children_;
    mutable std::vector<Leaf> leaves_;
    mutable NameIndexHolder names_;
};

}  // namespace Core
