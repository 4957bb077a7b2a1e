/*
 * Checks how a frontend folder becomes C++ source, and the table built into the program.
 * collect_frontend_files lists the files, and that list is what script_hashes and
 * generate_embedded_source work on. The last test reads the program's own table and holds it to
 * the same is_script and mime_type_for rules.
 */
#include "embed_generator.h"

#include <gtest/gtest.h>

#include <string>

#include "build_paths.h"
#include "main/embedded_files.h"

namespace brevane::embed {
namespace {

TEST(EmbedGenerator, CollectsEveryVisibleFileWithItsTypeSortedByPath) {
  auto files =
      collect_frontend_files(std::string(brevane::testing::test_data_dir()) + "/frontend_fixture");
  ASSERT_TRUE(files) << files.error();
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& file : *files) found.emplace_back(file.path, file.mime_type);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/images/Logo.PNG", "image/png"},
      {"/index.html", "text/html; charset=utf-8"},
      {"/js/a.js", "text/javascript; charset=utf-8"},
      {"/js/b.js", "text/javascript; charset=utf-8"},
      {"/styles.css", "text/css; charset=utf-8"},
  };
  // The order is by path, so "/images" precedes "/index.html" since m sorts before n. The path
  // keeps its capitals even though the type ignores them. Entry 2, used below, is /js/a.js.
  EXPECT_EQ(found, expected);
  // Bytes are kept as they are, CR LF included.
  EXPECT_EQ(std::string((*files)[2].bytes.begin(), (*files)[2].bytes.end()),
            "const a = 1;\r\nconst b = \"\r\";\r\n");
}

TEST(EmbedGenerator, HashesScriptsWithCrLfReadAsLf) {
  auto files =
      collect_frontend_files(std::string(brevane::testing::test_data_dir()) + "/frontend_fixture");
  ASSERT_TRUE(files);
  // a.js has CR LF line ends and a lone CR; b.js starts with a byte-order mark, which stays.
  EXPECT_EQ(script_hashes(*files),
            (std::vector<std::string>{"'sha256-ceWpZV43pGu2rEjLB+i8GTQWlKIm6pnlvamAgDon+s8='",
                                      "'sha256-JRPihCjlOkM8EVsPEp+eXKv8pcwzzX7L8WXikvknTQ0='"}));
  // Only the pair CR LF is read as LF; a CR on its own stays in the hashed text, as the next line
  // shows.
  EXPECT_EQ(script_hash("x\r\n"), script_hash("x\n"));
  EXPECT_NE(script_hash("x\r"), script_hash("x\n"));
}

TEST(EmbedGenerator, AMissingFolderHasNoFiles) {
  auto files =
      collect_frontend_files(std::string(brevane::testing::test_data_dir()) + "/no_such_folder");
  // A missing folder is a success with an empty list, not an error.
  ASSERT_TRUE(files);
  EXPECT_TRUE(files->empty());
  const std::string source = generate_embedded_source(*files);
  // Source is still generated for an empty list: both tables are there, each with an explicit
  // count of 0.
  EXPECT_NE(source.find("std::span(kFiles, 0)"), std::string::npos);
  EXPECT_NE(source.find("std::span(kScriptHashes, 0)"), std::string::npos);
}

TEST(EmbedGenerator, MimeTypesGoByExtensionInAnyCase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a.JS", "text/javascript; charset=utf-8"},
      {"/a.svg", "image/svg+xml"},
      {"/a.json", "application/json"},
      {"/a.woff2", "font/woff2"},
      {"/a", "application/octet-stream"},
      {"/a.js.map", "application/octet-stream"},
      {"/ajs", "application/octet-stream"},
  };
  // The last extension decides, so "/a.js.map" is not a script, and "/ajs" has no extension at
  // all. Both fall back to the general binary type.
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

// The program's own table was generated from the frontend folder with the same rules.
TEST(EmbeddedFiles, TheProgramTableHoldsEveryScriptHash) {
  std::size_t scripts = 0;
  for (const auto& file : app::embedded_files()) {
    if (is_script(file.path)) ++scripts;
    // Addresses are compared, so the lookup must return the table's own entry. Two entries with
    // the same path would fail for one of them.
    EXPECT_EQ(app::find_embedded_file(file.path), &file);
    EXPECT_EQ(file.mime_type, mime_type_for(file.path));
  }
  // There is one hash for each script, even if two scripts had the same content.
  EXPECT_EQ(app::embedded_script_hashes().size(), scripts);
  EXPECT_EQ(app::find_embedded_file("/nowhere.html"), nullptr);
}

}  // namespace
}  // namespace brevane::embed
