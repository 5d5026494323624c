# Script tests of the sound tools; included from tests/CMakeLists.txt.
add_test(NAME sound_pitch_selftest COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/sound/pitch-selftest.sh")
set_tests_properties(sound_pitch_selftest PROPERTIES SKIP_RETURN_CODE 77)
