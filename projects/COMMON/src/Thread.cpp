/*
 * Runs a caller's body on a std::thread kept, with its id, in a heap record that Join drops. Later
 * calls test that record first, so a joined Thread can still be queried. The group holds bare
 * pointers and deletes them at its end, unless Clear has handed them back.
 */
#include "COMMON/src/Thread.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "COMMON/src/Synchronization.h"

namespace Common::Synchronization {

namespace {

// Counting from 1 leaves 0 for GetId after Join; uniqueness needs only atomicity, so relaxed order
// is enough.
std::uint32_t NextThreadId() {
    static std::atomic<std::uint32_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

struct Thread::Record {
    std::thread handle;
    std::uint32_t id = 0;
};

Thread::Thread(Threadable* body) : record_(new Record) {
    record_->id = NextThreadId();
    if (body == nullptr) return;
    try {
        // The lambda captures body alone, not the Thread, so a detached run survives the record's
        // deletion.
        record_->handle = std::thread([body] {
            body->Run();
            body->OnRunEnd();
        });
    } catch (const std::system_error&) {
        // Could not start: the record keeps no handle.
    }
}

Thread::~Thread() {
    // Destroying a joinable std::thread would call std::terminate.
    if (record_ && record_->handle.joinable()) record_->handle.detach();
}

void Thread::Join() {
    if (!record_) return;
    if (record_->handle.joinable()) JoinThread(record_->handle);
    record_.reset();
}

bool Thread::IsJoinable() const {
    return record_ && record_->handle.joinable();
}

std::uint32_t Thread::GetId() const {
    return record_ ? record_->id : 0;
}

ThreadGroup::~ThreadGroup() {
    for (Thread* thread : threads_) delete thread;  // each detaches when not joined
}

void ThreadGroup::Add(Thread* thread) {
    if (thread == nullptr) return;
    // Ids are never reused, so only the same thread object can match; dropping it loses nothing.
    for (auto it = threads_.Begin(); it != threads_.End();)
        it = *it == thread ? threads_.Erase(it) : std::next(it);
    threads_.PushBack(thread);
}

void ThreadGroup::JoinAll() {
    for (Thread* thread : threads_) thread->Join();
}

void ThreadGroup::Clear() {
    threads_.Clear();
}

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    // Reached when the affinity query fails or counts nothing; hardware_concurrency may return 0,
    // hence the floor of 1.
    return std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace Common::Synchronization
