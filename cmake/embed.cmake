# Turns data files into byte arrays at build time, so that texts that must be
# written byte for byte are never retyped into C++ literals.
#
# ferrule_embed(TARGET target NAME symbol FILE path) adds a generated source
# that defines  extern const unsigned char symbol[]; extern const size_t symbol_size;
function(ferrule_embed)
  cmake_parse_arguments(E "" "TARGET;NAME;FILE" "" ${ARGN})
  set(out ${CMAKE_BINARY_DIR}/embedded/${E_NAME}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${E_FILE} -DOUT=${out} -DNAME=${E_NAME}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${E_FILE} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding ${E_FILE}")
  target_sources(${E_TARGET} PRIVATE ${out})
endfunction()
