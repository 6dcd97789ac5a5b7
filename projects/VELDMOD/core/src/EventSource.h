// Tree-change events. Core::EventSourceRegistry keeps (name, creator) entries (a second one under a
// name is dropped); Core::Initialize registers EVENT_SOURCE_VELDMOD_TREE_DELTA. Its source runs a
// poller thread per watched device that each interval reenumerates a private copy of the subtree
// and hands each subscriber an event per device that came or went and per attribute removed, added
// or changed, stamped ATTR_NAME_EVENT_TIME_STAMP.
// The interval (ms) starts unset (every 301 s); ATTR_NAME_POLL_INTERVAL_DELAY sets it, then only
// lowers it. A poller ends with its last subscriber or when its device leaves the tree.
// Thread-safety: the process-wide event-source mutex (the outermost lock) is held for a whole pass,
// so events arrive on the poller's thread with it held: ReceiveEvent must not unsubscribe its
// device's last subscriber nor wait for a thread that subscribes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/Thread.h"
#include "VELDMOD/core/src/AttributeSource.h"

class EventSourceCreatorBase;

namespace Core {

class Device;

// Base of every event source.
class EventSource {
public:
    virtual ~EventSource() = default;
};

// Receiver of events; held through a Common::shared_ptr while subscribed.
class EventSubscriber {
public:
    virtual ~EventSubscriber() = default;
    virtual void ReceiveEvent(AttributeSource& event) = 0;
};

// Event sources over the device tree.
class DeviceEventSource {
public:
    virtual ~DeviceEventSource() = default;
    // The source can watch device.
    virtual bool AcceptsDevice(Common::shared_ptr<Device> device) = 0;
    // Starts (or joins) the watch of device for subscriber; cookie is kept with the subscription
    // and released when it ends, never read.
    virtual void Subscribe(const AttributeMap& options, Common::shared_ptr<Device> device,
                           Common::shared_ptr<EventSubscriber> subscriber,
                           Common::shared_ptr<void> cookie) = 0;
    // Ends subscriber's watch of device; nothing when there is none.
    virtual void Unsubscribe(Common::shared_ptr<Device> device,
                             Common::shared_ptr<EventSubscriber> subscriber) = 0;
};

// Marker bases of the poller.
class EventPublisher {
public:
    virtual ~EventPublisher() = default;
};
class CloneConsumer {
public:
    virtual ~CloneConsumer() = default;
};

// The process-wide registry of named event sources.
class EventSourceRegistry {
public:
    // Appends (name, creator) unless name is registered; otherwise creator is dropped.
    static void Register(const std::string& name,
                         Common::shared_ptr<EventSourceCreatorBase> creator);
    // The creator registered under name; empty when none.
    static Common::shared_ptr<EventSourceCreatorBase> Find(const std::string& name);
    static std::size_t Size();
};

}  // namespace Core

// Factory of one event source class.
class EventSourceCreatorBase {
public:
    virtual ~EventSourceCreatorBase() = default;
    // A new source, owned by the returned handle.
    virtual Common::shared_ptr<Core::EventSource> Create() const = 0;
};

template <class T>
class EventSourceCreator : public EventSourceCreatorBase {
public:
    Common::shared_ptr<Core::EventSource> Create() const override {
        return Common::shared_ptr<Core::EventSource>(new T());
    }
};

// The comparison of an old and a new state of a subtree.
class EventDelta {
public:
    virtual ~EventDelta() = default;
    // Hands subscriber the events that lead from oldDevice's subtree to newDevice's (either may be
    // empty): a device only in the new state is new, only in the old one deleted, in both (by
    // IsSameDevice) compared attribute by attribute; then the children, in the old order, each with
    // the first not yet taken new child that is the same device, then the new children left.
    void Compare(const Common::shared_ptr<Core::Device>& oldDevice,
                 const Common::shared_ptr<Core::Device>& newDevice,
                 Core::EventSubscriber& subscriber);

private:
    void DeviceEvent(Core::Device& device, const char* qualifier,
                     Core::EventSubscriber& subscriber);
    void ChangedEvent(Core::Device& device, const std::string& name,
                      const Core::AttributeValue* oldValue, const Core::AttributeValue* newValue,
                      Core::EventSubscriber& subscriber);
    void AddCommon(Core::AttributeSource& event, Core::Device& device, const char* qualifier);
};

// The list of (subscriber, cookie) pairs of one watched device.
using EventSubscriberList =
    Common::list<Common::pair<Common::shared_ptr<Core::EventSubscriber>, Common::shared_ptr<void>>>;

// The polling loop of one watched device.
class EventPollerThread : public Common::Synchronization::Threadable,
                          public EventDelta,
                          public Core::AttributePublisher,
                          public Core::EventPublisher,
                          public Core::CloneConsumer {
public:
    EventPollerThread(std::shared_ptr<std::atomic<bool>> running,
                      const std::atomic<std::uint32_t>* interval,
                      Common::shared_ptr<Core::Device> watched,
                      std::shared_ptr<EventSubscriberList> subscribers);

    // Copies the tree, then polls while running and the watched device is in a tree (or a root).
    void Run() override;
    void OnRunEnd() override {}

private:
    // Until the interval has passed (in whole seconds), sleeping 500 ms at a time; ends at once
    // when running turns false.
    void Wait();
    bool IsWatched();
    bool IsRunning() const { return running_->load(); }

    std::shared_ptr<std::atomic<bool>> running_;
    const std::atomic<std::uint32_t>* interval_;
    Common::shared_ptr<Core::Device> watched_;
    std::shared_ptr<EventSubscriberList> subscribers_;
};

class EventSourceVELDModTreeDelta : public Core::DeviceEventSource, public Core::EventSource {
public:
    // The interval before any subscription set one (milliseconds).
    static constexpr std::uint32_t kIntervalNotSet = 300001;

    EventSourceVELDModTreeDelta() = default;
    EventSourceVELDModTreeDelta(const EventSourceVELDModTreeDelta&) = delete;
    EventSourceVELDModTreeDelta& operator=(const EventSourceVELDModTreeDelta&) = delete;
    // Stops and joins the pollers still running.
    ~EventSourceVELDModTreeDelta() override;

    // True for a tree's root (Schema::ModRoot).
    bool AcceptsDevice(Common::shared_ptr<Core::Device> device) override;
    void Subscribe(const Core::AttributeMap& options, Common::shared_ptr<Core::Device> device,
                   Common::shared_ptr<Core::EventSubscriber> subscriber,
                   Common::shared_ptr<void> cookie) override;
    // Removes subscriber's first pair; the last one leaving stops and joins the device's poller.
    void Unsubscribe(Common::shared_ptr<Core::Device> device,
                     Common::shared_ptr<Core::EventSubscriber> subscriber) override;

    std::uint32_t GetPollInterval() const { return interval_.load(); }
    // Watched devices.
    std::size_t SubscriptionCount();

private:
    struct Record;

    std::atomic<std::uint32_t> interval_{kIntervalNotSet};
    Common::list<std::shared_ptr<Record>> subscriptions_;
};
