#include "VELDMOD/core/src/EventSource.h"

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "COMMON/src/Time.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"

namespace {

using Common::Synchronization::ScopedMutexLock;
using Common::Synchronization::TableMutex;

// Shared by every tree-delta source; the outermost lock of the library.
Common::Synchronization::EventSourceMutex& EventSourceMutex() {
    static Common::Synchronization::EventSourceMutex mutex;
    return mutex;
}

struct RegistryEntry {
    std::string name;
    Common::shared_ptr<EventSourceCreatorBase> creator;
};

struct Registry {
    TableMutex mutex;
    Common::list<RegistryEntry> entries;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The poller's policy: discovery, reads and write evaluation (deferred), no associations, children
// not found again leave.
class PollerPolicy : public Core::Device::ReenumeratePredicate {
public:
    bool ShouldAssociate(Common::shared_ptr<Core::Device>, const std::string&) override {
        return false;
    }
    bool DeferWriteOperations() override { return true; }
};

std::int64_t WholeSeconds(std::chrono::steady_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

std::string EventTimeStamp() {
    const auto now = Platform::Services::GetClock().Now();
    return Common::time(std::chrono::system_clock::to_time_t(now)).ToString();
}

void SetUnlessEmpty(Core::AttributeSource& event, const std::string& name,
                    const Core::AttributeValue& value) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(event, Core::Attribute(name, value));
}

}  // namespace

// ---- registry ----

void Core::EventSourceRegistry::Register(const std::string& name,
                                         Common::shared_ptr<EventSourceCreatorBase> creator) {
    Registry& registry = TheRegistry();
    ScopedMutexLock<TableMutex> lock(registry.mutex);
    for (const RegistryEntry& entry : registry.entries)
        if (entry.name == name) return;
    registry.entries.PushBack(RegistryEntry{name, creator});
}

Common::shared_ptr<EventSourceCreatorBase> Core::EventSourceRegistry::Find(
    const std::string& name) {
    Registry& registry = TheRegistry();
    ScopedMutexLock<TableMutex> lock(registry.mutex);
    for (const RegistryEntry& entry : registry.entries)
        if (entry.name == name) return entry.creator;
    return Common::shared_ptr<EventSourceCreatorBase>();
}

std::size_t Core::EventSourceRegistry::Size() {
    Registry& registry = TheRegistry();
    ScopedMutexLock<TableMutex> lock(registry.mutex);
    return registry.entries.Size();
}

// ---- comparison ----

void EventDelta::AddCommon(Core::AttributeSource& event, Core::Device& device,
                           const char* qualifier) {
    SetUnlessEmpty(event, ATTR_NAME_EVENT_TIME_STAMP, Core::AttributeValue(EventTimeStamp()));
    SetUnlessEmpty(event, ATTR_NAME_TYPE, device.GetAttribute(ATTR_NAME_TYPE));
    SetUnlessEmpty(event, ATTR_NAME_EVENT_QUALIFIER, Core::AttributeValue(qualifier));
    SetUnlessEmpty(event, ATTR_NAME_UNIQUE_ID, device.GetAttribute(ATTR_NAME_UNIQUE_ID));
}

void EventDelta::DeviceEvent(Core::Device& device, const char* qualifier,
                             Core::EventSubscriber& subscriber) {
    Core::AttributeSource event;
    for (auto it = device.AttributesBegin(); it != device.AttributesEnd(); ++it)
        SetUnlessEmpty(event, it->first, it->second);
    AddCommon(event, device, qualifier);
    subscriber.ReceiveEvent(event);
}

void EventDelta::ChangedEvent(Core::Device& device, const std::string& name,
                              const Core::AttributeValue* oldValue,
                              const Core::AttributeValue* newValue,
                              Core::EventSubscriber& subscriber) {
    Core::AttributeSource event;
    AddCommon(event, device, ATTR_VALUE_EVENT_QUALIFIER_CHANGED_DEVICE);
    SetUnlessEmpty(event, ATTR_NAME_ATTR_NAME, Core::AttributeValue(name));
    if (oldValue) SetUnlessEmpty(event, ATTR_NAME_OLD_VALUE, *oldValue);
    if (newValue) SetUnlessEmpty(event, ATTR_NAME_NEW_VALUE, *newValue);
    subscriber.ReceiveEvent(event);
}

void EventDelta::Compare(const Common::shared_ptr<Core::Device>& oldDevice,
                         const Common::shared_ptr<Core::Device>& newDevice,
                         Core::EventSubscriber& subscriber) {
    if (!oldDevice && !newDevice) return;
    if (!oldDevice) {
        DeviceEvent(*newDevice, ATTR_VALUE_EVENT_QUALIFIER_NEW_DEVICE, subscriber);
    } else if (!newDevice) {
        DeviceEvent(*oldDevice, ATTR_VALUE_EVENT_QUALIFIER_DELETED_DEVICE, subscriber);
    } else if (oldDevice->IsSameDevice(*newDevice)) {
        for (auto it = oldDevice->AttributesBegin(); it != oldDevice->AttributesEnd(); ++it) {
            const Core::AttributeValue* now = newDevice->FindAttribute(it->first);
            if (!now)
                ChangedEvent(*oldDevice, it->first, &it->second, nullptr, subscriber);
            else if (!it->second.Equals(*now))
                ChangedEvent(*oldDevice, it->first, &it->second, now, subscriber);
        }
        for (auto it = newDevice->AttributesBegin(); it != newDevice->AttributesEnd(); ++it)
            if (!oldDevice->HasAttribute(it->first))
                ChangedEvent(*newDevice, it->first, nullptr, &it->second, subscriber);
    }

    std::vector<Common::shared_ptr<Core::Device>> unmatched;
    if (newDevice)
        for (auto it = newDevice->ChildrenBegin(); it != newDevice->ChildrenEnd(); ++it)
            unmatched.push_back(*it);
    if (oldDevice) {
        for (auto it = oldDevice->ChildrenBegin(); it != oldDevice->ChildrenEnd(); ++it) {
            const Common::shared_ptr<Core::Device> before = *it;
            Common::shared_ptr<Core::Device> partner;
            for (auto candidate = unmatched.begin(); candidate != unmatched.end(); ++candidate)
                if (before && *candidate && before->IsSameDevice(**candidate)) {
                    partner = *candidate;
                    unmatched.erase(candidate);
                    break;
                }
            Compare(before, partner, subscriber);
        }
    }
    for (const auto& added : unmatched)
        Compare(Common::shared_ptr<Core::Device>(), added, subscriber);
}

// ---- poller ----

EventPollerThread::EventPollerThread(std::shared_ptr<std::atomic<bool>> running,
                                     const std::atomic<std::uint32_t>* interval,
                                     Common::shared_ptr<Core::Device> watched,
                                     std::shared_ptr<EventSubscriberList> subscribers)
    : running_(std::move(running)),
      interval_(interval),
      watched_(std::move(watched)),
      subscribers_(std::move(subscribers)) {}

bool EventPollerThread::IsWatched() {
    ScopedMutexLock<Core::Device::TreeMutex> lock(*watched_->GetTreeMutex());
    return watched_->HasParent() ||
           watched_->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_MOD_ROOT);
}

void EventPollerThread::Wait() {
    Platform::Clock& clock = Platform::Services::GetClock();
    const std::int64_t start = WholeSeconds(clock.SteadyNow());
    while (IsRunning()) {
        const std::int64_t elapsed = WholeSeconds(clock.SteadyNow()) - start;
        if (elapsed >= 0 && static_cast<std::uint64_t>(elapsed) * 1000 >= interval_->load()) return;
        clock.SleepMilliseconds(500);
    }
}

void EventPollerThread::Run() {
    Core::DeviceFinder rootFinder(watched_);
    rootFinder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_MOD_ROOT));
    const Common::shared_ptr<Core::Device> root =
        rootFinder.FindFirst(Core::DeviceFinder::DIRECTION_UP);
    // A device outside any tree has nothing to poll.
    if (!root) return;
    const Common::shared_ptr<Core::Device> copy = root->CloneTree();
    std::string watchedId;
    {
        ScopedMutexLock<Core::Device::TreeMutex> lock(*watched_->GetTreeMutex());
        watchedId = watched_->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    }
    Core::DeviceFinder finder(copy);
    finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(watchedId));
    const Common::shared_ptr<Core::Device> mine =
        finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);

    while (mine && IsRunning() && IsWatched()) {
        Wait();
        if (!IsRunning() || !IsWatched()) break;
        ScopedMutexLock<Common::Synchronization::EventSourceMutex> lock(EventSourceMutex());
        // Unsubscribe may have stopped the poller while it waited for the mutex.
        if (!IsRunning()) break;
        const Common::shared_ptr<Core::Device> before = mine->CloneTree();
        PollerPolicy policy;
        mine->Reenumerate(policy);
        for (const auto& entry : *subscribers_)
            if (entry.first) Compare(before, mine, *entry.first);
        before->Reset();
    }
    if (copy) copy->Reset();
}

// ---- source ----

struct EventSourceVELDModTreeDelta::Record {
    std::shared_ptr<std::atomic<bool>> running;
    Common::shared_ptr<Core::Device> watched;
    std::shared_ptr<EventSubscriberList> subscribers;
    std::unique_ptr<EventPollerThread> poller;
    std::unique_ptr<Common::Synchronization::Thread> thread;

    // Waits for the poller to end (never with the event-source mutex held).
    void Finish() {
        if (thread) thread->Join();
        thread.reset();
        poller.reset();
    }
};

EventSourceVELDModTreeDelta::~EventSourceVELDModTreeDelta() {
    std::vector<std::shared_ptr<Record>> stopped;
    {
        ScopedMutexLock<Common::Synchronization::EventSourceMutex> lock(EventSourceMutex());
        for (const auto& record : subscriptions_) {
            record->running->store(false);
            stopped.push_back(record);
        }
        subscriptions_.Clear();
    }
    // The pollers read this source's interval: they must end before it goes.
    for (const auto& record : stopped) record->Finish();
}

bool EventSourceVELDModTreeDelta::AcceptsDevice(Common::shared_ptr<Core::Device> device) {
    ScopedMutexLock<Common::Synchronization::EventSourceMutex> lock(EventSourceMutex());
    return dynamic_cast<Schema::ModRoot*>(device.Get()) != nullptr;
}

void EventSourceVELDModTreeDelta::Subscribe(const Core::AttributeMap& options,
                                            Common::shared_ptr<Core::Device> device,
                                            Common::shared_ptr<Core::EventSubscriber> subscriber,
                                            Common::shared_ptr<void> cookie) {
    if (!device) return;
    ScopedMutexLock<Common::Synchronization::EventSourceMutex> lock(EventSourceMutex());
    // An absent, empty or 0 option leaves the interval alone: 0 would poll without pause.
    unsigned int requested = 0;
    auto option = options.Find(ATTR_NAME_POLL_INTERVAL_DELAY);
    if (option != options.End()) Common::ParseUInt32(requested, option->second.ToString());
    const std::uint32_t current = interval_.load();
    if (requested != 0 && (current == kIntervalNotSet || requested < current))
        interval_.store(requested);

    const EventSubscriberList::value_type pair(subscriber, cookie);
    for (const auto& record : subscriptions_)
        if (device->IsSameDevice(*record->watched)) {
            record->subscribers->PushBack(pair);
            return;
        }
    auto record = std::make_shared<Record>();
    record->running = std::make_shared<std::atomic<bool>>(true);
    record->watched = device;
    record->subscribers = std::make_shared<EventSubscriberList>();
    record->subscribers->PushBack(pair);
    record->poller = std::make_unique<EventPollerThread>(record->running, &interval_, device,
                                                         record->subscribers);
    record->thread = std::make_unique<Common::Synchronization::Thread>(record->poller.get());
    subscriptions_.PushBack(record);
}

void EventSourceVELDModTreeDelta::Unsubscribe(
    Common::shared_ptr<Core::Device> device, Common::shared_ptr<Core::EventSubscriber> subscriber) {
    if (!device) return;
    std::shared_ptr<Record> stopped;
    {
        ScopedMutexLock<Common::Synchronization::EventSourceMutex> lock(EventSourceMutex());
        for (auto it = subscriptions_.Begin(); it != subscriptions_.End(); ++it) {
            const std::shared_ptr<Record> record = *it;
            if (!device->IsSameDevice(*record->watched)) continue;
            EventSubscriberList& subscribers = *record->subscribers;
            for (auto entry = subscribers.Begin(); entry != subscribers.End(); ++entry)
                if (entry->first.Get() == subscriber.Get()) {
                    subscribers.Erase(entry);
                    break;
                }
            if (subscribers.Empty()) {
                record->running->store(false);
                subscriptions_.Erase(it);
                stopped = record;
            }
            break;
        }
    }
    if (stopped) stopped->Finish();
}

std::size_t EventSourceVELDModTreeDelta::SubscriptionCount() {
    ScopedMutexLock<Common::Synchronization::EventSourceMutex> lock(EventSourceMutex());
    return subscriptions_.Size();
}
