// Test support for the application services: devices of any application-visible type whose
// operations come from registries of their own, operations that stand in for the library's
// allowed-controller and cache-settings operations on those devices (recording every run and
// doing what the library's operations do to the allowed-controller mask and the command cache),
// and a way to run a test body in a fresh process.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "tests/support/FreshProcess.h"

namespace servicestest {

class FixtureDevice;

class VisitorFixture {
public:
    virtual ~VisitorFixture() = default;
    virtual Core::OperationReturn visit(FixtureDevice& device) = 0;
};

// A device that publishes ATTR_NAME_TYPE = type and is identified by its key (also its
// ATTR_NAME_UNIQUE_ID unless the key is empty). path: the controller path the command cache
// keys it by (controllers only).
class FixtureDevice : public Core::DeviceComposite {
public:
    FixtureDevice(const std::string& type, const std::string& key, std::string path = "")
        : key_(key), path_(std::move(path)) {
        SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
        if (!key.empty()) SetAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(key));
    }
    std::string GetIdText() override { return key_; }
    bool IsSameDevice(Core::Device& other) override {
        auto* same = dynamic_cast<FixtureDevice*>(&other);
        return same && same->key_ == key_ && !key_.empty();
    }
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override {
        return Core::AcceptVisitor<VisitorFixture>(*this, visitor);
    }
    const std::string& Path() const { return path_; }
    // Outside a tree the device is the top of one of its own, as a root is: write operations are
    // evaluated for it.
    Common::shared_ptr<Core::Device> GetSelf() override {
        if (HasParent()) return Core::DeviceComposite::GetSelf();
        return Common::shared_ptr<Core::Device>(self_.lock());
    }
    void SetSelf(const Common::shared_ptr<Core::Device>& self) { self_ = self.Std(); }

private:
    std::string key_;
    std::string path_;
    std::weak_ptr<Core::Device> self_;
};

// A fixture device class with an operation registry of its own, bound to registryType.
template <class Tag>
class Fixture : public FixtureDevice, public DeviceOperationRegistry<Fixture<Tag>> {
public:
    using FixtureDevice::FixtureDevice;
    Common::shared_ptr<Core::Device> Clone() override {
        return Common::shared_ptr<Core::Device>(new Fixture(*this));
    }
    // Binds the class's operation list to its registry type name.
    static void BindType() {
        Core::DeviceOperationRegistration::RegisterTypeName(
            Tag::kRegistryType, &DeviceOperationRegistry<Fixture<Tag>>::PrototypeList());
    }
};

template <class Tag>
Common::shared_ptr<Core::Device> Make(const std::string& type, const std::string& key = "",
                                      const std::string& path = "") {
    auto* fixture = new Fixture<Tag>(type, key, path);
    Common::shared_ptr<Core::Device> device(fixture);
    fixture->SetSelf(device);
    return device;
}

// One run of a stand-in operation: the device's key and the entries it was given.
struct OperationRun {
    std::string device;
    std::vector<std::pair<Core::DeviceOperation::EnAction, std::pair<std::string, std::string>>>
        entries;
};

// Base of the stand-ins: records each run (in Runs<Derived>()), then applies it.
template <class Derived>
class StandIn : public Core::DeviceOperation, public VisitorFixture {
public:
    StandIn() : Core::DeviceOperation(7) {}
    int GetKind() const override { return KIND_ON_REQUEST; }
    static std::vector<OperationRun>& Runs() {
        static std::vector<OperationRun> runs;
        return runs;
    }
    Core::OperationReturn visit(FixtureDevice& device) override {
        OperationRun run{device.GetIdText(), {}};
        for (auto it = AttributesBegin(); it != AttributesEnd(); ++it)
            run.entries.push_back({it->first, {it->second.first, it->second.second.ToString()}});
        Runs().push_back(run);
        static_cast<Derived*>(this)->Apply(device);
        return Core::OperationReturn(std::string(ATTR_VALUE_STATUS_SUCCESS));
    }
};

// What the library's allowed-controller discovery operation does: the mask type is the first
// ATTR_NAME_MASK_TYPE entry, the names every action-8 ATTR_NAME_CONTROLLER_NAME entry.
class StandInAllowedControllers : public StandIn<StandInAllowedControllers> {
public:
    const char* GetName() const override { return OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY; }
    void Apply(FixtureDevice&) {
        Common::list<std::string> names;
        for (auto it = AttributesBegin(); it != AttributesEnd(); ++it)
            if (it->first == ACTION_ABSOLUTE && it->second.first == ATTR_NAME_CONTROLLER_NAME)
                names.PushBack(it->second.second.ToString());
        AllowedControllerMask::Set(GetAttributeString(ATTR_NAME_MASK_TYPE), names);
    }
};

// What the library's cache-settings operation does: on the root the global switch and the
// device-cache default, on a controller its own caching and, when enabling, the clearing.
class StandInCacheSettings : public StandIn<StandInCacheSettings> {
public:
    const char* GetName() const override { return OPERATION_WRITE_CACHE_SETTINGS; }
    void Apply(FixtureDevice& device) {
        if (device.AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_MOD_ROOT)) {
            CommandCache::SetEnabled(
                AttributeEquals(ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_ENABLED));
            CommandCache::SetSecondaryEnabled(AttributeEquals(
                ATTR_NAME_DEVICE_CACHE_DEFAULT, ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED));
        } else if (device.AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            const bool on =
                AttributeEquals(ATTR_NAME_DEVICE_CACHE, ATTR_VALUE_DEVICE_CACHE_ENABLED);
            CommandCache::SetDeviceEnabled(device.Path(), on);
            if (on &&
                AttributeEquals(ATTR_NAME_CLEAR_DEVICE_CACHE, ATTR_VALUE_CLEAR_DEVICE_CACHE_TRUE))
                CommandCache::Clear(device.Path());
        }
    }
};

// The name discovery resolves for the identity of the first table row or companion row named
// `name` (as discovery hands identities over: decimal texts, subsystem first); empty when no row
// has that name.
inline std::string ResolvedNameOf(const std::string& name) {
    for (const ControllerIdentity* row = ControllerIdentityTable::Rows(); row->vendorId; ++row) {
        if (row->name != name) continue;
        return ResolveControllerName(
            std::to_string(std::uint32_t{row->subsystemVendorId} << 16 | row->subsystemDeviceId),
            std::to_string(std::uint32_t{row->vendorId} << 16 | row->deviceId));
    }
    const ControllerCompanion* rows = ControllerIdentityTable::CompanionRows();
    for (std::size_t i = 0; i < ControllerIdentityTable::kCompanionRows; ++i)
        if (rows[i].name == name)
            return ResolveControllerName(std::to_string(rows[i].subsystemIdentity), "0");
    return std::string();
}

// Declares Op for the fixture class of Tag, in its operation list at once. The first declaration
// of an operation name in the process also decides which class a device's fresh operation of that
// name is built with, so the stand-ins are declared before anything registers the library's own
// operations in this process.
template <class Tag, class Op>
void DeclareStandIn() {
    Fixture<Tag>::BindType();
    Core::DeviceOperationRegistration::Declare<Fixture<Tag>, Op>(Tag::kRegistryType, true);
    const auto fresh = Core::DeviceOperationRegistration::CreateOperation(Op().GetName());
    ASSERT_TRUE(dynamic_cast<Op*>(fresh.Get()))
        << "the library's own " << Op().GetName()
        << " was registered in this process first: run that test in a fresh process";
}

using kvt::test::InFreshProcess;

}  // namespace servicestest
