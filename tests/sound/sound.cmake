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

# The cycle-exact engine, each sampling method on both chips.
foreach(method 0 1 2 3)
  foreach(model 0 1)
    add_test(NAME sound_engine_renders_sidra_method${method}_model${model}
             COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/sound/engine-renders.sh" sidra
                     --set SidSidraSampling=${method} --set SidModel=${model})
    set_tests_properties(sound_engine_renders_sidra_method${method}_model${model} PROPERTIES SKIP_RETURN_CODE 77
                         ENVIRONMENT "ZUVO_SIDRENDER=$<TARGET_FILE:zuvo-sidrender>")
  endforeach()
endforeach()
add_test(NAME sound_sidra_filter_bias COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/sound/sidra/filter-bias.sh")
set_tests_properties(sound_sidra_filter_bias PROPERTIES SKIP_RETURN_CODE 77
                     ENVIRONMENT "ZUVO_SIDRENDER=$<TARGET_FILE:zuvo-sidrender>")
# Sidra-FP in both sampling methods. The 6581 filter cannot close below its base-resistance
# floor (about 300 Hz), so its high-pass check is left out; the 8580 filter takes all four.
foreach(method 1 2)
  add_test(NAME sound_engine_renders_sidrafp_model11_method${method}
           COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/sound/engine-renders.sh" sidrafp --no-hp
                   --set SidModel=11 --set SidSidraSampling=${method})
  add_test(NAME sound_engine_renders_sidrafp_model16_method${method}
           COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/sound/engine-renders.sh" sidrafp
                   --set SidModel=16 --set SidSidraSampling=${method})
  set_tests_properties(sound_engine_renders_sidrafp_model11_method${method}
                       sound_engine_renders_sidrafp_model16_method${method}
                       PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT "ZUVO_SIDRENDER=$<TARGET_FILE:zuvo-sidrender>")
endforeach()

# The booted machine plays what BASIC pokes: on the factory engine, on Brisk, on Sidra in each
# sampling method and on both chips, and on Sidra-FP in both methods.
foreach(opts "none" "-sidenginemodel;0" "-sidenginemodel;256;-sidrasamp;0" "-sidenginemodel;256;-sidrasamp;1"
        "-sidenginemodel;256;-sidrasamp;2" "-sidenginemodel;256;-sidrasamp;3" "-sidenginemodel;257"
        "-sidenginemodel;1803;-sidrasamp;1" "-sidenginemodel;1808;-sidrasamp;2")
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

# Tunes in SID-player mode: the driver, the tune choice, timing, the header's machine settings
# and what they sound like.
add_test(NAME sound_psid_tunes
         COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/sound/psid/tunes.sh" $<TARGET_FILE:zuvo-testrun> "${ZUVO_REFDATA}/roms")
set_tests_properties(sound_psid_tunes PROPERTIES SKIP_RETURN_CODE 77
                     ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")

# What BASIC reads of the SID: 255 from register 25 with sound off, and the third envelope at 255
# on Sidra soon after a gate-on with attack 0 and sustain 15.
function(sound_print_test name line)
  add_test(NAME ${name}
           COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/sound/machine-print.sh" $<TARGET_FILE:zuvo-testrun>
                   "${ZUVO_REFDATA}/roms" "${line}" " 255" ${ARGN})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endfunction()
sound_print_test(sound_machine_peek_pot_sound_off "PRINT PEEK(54297)\\r" +sound)
sound_print_test(sound_machine_peek_env3_sidra "POKE54291,0:POKE54292,240:POKE54290,33:PRINT PEEK(54300)\\r"
                 -sidenginemodel 256)

# A recording outlives a killed run.
add_test(NAME sound_record_killed
         COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/sound/record-killed.sh" $<TARGET_FILE:zuvo> "${ZUVO_REFDATA}/roms")
set_tests_properties(sound_record_killed PROPERTIES SKIP_RETURN_CODE 77
                     ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
