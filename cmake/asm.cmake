# Test programs assembled in the build with cc65's ca65 and ld65.
find_program(ZUVO_CA65 ca65)
find_program(ZUVO_LD65 ld65)

# zuvo_asm(<target> <source> <linker config> <output binary>): builds the binary at build time.
function(zuvo_asm target source config output)
  if(NOT ZUVO_CA65 OR NOT ZUVO_LD65)
    message(WARNING "ca65/ld65 not found: ${output} is not built")
    return()
  endif()
  get_filename_component(outdir "${output}" DIRECTORY)
  get_filename_component(stem "${output}" NAME_WE)
  set(obj "${outdir}/${stem}.o")
  get_filename_component(srcdir "${source}" DIRECTORY)
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${outdir}"
    COMMAND ${ZUVO_CA65} -I "${srcdir}" -o "${obj}" "${source}"
    COMMAND ${ZUVO_LD65} -C "${config}" -o "${output}" "${obj}"
    DEPENDS "${source}" "${config}" ${ZUVO_ASM_DEPENDS}
    COMMENT "Assembling ${stem}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${output}")
endfunction()

# zuvo_prg(<name>): tests/prg/<name>.s, a C64 program linked with cc65's c64-asm.cfg, built as
# ${CMAKE_BINARY_DIR}/asm/<name>.prg by target asm_<name>. Several test folders share them.
find_file(ZUVO_C64_ASM_CFG c64-asm.cfg PATHS /usr/share/cc65/cfg /usr/local/share/cc65/cfg NO_DEFAULT_PATH)
function(zuvo_prg name)
  if(TARGET asm_${name})
    return()
  endif()
  if(NOT ZUVO_C64_ASM_CFG)
    message(WARNING "cc65's c64-asm.cfg not found: ${name}.prg is not built")
    return()
  endif()
  file(GLOB ZUVO_ASM_DEPENDS "${CMAKE_SOURCE_DIR}/tests/prg/*.inc")
  zuvo_asm(asm_${name} "${CMAKE_SOURCE_DIR}/tests/prg/${name}.s" "${ZUVO_C64_ASM_CFG}"
           "${CMAKE_BINARY_DIR}/asm/${name}.prg")
endfunction()
