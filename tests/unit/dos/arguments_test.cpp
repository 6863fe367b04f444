// A session's inputs as the program receives them: the splitter, the translation of drive
// paths and the quoting of one argument, proven by a real program that writes its argv.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/arguments.h"
#include "session_fixture.h"

namespace {

using Args = std::vector<std::string>;

class ArgumentsTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    make_dir("c/WORK");
    make_dir("d/Backup");
    map("C=" + (base / "c").string() + ";D=" + (base / "d").string());
    ASSERT_EQ(DosSetCurrentDir("C:\\WORK"), NO_ERROR);
  }
  Args received(const std::string& inputs) {
    EXPECT_EQ(start("ARGV_DUMP.EXE", inputs), NO_ERROR) << inputs;
    return wait_dump().args;
  }
};

// Each row is one parameter text and the arguments the program must receive; "{C}" and "{D}"
// stand for the host directories of the drives.
TEST_F(ArgumentsTest, ParameterTextReachesTheProgramSplitAsTheRuntimeSplitsIt) {
  struct Case {
    std::string inputs;
    Args expected;
  };
  const Case cases[] = {
      {"a b\tc", {"a", "b", "c"}},
      {"   lead   trail   ", {"lead", "trail"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\" x", {"", "x"}},
      {"a\\\\b", {"a\\\\b"}},                       // backslashes not before a quote are literal
      {"a\\\"b", {"a\"b"}},                         // \" is a literal quote
      {"a\\\\\\\"b", {"a\\\"b"}},                   // 3 backslashes and a quote: one, and a quote
      {"\"a\\\\\" b", {"a\\", "b"}},                // 2 backslashes and a quote: one, and grouping ends
      {"\"unfinished group", {"unfinished group"}},
      {"; rm -rf ~ $(x) `id`", {";", "rm", "-rf", "~", "$(x)", "`id`"}},
      {"line\nbreak", {"line\nbreak"}},             // only blanks and tabs separate
      {"-a C:\\WORK", {"-a", "{C}/WORK"}},
      {"c:\\work\\ D:\\", {"{C}/WORK", "{D}"}},
      {"D:\\backup\\SAVE.PAK", {"{D}/Backup/SAVE.PAK"}},  // not there yet, named in the disk's case
      {"D:\\NEW\\DIR\\X.PAK", {"{D}/NEW/DIR/X.PAK"}},     // directories to be made by the program
      {"\"C:\\WORK\\MY FILE\"", {"{C}/WORK/MY FILE"}},
      {"Q:\\X C: \\* >C:\\OUT C:\\..\\..\\etc", {"Q:\\X", "C:", "\\*", ">C:\\OUT", "C:\\..\\..\\etc"}},
  };
  for (const Case& c : cases) {
    Args expected;
    for (std::string e : c.expected) {
      for (auto [key, dir] : {std::pair{"{C}", base / "c"}, std::pair{"{D}", base / "d"}})
        if (e.rfind(key, 0) == 0) e = dir.string() + e.substr(3);
      expected.push_back(e);
    }
    EXPECT_EQ(received(c.inputs), expected) << "inputs: " << c.inputs;
  }
}

TEST_F(ArgumentsTest, EveryQuotedNameArrivesAsExactlyOneArgumentUnchanged) {
  const Args names = {
      "; rm -rf ~", "$(x)", "-rf", "--help", "new\nline", "\"quoted\"", "say \"hi\"", "back\\\"slash",
      "trail\\", "trail space\\", "two\\\\", "\\\\server\\share", "", " ", "tab\there", "`id`", "a'b",
      "*", "?", "|&<>", "Ünïcødé name", "plain.txt", "%PATH%", "\\\"", "\"",
  };
  std::string inputs;
  for (const std::string& n : names) {
    char buf[256];
    ASSERT_TRUE(PlQuoteArgument(n.c_str(), buf, sizeof buf)) << n;
    if (!n.empty() && n.find_first_of(" \t\"") == std::string::npos) {
      EXPECT_EQ(std::string(buf), n);  // nothing to protect: left as it is
    }
    inputs += std::string(buf) + " ";
  }
  EXPECT_EQ(received(inputs), names);
}

TEST(QuoteArgument, TooSmallABufferGivesFalseAndAnEmptyText) {
  char buf[6] = "xxxxx";
  EXPECT_FALSE(PlQuoteArgument("a b c", buf, sizeof buf));  // needs 8 with the NUL
  EXPECT_STREQ(buf, "");
  char fits[8];
  EXPECT_TRUE(PlQuoteArgument("a b c", fits, sizeof fits));
  EXPECT_STREQ(fits, "\"a b c\"");
  EXPECT_FALSE(PlQuoteArgument(nullptr, fits, sizeof fits));
}

}  // namespace
