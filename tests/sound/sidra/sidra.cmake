# Reference tables for the cycle-exact SID engine's tests, made once per CTest run by
# independent scripts; the test programs that compare against them require the fixtures.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(sidra_dir "${CMAKE_CURRENT_SOURCE_DIR}/sound/sidra")
set(sidra_reference "${CMAKE_CURRENT_BINARY_DIR}/sidra_reference.txt")
set(sidra_filter_reference "${CMAKE_CURRENT_BINARY_DIR}/sidra_filter_reference.bin")

add_test(NAME sidra_reference_tables
         COMMAND ${Python3_EXECUTABLE} "${sidra_dir}/sidra_reference.py" "${sidra_reference}")
set_tests_properties(sidra_reference_tables PROPERTIES FIXTURES_SETUP sidra_reference)
# The filter's solver families take CPython about 15 s.
add_test(NAME sidra_filter_reference_tables
         COMMAND ${Python3_EXECUTABLE} "${sidra_dir}/sidra_filter_reference.py" "${sidra_filter_reference}")
set_tests_properties(sidra_filter_reference_tables PROPERTIES FIXTURES_SETUP sidra_filter_reference)

set(sidra_env "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;SIDRA_REFERENCE=${sidra_reference}"
              "SIDRA_FILTER_REFERENCE=${sidra_filter_reference}")
foreach(t sound_sidra_test_sidra_dac sound_sidra_test_sidra_wave)
  set_tests_properties(${t} PROPERTIES FIXTURES_REQUIRED sidra_reference ENVIRONMENT "${sidra_env}")
endforeach()
set_tests_properties(sound_sidra_test_sidra_filter PROPERTIES
                     FIXTURES_REQUIRED sidra_filter_reference ENVIRONMENT "${sidra_env}")

set(sidra_fir_reference "${CMAKE_CURRENT_BINARY_DIR}/sidra_fir_reference.txt")
add_test(NAME sidra_fir_reference_table
         COMMAND ${Python3_EXECUTABLE} "${sidra_dir}/sidra_fir_reference.py" "${sidra_fir_reference}")
set_tests_properties(sidra_fir_reference_table PROPERTIES FIXTURES_SETUP sidra_fir_reference)
set_tests_properties(sound_sidra_test_sidra_sid PROPERTIES FIXTURES_REQUIRED sidra_fir_reference
                     ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;SIDRA_FIR_REFERENCE=${sidra_fir_reference}")

# What the machine plays on Sidra, to the byte, for both chips and every sampling method: a change
# meant to make the engine cheaper must leave these recordings as they are.
foreach(model 256 257)
  foreach(method 0 1 2 3)
    add_test(NAME sound_sidra_golden_${model}_method${method}
             COMMAND sh "${sidra_dir}/golden.sh" $<TARGET_FILE:zuvo-testrun> "${ZUVO_REFDATA}/roms"
                     "${sidra_dir}/golden.md5" ${model} ${method})
    set_tests_properties(sound_sidra_golden_${model}_method${method} PROPERTIES SKIP_RETURN_CODE 77
                         ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
  endforeach()
endforeach()
