// The process-wide objects every reenumeration shares (Reenumeration.cpp also defines the
// reenumeration itself, members of Core::Device):
// - DefaultReenumerateContext: phase 1, no settings; every operation gets it back after a
//   reenumeration handed it its own context.
// - GlobalDeviceEventPublisher: told about every device before it is reenumerated.
// Thread-safety: the publisher's mutex is held only to copy or change the subscriber list, never
// while calling a subscriber. The default context never changes after load.
#pragma once

#include <mutex>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/Synchronization.h"

namespace Core {

class Device;
class ReenumerateContext;

// Receives each device that is about to be reenumerated.
class DeviceEventSubscriber {
public:
    virtual ~DeviceEventSubscriber() = default;
    virtual void ReceiveDeviceEvent(Common::shared_ptr<Device> device) = 0;
};

class DeviceEventPublisher {
public:
    virtual ~DeviceEventPublisher() = default;
    // Appends subscriber.
    void Subscribe(Common::shared_ptr<DeviceEventSubscriber> subscriber);
    // Removes the first entry holding that subscriber object.
    void Unsubscribe(const Common::shared_ptr<DeviceEventSubscriber>& subscriber);
    // Hands device to every subscriber, in the order subscribed.
    void Publish(const Common::shared_ptr<Device>& device);

private:
    Common::Synchronization::LeafMutex mutex_;
    Common::list<Common::shared_ptr<DeviceEventSubscriber>> subscribers_;
};

extern const Common::shared_ptr<ReenumerateContext> DefaultReenumerateContext;
extern const Common::shared_ptr<DeviceEventPublisher> GlobalDeviceEventPublisher;

}  // namespace Core
