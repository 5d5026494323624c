set(ZUVO_SUBSYSTEMS "" CACHE INTERNAL "")

function(zuvo_subsystem name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_SOURCE_DIR}/${dir}/*.c")
  list(REMOVE_ITEM srcs "${CMAKE_SOURCE_DIR}/src/frame/main.cpp")
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  set(ZUVO_SUBSYSTEMS ${ZUVO_SUBSYSTEMS} ${name} CACHE INTERNAL "")
endfunction()

# Every tests/**/test_*.cpp is one test program; keeping them apart lets one module's tests build
# and fail on their own.
function(zuvo_tests_in dir)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/test_*.cpp")
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    file(RELATIVE_PATH rel "${CMAKE_CURRENT_SOURCE_DIR}" "${t}")
    get_filename_component(reldir ${rel} DIRECTORY)
    string(REPLACE "/" "_" prefix "${reldir}")
    set(target "${prefix}_${n}")
    add_executable(${target} ${t})
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
    target_link_libraries(${target} PRIVATE ${ZUVO_LIBS} zuvo_testsupport GTest::gtest_main ${ZUVO_SYSLIBS})
    target_compile_definitions(${target} PRIVATE
      ZUVO_REFDATA="${ZUVO_REFDATA}" ZUVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      ZUVO_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endforeach()
endfunction()
