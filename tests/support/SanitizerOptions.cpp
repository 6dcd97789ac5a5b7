// The AddressSanitizer defaults of every test executable of an AddressSanitizer build
// (kvt_test_target); ASAN_OPTIONS in the environment still overrides them.
//
// Every allocation and every release unwinds its caller's stack and stores it in the runtime's
// shared table, so that a report can show where a block was made and freed. Sixteen frames in
// place of the default 30 spare about a twentieth of the tests' processor time. The checks are the
// same at any depth and the stack of a faulting access is still unwound in full: only the
// allocation and release stacks of a report stop after 16 frames, which still reach from the
// allocator through the product code that made or freed the block.
#include <sanitizer/asan_interface.h>

extern "C" const char* __asan_default_options() {
    return "malloc_context_size=16";
}
