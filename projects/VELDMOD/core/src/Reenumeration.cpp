#include "VELDMOD/core/src/Reenumeration.h"

#include <vector>

#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/ReenumerateContext.h"

namespace Core {

const Common::shared_ptr<Common::Synchronization::ProcessMutex> ReenumerationMutex(
    new Common::Synchronization::ProcessMutex());
const Common::shared_ptr<ReenumerateContext> DefaultReenumerateContext(new ReenumerateContext(1));
const Common::shared_ptr<DeviceEventPublisher> GlobalDeviceEventPublisher(
    new DeviceEventPublisher());

void DeviceEventPublisher::Subscribe(Common::shared_ptr<DeviceEventSubscriber> subscriber) {
    if (!subscriber) return;
    std::lock_guard<std::mutex> lock(mutex_);
    subscribers_.PushBack(subscriber);
}

void DeviceEventPublisher::Unsubscribe(
    const Common::shared_ptr<DeviceEventSubscriber>& subscriber) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = subscribers_.Begin(); it != subscribers_.End(); ++it)
        if (it->Get() == subscriber.Get()) {
            subscribers_.Erase(it);
            return;
        }
}

void DeviceEventPublisher::Publish(const Common::shared_ptr<Device>& device) {
    std::vector<Common::shared_ptr<DeviceEventSubscriber>> subscribers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        subscribers.assign(subscribers_.Begin(), subscribers_.End());
    }
    for (const auto& subscriber : subscribers) subscriber->ReceiveDeviceEvent(device);
}

}  // namespace Core
