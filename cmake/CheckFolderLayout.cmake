# cmake -DROOT=<source tree> [-DEXPECTED=<file>] -P CheckFolderLayout.cmake
# Checks that the products stand on the shared folders only. The product folders are poweramp/
# (Quillon), guitaramp/ (Zorvat) and each pedals/<name>/; pedals/shared/ belongs to the pedals and
# only they may use it. No file of a product folder includes a header of another product's folder
# or links a library declared there, and no other folder (the shell, the DSP library, the current
# generation, the platform layer, the tools) includes or links anything of a product's folder.
# tests/ and bench/ exercise the products and are not checked, nor is a build tree inside ROOT.
# Prints one line per crossing and fails when there is any. With EXPECTED (the check's own test
# on a small tree), fails unless the crossings are exactly the file's lines.

# The folder a path below ROOT belongs to: pedals/<name> for the pedals' folders, src/<name> for
# the DSP library's, otherwise its first component.
function(_layout_area path out)
  string(REPLACE "/" ";" parts "${path}")
  list(LENGTH parts count)
  list(GET parts 0 first)
  if(count GREATER 2 AND first MATCHES "^(pedals|src)$")
    list(GET parts 1 second)
    set(${out} "${first}/${second}" PARENT_SCOPE)
  else()
    set(${out} "${first}" PARENT_SCOPE)
  endif()
endfunction()

# Whether code of folder `from` may use folder `to`.
function(_layout_allowed from to out)
  if(from STREQUAL to OR NOT to MATCHES "^(poweramp|guitaramp|pedals)(/|$)")
    set(${out} TRUE PARENT_SCOPE)
  elseif(to MATCHES "^pedals(/shared)?$" AND from MATCHES "^pedals/")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> [-DEXPECTED=<file>] -P CheckFolderLayout.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

file(GLOB tops RELATIVE "${ROOT}" "${ROOT}/*")
list(SORT tops)
set(folders "")
foreach(top ${tops})
  if(IS_DIRECTORY "${ROOT}/${top}" AND NOT top MATCHES "^(tests|bench|\\..*)$"
     AND NOT EXISTS "${ROOT}/${top}/CMakeCache.txt")
    list(APPEND folders "${top}")
  endif()
endforeach()

set(sources "")
set(cmake_files "")
foreach(folder ${folders})
  file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp"
       "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c" "${ROOT}/${folder}/*.inc")
  list(APPEND sources ${found})
  file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${folder}/*.cmake" "${ROOT}/${folder}/CMakeLists.txt")
  list(APPEND cmake_files ${found})
endforeach()
list(SORT sources)
list(SORT cmake_files)

set(crossings "")

# Includes: "dir/file.h" from the including file's folder if it is there, else from ROOT (the
# suite's include path).
foreach(source ${sources})
  _layout_area("${source}" from)
  get_filename_component(dir "${source}" DIRECTORY)
  file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
    if(EXISTS "${ROOT}/${dir}/${included}")
      get_filename_component(resolved "${ROOT}/${dir}/${included}" ABSOLUTE)
      file(RELATIVE_PATH resolved "${ROOT}" "${resolved}")
    else()
      set(resolved "${included}")
    endif()
    _layout_area("${resolved}" to)
    _layout_allowed("${from}" "${to}" allowed)
    if(NOT allowed)
      list(APPEND crossings "${source} includes ${resolved}")
    endif()
  endforeach()
endforeach()

# Libraries: the libraries each folder declares, then every use of a name of them in another
# folder's CMake code (comments left out).
set(declaration "add_library[ \t]*\\([ \t]*([A-Za-z0-9_.+-]+)")
foreach(file ${cmake_files})
  _layout_area("${file}" area)
  file(STRINGS "${ROOT}/${file}" lines)
  set(code_of_${file} "")
  foreach(line ${lines})
    string(REGEX REPLACE "#.*$" "" code "${line}")
    list(APPEND code_of_${file} "${code}")
    if(code MATCHES "${declaration}")
      set(area_of_${CMAKE_MATCH_1} "${area}")
    endif()
  endforeach()
endforeach()
foreach(file ${cmake_files})
  _layout_area("${file}" from)
  string(REGEX MATCHALL "[A-Za-z0-9_.+-]+" words "${code_of_${file}}")
  set(used "")
  foreach(word ${words})
    if(DEFINED area_of_${word})
      _layout_allowed("${from}" "${area_of_${word}}" allowed)
      if(NOT allowed)
        list(APPEND used "${word}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES used)
  foreach(name ${used})
    list(APPEND crossings "${file} links ${name} (${area_of_${name}})")
  endforeach()
endforeach()

list(SORT crossings)
foreach(crossing ${crossings})
  message("${crossing}")
endforeach()
list(LENGTH crossings count)

if(EXPECTED)
  file(STRINGS "${EXPECTED}" expected)
  list(SORT expected)
  if(NOT crossings STREQUAL expected)
    string(REPLACE ";" "\n  " wanted "${expected}")
    message(FATAL_ERROR "the crossings found are not the ones expected:\n  ${wanted}")
  endif()
  message(STATUS "${count} crossings, as expected")
elseif(count GREATER 0)
  message(FATAL_ERROR "${count} crossings into a product's folder (listed above): move what more than one "
                      "product uses into shell/ or src/")
else()
  message(STATUS "no product folder reaches into another's, and no shared folder into a product's")
endif()
