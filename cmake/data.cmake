# Files that come with the program: the default keymaps and the palette files go beside it, into
# the machine's folder of the system-file search path (<program folder>/C64).
file(GLOB zuvo_keymaps CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/data/*.zkm" "${CMAKE_SOURCE_DIR}/data/*.zpl")
set(zuvo_data_outputs "")
foreach(f ${zuvo_keymaps})
  get_filename_component(n ${f} NAME)
  add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/C64/${n}"
    COMMAND ${CMAKE_COMMAND} -E copy "${f}" "${CMAKE_BINARY_DIR}/C64/${n}"
    DEPENDS "${f}"
    VERBATIM)
  list(APPEND zuvo_data_outputs "${CMAKE_BINARY_DIR}/C64/${n}")
endforeach()
add_custom_target(zuvo_data ALL DEPENDS ${zuvo_data_outputs})
add_dependencies(zuvo zuvo_data)
