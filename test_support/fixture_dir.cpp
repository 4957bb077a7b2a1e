/*
 * Hands out the fixture folder path fixed at build time by BREVANE_FIXTURE_DIR.
 */
#include "build_paths.h"

namespace brevane::testing {

const char* fixture_dir() {
  return BREVANE_FIXTURE_DIR;
}

}  // namespace brevane::testing
