// Core::CapabilityFinder: finds nodes of a capability tree by their attributes.
//
// It searches among the root's descendants, never the root itself. FindAll looks at the root's
// children only; FindAllRecursive and FindAllWithPaths descend at every depth but not below a node
// that matched. A path is the labels from the root down joined by "|": "ROOT" for a plain node,
// the argument name for a class, the value for an instance (e.g. "ROOT|ATTR_NAME_A|V|ATTR_NAME_B").
//
// Thread-safety: no locks; a finder and the tree it searches belong to one thread.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Capability.h"

namespace Core {

class CapabilityFinder {
public:
    // No criteria.
    explicit CapabilityFinder(Common::shared_ptr<Capability> root) : root_(root) {}

    // The node must carry the attribute with that value's text (one value per name).
    void AddAttribute(const Attribute& criterion) {
        attributes_.Insert(criterion.first, criterion.second);
    }
    void AddAttribute(const std::string& name, const AttributeValue& value) {
        attributes_.Insert(name, value);
    }
    // Appends the matching children of the root, in order.
    void FindAll(CapabilityList& found) const;
    // The first of FindAll's matches; empty when none.
    Common::shared_ptr<Capability> FindFirst() const;
    // Adds (ATTR_NAME_ATTRIBUTE_NAME, name) to the criteria for good, then FindFirst.
    Common::shared_ptr<Capability> FindByAttributeName(const std::string& name);
    // Appends matches at every depth, not looking below a match.
    void FindAllRecursive(CapabilityList& found) const;
    // As FindAllRecursive, and appends each match's path to paths at the same position.
    void FindAllWithPaths(CapabilityList& found, Common::list<std::string>& paths) const;
    // The node carries every criterion with an equal text.
    bool Matches(const Common::shared_ptr<Capability>& node) const;

private:
    void Descend(const Capability& node, const std::string& path, CapabilityList& found,
                 Common::list<std::string>* paths) const;

    Common::shared_ptr<Capability> root_;
    AttributeMap attributes_;
};

}  // namespace Core
