/*
 * Checks how settings are found, parsed and turned into checked values, from the choice of file to
 * the paths and ticker of the test network. Most tests run on a fixture with its own folder and
 * environment variables, and the node tests write a variant of one good settings text there and
 * load it through the same entry point as a program's arguments. Text passes through the ini
 * parser first, then the field rules, then path resolution against the file's folder, and an error
 * from an early step comes out as the final message. The ticker is the exception to this
 * isolation: it is kept for the whole process, so its first making is tested in a child.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "common/binary_conversions.h"
#include "common/network_paths_and_settings.h"
#include "config/network_settings.h"
#include "config/node_ini.h"
#include "config/node_settings.h"
#include "settings_env_fixture.h"

namespace brevane::core {
namespace {

namespace fs = std::filesystem;
using Location = testing::SettingsEnvTest;

TEST_F(Location, SettingsFilePathPrefersAnExistingSettingsPath) {
  const fs::path beside_exe = dir() / "exe" / "settings.ini";
  EXPECT_EQ(settings_file_path().value(), beside_exe);  // nothing exists anywhere: not an error

  // A variable naming a missing path is passed over without an error, and the default beside the
  // executable is returned.
  env_set(kSettingsPathVariable, (dir() / "missing.ini").string());
  EXPECT_EQ(settings_file_path().value(), beside_exe);

  fs::create_directories(dir() / "folder");
  // Existing is enough: a folder is returned as it is, and opening it is left to the caller.
  env_set(kSettingsPathVariable, (dir() / "folder").string());
  EXPECT_EQ(settings_file_path().value(), dir() / "folder");

  write(dir() / "mine.ini", "");
  env_set(kSettingsPathVariable, (dir() / "mine.ini").string());
  EXPECT_EQ(settings_file_path().value(), dir() / "mine.ini");

  // A value that is not UTF-8 is ignored even when it names an existing file.
  const std::string latin1 = (dir() / "caf\xe9.ini").string();
  write(latin1, "");
  env_set(kSettingsPathVariable, latin1);
  EXPECT_EQ(settings_file_path().value(), beside_exe);

  env_set(kSettingsPathVariable, "");
  EXPECT_EQ(settings_file_path().value(), beside_exe);
}

TEST_F(Location, SettingsFilePathFallsBackToTheCurrentFolder) {
  // With the override cleared, the expected folder comes from /proc/self/exe, the link Linux keeps
  // to the running binary.
  override_executable_dir(std::nullopt);
  // The real executable's folder is used when no override is in place.
  EXPECT_EQ(settings_file_path().value(),
            fs::read_symlink("/proc/self/exe").parent_path() / "settings.ini");
}

TEST_F(Location, SettingsPathIsWrittenOnlyWhenItChanges) {
  set_settings_path_env("/a/settings.ini");
  // Keeps the address and not the text: a second write of an equal value would pass a text
  // comparison, but it could move the variable's storage.
  const char* first = std::getenv("SETTINGS_PATH");
  set_settings_path_env("/a/settings.ini");
  EXPECT_EQ(std::getenv("SETTINGS_PATH"), first);  // same storage: not set again
  set_settings_path_env("/b/settings.ini");
  EXPECT_EQ(settings_path_env().value(), "/b/settings.ini");
}

TEST_F(Location, WalletFolders) {
  env_set("HOME", "/home/ann");
  // Both variables are set to different folders, so the results show that HOME wins. USERPROFILE
  // is used once HOME is gone, and with neither the same error comes out of both functions.
  env_set("USERPROFILE", "/home/other");
  EXPECT_EQ(wallets_root_dir().value(), fs::path("/home/ann/gui-wallets"));
  EXPECT_EQ(network_wallet_dir(true).value(), fs::path("/home/ann/gui-wallets/testnet"));
  EXPECT_EQ(network_wallet_dir(false).value(), fs::path("/home/ann/gui-wallets/mainnet"));
  env_unset("HOME");
  EXPECT_EQ(wallets_root_dir().value(), fs::path("/home/other/gui-wallets"));
  env_unset("USERPROFILE");
  EXPECT_EQ(wallets_root_dir().error(), "Unable to resolve user home directory.");
  EXPECT_EQ(network_wallet_dir(true).error(), "Unable to resolve user home directory.");
}

TEST(ParseNetwork, Cases) {
  // The result is a flag, true for testnet. Case and surrounding white space are ignored,
  // including the no-break space C2 A0, but a blank inside the word is not.
  EXPECT_EQ(parse_network(" TestNet ").value(), true);
  EXPECT_EQ(parse_network("mainnet").value(), false);
  EXPECT_EQ(parse_network("\xC2\xA0MAINNET\n").value(), false);
  for (const char* bad : {"test net", "", "main", "testnet."}) {
    EXPECT_EQ(parse_network(bad).error(), "Network must be testnet or mainnet.") << bad;
  }
}

// The longest name whose file, and the temporary written first, fit a file name of 255 bytes.
TEST(WalletFileName, LongestName) {
  const std::string longest(kMaxWalletNameLength, 'w');
  EXPECT_EQ(kMaxWalletNameLength, 236u);
  // The limit applies to the name after the blanks and one ".wallet" are taken off: this input is
  // 245 bytes long and still passes.
  EXPECT_EQ(wallet_file_name(" " + longest + ".wallet ").value(), longest + ".wallet");
  // The temporary's name is the longest one needed: 1 for the dot, 236 for the name, 7 for
  // ".wallet" and 11 for ".tmp-XXXXXX" make 255.
  EXPECT_EQ(("." + longest + ".wallet.tmp-XXXXXX").size(), 255u);
  EXPECT_EQ(wallet_file_name(longest + "w").error(),
            "Wallet name can be at most 236 characters long: its file name must fit the file "
            "system's limit of 255 bytes.");
}

TEST(WalletFileName, Cases) {
  const std::string empty = "Wallet name cannot be empty.";
  const std::string sep = "Wallet name cannot contain folders or path separators.";
  const std::string chars =
      "Wallet name can only use the ASCII letters A to Z and a to z (no accented letters such as "
      "é), digits, spaces, dots, dashes, and underscores.";
  // One exact ".wallet" is taken off before it is put back, so "savings.wallet.wallet" stays as it
  // is, while "Savings.WALLET" gains a second ending because the match is case-sensitive. Blanks
  // are trimmed again after that: "x .wallet" gives "x.wallet". A name that is only the ending
  // counts as empty.
  struct Case {
    const char* in;
    const char* out;
    // Null marks a case that succeeds, where `out` is compared; otherwise `out` is null and must
    // not be read. The pointer refers to one of the three messages above.
    const std::string* error;
  } cases[] = {
      {"  savings  ", "savings.wallet", nullptr},
      {"savings.wallet", "savings.wallet", nullptr},
      {"savings.wallet.wallet", "savings.wallet.wallet", nullptr},
      {"Savings.WALLET", "Savings.WALLET.wallet", nullptr},
      {"cold store-1_x.bak", "cold store-1_x.bak.wallet", nullptr},
      {"x .wallet", "x.wallet", nullptr},
      {".wallet", nullptr, &empty},
      {"   ", nullptr, &empty},
      {"", nullptr, &empty},
      {"a/b", nullptr, &sep},
      {"a\\b", nullptr, &sep},
      {"ma\xC3\xB1"
       "ana",
       nullptr, &chars},
      {"a:b", nullptr, &chars},
  };
  for (const auto& c : cases) {
    const auto r = wallet_file_name(c.in);
    if (c.error) {
      EXPECT_EQ(r.error(), *c.error) << c.in;
    } else {
      EXPECT_EQ(r.value(), c.out) << c.in;
    }
  }
}

TEST(FileNameOfPath, Cases) {
  EXPECT_EQ(file_name_of_path("/wallets/main.wallet").value(), "main.wallet");
  // A trailing slash or a "." part is skipped to reach the last real name, but a final ".." is
  // refused, as is a name that is not UTF-8.
  EXPECT_EQ(file_name_of_path("/wallets/").value(), "wallets");
  EXPECT_EQ(file_name_of_path("/wallets/./").value(), "wallets");
  EXPECT_EQ(file_name_of_path("main.wallet").value(), "main.wallet");
  EXPECT_EQ(file_name_of_path("a\\b.wallet").value(), "a\\b.wallet");  // '\' is a name byte here
  for (const char* bad : {"/", "", "/wallets/..", "..", "/x/\xFF"}) {
    EXPECT_EQ(file_name_of_path(bad).error(), "Wallet path does not contain a valid filename.")
        << bad;
  }
}

TEST(NodeIni, ReadsQuotesEscapesAndLineJoins) {
  // The C++ literal halves the backslashes, so the parser sees D:\chain\store. Each line group
  // tries one rule: quoting, trailing blanks, escapes, a line joined by a final backslash, comment
  // signs inside a value, repeated keys and a section that is opened twice.
  const auto ini = parse_node_ini(
      "; comment\n"
      "# another\n"
      "[Paths]\r\n"
      "A = \"quoted value\"  \n"
      "B=plain value   \n"
      "C = D:\\chain\\store\n"
      "D = \"D:\\chain\\store\"\n"
      "E = \\t\\x0041\\n\\0\\\\\n"
      "F = one \\\n"
      "two\n"
      "J = end\\ \n"
      "JJ = next\n"
      "G = \"; not a comment\"\n"
      "H = value ; kept\n"
      "A = second\n"
      "  [ Other ]\n"
      "K =\n"
      "[Paths]\n"
      "Z = z\n");
  ASSERT_TRUE(ini.has_value()) << ini.error();
  const auto* paths = ini->section("Paths");
  ASSERT_NE(paths, nullptr);
  EXPECT_EQ(paths->get("A").value(), "quoted value");  // the first of a repeated key
  EXPECT_EQ(paths->get("B").value(), "plain value");
  // A backslash before a letter that forms no escape is dropped and the letter kept, so \c and \s
  // become c and s. Quotes make no difference, as the next line shows, and Windows paths do not
  // survive either form.
  EXPECT_EQ(paths->get("C").value(), "D:chainstore");
  EXPECT_EQ(paths->get("D").value(), "D:chainstore");
  // The five bytes are tab, 'A' from \x0041, line feed, zero and backslash. The length is given
  // because the zero byte would otherwise end the string.
  EXPECT_EQ(paths->get("E").value(), std::string("\tA\n\0\\", 5));
  EXPECT_EQ(paths->get("F").value(), "one two");
  // A blank after the last backslash is an escaped blank: the next line stays its own.
  EXPECT_EQ(paths->get("J").value(), "end ");
  EXPECT_EQ(paths->get("JJ").value(), "next");
  EXPECT_EQ(paths->get("G").value(), "; not a comment");
  EXPECT_EQ(paths->get("H").value(), "value ; kept");
  EXPECT_EQ(paths->get("Z").value(), "z");    // a repeated section continues
  EXPECT_FALSE(paths->get("a").has_value());  // exact case
  // Blanks around the header and inside its brackets are ignored. A key with nothing after '=' is
  // present with an empty value, which differs from a missing key.
  EXPECT_EQ(ini->section("Other")->get("K").value(), "");
  EXPECT_EQ(ini->section("paths"), nullptr);
}

TEST(NodeIni, Failures) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[Paths]\n  ; indented comment\n", "Comment marker after leading white space at line 2"},
      {"[Paths]\n\t# x\n", "Comment marker after leading white space at line 2"},
      {"[Paths\n", "Unterminated section header at line 1"},
      {"[]\n", "Empty section name at line 1"},
      {"[Paths]\nno equals here\n", "Expected '=' at line 2"},
      {"[Paths]\n = v\n", "Missing key at line 2"},
      {"[Paths]\nA = \"open\n", "Unterminated quoted value at line 2"},
      {"[Paths]\nA = \"x\" y\n", "Unexpected text after closing quote at line 2"},
      {"\n\n[Paths]\nA = \\x00G1\n", "Invalid \\x escape at line 4"},
      {"[Paths]\nA = \\x12\n", "Invalid \\x escape at line 2"},
      {"[Paths]\nA = \\xD800\n", "Invalid \\x escape at line 2"},
      {"A = \xFF\n", "Settings file is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    const auto r = parse_node_ini(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

// A leading UTF-8 byte-order mark, as some editors write it, is skipped; anywhere else it is
// text.
TEST(NodeIni, SkipsALeadingByteOrderMark) {
  const auto ini = parse_node_ini("\xEF\xBB\xBF[Paths]\nA = a\n");
  ASSERT_TRUE(ini.has_value()) << ini.error();
  EXPECT_EQ(ini->section("Paths")->get("A").value(), "a");
  // In the second line the three bytes are ordinary text, so the line is taken for a key without
  // '='.
  const auto inner = parse_node_ini("[Paths]\n\xEF\xBB\xBF\n");
  ASSERT_FALSE(inner.has_value());
  EXPECT_EQ(inner.error(), "Expected '=' at line 2");
}

// The base text for the node tests. It leaves out optional keys so that their defaults show, and
// mixes quoted and bare values, a relative path, a number with a plus sign and piggyback keys out
// of numeric order. The helpers below edit it by searching for text, so renaming a key or header
// here also changes what they find.
constexpr const char* kGoodNode =
    "[Paths]\n"
    "BLOCK_PATH = \"/n/blocks\"\n"
    "TORRENT_PATH = torrents\n"
    "DB_PATH = \"/n/state\"\n"
    "WALLET_PATH = \"/n/wallets\"\n"
    "WALLET_NAME = \"node.wallet\"\n"
    "BALANCE_SHEET = \"/n/balance_sheet\"\n"
    "[Settings]\n"
    "PUBLIC_IP = \"203.0.113.7\"\n"
    "RPC_PORT = \"50050\"\n"
    "TESTNET_RPC_PORT = \"50053\"\n"
    "INCOMING_CONNECTIONS = \"1\"\n"
    "OUTGOING_CONNECTIONS = \"+2\"\n"
    "[Piggyback]\n"
    "PIGGYBACK_2 = \"b:1\"\n"
    "PIGGYBACK_1 = a:1\n"
    "piggyback_x = x:1\n"
    "PIGGYBACKX = skipped:1\n"
    "[Postgres-Testnet]\n"
    "user = brevane_gui\n"
    "dbname = brevane_gui\n";

class NodeLoader : public testing::SettingsEnvTest {
 protected:
  // Loads `text` written to a settings file named by --config.
  std::expected<NodeSettings, std::string> load(std::string_view text) {
    // The same file is written again on each call, so a later load replaces the earlier text. Its
    // folder, "node", is the base for relative paths in the settings.
    const fs::path p = dir() / "node" / "settings.ini";
    write(p, text);
    // The first element stands for the program's name, which the search for --config skips.
    return load_node_settings({"wallet", "--config", p.string()});
  }
  // kGoodNode with `line` put into section `section` (an empty line removes nothing).
  std::string with(std::string_view section, std::string_view line) {
    // The line goes directly below the header, ahead of the section's own keys. As the parser
    // keeps the first of a repeated key, an inserted line overrides the one already in the text.
    // The section must exist in kGoodNode, because the result of find is used unchecked.
    std::string t = kGoodNode;
    const std::string header = "[" + std::string(section) + "]\n";
    t.insert(t.find(header) + header.size(), std::string(line) + "\n");
    return t;
  }
  // Removes text from the first match up to and including its line break. The match is not tied to
  // the start of a line, so the argument has to be one whose first occurrence is the wanted line;
  // a text that does not occur makes erase throw.
  std::string without(std::string_view line_start) {
    std::string t = kGoodNode;
    const auto pos = t.find(std::string(line_start));
    t.erase(pos, t.find('\n', pos) + 1 - pos);
    return t;
  }
};

TEST_F(NodeLoader, LoadsAGoodFileWithItsDefaults) {
  const auto s = load(kGoodNode);
  ASSERT_TRUE(s.has_value()) << s.error();
  // Nodes keep the order of the file, so PIGGYBACK_2 comes before PIGGYBACK_1. The prefix is
  // matched in either case but needs its underscore, which leaves PIGGYBACKX out.
  EXPECT_EQ(s->piggyback_nodes, (std::vector<std::string>{"b:1", "a:1", "x:1"}));
  EXPECT_EQ(s->threads, 1);
  EXPECT_EQ(s->block_path, "/n/blocks");
  EXPECT_EQ(s->torrent_path, (dir() / "node" / "torrents").string());
  EXPECT_EQ(s->wallet_name, "node.wallet");
  // The default "./logs" is joined to the file's folder as text, and the "./" is kept.
  EXPECT_EQ(s->log_path, (dir() / "node" / "./logs").string());
  EXPECT_EQ(s->log_level, "info");
  EXPECT_EQ(s->public_ip, "203.0.113.7");
  EXPECT_EQ(s->listen_ip, "0.0.0.0");
  EXPECT_EQ(s->rpc_port, "50050");
  EXPECT_FALSE(s->validator);
  EXPECT_EQ(s->outgoing_connections, 2);
  EXPECT_EQ(s->incoming_connections, 1);
  EXPECT_EQ(s->storage_lookup_fee_per_byte, 0u);
  EXPECT_EQ(s->postgres_host, "127.0.0.1");
  EXPECT_EQ(s->postgres_port, 5432);
  EXPECT_FALSE(s->postgres_password.has_value());
}

TEST_F(NodeLoader, ThreadsRule) {
  // Three checks follow one another: parsing, the range 1 to 256, then the multiple of 4. So 70000
  // fails as a number, 260 parses but is out of range although it is a multiple of 4, and 258 is
  // in range but leaves a remainder of 2.
  struct Case {
    const char* value;
    int threads;
    const char* error;
  } cases[] = {
      {"1", 1, nullptr},
      {"2", 2, nullptr},
      {"4", 4, nullptr},
      {"256", 256, nullptr},
      {"+8", 8, nullptr},
      {"3", 0, "THREADS must be 1, 2, or a multiple of 4"},
      {"258", 0, "THREADS must be 1, 2, or a multiple of 4"},
      {"0", 0, "THREADS must be between 1 and 256"},
      {"260", 0, "THREADS must be between 1 and 256"},
      {"-4", 0, "invalid digit found in string"},
      {"70000", 0, "number too large to fit in target type"},
      {"", 0, "cannot parse integer from empty string"},
  };
  for (const auto& c : cases) {
    const auto s = load(with("Settings", std::string("THREADS = \"") + c.value + "\""));
    if (c.error) {
      EXPECT_EQ(s.error(), c.error) << c.value;
    } else {
      ASSERT_TRUE(s.has_value()) << c.value << ": " << s.error();
      EXPECT_EQ(s->threads, c.threads) << c.value;
    }
  }
}

TEST_F(NodeLoader, FieldRulesAndFailures) {
  // Values added with `with` come before the file's own, so INCOMING_CONNECTIONS = 256 is the one
  // read and it exceeds the largest accepted number, 255. The replace lengths 11 and 18 are those
  // of the bracketed headers, and the changed headers show that section names must match exactly.
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {without("[Piggyback]"), "Piggyback section not found"},
      {std::string(kGoodNode).replace(std::string(kGoodNode).find("[Piggyback]"), 11,
                                      "[piggyback]"),
       "Piggyback section not found"},
      {std::string(kGoodNode).replace(std::string(kGoodNode).find("[Postgres-Testnet]"), 18,
                                      "[Postgres]"),
       "Postgres-Testnet section not found"},
      {without("BLOCK_PATH"), "BLOCK_PATH not found"},
      {without("WALLET_NAME"), "WALLET_NAME not found"},
      {without("BALANCE_SHEET"), "BALANCE_SHEET not found"},
      {without("PUBLIC_IP"), "PUBLIC_IP not found"},
      {without("TESTNET_RPC_PORT"), "TESTNET_RPC_PORT not found"},
      {without("OUTGOING_CONNECTIONS"), "OUTGOING_CONNECTIONS not found"},
      {with("Settings", "INCOMING_CONNECTIONS = 256"), "number too large to fit in target type"},
      {with("Settings", "VALIDATOR = True"), "provided string was not `true` or `false`"},
      {with("Settings", "STORAGE_LOOKUP_FEE_PER_BYTE = -1"),
       "decimal coin value cannot be negative"},
      {with("Postgres-Testnet", "port = 65536"), "number too large to fit in target type"},
      {without("user"), "postgres user not set"},
      {without("dbname"), "postgres dbname not set"},
  };
  for (const auto& c : cases) {
    const auto s = load(c.text);
    ASSERT_FALSE(s.has_value()) << c.text;
    EXPECT_EQ(s.error(), c.error) << c.text;
  }

  auto s = load(with("Settings", "IP = 198.51.100.9"));
  EXPECT_EQ(s.value().public_ip, "203.0.113.7");  // PUBLIC_IP wins over IP
  std::string only_ip = without("PUBLIC_IP");
  // The 11 is the length of "[Settings]\n", which puts the new line first in that section. IP is
  // used now that PUBLIC_IP is gone.
  only_ip.insert(only_ip.find("[Settings]\n") + 11, "IP = 198.51.100.9\n");
  EXPECT_EQ(load(only_ip).value().public_ip, "198.51.100.9");

  s = load(with("Settings", "STORAGE_LOOKUP_FEE_PER_BYTE = 0.5"));
  // The fee is stored in units of a hundred-millionth of a coin: 0.5 times 100000000 is 50000000.
  EXPECT_EQ(s.value().storage_lookup_fee_per_byte, 50000000u);
  s = load(with("Settings", "VALIDATOR = true"));
  EXPECT_TRUE(s.value().validator);
  s = load(with("Postgres-Testnet", "password = harbor_quilt_077"));
  EXPECT_EQ(s.value().postgres_password->str(), "harbor_quilt_077");

  std::string empty_piggyback = kGoodNode;
  // Cuts from the first piggyback key up to the next header and leaves the [Piggyback] header in
  // place. An empty section gives an empty list, whereas a missing one is an error in the table
  // above.
  const auto from = empty_piggyback.find("PIGGYBACK_2");
  empty_piggyback.erase(from, empty_piggyback.find("[Postgres-Testnet]") - from);
  EXPECT_TRUE(load(empty_piggyback).value().piggyback_nodes.empty());
}

TEST_F(NodeLoader, PathsResolveBesideTheFileAndFromHome) {
  // Put before the file's own BLOCK_PATH, so that it is the first one.
  auto s = load(with("Paths", "BLOCK_PATH = D:\\chain\\store"));
  // With its backslashes gone the value is "D:chainstore", which does not start with '/', so it is
  // treated as relative and placed beside the settings file.
  EXPECT_EQ(s.value().block_path, (dir() / "node" / "D:chainstore").string());

  passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  // Copies the home folder at once, since getpwuid returns storage that a later call may
  // overwrite. The lines below expect "~" to expand to this folder only when it stands alone or
  // before a slash; "~name" is an ordinary relative name.
  const std::string home = pw->pw_dir;
  EXPECT_EQ(resolve_settings_path("~/blocks", "/base"), home + "/blocks");
  EXPECT_EQ(resolve_settings_path("~", "/base"), home);
  EXPECT_EQ(resolve_settings_path("~name/x", "/base"), "/base/~name/x");
  EXPECT_EQ(resolve_settings_path("/abs/x", "/base"), "/abs/x");
  EXPECT_EQ(resolve_settings_path("./logs", "/node"), "/node/./logs");
  EXPECT_EQ(resolve_settings_path("logs", ""), "logs");
}

TEST_F(NodeLoader, SearchOrder) {
  const fs::path cwd = dir() / "cwd";
  fs::create_directories(cwd);
  // The current folder belongs to the whole process and is part of the search, so it is moved to
  // an empty one before the first lookup.
  fs::current_path(cwd);
  const std::vector<std::string> no_args = {"wallet"};

  // Nothing anywhere: settings.ini in the current folder, which then fails to open.
  EXPECT_EQ(find_node_settings_file(no_args).value(), cwd / "settings.ini");
  EXPECT_TRUE(load_node_settings(no_args).error().starts_with("Unable to open "));

  // The files are created in rising order of priority: the one beside the executable is found
  // first, then the one in the current folder takes over from it.
  write(dir() / "exe" / "settings.ini", kGoodNode);
  EXPECT_EQ(find_node_settings_file(no_args).value(), dir() / "exe" / "settings.ini");
  write(cwd / "settings.ini", kGoodNode);
  EXPECT_EQ(find_node_settings_file(no_args).value(), cwd / "settings.ini");

  // SETTINGS_PATH is taken whether or not it exists.
  env_set(kSettingsPathVariable, (dir() / "missing.ini").string());
  EXPECT_EQ(find_node_settings_file(no_args).value(), dir() / "missing.ini");
  const auto failed = load_node_settings(no_args);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(),
            "Unable to open " + (dir() / "missing.ini").string() + ": No such file or directory");
  // A folder or an oversized file fails with the reader's reason instead of reading as empty.
  fs::create_directories(dir() / "folder.ini");
  env_set(kSettingsPathVariable, (dir() / "folder.ini").string());
  EXPECT_EQ(load_node_settings(no_args).error(),
            "Unable to open " + (dir() / "folder.ini").string() + ": Is a directory");
  // The good text ends with a line break, so the added semicolons form one long comment line. Only
  // the size, more than 1048576 bytes, can make this file fail.
  write(dir() / "big.ini", std::string(kGoodNode) + std::string(kMaxSettingsFileBytes, ';'));
  env_set(kSettingsPathVariable, (dir() / "big.ini").string());
  EXPECT_EQ(load_node_settings(no_args).error(), "Unable to open " + (dir() / "big.ini").string() +
                                                     ": File too large (more than 1048576 bytes)");
  // Points the variable back at a recognisable path, so that the check of the program's own name
  // below can tell the variable's answer from a --config one.
  env_set(kSettingsPathVariable, (dir() / "missing.ini").string());

  // The flag wins over SETTINGS_PATH, which is still set, and its path is returned as given. The
  // first flag takes whatever argument follows it, even a second "--config".
  EXPECT_EQ(find_node_settings_file({"wallet", "--config", "x.ini"}).value(), fs::path("x.ini"));
  EXPECT_EQ(find_node_settings_file({"wallet", "--other", "--config", "--config"}).value(),
            fs::path("--config"));
  // The program's own name is never taken for the flag.
  EXPECT_EQ(find_node_settings_file({"--config", "y"}).value(), dir() / "missing.ini");
  EXPECT_EQ(find_node_settings_file({"wallet", "--config"}).error(),
            "--config flag requires a path");
  EXPECT_EQ(load_node_settings({"wallet", "x", "--config"}).error(),
            "--config flag requires a path");
}

TEST(StorageFee, DecimalCoinValues) {
  // Amounts are counted in units of 0.00000001, and halves round up: 0.000000005 is half a unit
  // and gives 1, 0.000000025 is 2.5 units and gives 3, while 0.4 of a unit gives 0. The largest
  // accepted amount is 2^64 - 1 units; one unit more is refused, so the digits must be read
  // exactly, which a double could not do. A minus sign is refused even before zero.
  struct Case {
    const char* text;
    std::uint64_t value;
    const char* error;
  } cases[] = {
      {"1", 100000000, nullptr},
      {" 0.5 ", 50000000, nullptr},
      {"0.000000005", 1, nullptr},
      {"0.000000025", 3, nullptr},
      {"0.000000004", 0, nullptr},
      {"0.000000015", 2, nullptr},
      {"+2", 200000000, nullptr},
      {"184467440737.09551615", 18446744073709551615u, nullptr},
      {"184467440737.09551616", 0, "decimal coin value is too large"},
      {"1e-8", 0, "invalid float literal"},
      {"inf", 0, "invalid float literal"},
      {"NaN", 0, "invalid float literal"},
      {"-1", 0, "decimal coin value cannot be negative"},
      {"-0", 0, "decimal coin value cannot be negative"},
      {"", 0, "cannot parse float from empty string"},
      {"   ", 0, "cannot parse float from empty string"},
      {"1,5", 0, "invalid float literal"},
      {"abc", 0, "invalid float literal"},
      {"nan(1)", 0, "invalid float literal"},
      {"+-1", 0, "invalid float literal"},
      {"+", 0, "invalid float literal"},
  };
  for (const auto& c : cases) {
    const auto r = parse_decimal_coin_value(c.text);
    if (c.error) {
      EXPECT_EQ(r.error(), c.error) << c.text;
    } else {
      EXPECT_EQ(r.value(), c.value) << c.text;
    }
  }
}

using NetworkSettingsTest = NodeLoader;

TEST_F(NetworkSettingsTest, BuildsTestnetPathsAndTheTicker) {
  std::string text = kGoodNode;
  // The 12 is the length of the quoted old value, quotes included. The new wallet folder differs
  // from the block folder's parent, so a mix-up of the two would show.
  text.replace(text.find("\"/n/wallets\""), 12, "\"/d/n/wallets\"");
  const fs::path p = dir() / "node" / "settings.ini";
  write(p, text);
  env_set(kSettingsPathVariable, p.string());
  const auto n = testnet_network_settings();
  ASSERT_TRUE(n.has_value()) << n.error();
  EXPECT_EQ(n->ticker, "BVTC           ");
  EXPECT_EQ(n->suffix, "bvtc");
  // A "testnet" folder is added below each configured path; for the wallet it goes between the
  // folder and the file name.
  EXPECT_EQ(n->block_path, "/n/blocks/testnet");
  EXPECT_EQ(n->wallet_file_path, "/d/n/wallets/testnet/node.wallet");
  EXPECT_EQ(n->torrent_path, (dir() / "node" / "torrents" / "testnet").string());
  EXPECT_EQ(n->network_name, "testnet");

  // Sized before the threads start and not grown afterwards, so the references they hold stay
  // valid and each thread writes its own element without a lock.
  std::vector<std::string_view> seen(8);
  std::vector<std::thread> threads;
  for (auto& s : seen) {
    threads.emplace_back([&s] { s = base_coin_ticker().value(); });
  }
  // The results may be read only after the joins, which order the threads' writes before the
  // checks.
  for (auto& t : threads) t.join();
  for (const auto& s : seen) {
    EXPECT_EQ(s, "BVTC           ");
    EXPECT_EQ(s.data(), seen[0].data());  // one stored text for every caller
  }
}

TEST_F(NetworkSettingsTest, TickerFailsUntilTheSettingsLoadThenStaysFixed) {
  const fs::path p = dir() / "node" / "settings.ini";
  write(p, without("BLOCK_PATH"));
  env_set(kSettingsPathVariable, p.string());
  // This call reads the settings without making the ticker, and its message wraps the loader's own
  // error.
  EXPECT_EQ(testnet_network_settings().error(), "Failed to load settings: BLOCK_PATH not found");
  // The ticker is process-wide: check its first making in a freshly started child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The order matters: the first call must fail while the file is incomplete, the second shows
  // that the failure was not kept, and the last, after the file is removed, that the success was.
  // A false step turns the exit code into 1, which the parent reports.
  EXPECT_EXIT(
      {
        bool ok = base_coin_ticker().error() == "Failed to load settings: BLOCK_PATH not found";
        write(p, kGoodNode);
        ok = ok && base_coin_ticker().value() == "BVTC           ";
        fs::remove(p);  // a made ticker never needs the file again
        ok = ok && base_coin_ticker().value() == "BVTC           ";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brevane::core
