# Run first by `cmake --install` (and by cpack's staged install): refuses to
# write over a file that dpkg lists as a Debian package's, and notes the
# folders this install is about to make, for install_ends.cmake to record.
# Given SCORE_RESET_FOLDERS and SCORE_RESET_FILES (the install's folders and
# files, relative to the prefix or absolute).

# An install into files that dpkg lists as a package's would leave dpkg
# believing in files it no longer has, and an uninstall would take them away.
# Each path is resolved before dpkg is asked (scripts/package-owner.sh), so
# that no spelling of the prefix (/usr/., //usr, /usr/local/.., / on a
# merged /usr) nor a DESTDIR of / gets past.
foreach(file ${SCORE_RESET_FILES})
  set(path "${file}")
  if(NOT IS_ABSOLUTE "${path}")
    set(path "${CMAKE_INSTALL_PREFIX}/${path}")
  endif()
  execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../scripts/package-owner.sh"
    "$ENV{DESTDIR}${path}"
    OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE found)
  if(found EQUAL 0)
    message(FATAL_ERROR "$ENV{DESTDIR}${path} is a file of the Debian package ${owner}: "
      "install under another prefix (the default, /usr/local), or remove the "
      "package first (apt-get remove ${owner}); nothing was installed")
  endif()
endforeach()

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
