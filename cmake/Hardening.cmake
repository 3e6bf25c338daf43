# The hardening every Debian package gets (what `dpkg-buildflags` adds with hardening=+all), here so that a plain
# `cmake` build and the package get the same programs: fortified libc calls, stack protector and stack-clash
# probes, control-flow protection, position-independent executables, and a read-only GOT bound at start.
# The programs open files from anywhere and talk to a USB device as the logged-in user.
#
# Left out of the sanitizer and fuzz builds (scripts/sanitize.sh, scripts/fuzz.sh): AddressSanitizer checks
# the calls the fortified wrappers would replace and reports their faults itself, and those builds are for
# finding faults, never shipped. -DKESTROVA_HARDENING=OFF leaves it out anywhere.
# Applies to every target defined after this file is included.
include_guard(GLOBAL)

option(KESTROVA_HARDENING "Build with Debian's hardening flags" ON)

if(KESTROVA_HARDENING AND NOT KESTROVA_SANITIZE AND NOT KESTROVA_FUZZ)
  include(CheckCXXCompilerFlag)
  include(CheckCXXSourceCompiles)
  include(CheckPIESupported)

  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "KESTROVA_HAS${flag}" has)
    check_cxx_compiler_flag(${flag} ${has})
    if(${has})
      add_compile_options(${flag})
    endif()
  endforeach()

  # Level 3 also checks sizes known only at run time; it needs __builtin_dynamic_object_size (GCC 12, clang 9).
  # Fortification works on optimised code only (and warns without it), so a Debug build goes without.
  check_cxx_source_compiles("int main(int, char** argv) { return int(__builtin_dynamic_object_size(argv[0], 0)); }"
                            KESTROVA_HAS_DYNAMIC_OBJECT_SIZE)
  if(KESTROVA_HAS_DYNAMIC_OBJECT_SIZE)
    set(kestrova_fortify 3)
  else()
    set(kestrova_fortify 2)
  endif()
  # -U first: some compilers define a level of their own, and a second definition would warn.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${kestrova_fortify}>")

  # Position-independent code everywhere (Qt asks for -fPIC from what uses it) and -pie for the programs.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  check_pie_supported(LANGUAGES CXX)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
