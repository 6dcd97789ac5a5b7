#include "VELDMOD/core/src/CapabilityFinder.h"

#include "VELDMOD/core/src/AttributeKeys.h"

namespace Core {

namespace {

std::string Label(const Capability& node) {
    const std::string& kind = node.GetKind();
    if (kind == ATTR_NAME_CAPABILITY) return "ROOT";
    if (kind == ATTR_NAME_CAPABILITY_CLASS)
        return node.GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME);
    if (kind == ATTR_NAME_CAPABILITY_INSTANCE) {
        for (auto it = node.AttributesBegin(); it != node.AttributesEnd(); ++it)
            if (it->first != ATTR_NAME_CURRENT_VALUE && it->first != ATTR_NAME_DEFAULT_VALUE)
                return it->second.ToString();
    }
    return std::string();
}

}  // namespace

bool CapabilityFinder::Matches(const Common::shared_ptr<Capability>& node) const {
    if (!node) return false;
    for (const auto& criterion : attributes_)
        if (!node->HasAttribute(criterion.first) ||
            node->GetAttributeString(criterion.first) != criterion.second.ToString())
            return false;
    return true;
}

void CapabilityFinder::FindAll(CapabilityList& found) const {
    if (!root_) return;
    for (auto it = root_->ChildrenBegin(); it != root_->ChildrenEnd(); ++it)
        if (Matches(*it)) found.PushBack(*it);
}

Common::shared_ptr<Capability> CapabilityFinder::FindFirst() const {
    CapabilityList found;
    FindAll(found);
    return found.Empty() ? Common::shared_ptr<Capability>() : found.Front();
}

Common::shared_ptr<Capability> CapabilityFinder::FindByAttributeName(const std::string& name) {
    AddAttribute(ATTR_NAME_ATTRIBUTE_NAME, AttributeValue(name));
    return FindFirst();
}

void CapabilityFinder::FindAllRecursive(CapabilityList& found) const {
    if (root_) Descend(*root_, std::string(), found, nullptr);
}

void CapabilityFinder::FindAllWithPaths(CapabilityList& found,
                                        Common::list<std::string>& paths) const {
    if (root_) Descend(*root_, Label(*root_), found, &paths);
}

void CapabilityFinder::Descend(const Capability& node, const std::string& path,
                               CapabilityList& found, Common::list<std::string>* paths) const {
    for (auto it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
        if (!*it) continue;
        const std::string childPath = paths ? path + "|" + Label(**it) : std::string();
        if (Matches(*it)) {
            found.PushBack(*it);
            if (paths) paths->PushBack(childPath);
            continue;
        }
        Descend(**it, childPath, found, paths);
    }
}

}  // namespace Core
