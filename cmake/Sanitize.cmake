# Checked builds: -DKESTROVA_SANITIZE=address (AddressSanitizer with UndefinedBehaviorSanitizer) or thread
# (ThreadSanitizer); scripts/sanitize.sh builds and tests with them. -DKESTROVA_FUZZ=ON (with clang) adds
# the coverage instrumentation that the fuzz targets under fuzz/ need, together with AddressSanitizer.
# Applies to every target defined after this file is included.
include_guard(GLOBAL)

set(KESTROVA_SANITIZE "" CACHE STRING "Sanitizer build: address (with undefined) or thread; empty for none")
set_property(CACHE KESTROVA_SANITIZE PROPERTY STRINGS "" address thread)
option(KESTROVA_FUZZ "Build the fuzz targets (clang with libFuzzer)" OFF)

set(kestrova_sanitize_flags)
if(KESTROVA_SANITIZE STREQUAL "address")
  # An undefined-behaviour finding ends the program like a memory error does: a test cannot pass over it.
  set(kestrova_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(KESTROVA_SANITIZE STREQUAL "thread")
  set(kestrova_sanitize_flags -fsanitize=thread)
elseif(NOT KESTROVA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KESTROVA_SANITIZE must be empty, address or thread, not '${KESTROVA_SANITIZE}'")
endif()

if(KESTROVA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KESTROVA_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(KESTROVA_SANITIZE STREQUAL "thread")
    message(FATAL_ERROR "KESTROVA_FUZZ runs with AddressSanitizer; leave KESTROVA_SANITIZE empty or address")
  endif()
  if(NOT kestrova_sanitize_flags)
    set(kestrova_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  endif()
  # Coverage for the fuzzer in every library; the fuzz targets link the fuzzer's main themselves.
  list(APPEND kestrova_sanitize_flags -fsanitize=fuzzer-no-link)
endif()

if(kestrova_sanitize_flags)
  # Frame pointers give whole stacks in the reports at little cost.
  add_compile_options(${kestrova_sanitize_flags} -fno-omit-frame-pointer)
  add_link_options(${kestrova_sanitize_flags})
endif()
