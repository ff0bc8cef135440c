# tqv_idl(<target> IDL <file.idl>...)
# Compiles each IDL file with the interface compiler at build time and adds
# the generated source to <target>. The header lands in
# ${PROJECT_BINARY_DIR}/generated/<folder>/<name>.h, so code includes it as
# "<folder>/<name>.h" (the folder of the .idl below the source root).
function(tqv_idl target)
  cmake_parse_arguments(A "" "" "IDL" ${ARGN})
  set(library ${target})
  tqv_built_into(${library} target)
  set(outputs)
  foreach(idl IN LISTS A_IDL)
    get_filename_component(abs ${idl} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
    string(REGEX REPLACE "\\.idl$" "" stem ${rel})
    set(h ${PROJECT_BINARY_DIR}/generated/${stem}.h)
    set(c ${PROJECT_BINARY_DIR}/generated/${stem}.cpp)
    set(d ${PROJECT_BINARY_DIR}/generated/${stem}.d)
    add_custom_command(
      OUTPUT ${h} ${c}
      COMMAND idlc -I ${PROJECT_SOURCE_DIR} --header ${h} --source ${c} --depfile ${d} ${rel}
      DEPENDS idlc ${abs}
      DEPFILE ${d}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      COMMENT "idlc ${rel}"
      VERBATIM)
    target_sources(${target} PRIVATE ${c} ${h})
    list(APPEND outputs ${c} ${h})
  endforeach()
  if(NOT target STREQUAL library)
    # The compiling target lives in another folder, and a folder's custom
    # commands run only for its own targets: a target here makes the files
    # before the compiling target builds.
    add_custom_target(${library}_idl DEPENDS ${outputs})
    add_dependencies(${target} ${library}_idl)
  endif()
endfunction()
