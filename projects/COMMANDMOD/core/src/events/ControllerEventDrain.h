// ControllerEventDrain: reads a controller's event queue (BMIC D0h, never cached) on a thread of
// its own and hands each console text line to a callback until the queue is idle or the owner stops
// it. With stopWhenIdle an idle answer or failed read ends it; otherwise idle pauses 500 ms and a
// failure repeats.
// Stop clears keepGoing, sends the cancel (D1h) once so an outstanding notify returns, and waits
// for the loop; a Stop before the drain runs sends nothing and the drain ends at its first idle
// answer or failure, so no owner waits forever.
// Owner: fill device, callback, userData, stopWhenIdle; Start (or Run on its own thread); maybe
// Stop; Join; read the results. Thread-safety: flags atomic, the handshake under the context's
// mutex; the callback runs on the drain thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/Thread.h"

namespace Core {
class Device;
}

struct ControllerEventDrain {
    // Receives one text line: (userData, text, length); the text is not NUL-terminated.
    using Callback = void (*)(void* userData, const char* text, std::size_t length);

    static constexpr std::uint16_t kTextClass = 11;
    static constexpr std::uint32_t kIdlePauseMilliseconds = 500;

    ControllerEventDrain();
    ~ControllerEventDrain();
    ControllerEventDrain(const ControllerEventDrain&) = delete;
    ControllerEventDrain& operator=(const ControllerEventDrain&) = delete;

    // The thread body: drains until told to stop; returns the context.
    static ControllerEventDrain* Run(ControllerEventDrain* context);
    // Ends a running drain (see the header paragraph); returns when it has ended or was not
    // running.
    static void Stop(ControllerEventDrain* context);

    // Starts Run on a new thread (keepGoing set); false when a thread is already there or none
    // could start.
    bool Start();
    // Waits for the drain thread and forgets it.
    void Join();

    Common::shared_ptr<Core::Device> device;  // the controller
    Callback callback = nullptr;              // may be null: lines are read and dropped
    void* userData = nullptr;
    std::atomic<bool> running{false};       // written by the drain
    std::atomic<bool> received{false};      // at least one line was delivered
    std::atomic<bool> keepGoing{true};      // the drain loops while set
    std::atomic<bool> stopWhenIdle{false};  // end at the first idle answer or failed read
    std::unique_ptr<Common::Synchronization::Thread> thread;  // the drain thread; null when none

private:
    struct Body : Common::Synchronization::Threadable {
        explicit Body(ControllerEventDrain* owner) : context(owner) {}
        void Run() override { ControllerEventDrain::Run(context); }
        ControllerEventDrain* context;
    };

    Common::Synchronization::LeafMutex mutex_;
    Common::Synchronization::Condition ended_;
    bool stopRequested_ = false;
    Body body_{this};
};
