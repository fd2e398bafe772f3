# The hardening distributions build their packages with, for every build of
# the programs: stack protector, FORTIFY, stack-clash and control-flow
# protection, PIE, and read-only relocations bound at start. Each flag only
# where this compiler and target take it, checked rather than assumed. The
# user's CXXFLAGS and LDFLAGS come on top: where they already choose one of
# these (a distribution's _FORTIFY_SOURCE, -fno-stack-protector), theirs wins.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(KONZOL_HARDENING "Build the programs with the usual hardening flags" ON)

function(konzol_harden target)
  if(NOT KONZOL_HARDENING OR MSVC)
    return()
  endif()
  # WebAssembly keeps code and the call stack out of linear memory, checks
  # the type of every indirect call and traps on a stack overflow (the
  # stack is placed first); the flags that guard the same on native targets
  # have nothing to act on there, and some break the build: clang rejects
  # -fstack-clash-protection for wasm32 (an unused argument, an error with
  # -Werror), -fstack-protector-strong fails to link (wasi-libc has no
  # __stack_chk_guard), wasi-libc has no fortified functions for
  # _FORTIFY_SOURCE, a module is not position-independent, and wasm-ld
  # knows no -z relro or -z now.
  if(KONZOL_WASM)
    return()
  endif()
  set(compile "")
  set(flags -fstack-protector-strong)
  # Windows probes every page of a large frame itself (__chkstk), and
  # mingw-w64's g++ 12 fails on the flag with an internal error.
  if(NOT WIN32)
    list(APPEND flags -fstack-clash-protection)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
    list(APPEND flags -fcf-protection)
  endif()
  foreach(flag IN LISTS flags)
    # The user's own choice of a flag of this kind (-fno-stack-protector,
    # -fcf-protection=none) comes before the target's, so it would lose.
    string(REGEX REPLACE "^-f|-strong$" "" kind "${flag}")
    string(MAKE_C_IDENTIFIER "konzol_has${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known} AND NOT CMAKE_CXX_FLAGS MATCHES "${kind}")
      list(APPEND compile ${flag})
    endif()
  endforeach()

  # FORTIFY needs optimisation, and with mingw-w64 a libssp that a user's
  # machine lacks. -U first: some compilers define it themselves. A C
  # library or compiler without level 3 takes it as 2.
  if(NOT MINGW AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    set(fortify -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
    set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    if(CMAKE_CXX_FLAGS MATCHES "(^| )-O([1-3sz]|fast)?( |$)")
      set(optimised 1)
    endif()
    list(APPEND compile $<${optimised}:${fortify}>)
  endif()
  target_compile_options(${target} INTERFACE ${compile})
  # Where the guard lives in a library of its own (mingw-w64's libssp), the
  # link needs the flag too.
  if(-fstack-protector-strong IN_LIST compile)
    target_link_options(${target} INTERFACE -fstack-protector-strong)
  endif()

  if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "no-pie")
    check_pie_supported(LANGUAGES CXX)
    set_property(TARGET ${target} PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
  endif()
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" konzol_has_bind_now)
  if(konzol_has_bind_now AND NOT CMAKE_EXE_LINKER_FLAGS MATCHES "lazy|norelro")
    target_link_options(${target} INTERFACE "LINKER:-z,relro,-z,now")
  endif()
endfunction()
