/*
 * Checks how a gateway and a metadata path become one address, and what the fetch_ipfs_metadata
 * command answers for it. The first test calls the address check directly and needs no server. The
 * fixture's tests send the command by name with the loopback server as gateway, so one call passes
 * through the address check, the download, the charset decoding, the size limit and the JSON
 * check.
 */
#include "wallet_app/ipfs_metadata.h"

#include <gtest/gtest.h>

#include "http_test_server.h"
#include "store_fixture.h"

namespace brevane::app {
namespace {

using brevane::testing::HttpTestServer;
using Json = nlohmann::ordered_json;

TEST(IpfsMetadataRequest, BuildsTheGatewayAddress) {
  const std::string gate = "https://ipfs.io/ipfs/";
  const std::string cid = "bafybeigdyrzt5sfp7udm7hu76uh7y26nf3efuylqabf3oclgtqy55fbzdi";
  const std::string gone = "IPFS metadata path cannot be empty.";
  const std::string scheme = "IPFS gateway must start with http:// or https://.";
  struct Case {
    std::string gateway, path, result;
  } cases[] = {
      {"", "ipfs://" + cid + "/metadata.json",
       gate.substr(0, gate.size() - 1) + "/" + cid + "/metadata.json"},
      {" \t", cid, "https://ipfs.io/ipfs/" + cid},
      {"http://127.0.0.1:8080/ipfs", cid, "http://127.0.0.1:8080/ipfs/" + cid},
      {"http://127.0.0.1:8080/ipfs/", cid, "http://127.0.0.1:8080/ipfs/" + cid},
      {"http://127.0.0.1:8080/ipfs//", cid, "http://127.0.0.1:8080/ipfs/" + cid},
      {"http://g/", "/ipfs/" + cid, "http://g/" + cid},
      {"http://g/", "ipfs:" + cid, "http://g/" + cid},
      {"http://g/", "ipfs://ipfs/" + cid, "http://g/" + cid},
      {"http://g/", "IPFS://" + cid, "http://g/IPFS://" + cid},
      {"http://g/", " https://example.test/m.json ", "https://example.test/m.json"},
      {"http://g/", "", gone},
      {"http://g/", "   ", gone},
      {"http://g/", "ipfs://", gone},
      {"http://g/", "/ipfs/", gone},
      {"ftp://g/", cid, scheme},
      {"HTTPS://g/", cid, scheme},
      {"g.example/ipfs/", "https://example.test/m.json", scheme},
  };
  for (const auto& c : cases) {
    const auto url = check_ipfs_metadata_request(c.gateway, c.path);
    EXPECT_EQ(url ? *url : url.error(), c.result) << c.gateway << " " << c.path;
  }
}

class IpfsMetadata : public testing::StoreTest {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
  }
  Answer fetch(const std::string& path) {
    return call("fetch_ipfs_metadata", {{"ipfsPath", path}, {"gateway", server_.url("/ipfs/")}});
  }
  HttpTestServer server_;
};

TEST_F(IpfsMetadata, AnswersTheDocumentAsSent) {
  server_.on_answer("/ipfs/doc", 200,
                    R"( {"name":"Cool","supply":123456789012345678901234567890,"z":1,"a":[]} )",
                    {{"Content-Type", "application/json"}});
  server_.on_answer("/ipfs/list", 200, "[1,\"two\"]");
  server_.on_answer("/ipfs/text", 200, "\"caf\xe9\"",
                    {{"Content-Type", "text/plain; charset=iso-8859-1"}});
  server_.on_answer("/ipfs/odd", 200, "\"caf\xe9\"", {{"Content-Type", "text/plain; charset=x-y"}});
  // Five UTF-16LE units of two bytes each; the explicit length of 10 keeps the zero bytes.
  server_.on_answer("/ipfs/wide", 200, std::string("[\0\"\0\xe9\0\"\0]\0", 10),
                    {{"Content-Type", "application/json; charset=UTF-16LE"}});
  server_.on_answer("/ipfs/number", 200, "12.50");
  // The outer spaces are gone, while the member order and the 30 digits of the supply are kept.
  // Passing the number through a double would lose digits.
  EXPECT_EQ(fetch("ipfs://doc"),
            Answer(R"({"name":"Cool","supply":123456789012345678901234567890,"z":1,"a":[]})"));
  EXPECT_EQ(fetch("/ipfs/list"), Answer(R"([1,"two"])"));
  EXPECT_EQ(fetch("text"), Answer("\"caf\xc3\xa9\""));
  EXPECT_EQ(fetch("wide"), Answer("[\"\xc3\xa9\"]"));
  EXPECT_EQ(fetch("odd").error(), "Failed to read NFT metadata response: Unknown charset: x-y");
  // A full address bypasses the gateway. A bare number is a JSON document too, and it keeps its
  // trailing zero.
  EXPECT_EQ(fetch(server_.url("/ipfs/number")), Answer("12.50"));
}

TEST_F(IpfsMetadata, FailuresInTheirOrder) {
  server_.on_answer("/ipfs/missing", 404, R"({"error":"none"})");
  server_.on_answer("/ipfs/html", 200, "<html>hi</html>", {{"Content-Type", "text/html"}});
  // The two quotes count towards the cap, so cap - 2 letters fill it exactly and cap - 1 letters
  // pass it by one byte.
  const std::string exact = "\"" + std::string(kIpfsMetadataCap - 2, 'x') + "\"";
  server_.on_answer("/ipfs/exact", 200, exact);
  server_.on_answer("/ipfs/over", 200, "\"" + std::string(kIpfsMetadataCap - 1, 'x') + "\"");
  // Decoding latin-1 doubles these bytes: the body fits, the text does not.
  server_.on_answer("/ipfs/grows", 200, "\"" + std::string(600000, '\xe9') + "\"",
                    {{"Content-Type", "application/json; charset=latin1"}});

  EXPECT_EQ(fetch("missing").error(), "NFT metadata gateway returned an error: HTTP status 404");
  EXPECT_EQ(fetch("html").error(),
            "NFT metadata was not valid JSON: its text is not JSON (at line 1, column 1)");
  EXPECT_EQ(fetch("exact")->size(), kIpfsMetadataCap);
  EXPECT_EQ(fetch("over").error(), "NFT metadata response is too large.");
  EXPECT_EQ(fetch("grows").error(), "NFT metadata response is too large.");
  EXPECT_TRUE(call("fetch_ipfs_metadata", {{"ipfsPath", "x"}, {"gateway", "http://127.0.0.1:1/"}})
                  .error()
                  .starts_with("Failed to fetch NFT metadata: "));
  // Refused for its arguments, so the text comes without the "Failed to fetch" prefix of the row
  // above.
  EXPECT_EQ(call("fetch_ipfs_metadata", {{"ipfsPath", "x"}, {"gateway", "ftp://g/"}}).error(),
            "IPFS gateway must start with http:// or https://.");
  EXPECT_EQ(call("fetch_ipfs_metadata", {{"ipfsPath", " "}, {"gateway", ""}}).error(),
            "IPFS metadata path cannot be empty.");
}

}  // namespace
}  // namespace brevane::app
