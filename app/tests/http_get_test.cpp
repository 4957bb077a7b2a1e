/*
 * Runs http_get against a scripted loopback server and calls decode_body_text on byte strings
 * directly. A test registers handlers by path on the fixture's server, get() turns a path into a
 * URL and fills in a small body cap, and the test then reads either the response or the stage and
 * description of the failure. The fixture clears the proxy variables before each of its tests, so
 * that nothing stands between client and server. A few tests call http_get themselves, with
 * addresses that the server does not own.
 */
#include "wallet_app/http_get.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "http_test_server.h"

namespace brevane::app {
namespace {

using brevane::testing::HttpTestServer;
using namespace std::chrono_literals;

// Every request of these tests goes straight to the loopback server.
void clear_proxy_variables() {
  // Environment names are case-sensitive, so both spellings are removed; unsetting a name that is
  // not there changes nothing. The change holds for the whole process, not just for the current
  // test.
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    ::unsetenv(name);
  }
}

// A new fixture object is made for each test, so each has its own server, port, routes and byte
// count.
class HttpGetTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_proxy_variables(); }
  std::expected<HttpResponse, HttpFailure> get(const std::string& path,
                                               HttpGetOptions options = {}) {
    // A cap of 0 is replaced by 1000 bytes, so a test cannot ask for a cap of zero through this
    // helper. A cap set by the test is kept.
    if (options.body_cap == 0) options.body_cap = 1000;
    return http_get(server_.url(path), options);
  }
  HttpTestServer server_;
};

TEST_F(HttpGetTest, StatusesAreCheckedAtTheHead) {
  server_.on_answer("/200", 200, "hello", {{"Content-Type", " text/plain; charset=utf-8 "}});
  // on_answer would add a Content-Length header. These two statuses never carry a body, so the
  // handler writes just the status line and the blank line that ends the head.
  server_.on("/204", [](auto& c) { c.write("HTTP/1.1 204 No Content\r\n\r\n"); });
  server_.on("/304", [](auto& c) { c.write("HTTP/1.1 304 Not Modified\r\n\r\n"); });
  server_.on_answer("/404", 404, "missing");
  server_.on_answer("/500", 500, "broken");
  struct Case {
    const char* path;
    long status;
    const char* body;
    // Empty where the request succeeds with refusal on. 304 is in that group, so the table refuses
    // 404 and 500 but not a 3xx without a redirect target.
    std::optional<HttpStage> failure;
  } cases[] = {
      {"/200", 200, "hello", {}},
      {"/204", 204, "", {}},
      {"/304", 304, "", {}},
      {"/404", 404, "missing", HttpStage::kStatus},
      {"/500", 500, "broken", HttpStage::kStatus},
  };
  for (const auto& c : cases) {
    const auto r = get(c.path);
    if (c.failure) {
      ASSERT_FALSE(r.has_value()) << c.path;
      EXPECT_EQ(r.error().stage, *c.failure) << c.path;
      EXPECT_EQ(r.error().description, "HTTP status " + std::to_string(c.status));
    } else {
      // The streamed part is evaluated when the assertion fails and not otherwise, so error() is
      // not read on a successful result.
      ASSERT_TRUE(r.has_value()) << c.path << ": " << r.error().description;
      EXPECT_EQ(r->status, c.status);
      EXPECT_EQ(r->body, c.body);
    }
    // A caller that does not refuse error statuses gets their bodies.
    HttpGetOptions lenient;
    lenient.refuse_error_status = false;
    const auto whole = get(c.path, lenient);
    ASSERT_TRUE(whole.has_value()) << c.path;
    EXPECT_EQ(whole->status, c.status);
    EXPECT_EQ(whole->body, c.body);
  }
  // The server sent this value with a space at each end. The outer spaces are dropped and the one
  // before charset stays.
  EXPECT_EQ(get("/200")->content_type, "text/plain; charset=utf-8");
  // A missing header gives no value at all, not an empty text.
  EXPECT_EQ(get("/204")->content_type, std::nullopt);
}

TEST_F(HttpGetTest, RedirectsAreFollowedUpToTheCapAndOnlyToHttp) {
  // /hop0 to /hop11 each point to the next number, so /hopN needs 12 - N redirects to arrive at
  // /hop12: ten from /hop2, eleven from /hop1.
  for (int i = 0; i < 12; ++i) {
    server_.on_answer("/hop" + std::to_string(i), 302, "",
                      {{"Location", "/hop" + std::to_string(i + 1)}});
  }
  server_.on_answer("/hop12", 200, "arrived", {{"Content-Type", "application/json"}});
  server_.on_answer("/hop13", 404, "gone");
  server_.on_answer("/to-ftp", 301, "", {{"Location", "ftp://127.0.0.1/x"}});
  server_.on_answer("/to-missing", 307, "", {{"Location", "/hop13"}});

  const auto ten = get("/hop2");  // ten redirects
  ASSERT_TRUE(ten.has_value()) << ten.error().description;
  EXPECT_EQ(ten->body, "arrived");
  EXPECT_EQ(ten->content_type, "application/json");
  HttpGetOptions strict;
  strict.max_redirects = 9;
  // Ten redirects against a cap of nine: one too many counts as a failed request, not as a refused
  // status.
  EXPECT_EQ(get("/hop2", strict).error().stage, HttpStage::kRequest);
  // Ten passed above under the same default options, so the two checks together pin the default
  // cap at exactly ten.
  EXPECT_EQ(get("/hop1").error().stage, HttpStage::kRequest);  // eleven
  EXPECT_EQ(get("/to-ftp").error().stage, HttpStage::kRequest);
  // The redirect itself is followed; the 404 at its target decides the stage.
  EXPECT_EQ(get("/to-missing").error().stage, HttpStage::kStatus);
  for (const char* refused : {"ftp://127.0.0.1/x", "file:///etc/hostname"}) {
    EXPECT_EQ(http_get(refused, {}).error().stage, HttpStage::kRequest) << refused;
  }
  HttpGetOptions https_only;
  https_only.https_only = true;
  // The same path answered 200 at the end of the chain above, so the option alone makes this
  // request fail.
  EXPECT_EQ(get("/hop12", https_only).error().stage, HttpStage::kRequest);
}

TEST_F(HttpGetTest, BodiesPassTheCapExactlyAndStopOneByteAfterIt) {
  const std::string exact(1000, 'x');
  const std::string over(1001, 'x');
  server_.on_answer("/exact", 200, exact);
  server_.on_answer("/over", 200, over);
  // Without a Content-Length: the body ends when the connection closes.
  server_.on("/exact-unsized",
             [exact](auto& c) { c.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + exact); });
  server_.on("/over-unsized",
             [over](auto& c) { c.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + over); });
  EXPECT_EQ(get("/exact")->body, exact);
  EXPECT_EQ(get("/exact-unsized")->body, exact);
  EXPECT_EQ(get("/over").error().stage, HttpStage::kTooLarge);
  // No length is announced here, so the excess byte can only be noticed by counting what arrives.
  EXPECT_EQ(get("/over-unsized").error().stage, HttpStage::kTooLarge);
}

TEST_F(HttpGetTest, AFiftyMegabyteStreamIsStoppedEarly) {
  constexpr std::size_t kStream = 50'000'000;
  const std::string chunk(64 * 1024, 'z');
  // The handlers own their chunk: the server's threads may still be writing when this body ends.
  server_.on("/stream", [chunk](auto& c) {
    if (!c.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
    // Whole chunks go out until the total reaches kStream: a client that read everything would get
    // 763 chunks, or 50,003,968 bytes.
    for (std::size_t sent = 0; sent < kStream; sent += chunk.size()) {
      if (!c.write(chunk)) return;
    }
  });
  server_.on("/announced", [chunk](auto& c) {
    if (!c.write("HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n")) return;
    for (std::size_t sent = 0; sent < kStream; sent += chunk.size()) {
      if (!c.write(chunk)) return;
    }
  });
  HttpGetOptions options;
  options.body_cap = 1'000'000;
  const auto streamed = get("/stream", options);
  ASSERT_FALSE(streamed.has_value());
  EXPECT_EQ(streamed.error().stage, HttpStage::kTooLarge);
  const auto announced = get("/announced", options);
  ASSERT_FALSE(announced.has_value());
  EXPECT_EQ(announced.error().stage, HttpStage::kTooLarge);
  // The text quotes the announced length, so this refusal comes from the header and not from
  // counting the body.
  EXPECT_EQ(announced.error().description,
            "Content-Length 50000000 is above the limit of 1000000 bytes");
  // What the server got out before the client hung up: the cap and the socket buffers, far
  // from the whole stream (twice).
  EXPECT_LT(server_.bytes_sent(), kStream / 2);
}

TEST_F(HttpGetTest, TheTimeOutCoversTheHeadAndTheBody) {
  server_.on("/silent", [](auto& c) { c.wait_for_close(); });
  server_.on("/stall", [](auto& c) {
    // Three of the ten announced bytes arrive and then nothing. The head is complete, so the
    // time-out falls into the body stage.
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    c.wait_for_close();
  });
  HttpGetOptions quick;
  // Far below the ten seconds after which the server's own sockets give up, so the client is the
  // first to stop waiting.
  quick.timeout = 300ms;
  const auto silent = get("/silent", quick);
  ASSERT_FALSE(silent.has_value());
  EXPECT_EQ(silent.error().stage, HttpStage::kRequest);
  EXPECT_NE(silent.error().description.find("timed out"), std::string::npos)
      << silent.error().description;
  const auto stall = get("/stall", quick);
  ASSERT_FALSE(stall.has_value());
  EXPECT_EQ(stall.error().stage, HttpStage::kBody);

  // A closed port.
  EXPECT_EQ(http_get("http://127.0.0.1:1/", quick).error().stage, HttpStage::kRequest);
}

// A failed request names its cause once: the detailed text alone, not the code's general text
// before it ("Couldn't connect to server: Failed to connect … : Couldn't connect to server").
TEST(HttpGetFailure, NamesItsCauseOnce) {
  HttpGetOptions quick;
  quick.timeout = 2s;
  const auto refused = http_get("http://127.0.0.1:1/", quick);
  ASSERT_FALSE(refused.has_value());
  const std::string& text = refused.error().description;
  EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << text;
  const std::string cause = "Couldn't connect to server";
  const auto first = text.find(cause);
  ASSERT_NE(first, std::string::npos) << text;
  // The search resumes just past the first match, so a second one means that the general text was
  // joined to the detailed one.
  EXPECT_EQ(text.find(cause, first + cause.size()), std::string::npos) << text;
}

TEST(HttpBodyText, DecodesTheNamedCharset) {
  // `body` holds raw bytes and `text` the expected UTF-8. \xe9 in ISO-8859-1 is U+00E9, which
  // becomes \xc3\xa9; a byte that the charset cannot read becomes U+FFFD, \xef\xbf\xbd. Bodies
  // with zero bytes are built with an explicit length, since a plain C string would end at the
  // first zero.
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> content_type;
    std::string text;
  } cases[] = {
      {"no type", "caf\xc3\xa9", std::nullopt, "caf\xc3\xa9"},
      {"utf-8", "caf\xc3\xa9", "application/json; charset=utf-8", "caf\xc3\xa9"},
      {"utf-8 malformed",
       "a\xff"
       "b\xc3",
       "text/plain;charset=UTF-8",
       "a\xef\xbf\xbd"
       "b\xef\xbf\xbd"},
      {"iso-8859-1", "caf\xe9", "text/plain; charset=ISO-8859-1", "caf\xc3\xa9"},
      {"latin1 quoted", "\xff", "text/plain; format=flowed; charset=\"latin1\"", "\xc3\xbf"},
      {"us-ascii", "a\xe9", "text/plain; charset=us-ascii", "a\xef\xbf\xbd"},
      {"windows-1252", "\x80\x81\xe9", "text/plain; charset=windows-1252",
       "\xe2\x82\xac\xef\xbf\xbd\xc3\xa9"},
      {"charset without value", "caf\xe9", "text/plain; charset", "caf\xef\xbf\xbd"},
      // Every other charset through iconv, malformed bytes as U+FFFD there too.
      {"koi8-r", "\xd0\xd2\xc9", "text/plain; charset=KOI8-R", "\xd0\xbf\xd1\x80\xd0\xb8"},
      {"utf-16le", std::string("{\0\"\0\xe9\0", 6), "application/json; charset=utf-16le",
       "{\"\xc3\xa9"},
      {"utf-16 with its byte order mark", std::string("\xfe\xff\0a", 4),
       "text/plain; charset=\"UTF-16\"", "a"},
      {"utf-32be", std::string("\0\0\x20\xac", 4), "text/plain; charset=utf-32be", "\xe2\x82\xac"},
      {"shift_jis, a byte it cannot take",
       "a\x82\xa0\xff"
       "b",
       "text/plain; charset=Shift_JIS",
       "a\xe3\x81\x82\xef\xbf\xbd"
       "b"},
      {"utf-16le cut short", std::string("a\0b", 3), "text/plain; charset=utf-16le",
       "a\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    const auto text = decode_body_text(c.body, c.content_type);
    // Malformed bytes are replaced and not reported, so each row must give a text.
    ASSERT_TRUE(text) << c.name << ": " << text.error();
    EXPECT_EQ(*text, c.text) << c.name;
  }
  // An unknown charset name is an error, unlike malformed bytes under a known one.
  EXPECT_EQ(decode_body_text("x", "text/plain; charset=x-unknown-42").error(),
            "Unknown charset: x-unknown-42");
}

}  // namespace
}  // namespace brevane::app
