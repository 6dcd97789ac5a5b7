// Attribute composites: named values with child values, the diagnostic data tree.
//
// An AttributeComposite is a (name, value) pair with an ordered list of child composites that it
// owns through counted handles. Children keep insertion order; the same child may be added twice.
// Removal compares object identity and takes only the first match. The composite's own text
// conversion is empty. Diagnostic readers that produce composites derive from
// AttributeCompositePublisher.
//
// Thread-safety: no locks; a tree belongs to one thread at a time.
#pragma once

#include <string>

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

    // Children in insertion order.
    AttributeCompositeList::iterator ChildrenBegin() { return children_.Begin(); }
    AttributeCompositeList::iterator ChildrenEnd() { return children_.End(); }
    AttributeCompositeList::const_iterator ChildrenBegin() const { return children_.Begin(); }
    AttributeCompositeList::const_iterator ChildrenEnd() const { return children_.End(); }
    std::size_t ChildCount() const { return children_.Size(); }

private:
    AttributeCompositeList children_;
};

}  // namespace Core
