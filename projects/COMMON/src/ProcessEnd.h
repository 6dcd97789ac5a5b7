// The process's end has begun (BeginProcessEnd, until TakeBackProcessEnd: a host that starts the
// library again, a test): what reads device after device for a result nobody waits for any more
// (the root's first discovery, a report section that reads every drive) stops at the next device,
// so that the end waits for no thousand drives' worth of reads. A write is never broken off.
// Thread-safety: any thread; only sets and reads an atomic flag, so a signal-handling thread may
// call it.
#pragma once

namespace Common {

void BeginProcessEnd();
void TakeBackProcessEnd();
bool ProcessEndBegun();

}  // namespace Common
