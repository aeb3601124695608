# ostel_fuzz_target(NAME SOURCES <files> LIBS <targets> [CORPUS <dir>]): builds a libFuzzer
# target with ASan and UBSan, and registers a bounded run of it as a test.
set(OSTEL_FUZZ_RUNS 200000 CACHE STRING "Inputs each fuzz smoke test tries")
function(ostel_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set(corpus_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  # New inputs go to the build tree; the seed folder in the sources is only read.
  file(MAKE_DIRECTORY ${corpus_dir})
  set(seed_args ${corpus_dir})
  if(F_CORPUS)
    list(APPEND seed_args ${F_CORPUS})
  endif()
  add_test(NAME fuzz.${name}
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   $<TARGET_FILE:${name}> -runs=${OSTEL_FUZZ_RUNS} -max_total_time=120
                   -timeout=10 ${seed_args})
endfunction()
