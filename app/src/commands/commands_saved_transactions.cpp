/*
 * Manages transactions kept as JSON files until they are broadcast: saving offers, adding a second
 * signature, importing, listing, loading, deleting and sending. Most commands follow one path:
 * read or build the JSON, verify or review it for the active wallet, then write, send or remove
 * the file. File names pass through one name rule, and files live in one folder that is created on
 * demand. Writes to disk come after the checks, and a broadcast file is removed only after it has
 * been sent.
 */
#include "commands/commands_saved_transactions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "blocks/loans.h"
#include "blocks/swap.h"
#include "command_contract/command_result.h"
#include "commands/transaction_roads.h"
#include "commands/unbroadcast_files.h"
#include "commands/unbroadcast_review.h"
#include "commands/unbroadcast_verification.h"
#include "common/atomic_file.h"
#include "common/utf8.h"
#include "wallet_app/builders/loan_offer_builder.h"
#include "wallet_app/builders/swap_offer_builder.h"
#include "wallet_app/shared_rpc.h"
#include "wallet_app/signing_unlock.h"
#include "wallet_app/vanity_update.h"

namespace brevane::app {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// The active wallet as a review judges files for it, or none when no wallet is loaded (never
// reported).
std::optional<ReviewingWallet> reviewing_wallet(WalletState& state) {
  // A failure to get the keys is turned into "no wallet" and its reason dropped, so listing and
  // loading still work without one.
  auto keys = active_wallet_keys(state);
  if (!keys) return std::nullopt;
  return ReviewingWallet{std::move(keys->short_address), std::move(keys->public_key)};
}

// True when the name's extension (after its last '.', which must not be its first character) is
// "json" in any ASCII letter case.
bool has_json_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // The test on 0 refuses a bare ".json", which has no name before its extension. "offer.JSON"
  // passes and "offer.json.bak" does not, since only the last dot counts.
  if (dot == std::string_view::npos || dot == 0) return false;
  const auto extension = name.substr(dot + 1);
  return core::is_valid_utf8(extension) && core::ascii_iequals(extension, "json");
}

constexpr std::string_view kPaddedFileName =
    "Transaction filename cannot begin or end with white space.";

// A row of the list for a file that can be neither reviewed nor opened, with the reason.
core::UnbroadcastFileView unreadable_file_view(const std::string& name, std::string reason) {
  core::UnbroadcastFileView view;
  view.file_name = name;
  // Nothing could be read from the file, so the name for type code 0 stands in for a real type.
  view.type_name = std::string(unbroadcast_type_name(0));
  view.status = "unreadable";
  view.status_message = std::move(reason);
  return view;
}

// The parser of saved files with its prefix put in place of `prefix`.
std::expected<Json, std::string> parse_with_prefix(std::string_view text, std::string_view prefix) {
  auto parsed = parse_unbroadcast_text(text);
  if (parsed) return parsed;
  // Must match the start of the parser's own error text. If that wording changes, the strip no
  // longer applies and messages carry both prefixes.
  constexpr std::string_view kOwn = "Unable to parse unbroadcast transaction JSON: ";
  std::string_view cause = parsed.error();
  if (cause.starts_with(kOwn)) cause.remove_prefix(kOwn.size());
  return Failure(std::string(prefix) + std::string(cause));
}

// Shared frame of the two offer commands: read the active wallet, build the transaction, write its
// file, then return the review with the path. The keys come first, so having no wallet is reported
// before any building starts.
template <class Build>
std::expected<core::SavedOfferView, std::string> save_offer(CommandContext& ctx, Build build) {
  auto keys = active_wallet_keys(ctx.state);
  if (!keys) return Failure(std::move(keys.error()));
  ReviewingWallet wallet{keys->short_address, keys->public_key};
  // Assigning an error destroys the held keys now rather than at the end of the function, so they
  // do not linger while the offer is built. `wallet` has its own copies of the two values needed
  // later.
  keys = std::unexpected(std::string());  // the key copies are not needed
  auto flat = build();
  if (!flat) return Failure(std::move(flat.error()));
  auto saved = write_unbroadcast_transaction_file(*flat, wallet);
  if (!saved) return Failure(std::move(saved.error()));
  // The writer answers the folder it used, so no second settings read can fail now.
  return core::SavedOfferView{std::move(saved->review), std::move(saved->path)};
}

// Writes the bytes read from the picked file as the absent destination, never replacing a file
// that appeared meanwhile (answered as false).
std::expected<bool, std::string> copy_into_place(std::string_view text,
                                                 const std::string& destination) {
  // The failing mode makes the write itself detect an existing file, which an earlier existence
  // check cannot do if the file appears in between.
  auto written =
      core::write_file_atomically(destination, text, {.existing = core::ExistingFile::kFail});
  if (written) return true;
  // An existing file is an answer here, not an error: the caller then compares the two contents.
  if (written.error().error == EEXIST) return false;
  return Failure("Unable to copy imported transaction: " + written.error().reason);
}

// The destination already holds a file: it must be the same transaction.
std::expected<void, std::string> settle_present(const Json& imported,
                                                const std::string& destination) {
  // The same size limit applies as for a picked file, so an oversized file in the folder is an
  // error and not a match.
  auto text = core::read_whole_file(destination, kMaxTransactionFileBytes);
  if (!text) return Failure("Unable to read existing unbroadcast transaction: " + text.error());
  auto existing = parse_with_prefix(*text, "Existing unbroadcast transaction is invalid JSON: ");
  if (!existing) return Failure(std::move(existing.error()));
  // Compares parsed values, not bytes, so different spacing or key order still counts as the same
  // transaction. The existing file is left untouched either way.
  if (!same_saved_transaction(*existing, imported)) {
    return Failure("A different transaction already exists at " + destination + ".");
  }
  return {};
}

}  // namespace

// Deep equality that ignores how the JSON was written: integer storage type and object key order
// do not matter, array order does.
bool same_saved_transaction(const Json& a, const Json& b) {
  if (a.is_number() || b.is_number()) {
    // A float equals only another float of the same value, so 1.0 and 1 differ. Integers never
    // pass through double, which could not tell large neighbouring values apart.
    if (a.is_number_float() || b.is_number_float()) {
      return a.is_number_float() && b.is_number_float() && a.get<double>() == b.get<double>();
    }
    if (!a.is_number() || !b.is_number()) return false;
    // The library also reports unsigned values as integers, so they are excluded before the signed
    // read; a value above the signed maximum could otherwise look negative.
    const bool a_negative =
        a.is_number_integer() && !a.is_number_unsigned() && a.get<std::int64_t>() < 0;
    const bool b_negative =
        b.is_number_integer() && !b.is_number_unsigned() && b.get<std::int64_t>() < 0;
    // Signs must be settled before the unsigned comparison: read as unsigned 64 bits, -1 would
    // equal 18446744073709551615.
    if (a_negative != b_negative) return false;
    if (a_negative) return a.get<std::int64_t>() == b.get<std::int64_t>();
    // Both values are zero or more here, so this read fits either storage type: a 5 held as signed
    // equals a 5 held as unsigned.
    return a.get<std::uint64_t>() == b.get<std::uint64_t>();
  }
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    // With equal sizes, finding each key of one object in the other proves that neither has an
    // extra key. Lookup by key is needed because this JSON type keeps insertion order.
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
      const auto other = b.find(key);
      if (other == b.end() || !same_saved_transaction(value, *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_saved_transaction(a[i], b[i])) return false;
    }
    return true;
  }
  // Only strings, booleans, null and other plain values reach this point, already known to be of
  // one type.
  return a == b;
}

std::expected<core::SavedOfferView, std::string> save_swap_offer(CommandContext& ctx,
                                                                 SaveSwapOfferArgs a) {
  // The builder captures by reference, which works because save_offer calls it before returning
  // and does not keep it.
  return save_offer(ctx, [&] { return build_swap_offer(ctx.state, a); });
}

std::expected<core::SavedOfferView, std::string> save_loan_offer(CommandContext& ctx,
                                                                 SaveLoanOfferArgs a) {
  return save_offer(ctx, [&] { return build_loan_offer(ctx.state, a); });
}

// Adds the second party's signature to a saved swap or loan and replaces its file. The record is
// signed in memory first, and nothing reaches the disk until the signature slot and the signer's
// address have been checked.
std::expected<core::UnbroadcastTransactionView, std::string> sign_unbroadcast_transaction(
    CommandContext& ctx, SignUnbroadcastTransactionArgs args) {
  auto signer = unlock_active_wallet_for_signing(ctx.state, args.wallet_key);
  if (!signer) return Failure(std::move(signer.error()));
  auto file = read_unbroadcast_transaction(args.file_name);
  if (!file) return Failure(std::move(file.error()));
  Json& tx = file->transaction;

  // A `txtype` that cannot be read as a byte leaves both flags false, so it gets the same refusal
  // as an unsupported kind.
  auto code = json_u8_field(tx, "txtype");
  const bool swap = code && *code == core::kind_code(core::TransactionKind::kSwap);
  const bool loan = code && *code == core::kind_code(core::TransactionKind::kLoanContract);
  if (!swap && !loan) return Failure("Only swaps and loans support adding a second signature.");

  // The saved content is verified before the private key is applied to it.
  if (auto verified = verify_unbroadcast_transaction(args.broadcast_node, ctx.state, tx);
      !verified) {
    return Failure(std::move(verified.error()));
  }

  std::string hash;
  std::string signature;
  if (swap) {
    auto record = read_swap_offer_fields(tx);
    if (!record) return Failure(std::move(record.error()));
    // The swap's hash is computed on its own, while the loan signer returns hash and signature
    // together; both branches leave the same two strings filled.
    hash = core::hash_unsigned_swap(*record);
    auto signed_hash = core::sign_unsigned_swap(*record, signer->private_key.view());
    if (!signed_hash) return Failure("Failed to sign swap: " + signed_hash.error());
    signature = std::move(*signed_hash);
  } else {
    auto record = read_loan_offer_fields(tx);
    if (!record) return Failure(std::move(record.error()));
    auto signed_hash = core::sign_unsigned_loan_contract(*record, signer->private_key.view());
    if (!signed_hash) return Failure("Failed to sign loan: " + signed_hash.error());
    hash = std::move(signed_hash->hash);
    signature = std::move(signed_hash->signature);
  }

  const std::string noun = swap ? "Swap" : "Loan";
  // A blank or absent second signature counts as open. One that is already present is never
  // overwritten.
  if (!json_trimmed_string_field(tx, "signature2").empty()) {
    return Failure(noun + " already has both signatures.");
  }
  // The party who must sign is named in the file: `sender2` for a swap, `borrower` for a loan.
  // Comparing it with the unlocked wallet stops the first party from filling the second slot.
  const std::string second_party = json_trimmed_string_field(tx, swap ? "sender2" : "borrower");
  if (core::trim_unicode(signer->short_address) != second_party) {
    return Failure(swap ? "This swap needs sender2 signature from " + second_party + "."
                        : "This loan needs borrower signature from " + second_party + ".");
  }

  // An existing key keeps its place; a missing one is appended.
  tx["signature2"] = signature;
  // The hash is stored with the signature made over the same record, so the two fields have to be
  // updated together.
  tx["hash"] = hash;
  auto text = unbroadcast_file_text(tx);
  if (!text) return Failure("Failed to serialize signed transaction: " + text.error());
  // Through a temporary file: a kill leaves the old offer or the new one, never half of either.
  if (auto written = core::write_file_atomically(
          file->path, *text,
          {.existing = core::ExistingFile::kReplace, .keep_existing_mode_and_link = true});
      !written) {
    return Failure("Failed to save signed transaction: " + written.error().reason);
  }
  auto name = validate_transaction_file_name(args.file_name);
  if (!name) return Failure(std::move(name.error()));
  // Reviews the document in memory, which is the one just serialized, from the point of view of
  // the wallet that signed.
  return review_unbroadcast_transaction(*name, tx,
                                        ReviewingWallet{signer->short_address, signer->public_key});
}

// Lets the person pick a JSON file, verifies it and places a copy in the folder under a name made
// from its hash.
std::expected<std::optional<core::UnbroadcastTransactionView>, std::string>
import_unbroadcast_transaction(CommandContext& ctx, ImportUnbroadcastTransactionArgs args) {
  DialogRequest request;
  request.kind = DialogKind::kOpenFile;
  request.filter = DialogFilter{"Brevane Transaction", {"json"}};
  auto picked = ctx.platform.show_dialog(request);
  if (!picked) return Failure("Unable to open transaction file picker: " + picked.error());
  // Closing the dialog without a choice is a success with no value, so callers must tell it apart
  // from an error.
  if (!*picked) return std::optional<core::UnbroadcastTransactionView>();
  const fs::path source = **picked;

  if (!has_json_extension(source.filename().native())) {
    return Failure("Imported transaction must be a JSON file.");
  }
  auto text = core::read_whole_file(source, kMaxTransactionFileBytes);
  if (!text) return Failure("Unable to read imported transaction: " + text.error());
  auto imported = parse_with_prefix(
      *text, core::utf8_lossy(source.filename().native()) + " is not a saved transaction file: ");
  if (!imported) return Failure(std::move(imported.error()));

  auto hash = verify_unbroadcast_transaction(args.broadcast_node, ctx.state, *imported);
  if (!hash) return Failure(std::move(hash.error()));
  // The stored name comes from the verified hash, not from the picked file. The same transaction
  // picked as "a.json" and later as "b.json" therefore leads to one destination.
  const std::string name = *hash + ".json";
  auto folder = ensure_unbroadcast_directory();
  if (!folder) return Failure(std::move(folder.error()));
  const std::string destination = join_unbroadcast_path(*folder, name);

  // The picked file is the person's own: it is copied, never moved, changed or deleted. The
  // copy is the bytes read and checked above.
  struct stat info {};
  // Any failure of `stat` counts as absent. That is only a first guess, because the write that
  // follows refuses to replace an existing file.
  bool present = ::stat(destination.c_str(), &info) == 0;
  if (!present) {
    // The hook runs between the existence check and the write, so a caller can make the
    // destination appear in exactly that gap.
    if (ctx.state.saved_transaction_hooks.before_import_move) {
      ctx.state.saved_transaction_hooks.before_import_move();
    }
    auto placed = copy_into_place(*text, destination);
    if (!placed) return Failure(std::move(placed.error()));
    // When the file appeared after the check, it is treated as one that had been there from the
    // start and goes through the comparison below.
    present = !*placed;
  }
  if (present) {
    // Importing the same transaction twice succeeds without a second write; different content
    // under the same name is refused.
    if (auto settled = settle_present(*imported, destination); !settled) {
      return Failure(std::move(settled.error()));
    }
  }
  return review_unbroadcast_transaction(name, *imported, reviewing_wallet(ctx.state));
}

std::expected<std::vector<core::UnbroadcastFileView>, std::string> list_unbroadcast_transactions(
    CommandContext& ctx, ListUnbroadcastTransactionsArgs) {
  const auto address = reviewing_wallet(ctx.state);
  auto folder = ensure_unbroadcast_directory();
  if (!folder) return Failure(std::move(folder.error()));
  // A saved transaction's name is rarely written twice, so the temporaries of writes killed
  // midway (each holding a whole signed transaction) are swept here rather than by a next write.
  core::remove_stale_temporaries_in(*folder, "json");

  // The error-code forms are used so that a directory failure becomes a returned message instead
  // of an exception.
  std::error_code ec;
  fs::directory_iterator it(*folder, ec);
  if (ec) return Failure("Unable to read unbroadcast transaction directory: " + ec.message());
  std::vector<core::UnbroadcastFileView> views;
  // A failed increment turns the iterator into the end value, which ends the loop; the check of
  // `ec` after the loop is what reports that case.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return Failure("Unable to read unbroadcast transaction entry: " + ec.message());
    const std::string name = it->path().filename().native();
    // Names that are not valid UTF-8 get no row at all, unlike refused names, because a row must
    // carry its name as text.
    if (!has_json_extension(name) || !core::is_valid_utf8(name)) continue;
    // A separate code keeps a failed type check from being taken for a failure of the iteration.
    // Such an entry is not skipped as a folder but goes on to the read, whose error becomes its
    // row.
    std::error_code kind_ec;
    if (it->is_directory(kind_ec)) continue;
    // The page opens and deletes a file by the name it is shown, through the name rule: a name
    // the rule refuses, or changes, would be a row nothing can be done with. Such a file, and
    // one that cannot be read, is listed as unreadable with the reason.
    auto ruled = validate_transaction_file_name(name);
    if (!ruled) {
      views.push_back(unreadable_file_view(name, std::move(ruled.error())));
      continue;
    }
    if (*ruled != name) {
      views.push_back(unreadable_file_view(name, std::string(kPaddedFileName)));
      continue;
    }
    auto value = read_unbroadcast_file(it->path(), name);
    if (!value) {
      views.push_back(unreadable_file_view(name, std::move(value.error())));
      continue;
    }
    // Only the file part of the review is kept, so the list carries summaries and not whole
    // transactions.
    views.push_back(review_unbroadcast_transaction(name, *value, address).file);
  }
  if (ec) return Failure("Unable to read unbroadcast transaction entry: " + ec.message());
  // Directory order is unspecified, so sorting by name gives the same list on each call.
  std::ranges::stable_sort(views, {}, &core::UnbroadcastFileView::file_name);
  return views;
}

std::expected<core::UnbroadcastTransactionView, std::string> load_unbroadcast_transaction(
    CommandContext& ctx, LoadUnbroadcastTransactionArgs args) {
  const auto address = reviewing_wallet(ctx.state);
  auto file = read_unbroadcast_transaction(args.file_name);
  if (!file) return Failure(std::move(file.error()));
  // The review is given the name as the rule returns it, which may differ from the argument by
  // trimmed white space.
  auto name = validate_transaction_file_name(args.file_name);
  if (!name) return Failure(std::move(name.error()));
  return review_unbroadcast_transaction(*name, file->transaction, address);
}

// Needs no wallet and reads no content, so a file listed as unreadable can be deleted as long as
// its name passes the rule.
std::expected<void, std::string> delete_unbroadcast_transaction(
    Platform&, DeleteUnbroadcastTransactionArgs args) {
  auto name = validate_transaction_file_name(args.file_name);
  if (!name) return Failure(std::move(name.error()));
  auto folder = ensure_unbroadcast_directory();
  if (!folder) return Failure(std::move(folder.error()));
  const std::string path = join_unbroadcast_path(*folder, *name);
  // A file that is already gone is reported as a failure too. `errno` is read right after the
  // call, before another call can change it.
  if (::unlink(path.c_str()) != 0) {
    return Failure("Unable to delete unbroadcast transaction: " + core::errno_text(errno));
  }
  return {};
}

// Sends a saved transaction and then removes its file. The order matters: any failure up to and
// including the send leaves the file in place for another attempt.
std::expected<core::BroadcastResultView, std::string> broadcast_unbroadcast_transaction(
    CommandContext& ctx, BroadcastUnbroadcastTransactionArgs args) {
  const auto address = reviewing_wallet(ctx.state);
  auto file = read_unbroadcast_transaction(args.file_name);
  if (!file) return Failure(std::move(file.error()));
  const Json& tx = file->transaction;

  // The ledger kinds are verified before they are sent; the storage kinds go as saved.
  auto code = json_u8_field(tx, "txtype");
  // A type that cannot be read or is not known leaves `kind` empty and skips the verification; the
  // review below still decides whether the file may be sent.
  const auto kind = code ? core::transaction_kind_from_byte(*code) : std::nullopt;
  if (kind && core::kind_info(*kind).group == core::KindGroup::kLedger) {
    if (auto verified = verify_unbroadcast_transaction(args.broadcast_node, ctx.state, tx);
        !verified) {
      return Failure(std::move(verified.error()));
    }
  }
  auto name = validate_transaction_file_name(args.file_name);
  if (!name) return Failure(std::move(name.error()));
  auto review = review_unbroadcast_transaction(*name, tx, address);
  // This gate applies to every kind, verified above or not, and the review's own message explains
  // the refusal.
  if (!review.file.can_broadcast) return Failure(std::move(review.file.status_message));

  auto sent =
      broadcast_signed_transaction(ctx.state, tx, args.broadcast_node, kTransactionBroadcastLabels);
  if (!sent) return Failure(std::move(sent.error()));
  // Done only after the node has taken the transaction, so a refused one records nothing.
  record_broadcast_vanity_address(ctx.state, tx);

  auto folder = ensure_unbroadcast_directory();
  if (!folder) return Failure(std::move(folder.error()));
  auto again = validate_transaction_file_name(args.file_name);
  if (!again) return Failure(std::move(again.error()));
  const std::string path = join_unbroadcast_path(*folder, *again);
  if (::unlink(path.c_str()) != 0) {
    // The text says that the broadcast went through, because the returned error alone would
    // suggest that the transaction was not sent.
    return Failure("Transaction broadcast completed, but local copy could not be deleted: " +
                   core::errno_text(errno));
  }
  // The id is the review's: the file's hash trimmed, null when blank.
  return core::BroadcastResultView{std::move(sent->response), std::move(review.file.txid)};
}

// Each command is registered by function address, its argument struct being part of the signature.
// Deletion differs in taking the platform in place of the command context.
void register_saved_transaction_commands(CommandRegistry& registry) {
  registry.add<&save_swap_offer>();
  registry.add<&save_loan_offer>();
  registry.add<&sign_unbroadcast_transaction>();
  registry.add<&import_unbroadcast_transaction>();
  registry.add<&list_unbroadcast_transactions>();
  registry.add<&load_unbroadcast_transaction>();
  registry.add<&delete_unbroadcast_transaction>();
  registry.add<&broadcast_unbroadcast_transaction>();
}

}  // namespace brevane::app
