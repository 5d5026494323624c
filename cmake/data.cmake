# Files that come with the program: the default keymaps and the palette files go beside it, into
# the machine's folder of the system-file search path (<program folder>/C64); the printers' palette
# into the printers' folder (<program folder>/PRINTER).
file(GLOB zuvo_keymaps CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/data/*.zkm" "${CMAKE_SOURCE_DIR}/data/*.zpl")
set(zuvo_printer_data "${CMAKE_SOURCE_DIR}/data/mps803.zpl")
list(REMOVE_ITEM zuvo_keymaps ${zuvo_printer_data})
set(zuvo_data_outputs "")
foreach(f ${zuvo_keymaps} ${zuvo_printer_data})
  get_filename_component(n ${f} NAME)
  set(folder C64)
  if(f IN_LIST zuvo_printer_data)
    set(folder PRINTER)
  endif()
  add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/${folder}/${n}"
    COMMAND ${CMAKE_COMMAND} -E copy "${f}" "${CMAKE_BINARY_DIR}/${folder}/${n}"
    DEPENDS "${f}"
    VERBATIM)
  list(APPEND zuvo_data_outputs "${CMAKE_BINARY_DIR}/${folder}/${n}")
endforeach()
add_custom_target(zuvo_data ALL DEPENDS ${zuvo_data_outputs})
add_dependencies(zuvo zuvo_data)
