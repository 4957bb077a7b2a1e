/*
 * Turns a decimal parse failure into its fixed wording.
 */
#include "common/decimal.h"

namespace brevane::core {

std::string_view decimal_error_text(DecimalError error) {
  switch (error) {
    case DecimalError::kEmpty:
      return "cannot parse integer from empty string";
    case DecimalError::kInvalidDigit:
      return "invalid digit found in string";
    // Leaves for the final return, which also serves values outside the enumerators.
    case DecimalError::kTooLarge:
      break;
  }
  return "number too large to fit in target type";
}

}  // namespace brevane::core
