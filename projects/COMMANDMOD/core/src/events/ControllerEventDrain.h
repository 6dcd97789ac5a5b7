// ControllerEventDrain: reads a controller's event queue, on a thread of its own, and hands each
// line of console text to a callback, until the queue is idle or the owner stops it.
//
// The drain repeats the notify-on-event read (BMIC D0h, parameter 18001h, never cached) on the
// controller's BMICDevice transport and reads the NOTIFY_ON_EVENT reply through the structure
// catalogue: class 11 is a text line (sMessage up to its first NUL, at most 80 characters) for
// the callback; other non-zero classes are dropped; class 0 with sub-class 0 and detail 0 to 2 is
// an idle queue, which ends the drain when stopWhenIdle is set and otherwise pauses it 500 ms.
// A failed read ends the drain when stopWhenIdle is set and is repeated otherwise.
//
// Stop clears keepGoing, sends the cancel command (D1h, no data) once so that an outstanding
// notify returns, and waits until the drain has left its loop. A Stop that comes before the drain
// is running sends nothing; the drain then ends at its first idle answer or failed read, as if
// stopWhenIdle were set, so no owner waits forever for a drain that was told to stop.
//
// Lifecycle: the owner fills device, callback, userData and stopWhenIdle, calls Start (or runs
// Run on a thread of its own), may call Stop, then Join, then reads what the callback collected.
//
// Thread-safety: the owner and the drain thread share the context; the flags are atomic and the
// start / stop handshake takes the context's mutex. The callback runs on the drain thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "COMMON/inc/SharedPtr.h"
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

    std::mutex mutex_;
    std::condition_variable ended_;
    bool stopRequested_ = false;
    Body body_{this};
};
