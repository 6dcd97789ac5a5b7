# kvt_module(<name> [DEPS <targets...>] [TEST_DEPS <targets...>] [TEST_SHARDS <n>]
#            [TEST_SECONDS <s>] [THREAD_TESTS <files...>])
#
# Called from a module folder listed in cmake/layers.txt. Builds every .cpp below its src/ (and
# inc/) into the static, position-independent library <name>, which libkvt takes whole. Every .cpp
# below tests/ becomes one GoogleTest executable <name>_tests, registered with CTest as <name>; it
# sees KVT_TEST_DIR (that tests/ folder, for fixtures and golden files). The library includes from
# its layer and those beneath it, the tests besides from tests/support, sim/ and what the table
# names for them (cmake/KvtLayers.cmake). With KVT_UNITY both compile in unity batches.
# TEST_SHARDS n registers the executable as n tests <name>_1of<n> ... instead, each running its
# part of the tests (GoogleTest's sharding), so that `ctest -j` runs a long one side by side;
# TEST_SECONDS says about how long the tests take, so that ctest starts the long ones first.
# THREAD_TESTS names the test files (below tests/) that the ThreadSanitizer build runs
# (scripts/test.sh): there the executable holds only those and tests/support's, which spares
# compiling the rest under ThreadSanitizer for nothing.
function(kvt_unity target)
  if(KVT_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                               UNITY_BUILD_BATCH_SIZE ${KVT_UNITY_BATCH})
    # A batch includes each .cpp once, and GCC takes an included file for a header: a type of a
    # .cpp's own holding one of its anonymous namespace's is in one translation unit, as in the
    # one-file build, yet GCC warns of it there. The one-file build keeps the warning for headers.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# kvt_test_target(<target>)
#
# Every test executable and test support library calls it: the test sources compile with
# KVT_TEST_COMPILE_OPTIONS (CMakeLists.txt). A sanitizer build links its test executables as
# position-dependent: the tests that run in a fresh process (tests/support/FreshProcess.h)
# re-execute their executable, hundreds of times a run, and the dynamic loader relocates a large
# position-independent one anew each time, a third of such a start. Under AddressSanitizer each
# test executable takes the runtime defaults of tests/support/SanitizerOptions.cpp.
function(kvt_test_target target)
  target_compile_options(${target} PRIVATE ${KVT_TEST_COMPILE_OPTIONS})
  get_target_property(type ${target} TYPE)
  if(KVT_SANITIZE AND type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -no-pie)
  endif()
  if(KVT_SANITIZE MATCHES "address" AND type STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE ${KVT_ROOT}/tests/support/SanitizerOptions.cpp)
  endif()
endfunction()

function(kvt_module name)
  cmake_parse_arguments(M "" "TEST_SHARDS;TEST_SECONDS" "DEPS;TEST_DEPS;THREAD_TESTS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/inc/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    # libkvt is loaded with the program that links it, never opened later (dlopen), so its
    # thread-local variables sit in the static block: each use reads it at a fixed offset where
    # the default (general dynamic) calls __tls_get_addr, about 5 % of a console line's work.
    target_compile_options(${name} PRIVATE -ftls-model=initial-exec)
    kvt_unity(${name})
    target_link_libraries(${name} PUBLIC kvt_options ${M_DEPS})
    target_compile_options(${name} PRIVATE ${KVT_LIBRARY_OPTIONS})
    set_property(GLOBAL APPEND PROPERTY KVT_MODULES ${name})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE kvt_options ${M_DEPS})
  endif()
  kvt_layer_includes(${name})

  file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(M_THREAD_TESTS AND KVT_SANITIZE STREQUAL "thread")
    file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
    foreach(file ${M_THREAD_TESTS})
      list(APPEND tsrcs ${CMAKE_CURRENT_SOURCE_DIR}/tests/${file})
    endforeach()
  endif()
  if(tsrcs AND KVT_BUILD_TESTS)
    add_executable(${name}_tests ${tsrcs})
    kvt_unity(${name}_tests)
    kvt_test_target(${name}_tests)
    target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS} kvt_testsupport
                          GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name}_tests PRIVATE KVT_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
    set_property(GLOBAL APPEND PROPERTY KVT_MODULE_TEST_EXECUTABLES ${name}_tests)
    kvt_layer_includes(${name}_tests TESTS)
    set(env "KVT_TEST_DIR=${CMAKE_CURRENT_SOURCE_DIR}/tests")
    set(shards 1)
    if(M_TEST_SHARDS)
      set(shards ${M_TEST_SHARDS})
    endif()
    set(seconds 0)
    if(M_TEST_SECONDS)
      math(EXPR seconds "${M_TEST_SECONDS} / ${shards}")
    endif()
    if(shards EQUAL 1)
      add_test(NAME ${name} COMMAND ${name}_tests)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" COST ${seconds})
    else()
      math(EXPR last "${shards} - 1")
      foreach(shard RANGE ${last})
        math(EXPR number "${shard} + 1")
        add_test(NAME ${name}_${number}of${shards} COMMAND ${name}_tests)
        set_tests_properties(
          ${name}_${number}of${shards}
          PROPERTIES ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
                     COST ${seconds})
      endforeach()
    endif()
  endif()
endfunction()

# kvt_compile_in(<target> <file> <header> <namespace> <function>)
#
# Compiles the bytes of <file> into <target> when the build is configured: a generated source
# defines `std::string_view <namespace>::<function>()` over them, declared in <header> (an include
# path of the target). Editing the file reconfigures the build.
function(kvt_compile_in target file header namespace function)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  file(RELATIVE_PATH from ${KVT_ROOT} ${file})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/${function}.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT
"// Generated from ${from} at configure time.
#include \"${header}\"

namespace ${namespace} {
namespace {
const char k${function}Bytes[] = {@bytes@};
}  // namespace
std::string_view ${function}() {
    return std::string_view(k${function}Bytes, sizeof k${function}Bytes);
}
}  // namespace ${namespace}
" @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# kvt_link_libraries_first()
#
# Called once every module exists. An inline function or template instance that both a test
# source and a library use is compiled into both, and the linker keeps the first copy it reads: the
# test executable's own objects come first on its link line, so the libraries' code would call the
# test sources' copies, compiled with KVT_TEST_COMPILE_OPTIONS (unoptimised, without
# UndefinedBehaviorSanitizer and with lighter AddressSanitizer checks), in place of its own. Each
# module test executable therefore reads the module libraries it links, whole, before its own
# objects: library code runs as the library was compiled (optimised, every check), and so does a
# test's call of such a function. In a unity build the libraries' batches are all linked anyway.
function(kvt_link_libraries_first)
  get_property(modules GLOBAL PROPERTY KVT_MODULES)
  get_property(executables GLOBAL PROPERTY KVT_MODULE_TEST_EXECUTABLES)
  foreach(exe IN LISTS executables)
    get_target_property(pending ${exe} LINK_LIBRARIES)
    set(seen "")
    set(files "")
    while(pending)
      list(POP_FRONT pending lib)
      if(NOT TARGET ${lib} OR lib IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${lib})
      if(lib IN_LIST modules)
        list(APPEND files $<TARGET_FILE:${lib}>)
      endif()
      get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
      if(deps)
        list(APPEND pending ${deps})
      endif()
    endwhile()
    if(files)
      list(JOIN files " " joined)
      target_link_options(${exe} PRIVATE
                          "SHELL:-Wl,--whole-archive ${joined} -Wl,--no-whole-archive")
    endif()
  endforeach()
endfunction()
