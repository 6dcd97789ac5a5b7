// The thread base of the application code: thread bodies are Common::Synchronization::Threadable
// (Run, then OnRunEnd on the same thread), and a started thread is held by its
// Common::Synchronization::Thread record.
#pragma once

#include "COMMON/src/Thread.h"

namespace KVTCOMMON {

using Threadable = Common::Synchronization::Threadable;
using ThreadRecord = Common::Synchronization::Thread;

// The body of every thread: Run, then OnRunEnd (which may delete the object); answers 0.
inline unsigned ThreadEntry(Threadable* body) {
    body->Run();
    body->OnRunEnd();
    return 0;
}

// Starts body on a thread of its own; the record is the caller's until ReleaseThreadRecord.
inline ThreadRecord* StartThread(Threadable* body) {
    return ThreadRecord::Start(body);
}

// Waits for the thread (when it still runs), frees its record and sets record to null; nothing
// for a null record.
inline void ReleaseThreadRecord(ThreadRecord*& record) {
    if (record == nullptr) return;
    record->Join();
    delete record;
    record = nullptr;
}

}  // namespace KVTCOMMON
