// The node's binary and text replies: the first byte picks a decoder, the rest is the reply.
// Every view a decoder produces writes out as valid JSON text and sorted lists are in order; loan
// contracts also go through the collateral check (as borrower, lender and a stranger, at a moment
// from the input), and an eligible contract's row writes out as valid JSON too.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "common/name_order.h"
#include "fuzz_check.h"
#include "views/command_views.h"
#include "views/view_writer.h"
#include "wallet_app/collateral_claim.h"
#include "wallet_app/loan_contracts.h"
#include "wallet_app/node_replies.h"

namespace {

using namespace brevane;

constexpr std::string_view kNode = "fuzz.example:1";

template <class T>
void check_json(const T& value) {
  std::string out;
  core::write_view_value(out, value);
  FUZZ_CHECK(nlohmann::ordered_json::accept(out));
}

template <class T>
void check_reply(const std::expected<T, std::string>& decoded) {
  if (decoded) {
    check_json(*decoded);
  } else {
    FUZZ_CHECK(!decoded.error().empty());
  }
}

// Neighbouring rows are in the order the list promises.
template <class Row, class InOrder>
void check_sorted(const std::vector<Row>& rows, InOrder in_order) {
  for (std::size_t i = 1; i < rows.size(); ++i) FUZZ_CHECK(in_order(rows[i - 1], rows[i]));
}

void check_loan_contracts(core::ByteView reply, std::uint32_t now) {
  const auto contracts = app::decode_loan_contracts(reply, kNode);
  check_reply(contracts);
  if (!contracts) return;
  for (const auto& contract : *contracts) {
    for (const std::string& address : {contract.borrower, contract.lender, std::string("x.bvtc")}) {
      const auto eligible = app::check_collateral_claim(contract, address, now);
      if (!eligible) {
        FUZZ_CHECK(!eligible.error().empty());
      } else if (*eligible) {
        check_json(app::claimable_collateral_rows(contract, address, **eligible));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const std::uint8_t which = in.byte();
  switch (which % 9) {
    case 0:
      check_reply(app::decode_network_info(in.rest()));
      break;
    case 1:
      check_reply(app::decode_balances(in.rest(), kNode));
      break;
    case 2: {
      const std::uint32_t limit = in.u32();
      check_reply(app::decode_latest_transactions(in.rest(), {kNode, limit}));
    } break;
    case 3: {
      const std::uint32_t limit = in.u32();
      check_reply(app::decode_marketing_campaigns(in.rest(), {kNode, limit}));
    } break;
    case 4:
      check_reply(app::decode_token_catalog(in.rest(), kNode));
      break;
    case 5:
      check_reply(app::decode_nft_details(in.rest()));
      break;
    case 6: {
      const auto rows = app::decode_token_list(in.rest(), kNode);
      check_reply(rows);
      if (rows)
        check_sorted(*rows, [](const auto& a, const auto& b) {
          return core::compare_lowercase_names(a.ticker, b.ticker) <= 0;
        });
      break;
    }
    case 7: {
      const auto rows = app::decode_nft_list(in.rest(), kNode);
      check_reply(rows);
      if (rows)
        check_sorted(*rows, [](const auto& a, const auto& b) {
          const int by_name = core::compare_lowercase_names(a.nft_name, b.nft_name);
          return by_name < 0 || (by_name == 0 && a.series <= b.series);
        });
      break;
    }
    default: {
      const std::uint32_t now = in.u32();
      check_loan_contracts(in.rest(), now);
      break;
    }
  }
  return 0;
}
