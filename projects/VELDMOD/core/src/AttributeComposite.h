// Attribute composites: named values with child values, the diagnostic data tree.
//
// An AttributeComposite is a (name, value) pair with an ordered list of child composites that it
// owns through counted handles. Children keep insertion order; the same child may be added twice.
// Removal compares object identity and takes only the first match. The composite's own text
// conversion is empty. Diagnostic readers that produce composites derive from
// AttributeCompositePublisher.
//
// Compact leaves: a producer of many alike childless children (the members of a decoded
// structure) may add them as leaves: an entry of a vector the composite keeps instead of a child
// node, holding the entries the leaves share (one attribute map, shared by its holders) and the
// leaf's own text under one more key, which sorts after the shared keys. A leaf is the child node
// (kind, shared map + (key, text)) it stands for: the first walk of the children through
// ChildrenBegin/ChildrenEnd, a RemoveComposite or ExpandLeaf makes the nodes, so every reader of
// the children sees nodes as before; readers that want none made (the report renderer) read the
// entries through LeafCount/LeafAt. Once a composite holds a leaf, every later child is kept as
// an entry too, so that the children keep their order.
//
// Thread-safety: no locks; a tree belongs to one thread at a time (a const walk of the children
// may make the leaves' nodes).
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
