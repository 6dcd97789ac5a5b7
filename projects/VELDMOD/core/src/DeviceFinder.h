// Core::DeviceFinder: finds devices by what they carry, from a start device DIRECTION_UP (the
// device, then its parents to the root) or DIRECTION_DOWN (the device, then descendants depth
// first, each before its children); any other direction examines the start alone. A device matches
// when it carries every criterion attribute with an equal text (adding a name again replaces it),
// offers every required operation, holds every required association and passes every added test.
// Devices marked deleted, and all reached through them, are invisible; DeletedDeviceFinder's
// FindAll sees them.
// Thread-safety: a search holds the start device's tree mutex; a finder belongs to one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"

namespace Core {

class DeviceFinder {
public:
    static constexpr std::int32_t DIRECTION_UP = 1;
    static constexpr std::int32_t DIRECTION_DOWN = 2;

    // No criteria.
    explicit DeviceFinder(Common::shared_ptr<Device> start);
    virtual ~DeviceFinder() = default;

    // The device must carry the attribute with that value's text.
    void AddAttribute(const Attribute& criterion);
    void AddAttribute(const std::string& name, const AttributeValue& value) {
        AddAttribute(Attribute(name, value));
    }
    // The device must offer the operation.
    void AddOperationName(const std::string& operationName);
    // The device must hold an association of that name.
    void AddAssociationName(const std::string& associationName);
    // The device must pass test, asked after every other criterion (for what no exact attribute
    // value says: one of several values, a flag that must be off).
    void AddTest(std::function<bool(const Device&)> test);

    // The first matching device in search order; empty when none.
    Common::shared_ptr<Device> FindFirst(std::int32_t direction);
    // Appends every matching device, in search order, to found.
    void FindAll(DeviceList& found, std::int32_t direction);
    // The match test (attributes, then operations, then associations).
    bool Matches(const Common::shared_ptr<Device>& device);

protected:
    // Appends the matches reached from device in direction.
    virtual void FindAllFrom(const Common::shared_ptr<Device>& device, DeviceList& found,
                             std::int32_t direction);
    void Walk(const Common::shared_ptr<Device>& device, DeviceList& found, std::int32_t direction,
              bool skipDeleted);

private:
    Common::shared_ptr<Device> FirstFrom(const Common::shared_ptr<Device>& device,
                                         std::int32_t direction);

    Common::shared_ptr<Device> start_;
    AttributeMap attributes_;
    // The texts of attributes_'s values, in its order (made at the first match test).
    std::vector<std::string> criterionTexts_;
    // The names' keys (AttributeNameKey), beside their texts.
    std::vector<std::uint64_t> criterionKeys_;
    Common::list<std::string> operationNames_;
    Common::list<std::string> associationNames_;
    std::vector<std::function<bool(const Device&)>> tests_;
};

// A finder whose FindAll also lists devices marked deleted (FindFirst stays the base's).
class DeletedDeviceFinder : public DeviceFinder {
public:
    explicit DeletedDeviceFinder(Common::shared_ptr<Device> start) : DeviceFinder(start) {}

protected:
    void FindAllFrom(const Common::shared_ptr<Device>& device, DeviceList& found,
                     std::int32_t direction) override;
};

// The devices at or below start that have ATTR_NAME_TYPE, each before its children, in the list
// of their type's text: one walk that answers the downward search of every type at once. With
// skipDeleted a device marked deleted hides its subtree, as the finder's walk does; without it,
// marked devices are listed too. The caller holds the tree mutex.
using DevicesByType = std::map<std::string, std::vector<Common::shared_ptr<Device>>, std::less<>>;
void ListDevicesByType(const Common::shared_ptr<Device>& start, bool skipDeleted,
                       DevicesByType& lists);

}  // namespace Core
