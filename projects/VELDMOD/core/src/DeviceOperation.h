// Core::DeviceOperation: everything the system does to a device. Arguments are tagged entries (tag,
// (name, value)) in the order set; a filter (pFilterImpl) guards it; GetCapability describes its
// parameters. The base visit hands it to the device's accept, which calls the class's visitor
// (Schema::Visitor*) when implemented, else answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
// EnAction is a 32-bit bit set: as action mask the reenumeration passes (1 or 2 top-down, 4
// association, 8 bottom-up; masks in use 0, 7, 15); as argument tag 8 absolute, 1 relative on, 4
// relative off, 2 the browser's second group. Name lookups see the first entry whatever its tag.
// Thread-safety: no locks; one thread per object, arguments live for one run. Take a fresh object
// per device or caller from the registry's creators, so arguments never cross threads.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Core {

class Capability;
class Device;
class Filter;
class ReenumerateContext;

// A visitor of devices; its base visit dispatches through the device's accept.
class VisitorDevice {
public:
    virtual ~VisitorDevice() = default;
    // Hands this visitor to device.accept, which picks the class-specific visit.
    virtual OperationReturn visit(Device& device);
};

// Marker base of the operations that publish discovered devices.
class DevicePublisher {
public:
    virtual ~DevicePublisher() = default;
};

class DeviceOperation : public VisitorDevice, public AttributePublisher, public DevicePublisher {
public:
    using EnAction = std::uint32_t;
    // Argument tags.
    static constexpr EnAction ACTION_RELATIVE_ON = 1;
    static constexpr EnAction ACTION_SECOND_GROUP = 2;
    static constexpr EnAction ACTION_RELATIVE_OFF = 4;
    static constexpr EnAction ACTION_ABSOLUTE = 8;
    // Action mask bits (reenumeration passes).
    static constexpr EnAction PASS_TOP_DOWN = 1 | 2;
    static constexpr EnAction PASS_ASSOCIATION = 4;
    static constexpr EnAction PASS_BOTTOM_UP = 8;

    // Operation kinds (GetKind).
    static constexpr int KIND_READ = 0;
    static constexpr int KIND_ON_REQUEST = 1;
    static constexpr int KIND_DISCOVERY = 2;
    static constexpr int KIND_ASSOCIATION = 3;

    using Argument = Common::pair<EnAction, Attribute>;
    using ArgumentList = Common::list<Argument>;

    // No arguments, empty context handle.
    explicit DeviceOperation(EnAction action);
    ~DeviceOperation() override;
    DeviceOperation(const DeviceOperation&) = delete;
    DeviceOperation& operator=(const DeviceOperation&) = delete;

    // The operation's parameters on device; the base answers a new, empty plain capability.
    virtual Common::shared_ptr<Capability> GetCapability(Common::shared_ptr<Device> device);
    // The operation's OPERATION_* name.
    virtual const char* GetName() const = 0;
    // KIND_READ, KIND_ON_REQUEST, KIND_DISCOVERY or KIND_ASSOCIATION.
    virtual int GetKind() const = 0;
    // A new filter for the precondition; the base answers a Core::NullFilter.
    virtual Common::shared_ptr<Filter> pFilterImpl() const;

    // What a run needs of the controller owning its device, which the write frame asks before it
    // sends anything: Nothing; LastRead, the controller's last read read it (a change goes by what
    // the controller holds); Answer, only that it answers (a write that gives up what this process
    // holds, a logout, runs on a controller whose read failed). The base: LastRead for an operation
    // a user asks for (KIND_ON_REQUEST), Nothing for the others; a read on request says Nothing.
    enum class ControllerNeed { Nothing, LastRead, Answer };
    virtual ControllerNeed NeedOfController() const;

    // The action mask given at construction.
    EnAction GetAction() const { return action_; }
    // GetName as std::string (empty for a null name).
    std::string GetNameText() const;

    // Removes an entry equal in tag, name and value, then appends entry at the end.
    void SetAttribute(const Argument& entry);
    void SetAttribute(EnAction tag, const std::string& name, const AttributeValue& value) {
        SetAttribute(Argument(tag, Attribute(name, value)));
    }
    // Removes the first entry equal in tag, name and value; nothing when none matches.
    void RemoveAttribute(const Argument& entry);
    // Value of the first entry of that name, whatever its tag; an empty-text value when none.
    AttributeValue GetAttribute(const std::string& name) const;
    // Text of the first entry's value; empty text when none.
    std::string GetAttributeString(const std::string& name) const;
    bool HasAttribute(const std::string& name) const;
    // The parameter's text as a decimal number (blanks, optional sign, digits; absent reads 0);
    // the 8-bit form keeps the low 8 bits (300 reads 44).
    std::uint8_t GetAttributeAsUInt8(const std::string& name) const;
    std::uint16_t GetAttributeAsUInt16(const std::string& name) const;
    std::uint64_t GetAttributeAsUInt64(const std::string& name) const;
    // HasAttribute and the first entry's text equals text.
    bool AttributeEquals(const std::string& name, const std::string& text) const;
    // As above; a null text counts as the empty text.
    bool AttributeEquals(const std::string& name, const char* text) const {
        return AttributeEquals(name, std::string(text ? text : ""));
    }
    void ClearAttributes();
    // Entries in the order set.
    ArgumentList::const_iterator AttributesBegin() const { return arguments_.Begin(); }
    ArgumentList::const_iterator AttributesEnd() const { return arguments_.End(); }
    std::size_t ArgumentCount() const { return arguments_.Size(); }

    // Fills missing arguments from GetCapability(device): 0 all present or defaulted, 1 some
    // absolute parameter had neither value nor default, 2 some given value is not an allowed
    // instance (2 wins over 1).
    std::int32_t ApplyCapabilityDefaults(Common::shared_ptr<Device> device);
    // As above, from a capability tree the caller already built (so that one tree serves both
    // the defaults and the caller's own checks).
    std::int32_t ApplyCapabilityDefaults(const Capability& capability);

    // Shares (does not copy) the context handle.
    void SetReenumerateContext(Common::shared_ptr<ReenumerateContext> context);
    Common::shared_ptr<ReenumerateContext> GetReenumerateContext() const;

private:
    const Argument* FindFirst(const std::string& name) const;

    EnAction action_;
    ArgumentList arguments_;
    Common::shared_ptr<ReenumerateContext> context_;
};

}  // namespace Core
