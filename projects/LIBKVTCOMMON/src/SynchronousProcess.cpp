#include "LIBKVTCOMMON/src/SynchronousProcess.h"

#include <chrono>

namespace KVTCOMMON {

void Event::Set() {
    {
        std::lock_guard<Common::Synchronization::NestedLeafMutex> lock(mutex_);
        signalled_ = true;
    }
    changed_.notify_all();
}

void Event::Reset() {
    std::lock_guard<Common::Synchronization::NestedLeafMutex> lock(mutex_);
    signalled_ = false;
}

bool Event::Wait() {
    std::unique_lock<Common::Synchronization::NestedLeafMutex> lock(mutex_);
    changed_.wait(lock, [this] { return signalled_; });
    return true;
}

bool Event::WaitFor(int milliseconds) {
    std::unique_lock<Common::Synchronization::NestedLeafMutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [this] { return signalled_; });
}

bool Event::IsSet() {
    std::lock_guard<Common::Synchronization::NestedLeafMutex> lock(mutex_);
    return signalled_;
}

SynchronousProcess::SynchronousProcess() : events_(new SynchronousProcessEvents) {}

SynchronousProcess::~SynchronousProcess() {
    Stop();
}

bool SynchronousProcess::Execute() {
    events_->ready.Set();
    events_->run.Wait();
    const bool keepRunning = events_->keepRunning.load();
    events_->run.Reset();
    return keepRunning;
}

void SynchronousProcess::Start() {
    if (events_->thread != nullptr) return;
    // A new worker starts from clear events; nobody waits on them while no worker runs.
    events_->run.Reset();
    events_->ready.Reset();
    events_->keepRunning = true;
    events_->thread = StartThread(this);
}

bool SynchronousProcess::WaitReady() {
    const bool ok = events_->ready.Wait();
    events_->ready.Reset();
    return ok;
}

void SynchronousProcess::RunJob() {
    events_->keepRunning = true;
    events_->run.Set();
    WaitReady();
}

void SynchronousProcess::Stop() {
    if (events_->thread == nullptr) return;
    events_->keepRunning = false;
    events_->run.Set();
    // The events stay as the worker left them: a requester whose job just ended may not have
    // consumed its "ready" yet, and clearing it here would leave that requester waiting forever.
    ReleaseThreadRecord(events_->thread);
}

void StartCommandExecutor(SynchronousProcess& worker) {
    worker.Start();
}

bool WaitCommandExecutorReady(SynchronousProcess& worker) {
    return worker.WaitReady();
}

}  // namespace KVTCOMMON
