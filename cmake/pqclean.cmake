# PQClean's Falcon-512 (padded) sources, fetched by `npm ci --ignore-scripts` into node_modules.
set(PQCLEAN_ROOT ${CMAKE_SOURCE_DIR}/node_modules/pqclean/deps/PQClean)
set(PQCLEAN_FALCON ${PQCLEAN_ROOT}/crypto_sign/falcon-padded-512/clean)
if(NOT EXISTS ${PQCLEAN_FALCON}/inner.h)
  message(FATAL_ERROR
    "PQClean sources not found at ${PQCLEAN_FALCON}. Run scripts/setup "
    "(it runs `npm ci --ignore-scripts`) before configuring.")
endif()

add_library(pqclean_falcon512 STATIC
  ${PQCLEAN_FALCON}/codec.c
  ${PQCLEAN_FALCON}/common.c
  ${PQCLEAN_FALCON}/fft.c
  ${PQCLEAN_FALCON}/fpr.c
  ${PQCLEAN_FALCON}/keygen.c
  ${PQCLEAN_FALCON}/rng.c
  ${PQCLEAN_FALCON}/sign.c
  ${PQCLEAN_FALCON}/vrfy.c
  ${PQCLEAN_ROOT}/common/fips202.c)
set_target_properties(pqclean_falcon512 PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF POSITION_INDEPENDENT_CODE ON)
target_include_directories(pqclean_falcon512 SYSTEM PUBLIC ${PQCLEAN_FALCON} ${PQCLEAN_ROOT}/common)
target_compile_options(pqclean_falcon512 PRIVATE -O2 -w)
