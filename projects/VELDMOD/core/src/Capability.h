// Capabilities: the self-description of an operation's parameters on one device, a tree of
// Core::Capability nodes. The root (ATTR_NAME_CAPABILITY) holds classes (Core::CapabilityClass: one
// parameter's argument name, instance type, cardinality, action, range), which hold instances
// (Core::CapabilityInstance: an allowed value, possibly current and/or default), which may hold
// classes that apply only when that instance is chosen. Adding an instance stores its value under
// the class's argument name and replaces an earlier child received with the same value, in time
// independent of the class's other children. Nodes own their children by handle.
// ToText(step) gives the text form, indentation widened by step per level; the depth is a
// parameter, so threads do not disturb each other.
// Thread-safety: no locks; a tree belongs to the thread that asked for it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace Core {

class Capability;
using CapabilityList = Common::list<Common::shared_ptr<Capability>>;

// Receiver of child capabilities.
class CapabilitySubscriber {
public:
    virtual ~CapabilitySubscriber() = default;
    // Adds child (see Capability::ReceiveCapability).
    virtual void ReceiveCapability(Common::shared_ptr<Capability> child) = 0;
    // Removes the first child that is the same object; nothing when none is.
    virtual void RemoveCapability(Common::shared_ptr<Capability> child) = 0;

    // Hands child to subscriber's ReceiveCapability.
    static void AddCapability(CapabilitySubscriber& subscriber,
                              Common::shared_ptr<Capability> child) {
        subscriber.ReceiveCapability(child);
    }
    template <class S>
    static void AddCapability(const Common::shared_ptr<S>& subscriber,
                              Common::shared_ptr<Capability> child) {
        if (subscriber) subscriber->ReceiveCapability(child);
    }
};

// Marker base of the operations that publish a capability.
class CapabilityPublisher {
public:
    virtual ~CapabilityPublisher() = default;
};

class Capability : public AttributePublisher, public AttributeSource, public CapabilitySubscriber {
public:
    // Plain node: kind ATTR_NAME_CAPABILITY, no attributes, no children.
    Capability();
    ~Capability() override;

    // ATTR_NAME_CAPABILITY, ATTR_NAME_CAPABILITY_CLASS or ATTR_NAME_CAPABILITY_INSTANCE.
    const std::string& GetKind() const { return *kind_; }

    // An instance added to a class moves its value from ATTR_NAME_CAPABILITY_INSTANCE to the
    // class's argument name and replaces every earlier child that held that value under it when it
    // was received (and holds it still); then child is appended. A class keeps its children by
    // that value, so a class of thousands of instances fills in linear time.
    void ReceiveCapability(Common::shared_ptr<Capability> child) override;
    void RemoveCapability(Common::shared_ptr<Capability> child) override;

    // Children in insertion order.
    CapabilityList::iterator ChildrenBegin() { return children_.Begin(); }
    CapabilityList::iterator ChildrenEnd() { return children_.End(); }
    CapabilityList::const_iterator ChildrenBegin() const { return children_.Begin(); }
    CapabilityList::const_iterator ChildrenEnd() const { return children_.End(); }
    std::size_t ChildCount() const { return children_.Size(); }

    // The last direct child whose ATTR_NAME_ATTRIBUTE_NAME is name; empty when none. With dump,
    // first writes "Caps:\n<ToText(0)>\n\n" to standard output.
    Common::shared_ptr<Capability> FindCapability(const std::string& name, bool dump = false) const;
    // The instance of value in the class of argument name; empty when either is missing.
    Common::shared_ptr<Capability> FindInstance(const std::string& name, const std::string& value,
                                                bool dump = false) const;
    // Some child holds some attribute equal to text as a text value (any attribute counts).
    bool HasInstance(const std::string& text) const;
    // The first child holding such an attribute; empty when none.
    Common::shared_ptr<Capability> FindInstanceByValue(const std::string& text) const;
    // The name value of the first child that holds name and whose ATTR_NAME_DEFAULT_VALUE is true.
    std::string GetDefaultValueText(const std::string& name) const;

    // The subtree's text form: each descendant's line and "\n"; children of this node at depth
    // step, theirs at 2*step+1, the next level at 3*step+2.
    std::string ToText(int step) const;

protected:
    // kind: ATTR_NAME_CAPABILITY_CLASS or ATTR_NAME_CAPABILITY_INSTANCE.
    explicit Capability(const char* kind);

private:
    void AppendText(std::string& out, int step, int depth) const;
    std::string Line(int depth) const;

    // A class's children by the text they held under its argument name when received (those
    // holding it at all), for ReceiveCapability; made for that name, again when it changes, and
    // dropped by RemoveCapability.
    struct ValueIndex {
        std::string name;
        std::unordered_multimap<std::string, CapabilityList::iterator> children;
    };
    void IndexChild(const std::string& name, CapabilityList::iterator child);

    // One of three texts every node of its kind shares (a form offers thousands of instances).
    const std::string* kind_;
    CapabilityList children_;
    std::unique_ptr<ValueIndex> index_;  // only a class that received children has one
};

// One parameter of an operation.
class CapabilityClass : public Capability {
public:
    // Sets ATTR_NAME_ATTRIBUTE_NAME, ATTR_NAME_INSTANCE_TYPE, ATTR_NAME_CARDINALITY,
    // ATTR_NAME_ACTION and ATTR_NAME_INSTANCE_RANGE, in this order.
    CapabilityClass(const AttributeValue& attributeName, const AttributeValue& instanceType,
                    const AttributeValue& cardinality, const AttributeValue& action,
                    const AttributeValue& instanceRange);
};

// One allowed value of a parameter.
class CapabilityInstance : public Capability {
public:
    // Sets ATTR_NAME_CAPABILITY_INSTANCE = value, then ATTR_NAME_CURRENT_VALUE when isCurrent, then
    // ATTR_NAME_DEFAULT_VALUE when isDefault.
    CapabilityInstance(const AttributeValue& value, bool isDefault, bool isCurrent);
};

}  // namespace Core
