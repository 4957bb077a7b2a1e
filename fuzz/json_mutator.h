#pragma once
// A structure-aware mutator for JSON objects: keys added (from a word list), removed and copied,
// values set to interesting integers and 128-bit texts, types swapped, texts lengthened and
// shortened. Inputs that are no JSON fall back to libFuzzer's byte mutations.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace brevane::fuzz {

class JsonMutator {
 public:
  explicit JsonMutator(std::vector<std::string> words) : words_(std::move(words)) {}

  std::size_t mutate(std::uint8_t* data, std::size_t size, std::size_t max_size,
                     unsigned seed) const {
    std::minstd_rand rng(seed);
    // The walks below recurse: documents deeper than the program reads take byte mutations.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!core::json_nesting_within(input)) return LLVMFuzzerMutate(data, size, max_size);
    auto doc = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded() || rng() % 8 == 0) return LLVMFuzzerMutate(data, size, max_size);
    const int rounds = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < rounds; ++i) mutate_once(doc, rng);
    const std::string text =
        doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (text.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
    std::memcpy(data, text.data(), text.size());
    return text.size();
  }

 private:
  using Json = nlohmann::ordered_json;

  // Every object and array of the document, the document itself first.
  static void containers(Json& j, std::vector<Json*>& out) {
    if (!j.is_object() && !j.is_array()) return;
    out.push_back(&j);
    for (auto& member : j) containers(member, out);
  }

  Json interesting(std::minstd_rand& rng) const {
    static const Json kValues[] = {
        0,
        1,
        -1,
        255,
        256,
        65535,
        65536,
        4294967295u,
        4294967296u,
        9223372036854775807,
        static_cast<std::uint64_t>(18446744073709551615u),
        static_cast<std::int64_t>(-9223372036854775807 - 1),
        1.5,
        "340282366920938463463374607431768211455",
        "340282366920938463463374607431768211456",
        "170141183460469231731687303715884105727",
        "-170141183460469231731687303715884105728",
        "-170141183460469231731687303715884105729",
        "18446744073709551616",
        "+7",
        " 12 ",
        "-0",
        "",
        "0x10",
        true,
        false,
        nullptr,
        Json::array(),
        Json::object(),
    };
    return kValues[rng() % std::size(kValues)];
  }

  // The value with another JSON type but related content.
  static Json swapped(const Json& v, std::minstd_rand& rng) {
    if (v.is_string()) {
      const auto& s = v.get_ref<const std::string&>();
      auto number = Json::parse(s, nullptr, false);
      if (!number.is_discarded() && number.is_number()) return number;
      return rng() % 2 ? Json(Json::array({v})) : Json(s.size());
    }
    if (v.is_number()) return v.dump();
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_array() && !v.empty()) return v.front();
    return "";
  }

  static void reshape_text(Json& v, std::minstd_rand& rng) {
    std::string s = v.get<std::string>();
    switch (rng() % 5) {
      case 0:
        s.push_back(s.empty() ? 'a' : s.back());
        break;
      case 1:
        if (!s.empty()) s.pop_back();
        break;
      case 2:
        if (!s.empty()) s[rng() % s.size()] = "0fF .:-aZ"[rng() % 9];
        break;
      case 3:
        s = s + s;
        break;
      default:
        s = s.substr(0, s.size() / 2);
        break;
    }
    v = s;
  }

  void mutate_once(Json& doc, std::minstd_rand& rng) const {
    std::vector<Json*> all;
    containers(doc, all);
    if (all.empty()) {
      doc = Json::object();
      return;
    }
    Json& target = *all[rng() % all.size()];
    if (target.is_array()) {
      if (!target.empty() && rng() % 2) {
        target.erase(rng() % target.size());
      } else {
        target.push_back(interesting(rng));
      }
      return;
    }
    std::vector<std::string> keys;
    for (const auto& [key, value] : target.items()) keys.push_back(key);
    const std::string* key = keys.empty() ? nullptr : &keys[rng() % keys.size()];
    switch (rng() % 7) {
      case 0:  // remove
        if (key) target.erase(*key);
        break;
      case 1:  // add a known key
        target[words_[rng() % words_.size()]] = key ? target[*key] : interesting(rng);
        break;
      case 2:  // copy one member's value to another key
        if (key) target[keys[rng() % keys.size()]] = target[*key];
        break;
      case 3:  // interesting value
        if (key) target[*key] = interesting(rng);
        break;
      case 4:  // type swap
        if (key) target[*key] = swapped(target[*key], rng);
        break;
      default:  // reshape a text, or nudge a number
        if (!key) break;
        if (Json& v = target[*key]; v.is_string()) {
          reshape_text(v, rng);
        } else if (v.is_number_unsigned()) {
          v = v.get<std::uint64_t>() + (rng() % 2 ? 1u : ~std::uint64_t{0});
        } else if (v.is_number_integer()) {
          // Wrapping arithmetic: the minimum and maximum step over to the other end.
          const auto n = static_cast<std::uint64_t>(v.get<std::int64_t>());
          v = static_cast<std::int64_t>(rng() % 2 ? n + 1 : n - 1);
        } else {
          v = interesting(rng);
        }
        break;
    }
  }

  std::vector<std::string> words_;
};

}  // namespace brevane::fuzz
