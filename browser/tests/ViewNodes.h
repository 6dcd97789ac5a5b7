// Plain devices for the details views' tests: a node of any type with any attributes, children
// received as in a discovery, associations, and operations it offers for a test (one that answers
// fixed attributes among them); and lookups in a built details page.
#pragma once

#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"
#include "browser/src/views/DetailsPage.h"

namespace viewtest {

using Attributes = std::initializer_list<std::pair<std::string, std::string>>;

class Node : public Common::CloneableInherit<Core::DeviceComposite, Core::DevicePtr, Node> {
public:
    Node(const std::string& type, const std::string& name, Attributes attributes) : name_(name) {
        SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
        SetAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(name));
        for (const auto& [key, value] : attributes) SetAttribute(key, Core::AttributeValue(value));
    }
    Node(const Node& other) : CloneableInherit(other), name_(other.name_) {}
    std::string GetIdText() override { return name_; }
    bool IsSameDevice(Core::Device& other) override { return &other == this; }
    Core::OperationReturn accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
    bool HasOperation(const std::string& name) override { return offered_.count(name) != 0; }
    Common::shared_ptr<Core::DeviceOperation> GetOperation(const std::string& name) override {
        const auto found = offered_.find(name);
        return found == offered_.end() ? Common::shared_ptr<Core::DeviceOperation>()
                                       : found->second;
    }
    void Offer(Common::shared_ptr<Core::DeviceOperation> operation) {
        offered_[operation->GetName()] = operation;
    }

private:
    std::string name_;
    std::map<std::string, Common::shared_ptr<Core::DeviceOperation>> offered_;
};

// An on-request operation that does nothing, offered under its name.
class NamedOperation : public Core::DeviceOperation {
public:
    explicit NamedOperation(std::string name) : Core::DeviceOperation(7), name_(std::move(name)) {}
    const char* GetName() const override { return name_.c_str(); }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Core::Device&) override { return Core::OperationReturn(); }

private:
    std::string name_;
};

// device (a Node) offers the operation.
inline void OfferNamedOperation(const Core::DevicePtr& device, const std::string& operation) {
    dynamic_cast<Node&>(*device).Offer(
        Common::shared_ptr<Core::DeviceOperation>(new NamedOperation(operation)));
}

inline Core::DevicePtr MakeNode(const std::string& type, const std::string& name,
                                Attributes attributes = {}) {
    return Core::DevicePtr(new Node(type, name, attributes));
}

// Receives a new node below parent, as a discovery does (parent, mutex and unique id set).
inline Core::DevicePtr AddNode(const Core::DevicePtr& parent, const std::string& type,
                               const std::string& name, Attributes attributes = {}) {
    const Core::DevicePtr child = MakeNode(type, name, attributes);
    parent->ReceiveDevice(child);
    return child;
}

inline void Associate(const Core::DevicePtr& device, const std::string& name,
                      std::initializer_list<Core::DevicePtr> partners) {
    Common::shared_ptr<Core::DeviceAssociation> association(new Core::DeviceAssociation(name));
    for (const Core::DevicePtr& partner : partners) association->ReceiveDevice(partner);
    device->AddAssociation(association);
}

inline std::string Id(const Core::DevicePtr& device) {
    return device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
}

// An operation of that name that answers fixed attributes, with a failure status unless it
// succeeds; counts its runs.
class FixedResultOperation : public Core::DeviceOperation {
public:
    FixedResultOperation(std::string name, Attributes values, bool succeed = true)
        : Core::DeviceOperation(7), name_(std::move(name)) {
        if (!succeed) result_ = Core::OperationReturn("ATTR_VALUE_STATUS_COMMUNICATION_FAILED");
        for (const auto& [key, value] : values) result_.SetAttributeFromString(key, value);
    }
    const char* GetName() const override { return name_.c_str(); }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Core::OperationReturn visit(Core::Device&) override {
        ++runs;
        return result_;
    }
    int runs = 0;

private:
    std::string name_;
    Core::OperationReturn result_;
};

// Offers a new fixed-result operation on a Node and answers it.
inline FixedResultOperation* OfferFixedResult(const Core::DevicePtr& node, const std::string& name,
                                              Attributes values, bool succeed = true) {
    auto* operation = new FixedResultOperation(name, values, succeed);
    static_cast<Node&>(*node).Offer(Common::shared_ptr<Core::DeviceOperation>(operation));
    return operation;
}

inline std::vector<std::string> PageSectionNames(const KVTSAL::DetailsPage& page) {
    std::vector<std::string> names;
    for (const KVTSAL::DetailsSection& section : page) names.push_back(section.first);
    return names;
}

// The rows of the first section of that name; null when there is none.
inline const KVTSAL::DetailsRows* PageRows(const KVTSAL::DetailsPage& page,
                                           const std::string& name) {
    for (const KVTSAL::DetailsSection& section : page)
        if (section.first == name) return &section.second;
    return nullptr;
}

// The value of the first row of that key in the section; "<none>" when there is none.
inline std::string PageRow(const KVTSAL::DetailsPage& page, const std::string& section,
                           const std::string& key) {
    if (const KVTSAL::DetailsRows* rows = PageRows(page, section))
        for (const auto& row : *rows)
            if (row.first == key) return row.second;
    return "<none>";
}

}  // namespace viewtest

namespace Common {

// A details row prints as "key" = "value" in a failed expectation.
inline void PrintTo(const pair<std::string, std::string>& row, std::ostream* out) {
    *out << '"' << row.first << "\" = \"" << row.second << '"';
}

}  // namespace Common
