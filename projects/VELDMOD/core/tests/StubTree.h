// Scripted stub devices for device-tree tests and benchmarks.
//
// stubtree::Hardware is the scripted machine: which devices each device reports below it (by key;
// the root's key is empty), which attributes its reads publish, which partners its association
// operation links, and a log of the operations that ran ("<operation>@<key>", reads add the
// reenumeration phase and source id). Stub device classes for servers, array controllers, host bus
// adapters and drives carry their key in ATTR_NAME_STUB_KEY and are the same device when kind and
// key agree. Every stub operation is refused by its filter on a device whose ATTR_NAME_STUB_REFUSE
// text names it.
//
// RegisterStubOperations() (once per process) declares, as prototypes:
//   root:       discovery, write
//   server:     read, write
//   controller: discovery, read, bottom-up read (mask 15), association, write
//   adapter:    discovery, read
//   drive:      read (of a class that holds nothing between runs), on-demand read (mask 0),
//               association, write
//
// Thread-safety: Hardware guards its script and log with its own mutex (innermost); the operations
// run under the tree mutex like any other.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/HoldsNothingBetweenRuns.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/ReenumerateContext.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace stubtree {

inline constexpr char ATTR_NAME_STUB_KEY[] = "ATTR_NAME_STUB_KEY";
inline constexpr char ATTR_NAME_STUB_REFUSE[] = "ATTR_NAME_STUB_REFUSE";
inline constexpr char ATTR_NAME_STUB_MODE[] = "ATTR_NAME_STUB_MODE";
inline constexpr char ATTR_NAME_STUB_ARGUMENTS[] = "ATTR_NAME_STUB_ARGUMENTS";
// A device that carries it reads beside its siblings that carry it too.
inline constexpr char ATTR_NAME_STUB_BESIDE[] = "ATTR_NAME_STUB_BESIDE";
inline constexpr char ATTR_VALUE_STUB_MODE_FAST[] = "ATTR_VALUE_STUB_MODE_FAST";
inline constexpr char ATTR_VALUE_STUB_MODE_SLOW[] = "ATTR_VALUE_STUB_MODE_SLOW";
inline constexpr char ATTR_VALUE_STUB_MODE_FAIL[] = "ATTR_VALUE_STUB_MODE_FAIL";
inline constexpr char ATTR_VALUE_UNAVAILABLE_REASON_STUB_REFUSED[] =
    "ATTR_VALUE_UNAVAILABLE_REASON_STUB_REFUSED";

// Kinds of stub devices: the ATTR_NAME_TYPE they publish, a tag for operation names, an id prefix.
struct RootKind {
    static constexpr const char* Tag = "ROOT";
};
struct ServerKind {
    static constexpr const char* Type = ATTR_VALUE_TYPE_SERVER;
    static constexpr const char* Tag = "SERVER";
    static constexpr const char* IdPrefix = "SV:";
};
struct ControllerKind {
    static constexpr const char* Type = ATTR_VALUE_TYPE_ARRAY_CONTROLLER;
    static constexpr const char* Tag = "CONTROLLER";
    static constexpr const char* IdPrefix = "CTL:";
};
struct AdapterKind {
    static constexpr const char* Type = ATTR_VALUE_TYPE_HBA;
    static constexpr const char* Tag = "ADAPTER";
    static constexpr const char* IdPrefix = "HBA:";
};
struct DriveKind {
    static constexpr const char* Type = ATTR_VALUE_TYPE_PHYSICAL_DRIVE;
    static constexpr const char* Tag = "DRIVE";
    static constexpr const char* IdPrefix = "PD:";
};

// One device that a discovery reports: its kind ("server", "controller", "adapter", "drive"), key
// and attributes.
struct Spec {
    std::string kind;
    std::string key;
    Core::AttributeMap attributes;
};

class Hardware {
public:
    static Hardware& Get() {
        static Hardware hardware;
        return hardware;
    }

    // Forgets the whole script and the log; recording on.
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        children_.Clear();
        readings_.Clear();
        partners_.Clear();
        mutual_.clear();
        events_.clear();
        threads_.clear();
        recording_ = true;
    }
    void SetChildren(const std::string& parentKey, std::vector<Spec> children) {
        std::lock_guard<std::mutex> lock(mutex_);
        children_[parentKey] = std::move(children);
    }
    std::vector<Spec> Children(const std::string& parentKey) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = children_.Find(parentKey);
        return found == children_.End() ? std::vector<Spec>() : found->second;
    }
    void SetReading(const std::string& key, const std::string& name,
                    const Core::AttributeValue& value) {
        std::lock_guard<std::mutex> lock(mutex_);
        readings_[key].Insert(name, value);
    }
    Core::AttributeMap Readings(const std::string& key) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = readings_.Find(key);
        return found == readings_.End() ? Core::AttributeMap() : found->second;
    }
    void SetPartners(const std::string& key, const std::string& association,
                     std::vector<std::string> partnerKeys) {
        std::lock_guard<std::mutex> lock(mutex_);
        partners_[key].push_back({association, std::move(partnerKeys)});
    }
    // The device of key links its partners both ways: each partner lists it too.
    void SetMutualPartners(const std::string& key, const std::string& association,
                           std::vector<std::string> partnerKeys) {
        SetPartners(key, association, std::move(partnerKeys));
        std::lock_guard<std::mutex> lock(mutex_);
        mutual_.insert(key);
    }
    bool LinksBothWays(const std::string& key) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return mutual_.count(key) != 0;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> Partners(
        const std::string& key) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = partners_.Find(key);
        return found == partners_.End()
                   ? std::vector<std::pair<std::string, std::vector<std::string>>>()
                   : found->second;
    }
    void SetRecording(bool recording) {
        std::lock_guard<std::mutex> lock(mutex_);
        recording_ = recording;
    }
    void Record(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!recording_) return;
        events_.push_back(event);
        threads_.insert(std::this_thread::get_id());
    }
    // How many threads recorded events since the last call.
    std::size_t TakeThreadCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t count = threads_.size();
        threads_.clear();
        return count;
    }
    // The log so far, emptied.
    std::vector<std::string> TakeEvents() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> events;
        events.swap(events_);
        return events;
    }

private:
    mutable std::mutex mutex_;
    Common::map<std::string, std::vector<Spec>> children_;
    Common::map<std::string, Core::AttributeMap> readings_;
    Common::map<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>
        partners_;
    std::set<std::string> mutual_;
    std::vector<std::string> events_;
    std::set<std::thread::id> threads_;
    bool recording_ = true;
};

template <class Kind>
class StubDevice;

template <class Kind>
class StubVisitor {
public:
    virtual ~StubVisitor() = default;
    virtual Core::OperationReturn visit(StubDevice<Kind>& device) = 0;
};

template <class Kind>
class StubDevice
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      StubDevice<Kind>>,
      public DeviceOperationRegistry<StubDevice<Kind>> {
public:
    explicit StubDevice(const std::string& key) : key_(key) {
        this->SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(Kind::Type));
        this->SetAttribute(ATTR_NAME_STUB_KEY, Core::AttributeValue(key));
    }
    std::string GetIdText() override { return std::string(Kind::IdPrefix).append(key_); }
    bool IsSameDevice(Core::Device& other) override {
        auto* same = dynamic_cast<StubDevice*>(&other);
        return same && same->key_ == key_;
    }
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override {
        return Core::AcceptVisitor<StubVisitor<Kind>>(*this, visitor);
    }
    bool ReadsBesideSiblings() override { return this->HasAttribute(ATTR_NAME_STUB_BESIDE); }

private:
    // The identity, fixed at construction (also published as ATTR_NAME_STUB_KEY).
    const std::string key_;
};

using StubServer = StubDevice<ServerKind>;
using StubController = StubDevice<ControllerKind>;
using StubAdapter = StubDevice<AdapterKind>;
using StubDrive = StubDevice<DriveKind>;

// The visitor interface and device class of a kind (the root's are the schema's).
template <class Kind>
struct KindTraits {
    using Visitor = StubVisitor<Kind>;
    using DeviceClass = StubDevice<Kind>;
    static constexpr const char* RegistryType() { return Kind::Tag; }
};
template <>
struct KindTraits<RootKind> {
    using Visitor = Schema::VisitorModRoot;
    using DeviceClass = Schema::ModRoot;
};

inline std::string KeyOf(Core::Device& device) {
    return device.GetAttributeString(ATTR_NAME_STUB_KEY);
}

inline Common::shared_ptr<Core::Device> MakeDevice(const Spec& spec) {
    Common::shared_ptr<Core::Device> device;
    if (spec.kind == "server") device.Reset(new StubServer(spec.key));
    if (spec.kind == "controller") device.Reset(new StubController(spec.key));
    if (spec.kind == "adapter") device.Reset(new StubAdapter(spec.key));
    if (spec.kind == "drive") device.Reset(new StubDrive(spec.key));
    if (device) device->SetAttributes(spec.attributes);
    return device;
}

// Refuses the operation of that name on a device whose ATTR_NAME_STUB_REFUSE text names it.
class RefuseFilter : public Core::Filter {
public:
    explicit RefuseFilter(std::string name) : name_(std::move(name)) {}
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (device &&
            device->GetAttributeString(ATTR_NAME_STUB_REFUSE).find(name_) != std::string::npos) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_STUB_REFUSED);
            answer.SetUnavailableComment("Refused <by> the script & its rules");
        }
        return answer;
    }

private:
    std::string name_;
};

// The stub write operation of a drive.
inline constexpr char kWriteDrive[] = "OPERATION_STUB_WRITE_DRIVE";

// Base of the stub operations on kind Kind: name "OPERATION_STUB_<what>_<tag>", the refusing
// filter.
template <class Kind>
class StubOperation : public Core::DeviceOperation, public KindTraits<Kind>::Visitor {
public:
    using DeviceClass = typename KindTraits<Kind>::DeviceClass;

    StubOperation(EnAction action, int kind, const char* what)
        : DeviceOperation(action),
          kind_(kind),
          name_(std::string("OPERATION_STUB_") + what + "_" + Kind::Tag) {}
    const char* GetName() const override { return name_.c_str(); }
    int GetKind() const override { return kind_; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override {
        return Common::shared_ptr<Core::Filter>(new RefuseFilter(name_));
    }
    Core::OperationReturn visit(DeviceClass& device) override {
        Common::shared_ptr<Core::ReenumerateContext> context = GetReenumerateContext();
        std::string event = name_;
        event.append("@").append(KeyOf(device));
        if (context && context->HasSetting(ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID))
            event.append(" phase ")
                .append(std::to_string(context->GetPhase()))
                .append(" from ")
                .append(context->GetSetting(ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID));
        Hardware::Get().Record(event);
        return Run(device);
    }
    virtual Core::OperationReturn Run(DeviceClass& device) = 0;

private:
    const int kind_;
    const std::string name_;
};

// Reports the scripted devices below the device; on a device whose ATTR_NAME_STUB_MODE is
// ATTR_VALUE_STUB_MODE_FAIL it reports nothing and fails.
template <class Kind>
class Discover : public StubOperation<Kind> {
public:
    Discover() : StubOperation<Kind>(7, Core::DeviceOperation::KIND_DISCOVERY, "DISCOVER") {}
    Core::OperationReturn Run(typename StubOperation<Kind>::DeviceClass& device) override {
        if (device.AttributeEquals(ATTR_NAME_STUB_MODE, ATTR_VALUE_STUB_MODE_FAIL))
            return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        for (const Spec& spec : Hardware::Get().Children(KeyOf(device)))
            if (Common::shared_ptr<Core::Device> found = MakeDevice(spec))
                device.ReceiveDevice(found);
        return Core::OperationReturn();
    }
};

// Publishes the scripted readings of the device (mask 7, or 15 to run bottom-up as well; 0 only on
// request).
template <class Kind, Core::DeviceOperation::EnAction Action = 7>
class Read : public StubOperation<Kind> {
public:
    Read()
        : StubOperation<Kind>(
              Action, Core::DeviceOperation::KIND_READ,
              Action == 15 ? "READ_STATUS" : (Action == 0 ? "READ_ON_DEMAND" : "READ")) {}
    Core::OperationReturn Run(typename StubOperation<Kind>::DeviceClass& device) override {
        for (const auto& reading : Hardware::Get().Readings(KeyOf(device)))
            Core::AttributeSubscriber::SetAttributeUnlessEmpty(
                device, Core::Attribute(reading.first, reading.second));
        return Core::OperationReturn();
    }
};

// Read, of a class that holds nothing between runs (a pass runs it through its thread's object).
template <class Kind>
class SpareRead : public Read<Kind>, public Core::HoldsNothingBetweenRuns {};

// Sets ATTR_NAME_STUB_MODE from its argument; the value ATTR_VALUE_STUB_MODE_FAIL fails.
template <class Kind>
class Write : public StubOperation<Kind>, public Core::CapabilityPublisher {
public:
    Write() : StubOperation<Kind>(7, Core::DeviceOperation::KIND_ON_REQUEST, "WRITE") {}
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device>) override {
        Common::shared_ptr<Core::Capability> root(new Core::Capability());
        Common::shared_ptr<Core::Capability> mode(
            new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_STUB_MODE),
                                      Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
                                      Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                      Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                      Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
        mode->ReceiveCapability(Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
            Core::AttributeValue(ATTR_VALUE_STUB_MODE_FAST), true, false)));
        mode->ReceiveCapability(Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(
            Core::AttributeValue(ATTR_VALUE_STUB_MODE_SLOW), false, true)));
        root->ReceiveCapability(mode);
        return root;
    }
    Core::OperationReturn Run(typename StubOperation<Kind>::DeviceClass& device) override {
        const std::string mode = this->GetAttributeString(ATTR_NAME_STUB_MODE);
        if (mode == ATTR_VALUE_STUB_MODE_FAIL) {
            Core::OperationReturn failed(ATTR_VALUE_STATUS_FAILURE);
            failed.SetAttribute(ATTR_NAME_OPERATION_FAILURE_REASON,
                                Core::AttributeValue("scripted failure"));
            return failed;
        }
        device.SetAttribute(ATTR_NAME_STUB_MODE, Core::AttributeValue(mode));
        Core::OperationReturn result;
        result.SetAttribute(ATTR_NAME_STUB_ARGUMENTS,
                            Core::AttributeValue(std::to_string(this->ArgumentCount())));
        return result;
    }
};

// Links the device to its scripted partners (found by key anywhere in its tree).
template <class Kind>
class Associate : public Core::DeviceAssociationOperation, public StubVisitor<Kind> {
public:
    Associate()
        : DeviceAssociationOperation(std::string()),
          name_(std::string("OPERATION_STUB_ASSOCIATE_") + Kind::Tag) {}
    const char* GetName() const override { return name_.c_str(); }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override {
        return Common::shared_ptr<Core::Filter>(new RefuseFilter(name_));
    }
    Core::OperationReturn visit(StubDevice<Kind>& device) override {
        Hardware::Get().Record(name_ + "@" + KeyOf(device));
        const Common::shared_ptr<Core::Device> self = device.GetSelf();
        Common::shared_ptr<Core::Device> top = self;
        while (top && top->HasParent()) top = top->GetParent();
        for (const auto& [association, keys] : Hardware::Get().Partners(KeyOf(device)))
            for (const std::string& key : keys) {
                Core::DeviceFinder finder(top);
                finder.AddAttribute(ATTR_NAME_STUB_KEY, Core::AttributeValue(key));
                if (Common::shared_ptr<Core::Device> partner =
                        finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)) {
                    Link(association, self, partner);
                    if (Hardware::Get().LinksBothWays(KeyOf(device)))
                        Link(association, partner, self);
                }
            }
        return Core::OperationReturn();
    }

private:
    const std::string name_;
};

inline void RegisterStubOperations() {
    static std::once_flag once;
    std::call_once(once, [] {
        using Core::DeviceOperationRegistration;
        DeviceOperationRegistration::Declare<Schema::ModRoot, Discover<RootKind>>(
            ATTR_VALUE_TYPE_MOD_ROOT, true);
        DeviceOperationRegistration::Declare<Schema::ModRoot, Write<RootKind>>(
            ATTR_VALUE_TYPE_MOD_ROOT, true);
        const std::string server = "ATTR_VALUE_TYPE_STUB_SERVER";
        DeviceOperationRegistration::Declare<StubServer, Read<ServerKind>>(server, true);
        DeviceOperationRegistration::Declare<StubServer, Write<ServerKind>>(server, true);
        const std::string controller = "ATTR_VALUE_TYPE_STUB_CONTROLLER";
        DeviceOperationRegistration::Declare<StubController, Discover<ControllerKind>>(controller,
                                                                                       true);
        DeviceOperationRegistration::Declare<StubController, Read<ControllerKind>>(controller,
                                                                                   true);
        DeviceOperationRegistration::Declare<StubController, Read<ControllerKind, 15>>(controller,
                                                                                       true);
        DeviceOperationRegistration::Declare<StubController, Associate<ControllerKind>>(controller,
                                                                                        true);
        DeviceOperationRegistration::Declare<StubController, Write<ControllerKind>>(controller,
                                                                                    true);
        const std::string adapter = "ATTR_VALUE_TYPE_STUB_ADAPTER";
        DeviceOperationRegistration::Declare<StubAdapter, Discover<AdapterKind>>(adapter, true);
        DeviceOperationRegistration::Declare<StubAdapter, Read<AdapterKind>>(adapter, true);
        const std::string drive = "ATTR_VALUE_TYPE_STUB_DRIVE";
        DeviceOperationRegistration::Declare<StubDrive, SpareRead<DriveKind>>(drive, true);
        DeviceOperationRegistration::Declare<StubDrive, Read<DriveKind, 0>>(drive, true);
        DeviceOperationRegistration::Declare<StubDrive, Associate<DriveKind>>(drive, true);
        DeviceOperationRegistration::Declare<StubDrive, Write<DriveKind>>(drive, true);
    });
}

// A drive spec with a few attributes.
inline Spec DriveSpec(const std::string& key) {
    return Spec{"drive", key, Core::AttributeMap{{ATTR_NAME_SLOT, Core::AttributeValue(key)}}};
}

// Scripts a root with `controllers` controllers "c0".. each holding `drivesPerController` drives
// "c0d0"...
inline void ScriptControllers(int controllers, int drivesPerController) {
    std::vector<Spec> top;
    for (int c = 0; c < controllers; ++c) {
        const std::string key = std::string("c").append(std::to_string(c));
        top.push_back(
            Spec{"controller", key,
                 Core::AttributeMap{{ATTR_NAME_SLOT, Core::AttributeValue(std::to_string(c))}}});
        std::vector<Spec> drives;
        for (int d = 0; d < drivesPerController; ++d)
            drives.push_back(DriveSpec(std::string(key).append("d").append(std::to_string(d))));
        Hardware::Get().SetChildren(key, drives);
    }
    Hardware::Get().SetChildren("", top);
}

// The device below (or at) root whose key is key; empty when none.
inline Common::shared_ptr<Core::Device> FindKey(const Common::shared_ptr<Core::Device>& root,
                                                const std::string& key) {
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_STUB_KEY, Core::AttributeValue(key));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// Names of device's runnable operations, in list order.
inline std::vector<std::string> OperationNames(Core::Device& device) {
    std::vector<std::string> names;
    for (auto it = device.OperationsBegin(); it != device.OperationsEnd(); ++it)
        names.push_back((*it)->GetNameText());
    return names;
}

// Operation names of device's unavailable-operation records, in list order.
inline std::vector<std::string> RecordNames(Core::Device& device) {
    std::vector<std::string> names;
    for (auto it = device.UnavailableOperationsBegin(); it != device.UnavailableOperationsEnd();
         ++it)
        names.push_back((*it)->GetAttributeString(ATTR_NAME_OPERATION_NAME));
    return names;
}

// Keys of device's children, in list order.
inline std::vector<std::string> ChildKeys(Core::Device& device) {
    std::vector<std::string> keys;
    for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it)
        keys.push_back(KeyOf(**it));
    return keys;
}

}  // namespace stubtree
