// Statement wrappers that silence warnings GCC 12 gives wrongly in optimised builds, for the one
// statement they wrap and for nothing else. Its middle end inlines std::string and std::vector
// operations at -O2/-O3 and then warns of copies on paths that cannot run:
// - KVT_GCC12_BOGUS_RESTRICT(statement): -Wrestrict ("may overlap up to 9223372036854775813
//   bytes") on a short literal assigned to, or joined with, a std::string (GCC bug 105329);
// - KVT_GCC12_BOGUS_VECTOR_INSERT(statement): -Warray-bounds ("offset 4 is out of the bounds
//   [0, 4]") and -Wstringop-overread ("reading 1 or more bytes from a region of size 0") on a
//   range inserted at the end of a std::vector that holds a few bytes.
// The pragmas around the statement are no statement of their own: an if or else body that is one
// of these goes in braces. Other compilers get the statement as it is. Use one only where such a
// warning was seen, on the statement it names.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define KVT_GCC12_BOGUS_RESTRICT(...)                                               \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"") \
        __VA_ARGS__ _Pragma("GCC diagnostic pop")
#define KVT_GCC12_BOGUS_VECTOR_INSERT(...)                                              \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Warray-bounds\"") \
        _Pragma("GCC diagnostic ignored \"-Wstringop-overread\"")                       \
            __VA_ARGS__ _Pragma("GCC diagnostic pop")
#else
#define KVT_GCC12_BOGUS_RESTRICT(...) __VA_ARGS__
#define KVT_GCC12_BOGUS_VECTOR_INSERT(...) __VA_ARGS__
#endif
