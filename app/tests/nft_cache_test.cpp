/*
 * These tests run the NFT cache through the commands its callers use and check both the answer
 * text and the files left on disk. The fixture activates a wallet, sends a write, read, prune or
 * clear command, then looks in the wallet's cache folder, where each entry has a folder with a
 * record and, when one was stored, an image. Downloads come from a loopback HTTP server, so
 * status, type and length are set by the test. Hand-built image headers feed the check on declared
 * pixel size, first directly and then through a write and a read.
 */
#include "wallet_app/nft_cache.h"

#include <gtest/gtest.h>

#include "common/base64.h"
#include "http_test_server.h"
#include "store_fixture.h"
#include "wallet_app/image_header.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using brevane::testing::HttpTestServer;

TEST(NftCacheNames, EntryNamesAndDataUrls) {
  // Outer whitespace is trimmed, letters are lowered, and the series follows an underscore, so
  // this name gives "cool-art_7".
  EXPECT_EQ(nft_cache_entry_name("  Cool-Art \t", 7), "cool-art_7");
  EXPECT_EQ(nft_cache_entry_name("A_b-9", 0), "a_b-9_0");
  EXPECT_EQ(nft_cache_entry_name("x", 4294967295u), "x_4294967295");
  // The last blank is the three UTF-8 bytes of an em space, so trimming has to know Unicode spaces
  // as well as ASCII ones.
  for (const char* blank : {"", "   ", "\xe2\x80\x83"}) {
    EXPECT_EQ(nft_cache_entry_name(blank, 1).error(), "NFT cache name cannot be empty.");
  }
  // The name becomes a folder name, so dots and slashes are refused; "../x" would otherwise step
  // out of the cache folder. Letters outside ASCII are refused in either case.
  for (const char* bad : {"cool art", "a.b", "../x", "a/b", "caf\xc3\xa9", "\xc3\x89"}) {
    EXPECT_EQ(nft_cache_entry_name(bad, 1).error(),
              "NFT cache name contains unsupported characters.")
        << bad;
  }
  const std::string png = "\x89PNG";
  struct Case {
    std::optional<std::string> mime;
    std::string head;
  } cases[] = {
      {"image/jpeg", "data:image/jpeg;base64,"}, {"image/", "data:image/;base64,"},
      {"IMAGE/JPEG", "data:image/png;base64,"},  {"text/html", "data:image/png;base64,"},
      {std::nullopt, "data:image/png;base64,"},  {"image", "data:image/png;base64,"},
  };
  // Only a MIME that begins with lower-case "image/" is used, even with nothing after the slash;
  // any other value, or none, falls back to image/png. The bytes do not decide: PNG bytes given as
  // image/jpeg keep the JPEG head.
  for (const auto& c : cases) {
    EXPECT_EQ(nft_image_data_url(core::as_bytes(png), c.mime), c.head + "iVBORw==");
  }
  EXPECT_EQ(nft_image_data_url({}, std::nullopt), "data:image/png;base64,");
  // Five keys become two: the first two normalize to the same "cool-art_7", the blank ones are
  // dropped rather than refused, and "B_1" is lowered.
  EXPECT_EQ(normalize_nft_cache_keys({" Cool-Art_7 ", "cool-art_7", "", "  ", "B_1"}),
            (std::set<std::string>{"cool-art_7", "b_1"}));
}

class NftCache : public testing::StoreTest {
 protected:
  NftCache() { activate_a(); }
  fs::path cache() const { return wallets() / (std::string(testing::kPrefixA) + "_nfts"); }
  // The default detail and metadata are the ones record() has built in, so a stored record can be
  // compared with record() only after a write that leaves both at these values.
  Answer write(const std::string& name, std::uint32_t series, const std::string& image_url,
               const std::string& detail = R"({"n":1})", const std::string& metadata = "[]") {
    return call("write_nft_cache", {{"nftName", name},
                                    {"series", series},
                                    {"detailJson", detail},
                                    {"metadataJson", metadata},
                                    {"imageUrl", image_url}});
  }
  Answer read_entry(const std::string& name, std::uint32_t series) {
    return call("read_nft_cache", {{"nftName", name}, {"series", series}});
  }
  // Builds the exact answer text, so key order and spacing count. Detail and metadata are spliced
  // in as raw JSON and must already be compact; an absent URL becomes a bare null, not a string.
  static std::string view(const std::string& detail, const std::string& metadata,
                          const std::optional<std::string>& url) {
    return R"({"detail":)" + detail + R"(,"metadata":)" + metadata + R"(,"image_data_url":)" +
           (url ? "\"" + *url + "\"" : "null") + "}";
  }
  // The record on disk is indented by two spaces and has no final newline. The MIME is passed as
  // JSON text, so callers give either null or a string with its quotes.
  static std::string record(const std::string& mime, bool cached) {
    return "{\n  \"detail\": {\n    \"n\": 1\n  },\n  \"metadata\": [],\n  \"image_mime\": " +
           mime + ",\n  \"image_cached\": " + (cached ? "true" : "false") + "\n}";
  }
  HttpTestServer server_;
};

TEST_F(NftCache, WritesWithoutAnImageAndReadsBack) {
  EXPECT_EQ(read_entry("Cool-Art", 7), Answer("null"));  // no cache folder yet
  // A read that finds nothing must not create the folder as a side effect.
  EXPECT_FALSE(fs::exists(cache()));
  for (const char* url : {"", "  ", "ipfs://bafy/1.png", "HTTP://127.0.0.1/x", "ftp://x/y",
                          "data:text/plain;base64,AAAA"}) {
    ASSERT_EQ(write("  Cool-Art ", 7, url, R"({"n":1})"),
              Answer(view(R"({"n":1})", "[]", std::nullopt)))
        << url;
    EXPECT_EQ(file(cache() / "cool-art_7" / "record.json"), record("null", false)) << url;
  }
  EXPECT_EQ(read_entry("COOL-ART", 7), Answer(view(R"({"n":1})", "[]", std::nullopt)));
  EXPECT_EQ(read_entry("Cool-Art", 8), Answer("null"));
  // Details and metadata of any JSON type, numbers exactly.
  ASSERT_TRUE(write("n", 1, "", "[1, 2.50]", "123456789012345678901234567890").has_value());
  // Spaces between values go, but the number text stays: 2.50 keeps its zero, and the 30-digit
  // integer, too large for 64 bits, would lose digits if it passed through a double.
  EXPECT_EQ(read_entry("n", 1), Answer(view("[1,2.50]", "123456789012345678901234567890", {})));
}

TEST_F(NftCache, DeeplyNestedMetadataIsStoredAtAFewTimesItsSize) {
  // Metadata a gateway nested 125 deep with its values at the bottom once became a record 128
  // times its size.
  std::string values = "[1";
  for (int i = 1; i < 100000; ++i) values += ",1";
  values += "]";
  const std::string metadata = std::string(125, '[') + values + std::string(125, ']');
  ASSERT_TRUE(write("deep", 1, "", R"({"n":1})", metadata).has_value());
  const std::string stored = file(cache() / "deep_1" / "record.json");
  // With every value on its own line at this depth, each would take 254 spaces, "1," and a
  // newline, 257 characters for 2 of input. The metadata is 200,251 characters, so the bound is
  // 600,753.
  EXPECT_LT(stored.size(), 3 * metadata.size());
  EXPECT_EQ(read_entry("deep", 1), Answer(view(R"({"n":1})", metadata, std::nullopt)));
}

TEST_F(NftCache, DataUrlsStoreTheirBytesWhenTheyDecode) {
  const std::string b64 = core::base64_encode(core::as_bytes("\x89PNG\r\n"));
  // MIME and bytes are judged separately. The MIME is taken from the head before ';' and needs a
  // comma later on; the bytes are stored only if the text after the comma is valid base64. A
  // newline inside it, or one character cut from the end, makes it invalid, yet the write still
  // succeeds and keeps the MIME.
  struct Case {
    std::string url;
    std::string mime;  // the record's image_mime, as JSON
    bool cached;
  } cases[] = {
      {"data:image/png;base64," + b64, "\"image/png\"", true},
      {"data:image/gif;charset=x,<svg>markup</svg>", "\"image/gif\"", false},
      {"data:image/png," + b64, "null", false},  // a head without ';': no MIME, but the bytes
      {"data:image/png;base64," + b64.substr(0, b64.size() - 1), "\"image/png\"", false},
      {"data:image/png;base64,iVBO\nRw==", "\"image/png\"", false},
      {"data:image/png;base64", "null", false},
  };
  for (const auto& c : cases) {
    // All cases share one entry, so an image left by the case before would otherwise confuse the
    // file checks.
    fs::remove_all(cache());
    const Answer a = write("art", 1, c.url);
    ASSERT_TRUE(a.has_value()) << c.url << ": " << a.error();
    // This case stores its bytes although its record has a null MIME, so the expectation is set
    // here instead of by the flag.
    const bool has_bytes = c.url == "data:image/png," + b64;
    EXPECT_EQ(file(cache() / "art_1" / "record.json"), record(c.mime, c.cached || has_bytes))
        << c.url;
    EXPECT_EQ(fs::exists(cache() / "art_1" / "image.bin"), c.cached || has_bytes) << c.url;
    if (c.cached) {
      EXPECT_EQ(*a, view(R"({"n":1})", "[]", "data:image/png;base64," + b64));
    }
  }
  // A write without an image removes an earlier one: no older image under the new MIME.
  for (const std::string& without : {std::string("data:image/webp;x,???"), std::string("")}) {
    // The image is put back on each turn so that the write after it has something to remove.
    ASSERT_TRUE(write("art", 1, "data:image/png;base64," + b64).has_value());
    EXPECT_EQ(write("art", 1, without), Answer(view(R"({"n":1})", "[]", std::nullopt))) << without;
    EXPECT_FALSE(fs::exists(cache() / "art_1" / "image.bin")) << without;
    EXPECT_EQ(read_entry("art", 1), Answer(view(R"({"n":1})", "[]", std::nullopt))) << without;
  }
  // The last write had an empty URL, so the MIME is null too; after the webp write it would have
  // been image/webp.
  EXPECT_EQ(file(cache() / "art_1" / "record.json"), record("null", false));
}

TEST_F(NftCache, DownloadsCheckStatusTypeAndSize) {
  server_.on_answer("/jpeg", 200, "JPEG", {{"Content-Type", "image/jpeg; q=1"}});
  server_.on_answer("/html", 200, "<p>", {{"Content-Type", "text/html"}});
  server_.on_answer("/empty", 200, "", {{"Content-Type", "image/png"}});
  // The cap is inclusive: a body of exactly the cap is stored, and one byte more is dropped. The
  // filler bytes declare no pixel size, so only their count matters.
  server_.on_answer("/cap", 200, std::string(kNftImageCap, 'x'), {{"Content-Type", "image/gif"}});
  server_.on_answer("/over", 200, std::string(kNftImageCap + 1, 'x'),
                    {{"Content-Type", "image/gif"}});
  server_.on_answer("/missing", 404, "nope");
  server_.on_answer("/moved", 302, "", {{"Location", "/jpeg"}});

  // Spaces around the URL are trimmed, and the content type is cut at its ';' before it is
  // recorded.
  EXPECT_EQ(write("a", 1, " " + server_.url("/jpeg") + " "),
            Answer(view(R"({"n":1})", "[]", "data:image/jpeg;base64,SlBFRw==")));
  EXPECT_EQ(file(cache() / "a_1" / "record.json"), record("\"image/jpeg\"", true));
  // The record keeps the type the server sent, while the data URL falls back to image/png because
  // that type is not an image.
  EXPECT_EQ(write("b", 1, server_.url("/html")),
            Answer(view(R"({"n":1})", "[]", "data:image/png;base64,PHA+")));
  EXPECT_EQ(file(cache() / "b_1" / "record.json"), record("\"text/html\"", true));
  // An empty body is still a stored image: the file has zero bytes and the data URL ends at its
  // comma.
  EXPECT_EQ(write("c", 1, server_.url("/empty")),
            Answer(view(R"({"n":1})", "[]", "data:image/png;base64,")));
  EXPECT_EQ(file(cache() / "c_1" / "image.bin"), "");
  ASSERT_TRUE(write("d", 1, server_.url("/cap")).has_value());
  EXPECT_EQ(fs::file_size(cache() / "d_1" / "image.bin"), kNftImageCap);
  // Too long a body is not a failure, unlike an error status: the record is written with its MIME
  // and without an image.
  EXPECT_EQ(write("e", 1, server_.url("/over")), Answer(view(R"({"n":1})", "[]", std::nullopt)));
  EXPECT_EQ(file(cache() / "e_1" / "record.json"), record("\"image/gif\"", false));
  ASSERT_TRUE(write("f", 1, server_.url("/moved")).has_value());
  EXPECT_TRUE(fs::exists(cache() / "f_1" / "image.bin"));

  // A failed download writes no record; the new entry folder stays empty.
  const Answer missing = write("g", 1, server_.url("/missing"));
  EXPECT_EQ(missing.error(), "NFT image gateway returned an error: HTTP status 404");
  EXPECT_TRUE(fs::is_empty(cache() / "g_1"));
  EXPECT_EQ(read_entry("g", 1), Answer("null"));
  // Only the start of the text is checked, as the rest is the reason for the failed connection.
  const Answer refused = write("h", 1, "http://127.0.0.1:1/x.png");
  EXPECT_TRUE(refused.error().starts_with("Failed to fetch NFT image: ")) << refused.error();
}

TEST_F(NftCache, WriteFailuresInOrder) {
  EXPECT_EQ(write("bad name", 1, "").error(), "NFT cache name contains unsupported characters.");
  EXPECT_EQ(write(" ", 1, "").error(), "NFT cache name cannot be empty.");
  // The name is checked before anything touches the disk, so not even the cache folder appears.
  EXPECT_FALSE(fs::exists(cache()));
  const Answer detail = write("x", 1, "", "{", "[]");
  EXPECT_TRUE(detail.error().starts_with("NFT detail cache must be valid JSON: "))
      << detail.error();
  // The entry folder is made before the JSON is parsed, so it stays behind after this failure.
  EXPECT_TRUE(fs::is_directory(cache() / "x_1"));
  const Answer metadata = write("x", 1, "", "{}", "[1,]");
  EXPECT_TRUE(metadata.error().starts_with("NFT metadata cache must be valid JSON: "));
  // Both texts must parse before a record is written, so valid details alone leave nothing in the
  // folder.
  EXPECT_TRUE(fs::is_empty(cache() / "x_1"));
  put(cache() / "y_1", "a file where the folder should be");
  EXPECT_TRUE(write("y", 1, "").error().starts_with("Unable to create NFT cache directory: "));
}

TEST_F(NftCache, ReadsOddRecords) {
  put(cache() / "a_1" / "record.json", "{oops");
  const Answer bad = read_entry("a", 1);
  EXPECT_TRUE(bad.error().starts_with("NFT cache record is not valid JSON: ")) << bad.error();
  put(cache() / "b_1" / "record.json", "null");
  put(cache() / "b_1" / "image.bin", "img");
  // A record that is valid JSON but not an object reads as null details and metadata. The image
  // file is still shown, as image/png for want of a MIME.
  EXPECT_EQ(read_entry("b", 1), Answer(view("null", "null", "data:image/png;base64,aW1n")));
  put(cache() / "c_1" / "record.json", R"({"metadata":{"z":1},"image_mime":7})");
  EXPECT_EQ(read_entry("c", 1), Answer(view("null", R"({"z":1})", std::nullopt)));
  // A quoted string holding a byte that is not valid UTF-8 counts as invalid JSON.
  put(cache() / "d_1" / "record.json", "\"\xff\"");
  EXPECT_TRUE(read_entry("d", 1).error().starts_with("NFT cache record is not valid JSON: "));
  // Only a missing record reads as null; one that exists but cannot be read is an error, and the
  // same holds for the image below.
  fs::create_directories(cache() / "e_1" / "record.json");
  EXPECT_EQ(read_entry("e", 1).error(), "Unable to read NFT cache record: Is a directory");
  put(cache() / "f_1" / "record.json", "{}");
  fs::create_directories(cache() / "f_1" / "image.bin");
  EXPECT_EQ(read_entry("f", 1).error(), "Unable to read NFT cached image: Is a directory");
  EXPECT_EQ(read_entry("bad name", 1).error(), "NFT cache name contains unsupported characters.");
}

TEST_F(NftCache, PruneKeepsOnlyTheListedEntryFolders) {
  EXPECT_EQ(call("prune_nft_cache", {{"keepKeys", Json::array()}}), Answer("null"));
  EXPECT_FALSE(fs::exists(cache()));
  // Lays out one of each kind the prune can meet: entry folders with and without files, two names
  // that differ only in case, a loose file, and a link to a folder outside the cache.
  const auto fill = [&] {
    for (const char* entry : {"cool-art_7", "COOL-ART_7", "other_1", "empty_2"}) {
      fs::create_directories(cache() / entry);
    }
    put(cache() / "other_1" / "record.json", "{}");
    put(cache() / "loose.txt", "kept");
    fs::create_directories(dir() / "outside");
    put(dir() / "outside" / "keep.me", "x");
    fs::create_directory_symlink(dir() / "outside", cache() / "linked_1");
  };
  fill();
  ASSERT_EQ(call("prune_nft_cache", {{"keepKeys", {"  Cool-Art_7 ", "", " "}}}), Answer("null"));
  EXPECT_TRUE(fs::exists(cache() / "cool-art_7"));
  // Folder names are lowered before they are compared with the keys, so this one matches too.
  EXPECT_TRUE(fs::exists(cache() / "COOL-ART_7"));
  EXPECT_FALSE(fs::exists(cache() / "other_1"));
  EXPECT_FALSE(fs::exists(cache() / "empty_2"));
  EXPECT_TRUE(fs::exists(cache() / "loose.txt"));
  // The link is neither removed nor followed, though its name is not listed; following it would
  // delete files outside the cache.
  EXPECT_TRUE(fs::is_symlink(cache() / "linked_1"));
  EXPECT_TRUE(fs::exists(dir() / "outside" / "keep.me"));
  // A list of blanks normalizes to no keys at all, so every entry folder goes rather than the
  // prune being skipped.
  ASSERT_EQ(call("prune_nft_cache", {{"keepKeys", {"", "   "}}}), Answer("null"));
  EXPECT_FALSE(fs::exists(cache() / "cool-art_7"));
  EXPECT_TRUE(fs::exists(cache() / "loose.txt"));
}

TEST_F(NftCache, ClearingNftKindsLeavesFoldersAndTheOtherFile) {
  const std::string b64 = core::base64_encode(core::as_bytes("img"));
  ASSERT_TRUE(write("a", 1, "data:image/png;base64," + b64).has_value());
  // This kind removes the images and leaves the records, so the entry still reads, with a null
  // image.
  ASSERT_EQ(call("clear_wallet_cache", {{"cacheKind", "nft"}}), Answer("null"));
  EXPECT_EQ(read_entry("a", 1), Answer(view(R"({"n":1})", "[]", std::nullopt)));
  // Written again so that the second clear also starts with both files present.
  ASSERT_TRUE(write("a", 1, "data:image/png;base64," + b64).has_value());
  ASSERT_EQ(call("clear_wallet_cache", {{"cacheKind", "nft_details"}}), Answer("null"));
  // Without its record an entry reads as absent, even though its image file is still there.
  EXPECT_EQ(read_entry("a", 1), Answer("null"));
  EXPECT_TRUE(fs::exists(cache() / "a_1" / "image.bin"));
}

}  // namespace
}  // namespace brevane::app

namespace brevane::app {
namespace {

// Headers of each format read from its bytes alone, at a size the view shows and past it.
std::string png_header(std::uint32_t w, std::uint32_t h) {
  // The length is given because the literal holds zero bytes, which would otherwise end it early.
  // The 16 bytes are the 8-byte signature, the chunk length 13 and the chunk type; width and
  // height follow, high byte first.
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (const std::uint32_t v : {w, h}) {
    for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
  }
  return b + std::string("\x08\x06\0\0\0", 5);
}
std::string webp_extended_header(std::uint32_t w, std::uint32_t h) {
  std::string b = std::string("RIFF\x50\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0", 24);
  // The format stores each side less one in 24 bits, low byte first: 640 becomes 639, bytes 7F 02
  // 00. A side of 0 would wrap, so both must be at least 1.
  for (const std::uint32_t v : {w - 1, h - 1}) {
    for (int shift = 0; shift < 24; shift += 8) b += static_cast<char>((v >> shift) & 0xFF);
  }
  return b + std::string(60, '\0');
}
// The sides come straight after the signature, low byte first: 300 is 2C 01.
std::string gif_header(std::uint16_t w, std::uint16_t h) {
  return "GIF89a" + std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8),
                                static_cast<char>(h & 0xFF), static_cast<char>(h >> 8)};
}
std::string jpeg_header(std::uint16_t w, std::uint16_t h) {
  // A short segment of length 4 stands before the frame header, so the reader has to step over it
  // to reach the size.
  std::string b("\xFF\xD8\xFF\xE0\0\x04\0\0\xFF\xC0\0\x11\x08", 13);
  // Height comes before width here, high byte first, so 1024 by 768 is written 03 00 04 00.
  for (const std::uint16_t v : {h, w}) {
    b += static_cast<char>(v >> 8);
    b += static_cast<char>(v & 0xFF);
  }
  return b + std::string(10, '\0');
}

TEST(NftImageHeaders, SizesAreReadFromTheHeaderAndTooLargeOnesRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint32_t width, height;
    bool allowed;
  } cases[] = {
      {"png", png_header(4096, 4096), 4096, 4096, true},
      {"png past", png_header(20000, 20000), 20000, 20000, false},
      {"webp", webp_extended_header(640, 480), 640, 480, true},
      {"webp past", webp_extended_header(16383, 16383), 16383, 16383, false},
      {"gif", gif_header(300, 200), 300, 200, true},
      {"gif past", gif_header(65535, 65535), 65535, 65535, false},
      {"jpeg", jpeg_header(1024, 768), 1024, 768, true},
      {"jpeg past", jpeg_header(8192, 4097), 8192, 4097, false},
  };
  // The size must be readable even where it is refused, since unreadable bytes count as allowed.
  // The largest allowed case has 16,777,216 pixels and the smallest refused one, 8192 by 4097, has
  // 33,562,624.
  for (const auto& c : cases) {
    const auto size = image_header_size(c.bytes);
    ASSERT_TRUE(size.has_value()) << c.name;
    EXPECT_EQ(size->width, c.width) << c.name;
    EXPECT_EQ(size->height, c.height) << c.name;
    EXPECT_EQ(nft_image_size_allowed(c.bytes), c.allowed) << c.name;
  }
  // Bytes that declare no size are drawn as the page sizes them.
  EXPECT_TRUE(nft_image_size_allowed("<svg/>"));
  // A PNG signature cut off after six of its eight bytes is treated as declaring no size, not as
  // an error.
  EXPECT_TRUE(nft_image_size_allowed("\x89PNG\r\n"));
}

TEST_F(NftCache, AnImageDeclaringMoreThanTheViewShowsIsNeitherStoredNorShown) {
  // Only 90 bytes long, so it is the declared size that refuses it and not the byte cap.
  const std::string huge = webp_extended_header(16383, 16383);
  const std::string url = "data:image/webp;base64," + core::base64_encode(core::as_bytes(huge));
  ASSERT_EQ(write("art", 1, url), Answer(view(R"({"n":1})", "[]", std::nullopt)));
  EXPECT_FALSE(fs::exists(cache() / "art_1" / "image.bin"));
  // One placed by hand is not shown either.
  put(cache() / "art_1" / "image.bin", png_header(20000, 20000));
  // The read checks the size for itself, and the record from the write above still supplies the
  // details.
  EXPECT_EQ(read_entry("art", 1), Answer(view(R"({"n":1})", "[]", std::nullopt)));
  const std::string fits = png_header(64, 64);
  put(cache() / "art_1" / "image.bin", fits);
  // The counterpart to the check above: a small image in the same place is shown, so the null came
  // from the declared size and not from how the file got there.
  EXPECT_NE(read_entry("art", 1)->find("data:image/"), std::string::npos);
}

}  // namespace
}  // namespace brevane::app
