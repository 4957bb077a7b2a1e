#pragma once
// Small readers shared by the node reply decoders: the text rule of reply fields, the node's
// "error:" reply and short address bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace brevane::app {

// Bytes decoded as UTF-8 with every invalid sequence replaced by U+FFFD, then Unicode white space
// trimmed from both ends. NUL is not white space and stays.
std::string trimmed_lossy_text(core::ByteView bytes);

// The most characters of a node's own free text that reach an error text or a view.
inline constexpr std::size_t kNodeTextLimit = 300;

// A whole reply, or a field as long as the reply makes it, as error texts and views show it:
// trimmed_lossy_text, cut after kNodeTextLimit characters with "…" marking the cut.
std::string node_text(core::ByteView bytes);

// node_text of the reply when the trimmed reply begins with "error:", else nothing.
std::optional<std::string> node_error_text(core::ByteView reply);

// "<reply> response refused: node <node> answered <what>.": the refusal of a reply that its
// request cannot take (more entries than asked, a value past its field), naming the node as the
// person chose it.
std::string reply_refusal(std::string_view reply, std::string_view node, std::string_view what);

namespace reply_detail {

// "<40 lower-case hex>.bvc" or ".bvtc" of 22 short address bytes; empty text when byte 20 is not
// '.' or the network byte is neither 1 nor 2.
std::string address_text(core::ByteView bytes);

// As address_text, but 22 zero bytes (no party) give empty text too.
std::string optional_address_text(core::ByteView bytes);

// Plain decimal digits of an unsigned 64-bit value, "0" for zero.
std::string decimal(std::uint64_t value);

// The digits of a count in groups of three joined by commas ("1,491,308"), as texts for a person
// write counts.
std::string grouped_decimal(std::uint64_t value);

}  // namespace reply_detail
}  // namespace brevane::app
