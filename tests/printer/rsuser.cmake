# The userport RS232 interface on the machine: the in-process run over a pseudo-terminal, and the
# Kernal's RS232 channel used with the interface switched on.
include("${CMAKE_SOURCE_DIR}/cmake/asm.cmake")
zuvo_asm(asm_printer_rs232 "${CMAKE_CURRENT_SOURCE_DIR}/printer/asm/rs232.s"
         "${CMAKE_CURRENT_SOURCE_DIR}/printer/asm/rs232.cfg" "${CMAKE_BINARY_DIR}/asm/printer/rs232.prg")
if(TARGET printer_test_rsuser_machine)
  target_link_libraries(printer_test_rsuser_machine PRIVATE util)
  if(TARGET asm_printer_rs232)
    add_dependencies(printer_test_rsuser_machine asm_printer_rs232)
  endif()
endif()

# No part of the machine drives the interface's lines, so switching it on changes nothing a
# program sees: the Kernal's OPEN, PRINT# and CLOSE on device 2 end at READY. with the same errors
# logged as without it.
add_test(NAME printer_rsuser_booted
         COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/printer/rsuser_booted.sh" $<TARGET_FILE:zuvo-testrun>
                 "${ZUVO_REFDATA}/roms" "${CMAKE_CURRENT_BINARY_DIR}/printer/rsuser_booted")
set_tests_properties(printer_rsuser_booted PROPERTIES SKIP_RETURN_CODE 77
                     ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
