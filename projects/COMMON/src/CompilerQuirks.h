// Statement wrappers that silence warnings GCC 12 gives wrongly at -O2/-O3 (after inlining
// std::string and std::vector operations), for the one statement they wrap only:
// - KVT_GCC12_BOGUS_RESTRICT(statement): -Wrestrict on a short literal assigned to or joined with a
//   std::string (GCC bug 105329);
// - KVT_GCC12_BOGUS_VECTOR_INSERT(statement): -Warray-bounds and -Wstringop-overread on a range
//   inserted at the end of a std::vector of a few bytes.
// The pragmas are no statement: an if or else body that is one of these needs braces. Other
// compilers get the plain statement. Use one only where such a warning was seen.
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
