// A worker thread that runs one job at a time when asked and reports back. The worker's Run loops
// `while (Execute()) { one job }`; the owner Start()s and WaitReady()s; a requester sets the job's
// inputs and RunJob() returns once the job is done; Stop() waits for the thread. Execute signals
// "ready", waits for "run" and answers the keep-running flag, so each job runs on the worker and
// inputs and outputs are ordered by the events. One requester at a time. A derived worker calls
// Stop in its own destructor (the base's is too late for its members).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "COMMON/src/Synchronization.h"
#include "LIBKVTCOMMON/src/Threads.h"

namespace KVTCOMMON {

// A manual-reset event: stays signalled until Reset.
class Event {
public:
    void Set();
    void Reset();
    // Waits without limit until signalled; true.
    bool Wait();
    // Waits up to milliseconds; true when signalled.
    bool WaitFor(int milliseconds);
    bool IsSet();

private:
    Common::Synchronization::NestedLeafMutex mutex_;
    Common::Synchronization::Condition changed_;
    bool signalled_ = false;
};

// The worker's control block.
struct SynchronousProcessEvents {
    Event ready;
    Event run;
    std::atomic<bool> keepRunning{true};
    ThreadRecord* thread = nullptr;  // null until started, again after Stop
};

class SynchronousProcess : public Threadable {
public:
    SynchronousProcess();
    SynchronousProcess(const SynchronousProcess&) = delete;
    SynchronousProcess& operator=(const SynchronousProcess&) = delete;
    // Stops a worker that still runs.
    ~SynchronousProcess() override;

    // Worker side: reports ready, waits for the next request; false when asked to stop.
    bool Execute();

    // Starts the worker thread (nothing when it runs already).
    void Start();
    // Waits for the worker's ready report and consumes it; true when it came.
    bool WaitReady();
    // Has the worker run one job and waits until it is done.
    void RunJob();
    // Asks the worker to leave its loop (after a running job) and waits for its thread.
    void Stop();
    bool IsStarted() const { return events_->thread != nullptr; }

private:
    std::unique_ptr<SynchronousProcessEvents> events_;
};

// The executor's start: starts the worker thread.
void StartCommandExecutor(SynchronousProcess& worker);
// Waits for the worker's ready report and consumes it; true when the wait succeeded.
bool WaitCommandExecutorReady(SynchronousProcess& worker);

}  // namespace KVTCOMMON
