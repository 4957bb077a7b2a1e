/*
 * Binds the argument struct types to the rows of kCommandTable while compiling, so that one index
 * means the same command in both. The list carries types only and holds no argument values. A
 * constexpr check walks the list beside the table and compares names, and a static_assert turns a
 * mismatch into a build error wherever this header is included. Code that takes a row number and
 * picks a struct by position relies on that check.
 */
#pragma once
// Every command's argument struct, in the order of the command table's rows: the one list that
// knows every command module (like command_modules.cpp). Describing the table and fuzzing the
// argument reader walk it.
#include <cstddef>

#include "command_contract/command_table.h"
#include "commands/commands_balance_registration_args.h"
#include "commands/commands_network_cache_args.h"
#include "commands/commands_queries_args.h"
#include "commands/commands_saved_transactions_args.h"
#include "commands/commands_transactions_args.h"
#include "commands/commands_wallet_args.h"
#include "main/window_thread_commands_args.h"

namespace brevane::app {

using AllCommandArgs = CommandList<
    ActiveLoanContractsArgs, ActiveWalletArgs, AppendLocalTransactionHistoryArgs,
    BackupActiveWalletImageArgs, BackupActiveWalletPrivateKeyArgs, BroadcastBurnTransactionArgs,
    BroadcastCollateralClaimTransactionArgs, BroadcastCreateNftTransactionArgs,
    BroadcastCreateTokenTransactionArgs, BroadcastDataStorageTransactionArgs,
    BroadcastDeleteStorageTransactionArgs, BroadcastIssueTokenTransactionArgs,
    BroadcastLoanPaymentTransactionArgs, BroadcastMarketingTransactionArgs,
    BroadcastTransferTransactionArgs, BroadcastUnbroadcastTransactionArgs,
    BroadcastVanityAddressTransactionArgs, CheckVanityAddressAvailabilityArgs,
    CheckWalletRegistrationArgs, ClaimableCollateralContractsArgs, ClearSystemClipboardArgs,
    ClearWalletCacheArgs, CollateralStatusArgs, CreateWalletArgs, CurrentBlockHeightArgs,
    DeleteUnbroadcastTransactionArgs, FetchIpfsMetadataArgs, GetActiveWalletBalancesArgs,
    GetAppStatusArgs, ImportPrivateKeyImageWalletArgs, ImportPrivateKeyWalletArgs,
    ImportUnbroadcastTransactionArgs, IssueTokenDetailsArgs, LatestAddressTransactionsArgs,
    ListBroadcastNodesArgs, ListUnbroadcastTransactionsArgs, ListWalletsArgs,
    LoadUnbroadcastTransactionArgs, LoadWalletArgs, LoanContractsArgs, LockWalletArgs,
    LookupAddressVanityArgs, MarketingCampaignHistoryArgs, NetworkInfoArgs, NftDetailsArgs,
    NftListArgs, OpenExternalUrlArgs, PagedAddressHistoryArgs, PrintableWalletBackupArgs,
    PruneNftCacheArgs, ReadAddressBookArgs, ReadGuiSettingsArgs, ReadLocalTransactionCacheArgs,
    ReadLocalTransactionHistoryPageArgs, ReadLocalTransactionIndexArgs,
    ReadLocalTransactionIndexStampArgs, ReadLocalTransactionRecordArgs,
    ReadLocalTransactionRecordsArgs, ReadNftCacheArgs, ReadStorageLabelsArgs,
    RegisterActiveWalletArgs, SaveBurnTransactionArgs, SaveCollateralClaimTransactionArgs,
    SaveCreateNftTransactionArgs, SaveCreateTokenTransactionArgs, SaveDataStorageTransactionArgs,
    SaveGuiSettingsArgs, SaveHistoryExportArgs, SaveIssueTokenTransactionArgs, SaveLoanOfferArgs,
    SaveLoanPaymentTransactionArgs, SaveMarketingTransactionArgs, SaveSwapOfferArgs,
    SaveTransferTransactionArgs, SaveVanityAddressTransactionArgs, SelectBroadcastNodeArgs,
    SelectPrivateKeyImageArgs, SelectSettingsPathArgs, SelectWalletFileArgs,
    SignUnbroadcastTransactionArgs, TestBroadcastNodeTimeArgs, TokenCatalogArgs, TokenListArgs,
    TransactionByTxidArgs, WriteAddressBookArgs, WriteLocalTransactionCacheArgs,
    WriteLocalTransactionIndexArgs, WriteLocalTransactionRecordArgs,
    WriteLocalTransactionRecordsArgs, WriteLocalTransactionSyncTimesArgs, WriteNftCacheArgs,
    WriteStorageLabelsArgs>;

namespace table_detail {
template <class... Args>
constexpr bool names_the_rows_in_order(CommandList<Args...>) {
  // Sizes are compared first because the walk below follows the structs, not the rows: a list one
  // struct short would still match as a prefix, and one struct too many would index past the
  // table's end.
  if (sizeof...(Args) != kCommandTable.size()) return false;
  std::size_t row = 0;
  // The fold over && runs left to right and stops at the first mismatch, so row++ keeps step with
  // the pack: ActiveLoanContractsArgs meets row 0, ActiveWalletArgs row 1, and so on.
  return ((Args::kName == kCommandTable[row++].name) && ...);
}
}  // namespace table_detail

// A new command's struct must go into the list at the same position as its row in the table.
// Swapping two structs fails here even though the counts agree. Only names and order are compared,
// not the fields inside a struct.
static_assert(table_detail::names_the_rows_in_order(AllCommandArgs{}),
              "every row of the command table needs its argument struct, in the same order");

}  // namespace brevane::app
