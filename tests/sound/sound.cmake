# Script tests of the sound tools; included from tests/CMakeLists.txt.
add_test(NAME sound_pitch_selftest COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/sound/pitch-selftest.sh")
set_tests_properties(sound_pitch_selftest PROPERTIES SKIP_RETURN_CODE 77)

# Every SID engine's audible checks; Brisk's type 0x40 filter is no plain high-pass.
foreach(model 0 1)
  add_test(NAME sound_engine_renders_brisk_model${model}
           COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/sound/engine-renders.sh" brisk --no-hp --set SidModel=${model})
  set_tests_properties(sound_engine_renders_brisk_model${model} PROPERTIES SKIP_RETURN_CODE 77
                       ENVIRONMENT "ZUVO_SIDRENDER=$<TARGET_FILE:zuvo-sidrender>")
endforeach()

add_test(NAME sound_brisk_attack_times COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/sound/brisk/attack-times.sh" brisk)
set_tests_properties(sound_brisk_attack_times PROPERTIES ENVIRONMENT "ZUVO_SIDRENDER=$<TARGET_FILE:zuvo-sidrender>")

# The booted machine plays what BASIC pokes, on the default engine and on Brisk by name.
foreach(opts "none" "-sidenginemodel;0")
  string(REPLACE ";" "" name "${opts}")
  if(opts STREQUAL "none")
    set(opts "")
  endif()
  add_test(NAME sound_machine_tone_${name}
           COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/sound/machine-tone.sh" $<TARGET_FILE:zuvo-testrun>
                   "${ZUVO_REFDATA}/roms" ${opts})
  set_tests_properties(sound_machine_tone_${name} PROPERTIES SKIP_RETURN_CODE 77
                       ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endforeach()
