# PQClean's Falcon-512 (padded) sources, fetched by `npm ci --ignore-scripts` into node_modules.
# They stay unmodified; the build arranges which real-number layer ("fpr.h") they compile against.
set(PQCLEAN_ROOT ${CMAKE_SOURCE_DIR}/node_modules/pqclean/deps/PQClean)
set(PQCLEAN_FALCON ${PQCLEAN_ROOT}/crypto_sign/falcon-padded-512/clean)
if(NOT EXISTS ${PQCLEAN_FALCON}/inner.h)
  message(FATAL_ERROR
    "PQClean sources not found at ${PQCLEAN_FALCON}. Run scripts/setup "
    "(it runs `npm ci --ignore-scripts`) before configuring.")
endif()
set(FALCON_LAYERS_DIR ${CMAKE_SOURCE_DIR}/core/src/crypto/falcon_layers)
set(FPR_NATIVE_DIR ${CMAKE_SOURCE_DIR}/core/src/crypto/fpr_native)

# Integer code that both builds share: codecs, hash-to-point, verification, the sampler's
# generator and SHAKE256.
add_library(pqclean_falcon512_common STATIC
  ${PQCLEAN_FALCON}/codec.c
  ${PQCLEAN_FALCON}/common.c
  ${PQCLEAN_FALCON}/rng.c
  ${PQCLEAN_FALCON}/vrfy.c
  ${PQCLEAN_ROOT}/common/fips202.c)
target_include_directories(pqclean_falcon512_common PRIVATE ${PQCLEAN_FALCON})
target_include_directories(pqclean_falcon512_common SYSTEM PUBLIC ${PQCLEAN_ROOT}/common)

# Key generation and signing compute with real numbers.
set(falcon_real_sources fft.c keygen.c sign.c)

# The wallet's build, on native binary64 arithmetic. inner.h includes "fpr.h" from its own folder
# first, so the sources compile as copies in a folder that holds no fpr.h; the native one comes
# from the include path. Bit-exact results with the emulated layer need SSE2 arithmetic with
# nothing fused or reassociated.
set(falcon_native_stage ${CMAKE_BINARY_DIR}/pqclean_falcon512_native)
set(falcon_native_sources)
foreach(f inner.h ${falcon_real_sources})
  configure_file(${PQCLEAN_FALCON}/${f} ${falcon_native_stage}/${f} COPYONLY)
  if(f MATCHES "\\.c$")
    list(APPEND falcon_native_sources ${falcon_native_stage}/${f})
  endif()
endforeach()
add_library(pqclean_falcon512 STATIC ${falcon_native_sources} ${FPR_NATIVE_DIR}/fpr.c
  ${FALCON_LAYERS_DIR}/layer.c)
target_include_directories(pqclean_falcon512 SYSTEM PUBLIC ${falcon_native_stage} ${FPR_NATIVE_DIR})
target_compile_definitions(pqclean_falcon512 PRIVATE BREVANE_FALCON_LAYER=native)
target_compile_options(pqclean_falcon512 PRIVATE -O2 -ffp-contract=off -msse2 -mfpmath=sse
  -fno-fast-math)
target_link_libraries(pqclean_falcon512 PUBLIC pqclean_falcon512_common)

# The reference build on PQClean's integer emulation, for the tests and the benchmarks; its
# symbols are renamed so that both builds link into one program.
set(falcon_emulated_sources)
foreach(f ${falcon_real_sources} fpr.c)
  list(APPEND falcon_emulated_sources ${PQCLEAN_FALCON}/${f})
endforeach()
add_library(pqclean_falcon512_emulated STATIC ${falcon_emulated_sources}
  ${FALCON_LAYERS_DIR}/layer.c)
target_include_directories(pqclean_falcon512_emulated SYSTEM PRIVATE ${PQCLEAN_FALCON})
target_compile_definitions(pqclean_falcon512_emulated PRIVATE BREVANE_FALCON_LAYER=emulated)
target_compile_options(pqclean_falcon512_emulated PRIVATE -O2
  "SHELL:-include ${FALCON_LAYERS_DIR}/emulated_names.h")
target_link_libraries(pqclean_falcon512_emulated PUBLIC pqclean_falcon512_common)

foreach(lib pqclean_falcon512_common pqclean_falcon512 pqclean_falcon512_emulated)
  set_target_properties(${lib} PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF
    POSITION_INDEPENDENT_CODE ON)
endforeach()
# PQClean's sources are not ours to keep warning-free; the layer glue is.
target_link_libraries(pqclean_falcon512 PRIVATE brevane_warnings)
target_link_libraries(pqclean_falcon512_emulated PRIVATE brevane_warnings)
target_compile_options(pqclean_falcon512_common PRIVATE -O2 -w)
set_source_files_properties(${falcon_native_sources} ${falcon_emulated_sources}
  PROPERTIES COMPILE_OPTIONS -w)
