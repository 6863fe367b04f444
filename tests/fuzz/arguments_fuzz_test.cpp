// The splitter and its inverse on generated texts: any list of arguments, each quoted and
// joined by blanks, splits back into the same list; and splitting never fails on any text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dos/arguments.h"

namespace {

// Mostly the characters the rules are about, so that their combinations come up often.
std::string random_text(std::mt19937& rng, size_t max_len) {
  static const std::string alphabet = " \t\"\\\\\\a-;$\n\xc3\xa9*";
  std::uniform_int_distribution<size_t> len(0, max_len), pick(0, alphabet.size() - 1);
  std::string s;
  for (size_t n = len(rng); n > 0; --n) s += alphabet[pick(rng)];
  return s;
}

TEST(ArgumentsFuzz, QuotedArgumentsSplitBackUnchanged) {
  std::mt19937 rng(12);
  std::uniform_int_distribution<int> count(0, 6);
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::string> args;
    for (int n = count(rng); n > 0; --n) args.push_back(random_text(rng, 12));
    std::string line;
    for (const std::string& a : args) line += pl::dos::quote_argument(a) + (rng() % 2 ? " " : "\t ");
    ASSERT_EQ(pl::dos::split_arguments(line), args) << "line: " << line;
  }
}

TEST(ArgumentsFuzz, SplittingAnyTextAndQuotingItsPiecesIsStable) {
  std::mt19937 rng(34);
  for (int round = 0; round < 20000; ++round) {
    std::string text = random_text(rng, 40);
    std::vector<std::string> once = pl::dos::split_arguments(text);
    std::string again;
    for (const std::string& a : once) again += pl::dos::quote_argument(a) + " ";
    ASSERT_EQ(pl::dos::split_arguments(again), once) << "text: " << text;
  }
}

}  // namespace
