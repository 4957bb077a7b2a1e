/*
 * Pins down how INI text is read and rewritten; the functions under test take text and return
 * values or new text. Readers look up a value, a flag or the ordered node list. The three editors
 * differ in what they spare: ini_replace_section drops the whole body of a section,
 * ini_replace_owned_keys removes only lines whose key the caller claims, and ini_update_section
 * rewrites the given keys in place and adds those that are missing. Section and key names match in
 * any ASCII case, and rewritten text has LF line ends.
 */
#include "wallet_app/gui_ini.h"

#include <gtest/gtest.h>

#include "common/utf8.h"

namespace brevane::app {
namespace {

TEST(GuiIni, GetValueCases) {
  // The lines are chosen to interact. "[not closed" is no header, so AFTER still belongs to [gui],
  // while "[ GUI ]" does start another section and takes HIDDEN away from it. A comment mark
  // counts after leading spaces too.
  const std::string text =
      "[Paths]\n"
      "WALLET_PATH = \"/w\"\n"
      "[gui]\r\n"
      "  ; IPFS_GATEWAY = commented\r\n"
      "# AUTO_LOCK_TIMEOUT = no\n"
      "ipfs_gateway =\n"
      "METADATA_GATEWAY = https://m/\n"
      "AUTO_LOCK_TIMEOUT = \"\"'5 minutes'\"\"\n"
      "AUTO_LOCK_TIMEOUT = second\n"
      "QUOTED = \"a \\\"b\\\" c\"\n"
      "SPACED = \"  x  \"\n"
      "[not closed\n"
      "AFTER = still inside\n"
      "[ GUI ]\n"
      "HIDDEN = 1\n"
      "[GUI]\n"
      "LATER = yes\n"
      "NOEQUALS\n";
  // An empty string means the key is there without a value, and nullopt means it was not found;
  // callers can tell the two apart. Spaces are trimmed outside the quotes only, so SPACED keeps
  // its inner ones.
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"GUI", "IPFS_GATEWAY", ""},  // present and empty: absent is something else
      {"GUI", "METADATA_GATEWAY", "https://m/"},
      {"GUI", "AUTO_LOCK_TIMEOUT", "5 minutes"},  // first wins; every outer quote stripped
      {"GUI", "QUOTED", "a \\\"b\\\" c"},         // the backslashes stay
      {"GUI", "SPACED", "  x  "},
      {"GUI", "AFTER", "still inside"},
      {"GUI", "HIDDEN", std::nullopt},  // "[ GUI ]" is another section
      {"GUI", "LATER", "yes"},          // a second appearance is searched too
      {"GUI", "WALLET_PATH", std::nullopt},
      {"paths", "wallet_path", "/w"},
      {"GUI", "NOEQUALS", std::nullopt},
      {"GUI", "IMAGE_GATEWAY", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini_get_value(text, c.section, c.key), c.value) << c.key;
  }
  // CR LF and LF read alike; CR alone makes one line.
  EXPECT_EQ(ini_get_value("[A]\r\nK = v\r\n", "A", "K"), "v");
  // With CR alone the text is a single line, which is not a header, so there is no section A to
  // search.
  EXPECT_EQ(ini_get_value("[A]\rK = v\r", "A", "K"), std::nullopt);
}

TEST(GuiIni, Bools) {
  // The default applies only to a key that is missing. A key that is present decides by its value:
  // TRUE, 1 and Yes are true in any case, and the others here, including "on" and an empty value,
  // are false even when the default is true.
  const std::string text = "[GUI]\nA = \"TRUE\"\nB = no\nC =\nD = 1\nE = Yes\nF = on\n";
  EXPECT_TRUE(ini_get_bool(text, "GUI", "A", false));
  EXPECT_FALSE(ini_get_bool(text, "GUI", "B", true));
  EXPECT_FALSE(ini_get_bool(text, "GUI", "C", true));
  EXPECT_TRUE(ini_get_bool(text, "GUI", "D", false));
  EXPECT_TRUE(ini_get_bool(text, "GUI", "E", false));
  EXPECT_FALSE(ini_get_bool(text, "GUI", "F", true));
  EXPECT_TRUE(ini_get_bool(text, "GUI", "MISSING", true));
  EXPECT_FALSE(ini_get_bool(text, "GUI", "MISSING", false));
}

TEST(GuiIni, PathBeside) {
  struct Case {
    const char* path;
    const char* out;
  } cases[] = {
      {"/home/ann/wallets", "/home/ann/unbroadcast"},
      {"/home/ann/wallets/", "/home/ann/unbroadcast"},
      {"D:/data/wallets", "D:/data/unbroadcast"},
      {"  /x/y  ", "/x/unbroadcast"},
      {"/wallets", "/unbroadcast"},
      {"/", "/unbroadcast"},
      {"wallets", "unbroadcast"},
      {"", "unbroadcast"},
      {"   ", "unbroadcast"},
      {"/a\\b/c", "/a/b/unbroadcast"},
      {"C:\\w\\wallets\\testnet", "C:/w/wallets/unbroadcast"},
      {"C:\\w\\wallets\\testnet\\", "C:/w/wallets/unbroadcast"},
  };
  // The path is trimmed, backslashes become slashes, a closing slash is dropped, and then the last
  // part gives way to the new name. "C:\w\wallets\testnet\" turns into C:/w/wallets/testnet and
  // then C:/w/wallets/unbroadcast. Without any slash only the new name is left.
  for (const auto& c : cases) EXPECT_EQ(path_beside(c.path, "unbroadcast"), c.out) << c.path;
}

TEST(GuiIni, EntryNumbers) {
  EXPECT_EQ(piggyback_entry_number("PIGGYBACK_1"), 1u);
  EXPECT_EQ(piggyback_entry_number("PIGGYBACK_01"), 1u);
  EXPECT_EQ(piggyback_entry_number("PIGGYBACK_+7"), 7u);
  // The largest u32 is a valid number and also the mark for "no number", so this label sorts
  // together with the unnumbered ones.
  EXPECT_EQ(piggyback_entry_number("PIGGYBACK_4294967295"), 4294967295u);
  // A number one past the u32 range is treated as no number; it does not wrap round to 0, which
  // would put it first.
  for (const char* none : {"PIGGYBACK_", "PIGGYBACK_X", "PIGGYBACK_-1", "PIGGYBACK_+",
                           "PIGGYBACK_4294967296", "PIGGYBACK1", "PIGGYBACK_1 2"}) {
    EXPECT_EQ(piggyback_entry_number(none), 4294967295u) << none;
  }
}

TEST(GuiIni, PiggybackNodeOrder) {
  using E = BroadcastNodeView;
  // Nodes are sorted by entry number, then by the bytes of the label, and otherwise stay in file
  // order. So 10, 2, 1 becomes 1, 2, 10, and among equal numbers "PIGGYBACK_01" precedes
  // "PIGGYBACK_1", with lower case after both. Repeated addresses are dropped only between
  // neighbours: of a, a, b, a the second goes and the last stays, because b stands between. Unlike
  // ini_get_value, this reader also trims inside the quotes, so " spaced:1 " loses its spaces and
  // a value of spaces is skipped.
  struct Case {
    const char* name;
    std::string text;
    std::vector<E> nodes;
  } cases[] = {
      {"numbers, not file order",
       "[Piggyback]\nPIGGYBACK_10 = c:1\nPIGGYBACK_2 = b:1\nPIGGYBACK_1 = a:1\n",
       {{"PIGGYBACK_1", "a:1"}, {"PIGGYBACK_2", "b:1"}, {"PIGGYBACK_10", "c:1"}}},
      {"unnumbered last, equal numbers by label bytes",
       "[piggyback]\nPIGGYBACK_X = x:1\nPIGGYBACK_ = y:1\npiggyback_1 = l:1\n"
       "PIGGYBACK_1 = u:1\nPIGGYBACK_01 = z:1\n",
       {{"PIGGYBACK_01", "z:1"},
        {"PIGGYBACK_1", "u:1"},
        {"piggyback_1", "l:1"},
        {"PIGGYBACK_", "y:1"},
        {"PIGGYBACK_X", "x:1"}}},
      {"equal labels keep file order",
       "[PIGGYBACK]\nPIGGYBACK_1 = first:1\nPIGGYBACK_1 = second:1\n",
       {{"PIGGYBACK_1", "first:1"}, {"PIGGYBACK_1", "second:1"}}},
      {"neighbouring equal addresses dropped",
       "[Piggyback]\nPIGGYBACK_1 = a:1\nPIGGYBACK_2 = a:1\nPIGGYBACK_3 = b:1\nPIGGYBACK_4 = a:1\n"
       "PIGGYBACK_5 = A:1\n",
       {{"PIGGYBACK_1", "a:1"},
        {"PIGGYBACK_3", "b:1"},
        {"PIGGYBACK_4", "a:1"},
        {"PIGGYBACK_5", "A:1"}}},
      {"blank values, other keys and other sections skipped",
       "PIGGYBACK_9 = outside:1\n[Piggyback]\nPIGGYBACK_1 = \"\"\nPIGGYBACK_2 = \"   \"\n"
       "PIGGYBACK_3 = \" spaced:1 \"\nNODE_4 = n:1\n; PIGGYBACK_5 = c:1\nPIGGYBACK_6\n"
       "[Other]\nPIGGYBACK_7 = o:1\n[ Piggyback ]\nPIGGYBACK_8 = s:1\n",
       {{"PIGGYBACK_3", "spaced:1"}}},
      {"no section", "[Paths]\nA = b\n", {}},
      {"CR LF", "[Piggyback]\r\nPIGGYBACK_1 = a:1\r\n", {{"PIGGYBACK_1", "a:1"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_piggyback_nodes(c.text), c.nodes) << c.name;
}

TEST(GuiIni, QuoteAndEntryLines) {
  // Backslashes in the value become slashes, yet the backslash that escapes a quote, as in the
  // next line, stays. Converting after escaping would destroy it.
  EXPECT_EQ(ini_quote_value("C:\\wallets"), "\"C:/wallets\"");
  EXPECT_EQ(ini_quote_value("a\"b"), "\"a\\\"b\"");
  EXPECT_EQ(ini_quote_value(""), "\"\"");
  EXPECT_EQ(ini_quote_value(" x "), "\" x \"");
  // Keys are padded to 20 columns before " = ". WALLET_PATH has 11 characters and gets 9 more
  // spaces; a key of 20 or more is written in full without padding.
  EXPECT_EQ(ini_entry_line({"WALLET_PATH", "\"/w\""}), "WALLET_PATH          = \"/w\"");
  EXPECT_EQ(ini_entry_line({"UNBROADCAST_TRANSACTIONS", "v"}), "UNBROADCAST_TRANSACTIONS = v");
  EXPECT_EQ(ini_entry_line({"12345678901234567890", "v"}), "12345678901234567890 = v");
  const auto lines = piggyback_lines({"a:1", "b\\c:2"});
  ASSERT_EQ(lines.size(), 2u);
  // Numbering starts at 1, so the second address gets PIGGYBACK_2, and its value goes through the
  // same quoting.
  EXPECT_EQ(lines[1].key, "PIGGYBACK_2");
  EXPECT_EQ(lines[1].value, "\"b/c:2\"");
}

// Values carry their quotes already, because the editors write them as given. The second key has
// 26 characters, so its lines show no padding.
const std::vector<IniEntry> kGui = {{"IPFS_GATEWAY", "\"g\""},
                                    {"REQUIRE_KEY_BEFORE_SIGNING", "\"true\""}};
// With two keys, a text that contains only one of them shows both the rewriting and the adding in
// a single case.
const std::vector<IniEntry> kPaths = {{"WALLET_PATH", "\"/w\""}, {"ADDRESS_BOOK", "\"/a\""}};

TEST(GuiIni, ReplaceSection) {
  // A section's body reaches to the next header, so its comments and blank lines go as well. A
  // missing section is appended after one blank line, and no second blank is added if the text
  // already ends with one. An empty text still gets that blank line in front.
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"empty file", "",
       "\n[GUI]\nIPFS_GATEWAY         = \"g\"\nREQUIRE_KEY_BEFORE_SIGNING = \"true\"\n"},
      {"body replaced whole, header in the caller's spelling",
       "[Paths]\nA = 1\n[gui]\n; mine\nOLD = x\n\n[Settings]\nB = 2",
       "[Paths]\nA = 1\n[GUI]\nIPFS_GATEWAY         = \"g\"\nREQUIRE_KEY_BEFORE_SIGNING = "
       "\"true\"\n"
       "[Settings]\nB = 2\n"},
      {"repeated section: first gets the entries, later ones only the header",
       "[GUI]\nX = 1\n[A]\n[Gui]\nY = 2\n",
       "[GUI]\nIPFS_GATEWAY         = \"g\"\nREQUIRE_KEY_BEFORE_SIGNING = \"true\"\n[A]\n[GUI]\n"},
      {"missing section after a blank last line", "[A]\r\nK = v\r\n\r\n",
       "[A]\nK = v\n\n[GUI]\nIPFS_GATEWAY         = \"g\"\nREQUIRE_KEY_BEFORE_SIGNING = "
       "\"true\"\n"},
      {"missing section after a non-blank last line", "[A]\nK = v",
       "[A]\nK = v\n\n[GUI]\nIPFS_GATEWAY         = \"g\"\nREQUIRE_KEY_BEFORE_SIGNING = "
       "\"true\"\n"},
      {"[ GUI ] is another section", "[ GUI ]\nK = v\n",
       "[ GUI ]\nK = v\n\n[GUI]\nIPFS_GATEWAY         = \"g\"\nREQUIRE_KEY_BEFORE_SIGNING = "
       "\"true\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ini_replace_section(c.in, "GUI", kGui), c.out) << c.name;
  // With no entries the header alone remains, which is how a list is emptied.
  EXPECT_EQ(ini_replace_section("[Piggyback]\nPIGGYBACK_1 = a\n", "Piggyback", {}),
            "[Piggyback]\n");
}

TEST(GuiIni, ReplaceOwnedKeys) {
  // The caller decides by key which lines are its own. OLD_OWN is claimed but is not among the
  // entries, so its line disappears without a replacement.
  const auto owns = [](std::string_view key) {
    return core::ascii_iequals(key, "IPFS_GATEWAY") || core::ascii_iequals(key, "OLD_OWN");
  };
  const std::vector<IniEntry> entries = {{"IPFS_GATEWAY", "\"g\""}, {"AUTO_LOCK", "\"5\""}};
  // The entries go in as one block at the first claimed line. In the repeated-section case that
  // line is in the second [GUI], so the first is left as it was: the place can't be chosen until
  // each appearance has been looked at. The claimed key under [X] belongs to another section and
  // stays.
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"owned lines give way where the first stood, other keys, comments and blanks stay",
       "[GUI]\nMETADATA_GATEWAY = m\n; a comment\nipfs_gateway = old\nIMAGE_GATEWAY = i\n"
       "OLD_OWN = x\n\n[Settings]\nB = 2\n",
       "[GUI]\nMETADATA_GATEWAY = m\n; a comment\nIPFS_GATEWAY         = \"g\"\n"
       "AUTO_LOCK            = \"5\"\nIMAGE_GATEWAY = i\n\n[Settings]\nB = 2\n"},
      {"no owned line: at the end, before the blank lines that close the section",
       "[gui]\r\nMINE = 1\r\n\r\n\r\n[Settings]\r\n",
       "[gui]\nMINE = 1\nIPFS_GATEWAY         = \"g\"\nAUTO_LOCK            = \"5\"\n\n\n"
       "[Settings]\n"},
      {"a commented-out key is not owned", "[GUI]\n; IPFS_GATEWAY = x\n",
       "[GUI]\n; IPFS_GATEWAY = x\nIPFS_GATEWAY         = \"g\"\nAUTO_LOCK            = \"5\"\n"},
      {"repeated section: an owned line of a later appearance takes the entries",
       "[GUI]\nA = 1\n[X]\nIPFS_GATEWAY = y\n[GUI]\nIPFS_GATEWAY = z\nB = 2\n",
       "[GUI]\nA = 1\n[X]\nIPFS_GATEWAY = y\n[GUI]\nIPFS_GATEWAY         = \"g\"\n"
       "AUTO_LOCK            = \"5\"\nB = 2\n"},
      {"missing section appended", "[A]\nK = v",
       "[A]\nK = v\n\n[GUI]\nIPFS_GATEWAY         = \"g\"\nAUTO_LOCK            = \"5\"\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini_replace_owned_keys(c.in, "GUI", entries, owns), c.out) << c.name;
  }
}

TEST(GuiIni, UpdateSection) {
  // The header keeps the file's spelling here, where ini_replace_section writes the caller's.
  // Missing keys go directly before the next header, after any blank lines. In the repeated case
  // WALLET_PATH, found in the first [Paths], is not added to the second, but ADDRESS_BOOK, found
  // in neither, is added to both.
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"empty file", "",
       "\n[Paths]\nWALLET_PATH          = \"/w\"\nADDRESS_BOOK         = \"/a\"\n"},
      {"rewritten in place, missing appended before the next header, header spelling kept",
       "[paths]\nBLOCK_PATH = \"/b\"\n  wallet_path=old\n; comment = kept\nWALLET_NAME = n\n\n"
       "[Settings]\nWALLET_PATH = untouched\n",
       "[paths]\nBLOCK_PATH = \"/b\"\nWALLET_PATH          = \"/w\"\n; comment = kept\n"
       "WALLET_NAME = n\n\nADDRESS_BOOK         = \"/a\"\n[Settings]\nWALLET_PATH = untouched\n"},
      {"a key twice is rewritten twice", "[Paths]\nWALLET_PATH = 1\nWALLET_PATH = 2\n",
       "[Paths]\nWALLET_PATH          = \"/w\"\nWALLET_PATH          = \"/w\"\n"
       "ADDRESS_BOOK         = \"/a\"\n"},
      {"repeated section: missing keys at the end of each appearance",
       "[Paths]\nWALLET_PATH = 1\n[X]\n[Paths]\nY = 2\n",
       "[Paths]\nWALLET_PATH          = \"/w\"\nADDRESS_BOOK         = \"/a\"\n[X]\n[Paths]\nY = "
       "2\n"
       "ADDRESS_BOOK         = \"/a\"\n"},
      {"CR LF becomes LF", "[Paths]\r\nADDRESS_BOOK = x\r\n",
       "[Paths]\nADDRESS_BOOK         = \"/a\"\nWALLET_PATH          = \"/w\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ini_update_section(c.in, "Paths", kPaths), c.out) << c.name;
}

// Some editors begin a UTF-8 file with a byte-order mark: it is no part of the first line, and
// a rewritten file keeps it in front (never a second), so that a first line beginning with U+FEFF
// itself reads back the same.
TEST(GuiIni, LeadingByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  // The header stands directly behind the mark. If the mark counted as text, the line would not
  // begin with a bracket and [Paths] would not be found.
  const std::string text = bom + "[Paths]\nWALLET_PATH = \"/w\"\n[Piggyback]\nPIGGYBACK_1 = a:1\n";
  EXPECT_EQ(ini_get_value(text, "Paths", "WALLET_PATH"), "/w");
  EXPECT_EQ(parse_piggyback_nodes(text), (std::vector<BroadcastNodeView>{{"PIGGYBACK_1", "a:1"}}));

  const std::string paths =
      "[Paths]\nWALLET_PATH          = \"/w\"\nADDRESS_BOOK         = \"/a\"\n[Piggyback]\n";
  EXPECT_EQ(ini_update_section(text, "Paths", kPaths), bom + paths + "PIGGYBACK_1 = a:1\n");
  EXPECT_EQ(ini_replace_section(text, "Piggyback", {}),
            bom + "[Paths]\nWALLET_PATH = \"/w\"\n[Piggyback]\n");
  // No key is claimed, so A stays and all entries go to the end of the section.
  const auto none = [](std::string_view) { return false; };
  EXPECT_EQ(
      ini_replace_owned_keys(bom + "[GUI]\nA = 1\n", "GUI", kGui, none),
      bom + "[GUI]\nA = 1\nIPFS_GATEWAY         = \"g\"\nREQUIRE_KEY_BEFORE_SIGNING = \"true\"\n");
  // A mark that is not at the start is text like any other.
  EXPECT_EQ(ini_get_value("[A]\n" + bom + "K = v\n", "A", "K"), std::nullopt);

  // A key made of U+FEFF alone on the first line, after the mark: each editor's text reads back
  // with the same first line.
  const std::string key_line = bom + " = kept";
  // The text now begins with two marks: the first belongs to the file and the second is the key.
  // An editor that failed to put the first one back would have the key taken for the file's mark
  // on the next reading.
  const std::string keyed = bom + key_line + "\n[GUI]\n";
  // There is no [Paths] here, so ini_update_section has to append one, while the other two edit
  // the [GUI] that is there. Both ways must leave the first line alone.
  for (const std::string& out :
       {ini_update_section(keyed, "Paths", kPaths), ini_replace_section(keyed, "GUI", kGui),
        ini_replace_owned_keys(keyed, "GUI", kGui, none)}) {
    // The prefix compared is 3 bytes of mark, 10 of key line and 1 line end, 14 in all.
    EXPECT_TRUE(out.starts_with(keyed.substr(0, bom.size() + key_line.size() + 1))) << out;
  }
}

}  // namespace
}  // namespace brevane::app
