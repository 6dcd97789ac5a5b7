// A configuration manager that answers from another one: tests derive from it to change the one
// answer they stand in for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/src/ConfigManager.h"

namespace cmdtest {

class ForwardingConfigManager : public Platform::ConfigManager {
public:
    explicit ForwardingConfigManager(Platform::ConfigManager& machine) : machine_(machine) {}

    std::vector<std::string> PresentInterfaces(Platform::InterfaceClass cls) override {
        return machine_.PresentInterfaces(cls);
    }
    bool InterfaceInstanceId(const std::string& path, std::string& id) override {
        return machine_.InterfaceInstanceId(path, id);
    }
    bool LocateNode(const std::string& id, Platform::DevNode& node) override {
        return machine_.LocateNode(id, node);
    }
    bool NodeStrings(Platform::DevNode node, Platform::NodeProperty property,
                     std::vector<std::string>& values) override {
        return machine_.NodeStrings(node, property, values);
    }
    bool NodeUiNumber(Platform::DevNode node, std::uint32_t& number) override {
        return machine_.NodeUiNumber(node, number);
    }
    bool Parent(Platform::DevNode node, Platform::DevNode& parent) override {
        return machine_.Parent(node, parent);
    }
    bool FirstChild(Platform::DevNode node, Platform::DevNode& child) override {
        return machine_.FirstChild(node, child);
    }
    bool NextSibling(Platform::DevNode node, Platform::DevNode& sibling) override {
        return machine_.NextSibling(node, sibling);
    }
    std::vector<Platform::DevNode> AllNodes() override { return machine_.AllNodes(); }

private:
    Platform::ConfigManager& machine_;
};

}  // namespace cmdtest
