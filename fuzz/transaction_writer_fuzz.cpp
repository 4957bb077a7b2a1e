// The binary transaction writer fed flat transaction JSON, mutated with its structure in mind.
// An output of the kind's whole length that the decoder takes re-writes, through its decoded
// JSON made flat, to the same bytes; every output starts with the kind byte the JSON names.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "json_mutator.h"
#include "record_checks.h"

namespace {

using namespace brevane;

// Every member name the writer reads, and the keys of the nested records.
template <class R>
struct NameCollector {
  std::set<std::string>& names;
  void operator()(const auto& f) {
    if constexpr (requires { f.name; }) names.emplace(f.name);
    if constexpr (requires { f.alias; }) {
      if (!f.alias.empty()) names.emplace(f.alias);
    }
  }
  template <class U>
  void operator()(const core::NestedField<R, U>&) {
    NameCollector<U> nested{names};
    core::for_each_field<U>(nested);
  }
};

const fuzz::JsonMutator& mutator() {
  static const fuzz::JsonMutator instance = [] {
    std::set<std::string> names = {"txtype", "timestamp", "time", "signature", "hash", "value"};
    for (const auto& info : core::kTransactionKinds) {
      if (!info.unsigned_key.empty()) names.emplace(info.unsigned_key);
      core::with_signed_record_type(info.kind, [&]<class S>(std::type_identity<S>) {
        NameCollector<S> collector{names};
        core::for_each_field<S>(collector);
        return 0;
      });
    }
    return fuzz::JsonMutator(std::vector<std::string>(names.begin(), names.end()));
  }();
  return instance;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned seed) {
  return mutator().mutate(data, size, max_size, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto flat = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
  if (flat.is_discarded()) return 0;
  const auto bytes = core::transaction_to_bytes(flat);
  if (!bytes) return 0;
  FUZZ_CHECK(!bytes->empty());
  const auto kind = core::transaction_kind_from_byte((*bytes)[0]);
  FUZZ_CHECK(kind.has_value() && core::kind_info(*kind).writable);
  FUZZ_CHECK(core::read_transaction_kind(flat) == (*bytes)[0]);
  // Texts are written as given, so only an output of the kind's length can be read back.
  if (bytes->size() == 1 + core::kind_info(*kind).body_bytes) {
    fuzz::check_binary_transaction(*bytes);
  }
  return 0;
}
