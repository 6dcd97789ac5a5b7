#include <cstdio>

#include "VELDMOD/core/src/LibraryOptions.h"

int main() {
    std::printf("libkvt %s\n", Core::GetLibraryVersionText().c_str());
    return 0;
}
