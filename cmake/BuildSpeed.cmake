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
