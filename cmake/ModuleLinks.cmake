# sokara_write_module_links(OUTPUT DIRS...): writes what each folder's targets are linked to, as CMake links them
# (a link CMake never runs, in an if(FALSE) or a function nobody calls, is not there): one line a target,
# "<folder> <library>;<library>...", for the house's rule that a module includes only what it links
# (tests/architecture).
function(sokara_write_module_links output)
  set(module_links "")
  foreach(dir ${ARGN})
    get_filename_component(folder ${dir} NAME)
    get_property(folder_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${folder_targets})
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
        string(APPEND module_links "${folder} $<TARGET_PROPERTY:${target},LINK_LIBRARIES>\n")
      endif()
    endforeach()
  endforeach()
  file(GENERATE OUTPUT ${output} CONTENT "${module_links}")
endfunction()
