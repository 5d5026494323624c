set(ZUVO_SUBSYSTEMS "" CACHE INTERNAL "")
set(ZUVO_STANDINS "" CACHE INTERNAL "")
set(ZUVO_SUBSYSTEM_DIRS "" CACHE INTERNAL "")

# Calling it twice for one folder is harmless, so branches that each add a folder merge cleanly.
function(zuvo_subsystem name dir)
  if(TARGET ${name})
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_SOURCE_DIR}/${dir}/*.c")
  # A folder inside that is a library of its own (declared first) stays out of this one, so a test
  # can link a fake in its place.
  foreach(inner ${ZUVO_SUBSYSTEM_DIRS})
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${inner}/")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  set(ZUVO_SUBSYSTEMS ${ZUVO_SUBSYSTEMS} ${name} CACHE INTERNAL "")
  set(ZUVO_SUBSYSTEM_DIRS ${ZUVO_SUBSYSTEM_DIRS} ${dir} CACHE INTERNAL "")
endfunction()

# Every DIR/X_stubs.cpp is the stand-in library zuvo_stub_X, so that a test can link a fake in
# place of one of them and a stub file that goes away leaves the build without an edit here.
function(zuvo_standins dir)
  file(GLOB files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*_stubs.cpp")
  set(libs "")
  foreach(f ${files})
    get_filename_component(n ${f} NAME_WE)
    string(REGEX REPLACE "_stubs$" "" n "${n}")
    add_library(zuvo_stub_${n} STATIC ${f})
    target_include_directories(zuvo_stub_${n} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    list(APPEND libs zuvo_stub_${n})
  endforeach()
  set(ZUVO_STANDINS ${libs} CACHE INTERNAL "")
endfunction()

# The subsystems and stand-ins call each other both ways through hook functions, so a program
# links them as one group. Each argument "STANDIN=FAKE" links FAKE in its place.
function(zuvo_link_group out)
  set(libs ${ZUVO_SUBSYSTEMS} ${ZUVO_STANDINS})
  foreach(swap ${ARGN})
    string(REPLACE "=" ";" pair "${swap}")
    list(GET pair 0 standin)
    list(GET pair 1 fake)
    list(FIND libs ${standin} at)
    if(at LESS 0 AND standin MATCHES "^zuvo_stub_")
      # The stand-in is gone (its subsystem is built); the fake still records beside the libraries.
      list(FIND libs ${fake} have)
      if(have LESS 0)
        list(APPEND libs ${fake})
      endif()
      continue()
    endif()
    if(at LESS 0)
      message(FATAL_ERROR "${standin} is not a stand-in library (${ZUVO_STANDINS}); link ${fake} how?")
    endif()
    list(REMOVE_AT libs ${at})
    # One fake may stand in for several libraries; it is linked once.
    list(FIND libs ${fake} have)
    if(have LESS 0)
      list(INSERT libs ${at} ${fake})
    endif()
  endforeach()
  set(${out} "$<LINK_GROUP:RESCAN,${libs}>" PARENT_SCOPE)
endfunction()

# Fails the build when a symbol a stand-in defines is defined again by a subsystem library or
# another stand-in: a stand-in answers only for what nothing else has built yet.
function(zuvo_standin_check)
  set(files "")
  foreach(lib ${ZUVO_STANDINS} ${ZUVO_SUBSYSTEMS})
    list(APPEND files "${lib}=$<TARGET_FILE:${lib}>")
  endforeach()
  set(stamp "${CMAKE_BINARY_DIR}/standin_check.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} "-DNM=${CMAKE_NM}" "-DSTANDINS=${ZUVO_STANDINS}" "-DLIBS=${files}"
            "-DSTAMP=${stamp}" -P "${CMAKE_SOURCE_DIR}/cmake/standin_check.cmake"
    DEPENDS ${ZUVO_STANDINS} ${ZUVO_SUBSYSTEMS} "${CMAKE_SOURCE_DIR}/cmake/standin_check.cmake"
    COMMENT "Checking that no stand-in symbol is defined twice"
    VERBATIM)
  add_custom_target(zuvo_standin_check ALL DEPENDS "${stamp}")
endfunction()

# Every tests/**/test_*.cpp is one test program; keeping them apart lets one module's tests build
# and fail on their own. A test links a fake from tests/support/ in place of a stand-in with a
# line of its own in its source, for example
#   // links fake_ui in place of zuvo_stub_ui
# where tests/support/fake_ui.cpp is built as the library fake_ui (see tests/CMakeLists.txt).
function(zuvo_tests_in dir)
  get_property(done GLOBAL PROPERTY zuvo_tests_in_${dir})
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY zuvo_tests_in_${dir} TRUE)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/test_*.cpp")
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    file(RELATIVE_PATH rel "${CMAKE_CURRENT_SOURCE_DIR}" "${t}")
    get_filename_component(reldir ${rel} DIRECTORY)
    string(REPLACE "/" "_" prefix "${reldir}")
    set(target "${prefix}_${n}")
    add_executable(${target} ${t})
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
    zuvo_test_swaps(${t} swaps)
    zuvo_link_group(group ${swaps})
    target_link_libraries(${target} PRIVATE zuvo_testsupport zuvo_startup ${group} ${ZUVO_SYSLIBS})
    target_compile_definitions(${target} PRIVATE
      ZUVO_REFDATA="${ZUVO_REFDATA}" ZUVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      ZUVO_BINARY_DIR="${CMAKE_BINARY_DIR}" ZUVO_PROJECT_VERSION="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
    add_test(NAME ${target} COMMAND ${target})
    # A GoogleTest skip ends the program with 0: the line our main adds tells CTest.
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      SKIP_REGULAR_EXPRESSION "zuvo-tests: [0-9]+ skipped, none failed")
  endforeach()
endfunction()

# The "STANDIN=FAKE" pairs a test source names with its "// links FAKE in place of STANDIN" lines.
function(zuvo_test_swaps source out)
  file(STRINGS "${source}" lines REGEX "^// links [A-Za-z0-9_]+ in place of [A-Za-z0-9_]+ *$")
  set(swaps "")
  foreach(line ${lines})
    string(REGEX REPLACE "^// links ([A-Za-z0-9_]+) in place of ([A-Za-z0-9_]+) *$" "\\2=\\1" pair "${line}")
    string(REGEX REPLACE "=.*" "" fake_check "${pair}")
    string(REGEX REPLACE ".*=" "" fake "${pair}")
    if(NOT TARGET ${fake})
      message(FATAL_ERROR "${source}: no fake library ${fake} (tests/support/${fake}.cpp)")
    endif()
    list(APPEND swaps "${pair}")
  endforeach()
  set(${out} ${swaps} PARENT_SCOPE)
endfunction()

# The fake library tests/support/fake_X.cpp is built as fake_X: the file alone, or, when it says
#   // replaces src/ui/uimsg.cpp in zuvo_ui
# the file with the rest of that library's sources, so a test links it in place of the library.
function(zuvo_fake_library f)
  get_filename_component(n ${f} NAME_WE)
  file(STRINGS "${f}" replaces REGEX "^// replaces [^ ]+ in [A-Za-z0-9_]+ *$")
  set(srcs ${f})
  # Several lines may name modules of one library; all of them are left out.
  set(lib_srcs "")
  set(lib "")
  foreach(line ${replaces})
    string(REGEX REPLACE "^// replaces ([^ ]+) in ([A-Za-z0-9_]+) *$" "\\1;\\2" pair "${line}")
    list(GET pair 0 module)
    list(GET pair 1 line_lib)
    if(NOT TARGET ${line_lib})
      message(FATAL_ERROR "${f}: no library ${line_lib}")
    endif()
    if(lib STREQUAL "")
      set(lib ${line_lib})
      get_target_property(lib_srcs ${lib} SOURCES)
    elseif(NOT lib STREQUAL line_lib)
      message(FATAL_ERROR "${f}: replaces modules of both ${lib} and ${line_lib}")
    endif()
    list(FIND lib_srcs "${CMAKE_SOURCE_DIR}/${module}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${f}: ${module} is not a source of ${lib}")
    endif()
    list(REMOVE_AT lib_srcs ${at})
  endforeach()
  list(APPEND srcs ${lib_srcs})
  add_library(${n} STATIC ${srcs})
  target_include_directories(${n} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests"
                             ${SDL_INCLUDE_DIR} ${ZLIB_INCLUDE_DIRS})
endfunction()
