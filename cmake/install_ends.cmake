# Run last by `cmake --install` (and by cpack's staged install): adds this
# install to the build folder's record, SCORE_RESET_RECORD, for
# scripts/uninstall.sh. Each install is a block of tab-separated lines:
#   install DESTDIR PREFIX
#   folder  INODE PATH          a folder this install made
#   file    SHA256 INODE:CTIME PATH
# Paths are as installed, without DESTDIR. A file that is changed or
# replaced later has another change time, and is no longer this install's.
function(stat_of path result)
  execute_process(COMMAND stat --format=%i:%.9Z -- "${path}"
    OUTPUT_VARIABLE answer OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE done)
  if(NOT done EQUAL 0)
    message(FATAL_ERROR "cannot record the install: stat ${path} failed")
  endif()
  set(${result} "${answer}" PARENT_SCOPE)
endfunction()

get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
# The files this install may write are the ones its first rule checked, and
# the only ones the uninstall takes back.
set(known)
foreach(file ${SCORE_RESET_FILES})
  if(NOT IS_ABSOLUTE "${file}")
    set(file "${prefix}/${file}")
  endif()
  get_filename_component(file "${file}" ABSOLUTE)
  list(APPEND known "${file}")
endforeach()
set(block "install\t$ENV{DESTDIR}\t${prefix}\n")
foreach(folder ${SCORE_RESET_MADE_FOLDERS})
  stat_of("$ENV{DESTDIR}${folder}" folder_stat)
  string(REGEX REPLACE ":.*" "" inode "${folder_stat}")
  string(APPEND block "folder\t${inode}\t${folder}\n")
endforeach()
foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
  # The manifest names staged files with DESTDIR in front.
  set(path "${file}")
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    string(FIND "${path}" "$ENV{DESTDIR}" at)
    if(at EQUAL 0)
      string(LENGTH "$ENV{DESTDIR}" length)
      string(SUBSTRING "${path}" ${length} -1 path)
    endif()
  endif()
  get_filename_component(path "${path}" ABSOLUTE)
  list(FIND known "${path}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the install wrote ${path}, which is not among the files it "
      "checks and records (SCORE_RESET_INSTALL_FILES in CMakeLists.txt)")
  endif()
  file(SHA256 "$ENV{DESTDIR}${path}" sum)
  stat_of("$ENV{DESTDIR}${path}" file_stat)
  string(APPEND block "file\t${sum}\t${file_stat}\t${path}\n")
endforeach()
file(APPEND "${SCORE_RESET_RECORD}" "${block}")
# The uninstall trusts a record that nobody but its owner may write,
# whatever the umask of whoever installs.
execute_process(COMMAND chmod go-w -- "${SCORE_RESET_RECORD}" RESULT_VARIABLE done)
if(NOT done EQUAL 0)
  message(FATAL_ERROR "cannot record the install: chmod ${SCORE_RESET_RECORD} failed")
endif()
