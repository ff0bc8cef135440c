# How the tree is compiled and linked, so that a clean build on a small
# machine stays short. Included by the root CMakeLists.txt before any folder.

# Linker: mold when the compiler can use it, else lld, else the compiler's
# own. Linking is a small share of a build, but every test program is linked
# again whenever a platform library changes.
set(TQV_LINKER "auto" CACHE STRING "Linker: auto (mold, else lld, else the default), mold, lld or default")
set_property(CACHE TQV_LINKER PROPERTY STRINGS auto mold lld default)
if(TQV_LINKER STREQUAL "auto")
  set(tqv_linkers mold lld)
elseif(TQV_LINKER STREQUAL "default")
  set(tqv_linkers)
else()
  set(tqv_linkers ${TQV_LINKER})
endif()
include(CheckLinkerFlag)
foreach(linker IN LISTS tqv_linkers)
  check_linker_flag(CXX "-fuse-ld=${linker}" TQV_LINKER_${linker}_WORKS)
  if(TQV_LINKER_${linker}_WORKS)
    add_link_options(-fuse-ld=${linker})
    message(STATUS "Linking with ${linker}")
    break()
  endif()
endforeach()

# A test program's own sources are compiled with light optimisation and line
# tables only: they are compiled far more often than they run, and the code
# under test is in the libraries, which keep the build type's flags.
set(TQV_TEST_COMPILE_OPTIONS
  $<$<CONFIG:RelWithDebInfo,Release>:-O1>
  $<$<CONFIG:RelWithDebInfo>:-g1>)

# Unity build: each target's sources are compiled in batches, one compiler
# run per batch, so the platform and test headers most units include are
# parsed once per batch instead of once per file. A file that cannot share
# a batch (file-local names that clash with another file's) says so with the
# source property SKIP_UNITY_BUILD_INCLUSION in its folder.
option(TQV_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
set(TQV_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch")
set(CMAKE_UNITY_BUILD ${TQV_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TQV_UNITY_BATCH_SIZE})

# Debug information: "full" (-g, the default, for developers) or "lines"
# (line tables only, -g1: backtraces still name files and lines). The build
# that scripts/test.sh makes asks for "lines"; it compiles in about 0.6 of
# the time.
set(TQV_DEBUG_INFO "full" CACHE STRING "Debug information: full or lines")
set_property(CACHE TQV_DEBUG_INFO PROPERTY STRINGS full lines)
if(TQV_DEBUG_INFO STREQUAL "lines")
  # Comes after the build type's -g on the command line, so it wins.
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
elseif(NOT TQV_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "TQV_DEBUG_INFO is full or lines, not ${TQV_DEBUG_INFO}")
endif()

# tqv_unity_alone(TARGET file...): the files (paths relative to the calling
# folder) are compiled on their own, outside TARGET's unity batches, because
# a file-local name of theirs clashes with another file's in a batch.
function(tqv_unity_alone target)
  tqv_built_into(${target} into)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${into} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
