/*
 * Carries one request from the user's node text to the node's answer. query_node resolves the
 * node, copies the active wallet's keys out of the session, composes the input, sets the reply
 * bound and submits the job; ask_node then turns an error reply into a failure, and
 * ask_node_after_settings puts the settings file in place beforehand. Keys are copied under the
 * session lock, so it is not held while a name is looked up or a request runs. The calling thread
 * waits until the job is settled.
 */
#include "wallet_app/shared_rpc.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <future>
#include <memory>
#include <sstream>

#include "command_contract/command_result.h"
#include "common/decimal.h"
#include "common/utf8.h"
#include "wallet_app/reply_text.h"
#include "wallet_app/runtime_settings.h"

namespace brevane::app {
namespace {

// Decimal digits only (no sign), at most 65535: the port of a literal socket address.
std::optional<std::uint16_t> literal_port(std::string_view text) {
  // Six characters or more, such as "000080", are no literal port; resolve_broadcast_node then
  // tries its general path, where parse_port has no such length check.
  if (text.size() > 5) return std::nullopt;
  return core::decimal_or_nothing<std::uint16_t>(text);
}

asio::ip::address_v4 v4_address(const void* raw) {
  asio::ip::address_v4::bytes_type bytes;
  std::memcpy(bytes.data(), raw, 4);
  return asio::ip::address_v4(bytes);
}

// The 16 bytes are in network order, as inet_pton and the resolver leave them; scope 0 means no
// scope was given.
asio::ip::address_v6 v6_address(const void* raw, std::uint32_t scope_id = 0) {
  asio::ip::address_v6::bytes_type bytes;
  std::memcpy(bytes.data(), raw, 16);
  return asio::ip::address_v6(bytes, scope_id);
}

// Takes an IPv6 host without brackets. IPv4 needs all four parts: inet_pton refuses "127.1", which
// is then left to the resolver.
std::optional<asio::ip::address> literal_ip(const std::string& text) {
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return v4_address(&v4);
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return v6_address(&v6);
  return std::nullopt;
}

// "a.b.c.d:port" or "[v6]:port" (a numeric scope id after '%' allowed), nothing else.
std::optional<NodeAddress> literal_socket_address(std::string_view text) {
  // The last colon splits off the port, so "[::1]:50050" gives "[::1]" and "50050". Without
  // brackets, "::1:50050" fails the IPv4 parse below and is taken up later by literal_ip.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto port = literal_port(text.substr(colon + 1));
  if (!port) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    std::uint32_t scope = 0;
    if (const std::size_t percent = host.find('%'); percent != std::string_view::npos) {
      const std::string_view digits = host.substr(percent + 1);
      // The largest 32-bit scope, 4294967295, has ten digits.
      if (digits.size() > 10) return std::nullopt;
      auto value = core::parse_decimal<std::uint32_t>(digits);
      if (!value) return std::nullopt;
      scope = *value;
      // inet_pton reads no scope, so the '%' part is cut off here and the number travels in the
      // address object instead.
      host = host.substr(0, percent);
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, std::string(host).c_str(), &v6) != 1) return std::nullopt;
    return NodeAddress(v6_address(&v6, scope), *port);
  }
  in_addr v4{};
  if (inet_pton(AF_INET, std::string(host).c_str(), &v4) != 1) return std::nullopt;
  return NodeAddress(v4_address(&v4), *port);
}

// An unsigned 16-bit decimal with one optional leading '+', with the reasons users see.
std::expected<std::uint16_t, std::string> parse_port(std::string_view text) {
  auto port = core::parse_decimal<std::uint16_t>(text, core::Sign::kPlusAllowed);
  if (!port) return Failure(std::string(core::decimal_error_text(port.error())));
  return *port;
}

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

}  // namespace

std::expected<NodeAddress, std::string> resolve_broadcast_node(std::string_view text) {
  const std::string_view trimmed = core::trim_unicode(text);
  if (trimmed.empty()) return Failure("Broadcast node cannot be empty.");
  if (auto literal = literal_socket_address(trimmed)) return *literal;
  const std::size_t colon = trimmed.rfind(':');
  if (colon == std::string_view::npos) return Failure("Broadcast node must include host and port.");
  // Both sides of the colon are trimmed separately, so "localhost : 50050" is read as host
  // "localhost" and port 50050.
  auto port = parse_port(core::trim_unicode(trimmed.substr(colon + 1)));
  if (!port) return Failure("Invalid broadcast node port: " + port.error());
  const std::string host(core::trim_unicode(trimmed.substr(0, colon)));
  if (auto ip = literal_ip(host)) return NodeAddress(*ip, *port);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver may list the same address once per type. The service
  // argument stays null because the port is already parsed and is added to the result below.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  // Owns the list before the result code is looked at, so every return below frees it; unique_ptr
  // skips the deleter for a null pointer.
  std::unique_ptr<addrinfo, AddrInfoDeleter> list(found);
  if (rc != 0) {
    return Failure(std::string("Unable to resolve broadcast node: ") + gai_strerror(rc));
  }
  // The first IPv4 or IPv6 entry in the resolver's order wins; later entries are not kept as
  // fallbacks. The scope id is carried along because a link-local IPv6 address is not usable
  // without it.
  for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
      return NodeAddress(v4_address(&v4->sin_addr), *port);
    }
    if (entry->ai_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
      return NodeAddress(v6_address(&v6->sin6_addr, v6->sin6_scope_id), *port);
    }
  }
  return Failure("Broadcast node did not resolve to an address.");
}

std::expected<ActiveWalletKeys, std::string> active_wallet_keys(WalletState& state) {
  // Two failures come back in layers: the outer result fails when the lock cannot be taken, the
  // inner optional is empty when no wallet is loaded.
  auto copied = state.session.with_lock(
      [](std::optional<ActiveWallet>& slot) -> std::optional<ActiveWalletKeys> {
        if (!slot) return std::nullopt;
        return slot->keys;
      });
  if (!copied) return Failure(copied.error());
  if (!*copied) return Failure(kNoWalletLoaded);
  return std::move(**copied);
}

NodeReply schedule_node_request(WalletState& state, NodeRequest request, RpcLane lane) {
  // A request its command did not bound is held to its code's bound, naming the node by its
  // socket address.
  if (!request.too_long_reply) {
    std::ostringstream node;
    node << request.node;
    bound_reply(request, node.str());
  }
  RpcJob job;
  // fetch_add hands out the old value and advances the counter in one step, so concurrent callers
  // get different tickets.
  job.ticket = state.rpc_sequence.fetch_add(1);
  job.generation = state.session_generation.load();
  // The job holds the generation seen at submission and a pointer to the live counter, so a
  // session change made in between shows as a difference. The state must outlive the job.
  job.current_generation = &state.session_generation;
  job.request = std::move(request);
  job.lane = lane;
  std::future<NodeReply> reply = state.rpc_scheduler.submit(std::move(job));
  try {
    // Blocks until the scheduler fulfils the promise. A promise destroyed without a value makes
    // get() throw future_error, which becomes an ordinary failure text here.
    return reply.get();
  } catch (const std::future_error&) {
    return Failure(std::string(kRpcDroppedChannel));
  }
}

NodeReply run_node_request(WalletState& state, NodeRequest request) {
  return schedule_node_request(state, std::move(request), RpcLane::kForeground);
}

NodeReply run_background_node_request(WalletState& state, NodeRequest request) {
  return schedule_node_request(state, std::move(request), RpcLane::kBackground);
}

// Has the shape of InputFromKeys so that it can be passed as `input_of`; it has no failure of its
// own.
std::expected<std::string, std::string> active_address_input(const ActiveWalletKeys& keys) {
  return keys.short_address;
}

void bound_reply(NodeRequest& request, std::string_view broadcast_node) {
  // Stays 0 when the code has no bound, when its bound does not depend on a count, or when the
  // frame cannot be built.
  std::uint32_t asked = 0;
  if (const core::ReplyBound* bound = core::reply_bound(request.code);
      bound != nullptr && bound->count_at) {
    // The count is read from the frame the node will get; an input the builder refuses is
    // refused again when the request is submitted.
    if (auto frame =
            core::build_request_bytes(static_cast<std::uint64_t>(request.code), request.input, 0)) {
      asked = core::asked_entries(*bound, *frame);
    }
  }
  ReplyLimit limit = reply_limit(request.code, asked, core::trim_unicode(broadcast_node));
  request.most_reply_bytes = limit.most_bytes;
  request.too_long_reply = std::move(limit.too_long);
}

std::expected<NodeAnswer, std::string> query_node(WalletState& state,
                                                  std::string_view broadcast_node, NodeQuery query,
                                                  const InputFromKeys& input_of) {
  auto node = resolve_broadcast_node(broadcast_node);
  if (!node) return Failure(std::move(node.error()));
  auto keys = active_wallet_keys(state);
  if (!keys) return Failure(std::move(keys.error()));
  if (input_of) {
    // The input is composed from the same key copy that goes into the request, so both name one
    // wallet even if the session changes meanwhile.
    auto input = input_of(*keys);
    if (!input) return Failure(std::move(input.error()));
    query.input = std::move(*input);
  }

  NodeRequest request;
  request.label = std::move(query.label);
  request.code = query.code;
  request.input = std::move(query.input);
  // Must follow the input: bound_reply reads the code and the input from the request. It also sets
  // too_long_reply, so schedule_node_request keeps this wording with the user's own node text.
  bound_reply(request, broadcast_node);
  request.node = *node;
  // Copied before the keys are moved into the request on the next line.
  std::string short_address = keys->short_address;
  request.keys = std::move(*keys);
  auto reply = schedule_node_request(state, std::move(request), query.lane);
  if (!reply) return Failure(std::move(reply.error()));
  return NodeAnswer{std::move(*reply), std::move(short_address)};
}

std::expected<NodeAnswer, std::string> ask_node(WalletState& state, std::string_view broadcast_node,
                                                NodeQuery query, const InputFromKeys& input_of) {
  auto answer = query_node(state, broadcast_node, std::move(query), input_of);
  // A request that failed has no payload to look at, so it returns before the check for a node's
  // error text.
  if (!answer) return answer;
  if (auto error = node_error_text(answer->payload)) return Failure(std::move(*error));
  return answer;
}

std::expected<NodeAnswer, std::string> ask_node_after_settings(WalletState& state,
                                                               std::string_view broadcast_node,
                                                               NodeQuery query,
                                                               const InputFromKeys& input_of) {
  if (auto ready = ensure_runtime_settings(); !ready)
    return std::unexpected(std::move(ready.error()));
  return ask_node(state, broadcast_node, std::move(query), input_of);
}

}  // namespace brevane::app
