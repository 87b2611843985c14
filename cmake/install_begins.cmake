# Run first by `cmake --install` (and by cpack's staged install): refuses to
# write over the Debian package's programs, and notes the folders this
# install is about to make, for install_ends.cmake to record. Given
# SCORE_RESET_FOLDERS (the install's folders, relative to the prefix or
# absolute) and SCORE_RESET_PROGRAM (one program's path, relative to the
# prefix).

# A live install into files that dpkg lists as a package's would leave dpkg
# believing in files it no longer has, and an uninstall would take them away.
set(program "${SCORE_RESET_PROGRAM}")
if(NOT IS_ABSOLUTE "${program}")
  set(program "${CMAKE_INSTALL_PREFIX}/${program}")
endif()
find_program(dpkg_query dpkg-query)
if("$ENV{DESTDIR}" STREQUAL "" AND dpkg_query)
  execute_process(COMMAND ${dpkg_query} --search "${program}"
    OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE searched)
  if(searched EQUAL 0)
    string(REGEX REPLACE ":.*" "" owner "${owner}")
    message(FATAL_ERROR "${program} belongs to the Debian package ${owner}: "
      "install under another prefix (the default, /usr/local), or remove the "
      "package first (apt-get remove ${owner})")
  endif()
endif()

# Every file is copied, even where one of the same date stands there, so
# that a file this install leaves is this install's own, and one another
# install replaced later is seen as such.
set(ENV{CMAKE_INSTALL_ALWAYS} 1)

set(SCORE_RESET_MADE_FOLDERS)
foreach(folder ${SCORE_RESET_FOLDERS})
  set(path "${folder}")
  if(NOT IS_ABSOLUTE "${folder}")
    set(path "${CMAKE_INSTALL_PREFIX}/${folder}")
  endif()
  get_filename_component(path "${path}" ABSOLUTE)
  while(NOT EXISTS "$ENV{DESTDIR}${path}" AND NOT path STREQUAL "/")
    list(APPEND SCORE_RESET_MADE_FOLDERS "${path}")
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES SCORE_RESET_MADE_FOLDERS)
