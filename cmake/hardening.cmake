# The hardening of a Release build, set by the project itself so that a build
# on a machine without dpkg-dev is as hardened as the package: the stack
# protector, stack-clash protection, _FORTIFY_SOURCE, PIE, full RELRO with
# BIND_NOW, and control-flow protection where the compiler targets a machine
# that has it. Each option is tried on the compiler first and left out, with a
# note, where it is not accepted.
#
# Where dpkg-buildflags is installed, the packager has the last word: a
# feature it reports disabled (DEB_BUILD_MAINT_OPTIONS=hardening=-all, or
# fortify under DEB_BUILD_OPTIONS=noopt) is left out here too, and one it does
# not know yet (stack clash and branch protection before dpkg 1.22) follows
# the packager's hardening=-all or -FEATURE. Its own flags are added after
# these (CMakeLists.txt).
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# Whether dpkg-buildflags, asked as the project's build asks it, enables
# `feature`; true where it is not installed.
function(dpkg_enables feature result)
  set(${result} TRUE PARENT_SCOPE)
  if(NOT DPKG_BUILDFLAGS OR NOT EXISTS "${DPKG_BUILDFLAGS}")
    return()
  endif()
  set(options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all ${options}"
      ${DPKG_BUILDFLAGS} --query-features hardening
    OUTPUT_VARIABLE answer RESULT_VARIABLE asked)
  if(asked EQUAL 0 AND answer MATCHES "Feature: ${feature}\nEnabled: (yes|no)")
    if(CMAKE_MATCH_1 STREQUAL "no")
      set(${result} FALSE PARENT_SCOPE)
    endif()
  elseif(options MATCHES "(^| )hardening=([^ ]*,)?-(all|${feature})(,| |$)")
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Adds `flag` to HARDENING_COMPILE_FLAGS or HARDENING_LINK_FLAGS (`kind`
# COMPILE or LINK) where dpkg_enables `feature` and the compiler or linker
# accepts it.
function(harden kind feature flag)
  dpkg_enables(${feature} wanted)
  if(NOT wanted)
    return()
  endif()
  string(MAKE_C_IDENTIFIER "HARDENING_${kind}_${flag}" accepted)
  if(kind STREQUAL "LINK")
    check_linker_flag(CXX "${flag}" ${accepted})
  else()
    check_cxx_compiler_flag("${flag}" ${accepted})
  endif()
  if(${accepted})
    set(HARDENING_${kind}_FLAGS "${HARDENING_${kind}_FLAGS} ${flag}" PARENT_SCOPE)
  else()
    message(STATUS "Hardening: ${flag} is not accepted, left out")
  endif()
endfunction()

set(HARDENING_COMPILE_FLAGS "")
set(HARDENING_LINK_FLAGS "")
harden(COMPILE stackprotectorstrong -fstack-protector-strong)
harden(COMPILE stackclash -fstack-clash-protection)
harden(COMPILE branch -fcf-protection)
harden(COMPILE pie -fPIE)
harden(LINK pie -pie)
harden(LINK relro -Wl,-z,relro)
harden(LINK bindnow -Wl,-z,now)
# dpkg-buildflags defines _FORTIFY_SOURCE itself where it enables it, and a
# second definition with another level would be a warning.
dpkg_enables(fortify fortify_wanted)
if(fortify_wanted AND NOT (DPKG_BUILDFLAGS AND EXISTS "${DPKG_BUILDFLAGS}"))
  string(APPEND HARDENING_COMPILE_FLAGS " -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2")
endif()
