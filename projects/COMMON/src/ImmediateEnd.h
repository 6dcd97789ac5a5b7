// What must still happen when the process ends at once, past its destructors (EndAtOnce: the
// verify mode's end, the launcher's forced end) or on a fatal signal its host catches: files that
// would stop the next run are removed. A hook is quick and async-signal-safe; RunImmediateEndHooks
// runs each added hook once, whichever thread (or signal handler) comes first.
// Thread-safety: any thread; lock-free, so a signal handler may run the hooks.
#pragma once

namespace Common {

using ImmediateEndHook = void (*)();
inline constexpr int kMaxImmediateEndHooks = 8;

// False when kMaxImmediateEndHooks are added already.
bool AddImmediateEndHook(ImmediateEndHook hook);
// The hook no longer runs (its work was done by the clean end).
void RemoveImmediateEndHook(ImmediateEndHook hook);
void RunImmediateEndHooks();
// RunImmediateEndHooks, then std::_Exit(code).
[[noreturn]] void EndAtOnce(int code);

}  // namespace Common
