#include "platform/src/ProcessPolicy.h"

// A C library header first: it defines __GLIBC__ on glibc.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Platform {

void ApplyAllocationPolicy() {
#if defined(__GLIBC__)
    mallopt(M_MXFAST, 0);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace Platform
