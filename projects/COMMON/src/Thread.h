// Threads of namespace Common::Synchronization.
//
// A Threadable is the body of a thread: Run, then OnRunEnd on the same thread. A Thread starts at
// construction; Join waits for it once (a second Join does nothing); a Thread destroyed without
// Join detaches, and the thread runs on to its end. The body is not owned and must outlive the run.
// Thread ids are unique for the life of the process (never reused).
// A ThreadGroup lists started threads; it owns, and on destruction detaches and deletes, the
// Thread objects it still lists. A Thread or group is used by one thread at a time. Never Join
// while holding a mutex the awaited thread may need.
#pragma once

#include <cstdint>
#include <memory>

#include "COMMON/inc/Containers.h"

namespace Common::Synchronization {

class Threadable {
public:
    virtual ~Threadable() = default;
    // The thread's work.
    virtual void Run() = 0;
    // Called on the thread right after Run returns.
    virtual void OnRunEnd() {}
};

class Thread {
public:
    // Starts a thread that runs body->Run() and then body->OnRunEnd(). When the system cannot
    // start it, the thread has no handle and Join has nothing to wait for.
    explicit Thread(Threadable* body);
    // Starts a thread on the heap (for groups).
    static Thread* Start(Threadable* body) { return new Thread(body); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Detaches a thread that was not joined.
    ~Thread();

    // Waits for the thread to end and forgets it; does nothing the second time.
    void Join();
    // True while the thread is neither joined nor detached.
    bool IsJoinable() const;
    // The thread's id (unique per process), or 0 after Join.
    std::uint32_t GetId() const;

private:
    struct Record;
    std::unique_ptr<Record> record_;
};

class ThreadGroup {
public:
    ThreadGroup() = default;
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;
    // Detaches and deletes every thread object still listed (does not wait).
    ~ThreadGroup();

    // Appends thread, unless it is already listed (then it moves to the end).
    void Add(Thread* thread);
    // Joins every listed thread in order; the threads stay listed.
    void JoinAll();
    // Forgets every thread without joining or deleting it (the caller owns them again).
    void Clear();
    std::size_t Size() const { return threads_.Size(); }

private:
    list<Thread*> threads_;
};

// The processors this process may run on (its affinity, which a pinned or confined run narrows
// below the machine's count), at least one: what sizes a pool of threads that work side by side.
unsigned UsableProcessors();

}  // namespace Common::Synchronization
