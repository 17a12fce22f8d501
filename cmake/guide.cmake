# Keeps the examples of docs/guide.md equal to the files they come from.
#   cmake -DGUIDE=docs/guide.md -DROOT=<source dir> [-DUPDATE=ON] -P cmake/guide.cmake
# A line "<!-- example: PATH -->" is followed by a fenced block that holds
# the file PATH (relative to ROOT) word for word. Without UPDATE a block that
# differs from its file (or a missing file or block) is an error; with UPDATE
# the blocks are rewritten from the files.
file(READ ${GUIDE} _text)
string(REGEX MATCHALL "<!-- example: [^ ]+ -->" _markers "${_text}")
if(NOT _markers)
  message(FATAL_ERROR "${GUIDE} has no example markers")
endif()
set(_stale "")
foreach(_marker ${_markers})
  string(REGEX REPLACE "<!-- example: ([^ ]+) -->" "\\1" _path "${_marker}")
  if(NOT EXISTS ${ROOT}/${_path})
    message(FATAL_ERROR "${GUIDE}: ${_path} does not exist")
  endif()
  file(READ ${ROOT}/${_path} _code)
  set(_want "${_marker}\n```cpp\n${_code}```\n")
  string(FIND "${_text}" "${_marker}" _at)
  string(SUBSTRING "${_text}" ${_at} -1 _rest)
  # The marker, its block and the closing fence.
  string(FIND "${_rest}" "\n```\n" _end)
  if(_end LESS 0)
    message(FATAL_ERROR "${GUIDE}: no block after ${_marker}")
  endif()
  math(EXPR _len "${_end} + 5")
  string(SUBSTRING "${_rest}" 0 ${_len} _have)
  if(NOT _have STREQUAL _want)
    list(APPEND _stale ${_path})
    string(REPLACE "${_have}" "${_want}" _text "${_text}")
  endif()
endforeach()
if(UPDATE)
  file(WRITE ${GUIDE} "${_text}")
  message(STATUS "updated: ${_stale}")
elseif(_stale)
  message(FATAL_ERROR "${GUIDE} is out of date for: ${_stale}; run\n"
    "  cmake -DGUIDE=${GUIDE} -DROOT=${ROOT} -DUPDATE=ON -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
