# Helpers shared by every folder of the tree.

# tqv_library(NAME [STATIC|SHARED|INTERFACE] SOURCES ... DEPS ...)
# A library of one folder; its folder is its public include root's parent,
# so code includes "platform/text/text.h", "common/IniFile.h" and so on.
function(tqv_library name)
  cmake_parse_arguments(A "STATIC;SHARED;INTERFACE" "" "SOURCES;DEPS" ${ARGN})
  if(A_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    if(A_DEPS)
      target_link_libraries(${name} INTERFACE ${A_DEPS})
    endif()
    return()
  endif()
  # The platform's core facilities are compiled into a few shared libraries
  # (TQV_CORE_GROUPS, each listing its facilities in <group>_LIBRARIES, set
  # in platform/); each facility keeps its name as an interface target that
  # links its group, so code names the facility it uses. A facility may use
  # those of its own group and of the groups before it.
  set(group_before)
  foreach(group IN LISTS TQV_CORE_GROUPS)
    if(name IN_LIST ${group}_LIBRARIES)
      target_sources(${group} PRIVATE ${A_SOURCES})
      add_library(${name} INTERFACE)
      target_link_libraries(${name} INTERFACE ${group})
      set_property(TARGET ${name} PROPERTY TQV_BUILT_INTO ${group})
      foreach(dep IN LISTS A_DEPS)
        if(NOT dep MATCHES "^tqv_")
          target_link_libraries(${group} PUBLIC ${dep})
          continue()
        endif()
        set(found FALSE)
        foreach(g IN LISTS group_before group)
          if(dep IN_LIST ${g}_LIBRARIES)
            set(found TRUE)
          endif()
        endforeach()
        if(NOT found)
          message(FATAL_ERROR "${name} is in ${group} and cannot use ${dep}, which is in no group before it")
        endif()
      endforeach()
      return()
    endif()
    list(APPEND group_before ${group})
  endforeach()
  # Platform facilities are shared libraries (TQV_DEFAULT_LIBRARY_KIND is set
  # in platform/), so a program and the in-process servers it loads share one
  # copy of the platform's state (global memory handles, caches, last error).
  set(kind STATIC)
  if(TQV_DEFAULT_LIBRARY_KIND)
    set(kind ${TQV_DEFAULT_LIBRARY_KIND})
  endif()
  if(A_SHARED)
    set(kind SHARED)
  elseif(A_STATIC)
    set(kind STATIC)
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# tqv_built_into(NAME VAR): sets VAR to the target that compiles library
# NAME's sources (tqv_core for a core facility, else NAME itself).
function(tqv_built_into name var)
  get_target_property(into ${name} TQV_BUILT_INTO)
  if(NOT into)
    set(into ${name})
  endif()
  set(${var} ${into} PARENT_SCOPE)
endfunction()

# tqv_program(NAME [WINDOWED] SOURCES ... DEPS ...): a program in build/bin.
# WINDOWED: it shows windows to a person; it checks the display at its start
# (platform/display/display_start.h: a person's program whose display cannot
# be opened says so on standard error and ends with 1).
function(tqv_program name)
  cmake_parse_arguments(A "WINDOWED" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  if(A_DEPS)
    target_link_libraries(${name} PRIVATE ${A_DEPS})
  endif()
  if(A_WINDOWED)
    target_link_libraries(${name} PRIVATE tqv_windowed_program)
  endif()
endfunction()

# tqv_test_program(NAME SOURCES ... DEPS ...): a program that only tests
# and benchmarks start (a test double, the second process of a test), in
# build/tests beside the tests (tqv::testing::TestProgramsDir()), so that
# build/bin holds only the suite's programs. Without tests and benchmarks an
# empty stand-in target, so that folders may name it.
function(tqv_test_program name)
  if(NOT TQV_BUILD_TESTS AND NOT TQV_BUILD_BENCH)
    add_custom_target(${name})
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  tqv_program(${name} SOURCES ${A_SOURCES} DEPS ${A_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  # What an earlier tree built into build/bin goes.
  file(REMOVE ${PROJECT_BINARY_DIR}/bin/${name})
endfunction()

# tqv_test_library(NAME FILE_NAME SOURCES ... DEPS ...): a shared library
# that only tests load (an in-process test double), named FILE_NAME, in
# build/tests as tqv_test_program's programs.
function(tqv_test_library name file_name)
  if(NOT TQV_BUILD_TESTS AND NOT TQV_BUILD_BENCH)
    add_custom_target(${name})
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  tqv_library(${name} SHARED SOURCES ${A_SOURCES} DEPS ${A_DEPS})
  get_filename_component(stem ${file_name} NAME_WE)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${stem}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  file(REMOVE ${PROJECT_BINARY_DIR}/bin/${file_name})
endfunction()

# tqv_test(NAME LABELS label... SOURCES ... DEPS ...)
# A GoogleTest program; every test in it carries the given CTest labels
# (the folder's label first, "integration" for tests that start processes).
function(tqv_test name)
  if(NOT TQV_BUILD_TESTS)
    # An empty stand-in target, so that folders may name it (add_dependencies).
    add_custom_target(${name})
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT" "LABELS;SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PRIVATE ${A_DEPS} tqv_testing GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(${name} PRIVATE ${TQV_TEST_COMPILE_OPTIONS})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${A_TIMEOUT})
  # List-valued properties (several labels, several variables) do not survive
  # gtest_discover_tests' PROPERTIES; a second include file sets them on the
  # discovered tests.
  set(props "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${props}"
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${A_LABELS}\"\n"
    "    ENVIRONMENT \"TQV_BUILD_BIN=${PROJECT_BINARY_DIR}/bin;TQV_SOURCE_DIR=${PROJECT_SOURCE_DIR};TQV_DISPLAY=none\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props}")
endfunction()

# tqv_test_lock(TARGET RESOURCE TEST...): the named tests of a tqv_test
# target take RESOURCE (a fixed path outside their own folders that tests of
# other targets take too), so CTest runs them one at a time.
function(tqv_test_lock target resource)
  if(NOT TQV_BUILD_TESTS)
    return()
  endif()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_lock_${resource}.cmake")
  set(body "foreach(t IN LISTS ${target}_TESTS)\n")
  foreach(named IN LISTS ARGN)
    string(APPEND body "  if(t STREQUAL \"${named}\")\n"
      "    set_tests_properties(\"\${t}\" PROPERTIES RESOURCE_LOCK \"${resource}\")\n"
      "  endif()\n")
  endforeach()
  string(APPEND body "endforeach()\n")
  file(WRITE "${file}" "${body}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# tqv_bench(NAME SOURCES ... DEPS ...): a benchmark program in build/bench.
function(tqv_bench name)
  if(NOT TQV_BUILD_BENCH)
    add_custom_target(${name})
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()

# --- COM servers -------------------------------------------------------------
# tqv_com_server(NAME PROGRAM [WINDOWED]|INPROC [BARE_FILE_NAME] [NO_TESTS]
#   [IDL_LIBRARY lib IDL file.idl... IDL_SOURCES src... [IDL_DEPS dep...]]
#   LOGIC lib SOURCES src... DEPS dep...
#   SERVER_SOURCES src...)
# The folder of a COM server: the interface library IDL_LIBRARY (the code
# the IDL compiler makes, what callers and the machine set-up link; it uses
# tqv_com), the logic library LOGIC, and the server NAME around the logic:
# a program in build/bin (PROGRAM; it links the session layer, which serves
# its classes to other processes; WINDOWED as for tqv_program) or a shared
# library registered under
# InprocServer32 (INPROC; BARE_FILE_NAME names it "NAME.so" instead of
# "libNAME.so"). The folder's tests/ follows when tests are built (a folder
# without tests says NO_TESTS).
function(tqv_com_server name)
  cmake_parse_arguments(A "PROGRAM;WINDOWED;INPROC;BARE_FILE_NAME;NO_TESTS" "IDL_LIBRARY;LOGIC"
    "IDL;IDL_SOURCES;IDL_DEPS;SOURCES;DEPS;SERVER_SOURCES" ${ARGN})
  if(A_IDL_LIBRARY)
    tqv_library(${A_IDL_LIBRARY} STATIC SOURCES ${A_IDL_SOURCES} DEPS ${A_IDL_DEPS} tqv_com)
    tqv_idl(${A_IDL_LIBRARY} IDL ${A_IDL})
  endif()
  tqv_library(${A_LOGIC} STATIC SOURCES ${A_SOURCES} DEPS ${A_DEPS})
  if(A_PROGRAM)
    set(windowed)
    if(A_WINDOWED)
      set(windowed WINDOWED)
    endif()
    tqv_program(${name} ${windowed} SOURCES ${A_SERVER_SOURCES} DEPS ${A_LOGIC} tqv_session)
  elseif(A_INPROC)
    tqv_library(${name} SHARED SOURCES ${A_SERVER_SOURCES} DEPS ${A_LOGIC})
    if(A_BARE_FILE_NAME)
      set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
    endif()
  else()
    message(FATAL_ERROR "tqv_com_server(${name}): PROGRAM or INPROC")
  endif()
  if(TQV_BUILD_TESTS AND NOT A_NO_TESTS)
    add_subdirectory(tests)
  endif()
endfunction()
