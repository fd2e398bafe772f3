# The hardening distributions build their packages with, for every build of
# the programs: stack protector, FORTIFY, stack-clash and control-flow
# protection, PIE, and read-only relocations bound at start. Each flag only
# where this compiler and target take it, checked rather than assumed. The
# user's CXXFLAGS and LDFLAGS come on top; a _FORTIFY_SOURCE they set wins.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(KONZOL_HARDENING "Build the programs with the usual hardening flags" ON)

function(konzol_harden target)
  if(NOT KONZOL_HARDENING OR MSVC)
    return()
  endif()
  set(compile "")
  set(flags -fstack-protector-strong)
  # Windows probes every page of a large frame itself (__chkstk), and
  # mingw-w64's g++ 12 fails on the flag with an internal error.
  if(NOT WIN32)
    list(APPEND flags -fstack-clash-protection)
  endif()
  foreach(flag IN LISTS flags)
    string(MAKE_C_IDENTIFIER "konzol_has${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
      list(APPEND compile ${flag})
    endif()
  endforeach()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
    check_cxx_compiler_flag(-fcf-protection konzol_has_cf_protection)
    if(konzol_has_cf_protection)
      list(APPEND compile -fcf-protection)
    endif()
  endif()

  # FORTIFY needs optimisation, and with mingw-w64 a libssp that a user's
  # machine lacks. -U first: some compilers define it themselves.
  if(NOT MINGW AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    check_cxx_source_compiles("#include <cstdio>
      #if !defined(__GLIBC__) || __GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 34)
      #error FORTIFY level 3 needs glibc 2.34
      #endif
      int main() { return __builtin_dynamic_object_size(\"\", 0) == 1 ? 0 : 1; }" konzol_has_fortify_3)
    if(konzol_has_fortify_3)
      set(level 3)
    else()
      set(level 2)
    endif()
    set(fortify -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${level})
    set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    if(CMAKE_CXX_FLAGS MATCHES "(^| )-O([1-3sz]|fast)?( |$)")
      set(optimised 1)
    endif()
    list(APPEND compile $<${optimised}:${fortify}>)
  endif()
  target_compile_options(${target} INTERFACE ${compile})
  # Where the guard lives in a library of its own (mingw-w64's libssp), the
  # link needs the flag too.
  if(konzol_has_fstack_protector_strong)
    target_link_options(${target} INTERFACE -fstack-protector-strong)
  endif()

  check_pie_supported(LANGUAGES CXX)
  set_property(TARGET ${target} PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" konzol_has_bind_now)
  if(konzol_has_bind_now)
    target_link_options(${target} INTERFACE "LINKER:-z,relro,-z,now")
  endif()
endfunction()
