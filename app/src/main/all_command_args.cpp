/*
 * Turns a command's argument struct into a list of field keys and type tags. A table row index
 * picks a function instantiated for the struct at that place in AllCommandArgs, which visits the
 * fields and maps each C++ type to an ArgType at compile time.
 */
#include "main/all_command_args.h"

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace brevane::app {
namespace {

template <class T>
constexpr ArgType arg_type() {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, core::SecretString>) {
    return ArgType::kText;
  } else if constexpr (std::is_same_v<T, std::optional<std::string>> ||
                       std::is_same_v<T, std::optional<core::SecretString>>) {
    return ArgType::kOptionalText;
  } else if constexpr (std::is_same_v<T, bool>) {
    return ArgType::kBoolean;
  } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
    return ArgType::kOptionalBoolean;
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return ArgType::kU8;
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return ArgType::kU16;
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return ArgType::kU32;
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return ArgType::kTextList;
  } else if constexpr (std::is_same_v<T, std::optional<core::GuiSettingsView>>) {
    return ArgType::kOptionalGuiSettings;
  } else {
    // A field type with no branch above, such as double, stops the build here instead of getting a
    // wrong tag.
    static_assert(std::is_same_v<T, core::GuiSettingsView>, "argument type without a reader");
    return ArgType::kGuiSettings;
  }
}

template <class Args>
std::vector<ArgSpec> describe() {
  std::vector<ArgSpec> specs;
  Args args{};
  args.for_each_field([&](std::string_view key, auto& member) {
    // The visitor passes members by reference, so the reference must be stripped or no is_same_v
    // test would match.
    specs.push_back({key, arg_type<std::remove_cvref_t<decltype(member)>>()});
  });
  return specs;
}

template <class... Args>
constexpr auto describers(CommandList<Args...>) {
  return std::array<std::vector<ArgSpec> (*)(), sizeof...(Args)>{&describe<Args>...};
}

}  // namespace

std::vector<ArgSpec> command_arguments(std::size_t index) {
  static constexpr auto kDescribers = describers(AllCommandArgs{});
  // An index past the last struct throws std::out_of_range.
  return kDescribers.at(index)();
}

}  // namespace brevane::app
