# Reference tables for the cycle-exact SID engine's tests, made once per CTest run by an
# independent script; the test programs that compare against them require the fixture.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(sidra_reference "${CMAKE_CURRENT_BINARY_DIR}/sidra_reference.txt")
add_test(NAME sidra_reference_tables
         COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_SOURCE_DIR}/sound/sidra/sidra_reference.py"
                 "${sidra_reference}")
set_tests_properties(sidra_reference_tables PROPERTIES FIXTURES_SETUP sidra_reference)
foreach(t sound_sidra_test_sidra_dac sound_sidra_test_sidra_wave)
  set_tests_properties(${t} PROPERTIES FIXTURES_REQUIRED sidra_reference
                       ENVIRONMENT "SIDRA_REFERENCE=${sidra_reference}")
endforeach()
