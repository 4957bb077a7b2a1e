/*
 * Holds the arguments of each command as plain data and shows them to a visitor. The visitor is
 * called once per argument with the camelCase wire name and the member itself by reference, so one
 * listing can serve code that fills a struct as well as code that walks it. The method is not
 * const, so it needs a mutable object. A member keeps its initial value wherever the visitor
 * writes nothing, and no range, length or JSON syntax is checked here.
 */
#pragma once
// The arguments of the local store commands (history cache, address book, storage labels, NFT
// cache, history export, IPFS metadata), in reading order: each struct names its row of the
// command table (`kName`) and lists its arguments once in `for_each_field`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevane::app {

struct ClearWalletCacheArgs {
  static constexpr std::string_view kName = "clear_wallet_cache";
  std::string cache_kind;
  // The quoted name is the wire contract and the member name is internal: renaming the member is a
  // local change, renaming the string changes what callers must send.
  void for_each_field(auto&& f) { f("cacheKind", cache_kind); }
};
struct FetchIpfsMetadataArgs {
  static constexpr std::string_view kName = "fetch_ipfs_metadata";
  std::string ipfs_path;
  std::string gateway;
  void for_each_field(auto&& f) {
    f("ipfsPath", ipfs_path);
    f("gateway", gateway);
  }
};
struct PruneNftCacheArgs {
  static constexpr std::string_view kName = "prune_nft_cache";
  // An empty list is a valid value of this struct, and it looks the same as a list the visitor
  // never filled.
  std::vector<std::string> keep_keys;
  void for_each_field(auto&& f) { f("keepKeys", keep_keys); }
};
struct ReadAddressBookArgs {
  static constexpr std::string_view kName = "read_address_book";
  // The command takes no arguments, so the visitor is neither named nor called; the method still
  // exists so that generic code can treat this struct like the others.
  void for_each_field(auto&&) {}
};
struct ReadLocalTransactionCacheArgs {
  static constexpr std::string_view kName = "read_local_transaction_cache";
  void for_each_field(auto&&) {}
};
struct ReadLocalTransactionIndexArgs {
  static constexpr std::string_view kName = "read_local_transaction_index";
  void for_each_field(auto&&) {}
};
struct ReadLocalTransactionHistoryPageArgs {
  static constexpr std::string_view kName = "read_local_transaction_history_page";
  // Pages count from 1 by default, and with the default size of 100 the initial values describe
  // the first hundred rows. A page or size of 0 can still be stored, since nothing here refuses
  // it.
  std::uint32_t page = 1;
  std::uint32_t page_size = 100;
  std::string search;
  // Optional, so that "no stamp given" stays distinct from a stamp that is an empty string.
  std::optional<std::string> stamp;
  void for_each_field(auto&& f) {
    f("page", page);
    f("pageSize", page_size);
    f("search", search);
    f("stamp", stamp);
  }
};
struct ReadLocalTransactionIndexStampArgs {
  static constexpr std::string_view kName = "read_local_transaction_index_stamp";
  void for_each_field(auto&&) {}
};
struct ReadLocalTransactionRecordArgs {
  static constexpr std::string_view kName = "read_local_transaction_record";
  std::string file_name;
  void for_each_field(auto&& f) { f("fileName", file_name); }
};
struct ReadLocalTransactionRecordsArgs {
  static constexpr std::string_view kName = "read_local_transaction_records";
  std::vector<std::string> file_names;
  void for_each_field(auto&& f) { f("fileNames", file_names); }
};
struct ReadNftCacheArgs {
  static constexpr std::string_view kName = "read_nft_cache";
  std::string nft_name;
  // Unsigned and 32 bits wide, so no negative series can be held; 0 is the value when none is
  // written.
  std::uint32_t series = 0;
  void for_each_field(auto&& f) {
    f("nftName", nft_name);
    f("series", series);
  }
};
struct ReadStorageLabelsArgs {
  static constexpr std::string_view kName = "read_storage_labels";
  void for_each_field(auto&&) {}
};
struct SaveHistoryExportArgs {
  static constexpr std::string_view kName = "save_history_export";
  std::string default_file_name;
  std::string format;
  std::string contents;
  void for_each_field(auto&& f) {
    f("defaultFileName", default_file_name);
    f("format", format);
    f("contents", contents);
  }
};
struct WriteAddressBookArgs {
  static constexpr std::string_view kName = "write_address_book";
  // The document travels as one string of JSON text, not as a parsed value, so its syntax is still
  // unchecked at this point.
  std::string address_book_json;
  void for_each_field(auto&& f) { f("addressBookJson", address_book_json); }
};
struct AppendLocalTransactionHistoryArgs {
  static constexpr std::string_view kName = "append_local_transaction_history";
  // The three lists are independent members: nothing here makes their lengths equal, so code that
  // pairs entries by position has to compare the sizes first.
  std::vector<std::string> txids;
  std::vector<std::string> kinds;
  std::vector<std::string> record_jsons;
  std::string synced_at;
  // Unlike `synced_at`, this time can be absent; an empty optional is not the same as an empty
  // string.
  std::optional<std::string> last_checked_at;
  void for_each_field(auto&& f) {
    f("txids", txids);
    f("kinds", kinds);
    f("recordJsons", record_jsons);
    f("syncedAt", synced_at);
    f("lastCheckedAt", last_checked_at);
  }
};
struct WriteLocalTransactionCacheArgs {
  static constexpr std::string_view kName = "write_local_transaction_cache";
  std::string cache_json;
  void for_each_field(auto&& f) { f("cacheJson", cache_json); }
};
struct WriteLocalTransactionIndexArgs {
  static constexpr std::string_view kName = "write_local_transaction_index";
  std::string index_json;
  void for_each_field(auto&& f) { f("indexJson", index_json); }
};
struct WriteLocalTransactionRecordArgs {
  static constexpr std::string_view kName = "write_local_transaction_record";
  std::string file_name;
  std::string record_json;
  void for_each_field(auto&& f) {
    f("fileName", file_name);
    f("recordJson", record_json);
  }
};
struct WriteLocalTransactionRecordsArgs {
  static constexpr std::string_view kName = "write_local_transaction_records";
  // Two separate lists with no tie between their lengths, for instance two names beside one record
  // is a state this struct can hold.
  std::vector<std::string> file_names;
  std::vector<std::string> record_jsons;
  void for_each_field(auto&& f) {
    f("fileNames", file_names);
    f("recordJsons", record_jsons);
  }
};
struct WriteLocalTransactionSyncTimesArgs {
  static constexpr std::string_view kName = "write_local_transaction_sync_times";
  std::string sync_times_json;
  void for_each_field(auto&& f) { f("syncTimesJson", sync_times_json); }
};
struct WriteNftCacheArgs {
  static constexpr std::string_view kName = "write_nft_cache";
  std::string nft_name;
  std::uint32_t series = 0;
  // Both JSON members are carried as text side by side, under different wire names, and are not
  // merged or parsed here.
  std::string detail_json;
  std::string metadata_json;
  std::string image_url;
  void for_each_field(auto&& f) {
    f("nftName", nft_name);
    f("series", series);
    f("detailJson", detail_json);
    f("metadataJson", metadata_json);
    f("imageUrl", image_url);
  }
};
struct WriteStorageLabelsArgs {
  static constexpr std::string_view kName = "write_storage_labels";
  std::string storage_labels_json;
  void for_each_field(auto&& f) { f("storageLabelsJson", storage_labels_json); }
};

}  // namespace brevane::app
