# ostel_embed(OUT_CPP INPUT NAMESPACE SYMBOL): writes a C++ source that holds the bytes of
# INPUT as `extern const std::span<const std::uint8_t> NAMESPACE::SYMBOL`. Runs at build time
# through cmake -P, so the generated file follows the input.
function(ostel_embed out_cpp input ns symbol)
  add_custom_command(
    OUTPUT ${out_cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${out_cpp} -DNS=${ns} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_run.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/embed_run.cmake
    VERBATIM)
endfunction()
