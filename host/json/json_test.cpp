/*
 * Runs the JSON layer from raw text to typed fields: the scanner that cuts out one value, the
 * repair step, the tree builder and the record getters. Most tests walk a table of inputs and
 * print the failing input with the assertion. Where a strict parser can judge, nlohmann::json
 * serves as the reference; elsewhere the expected text is written out. The builder is fed either
 * the scanner's output or texts that already are one whole value, because it relies on input of
 * that form.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/raw.h"
#include "json/record.h"

// Rows with a value also show where scanning stops: "01" yields "0" because a number ends after a
// leading zero, and the remaining "1" counts as ignored trailing text. Rows with nullopt break off
// or go wrong before one value is complete.
TEST(FirstValue, KeepsTheExactTextOfTheFirstValue) {
  struct Case {
    std::string body;
    std::optional<std::string> value;
  } cases[] = {
      {"null", "null"},
      {"  \r\n\t{\"a\" : [1, 2.50, -0.1e+3]}  trailing", "{\"a\" : [1, 2.50, -0.1e+3]}"},
      {"123abc", "123"},
      {"\"x\\u00e9\\n\"rest", "\"x\\u00e9\\n\""},
      {"[] []", "[]"},
      {"{}", "{}"},
      {"true false", "true"},
      {"\"\xff\xfe bytes\"", "\"\xff\xfe bytes\""},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"tru", std::nullopt},
      {"{\"a\":}", std::nullopt},
      {"[1,]", std::nullopt},
      {"{,}", std::nullopt},
      {"01", "0"},
      {"-", std::nullopt},
      {"1.", std::nullopt},
      {"1e", std::nullopt},
      {"\"a\tb\"", std::nullopt},
      {"\"\\x\"", std::nullopt},
      {"\"\\u12g4\"", std::nullopt},
      {"\"open", std::nullopt},
      {"[1, 2", std::nullopt},
      {"{\"a\" 1}", std::nullopt},
      {"{1:2}", std::nullopt},
      {"'a'", std::nullopt},
      {"NaN", std::nullopt},
  };
  for (const auto& c : cases) {
    auto v = json::firstValue(c.body);
    // The view is copied into a string so that both sides have the same optional type; a refused
    // body compares as nullopt rather than as an empty text.
    EXPECT_EQ(v ? std::optional<std::string>(std::string(*v)) : std::nullopt, c.value) << c.body;
  }
}

// The first text sits exactly on the scanner's limit: its 10000th bracket is met with 9999 open
// and passes. The second is refused at bracket 10001, long before its closing half is read.
TEST(FirstValue, DeepNestingNeedsNoStackAndHasALimit) {
  std::string ok = std::string(10000, '[') + std::string(10000, ']');
  EXPECT_TRUE(json::firstValue(ok));
  std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_FALSE(json::firstValue(deep));
}

TEST(FirstValue, AgreesWithAStrictParserOnValidUtf8) {
  const char* samples[] = {"{\"a\":[1,{\"b\":null}],\"c\":\"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\"}", "[-0, 0.5e-7, 1E9]",
                           "{\"k\":\"\\ud83d\\ude00\"}", "[\"\\\\\", \"\\/\"]"};
  for (const char* s : samples) {
    auto v = json::firstValue(s);
    ASSERT_TRUE(v) << s;
    // Only the cut-out text goes to the reference parser. Invalid UTF-8 is kept out of the
    // samples, since the scanner lets it through and the strict parser does not.
    EXPECT_TRUE(nlohmann::json::accept(*v)) << s;
  }
}

// Inputs are whole value texts, quotes included. The bytes ED A0 80 encode a surrogate, so each of
// the three is replaced on its own. In the row with two backslashes the first escapes the second,
// which leaves "ud800" as ordinary letters that must stay.
TEST(ForParsing, ReplacesWhatAStrictParserRefuses) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\"ok \xd7\xa9\"", "\"ok \xd7\xa9\""},
      {"\"\xff\"", "\"\xEF\xBF\xBD\""},
      {"\"\xed\xa0\x80\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\"\\ud800x\"", "\"\\ufffdx\""},
      {"\"\\udc00\"", "\"\\ufffd\""},
      {"\"\\ud83d\\ude00\"", "\"\\ud83d\\ude00\""},
      {"\"\\\\ud800\"", "\"\\\\ud800\""},
      {"[\"\\\"\", \"\xc3\"]", "[\"\\\"\", \"\xEF\xBF\xBD\"]"},
  };
  for (const auto& c : cases) {
    std::string got = json::forParsing(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    // Ties the two functions together: parseScanned skips the copy when needsRepair says no, so a
    // wrong no would hand the builder text it refuses or copies unrepaired.
    EXPECT_EQ(json::needsRepair(c.in), c.in != c.out) << c.in;
    EXPECT_TRUE(json::parse(got)) << got;
  }
}

TEST(Record, MatchesNamesExactlyFirstThenWithoutCase) {
  // "URL" stands before "url" so that a lookup stopping at the first match of either kind would
  // return "caps" and fail.
  auto v = json::parse(R"({"URL":"caps","url":"exact","Day":5,"flag":true,"n":12,"f":12.0,"e":1e1,"nil":null})");
  ASSERT_TRUE(v);
  json::Record r(*v);
  std::string url;
  EXPECT_TRUE(r.text("url", url));
  EXPECT_EQ(url, "exact");
  std::string day = "kept";
  // "day" reaches "Day" through the caseless match, so the wrong type is reported instead of the
  // member passing for absent.
  EXPECT_FALSE(r.text("day", day));  // a number where a text belongs
  std::string nil = "kept";
  EXPECT_TRUE(r.text("nil", nil));
  EXPECT_EQ(nil, "kept");
  std::string missing = "kept";
  EXPECT_TRUE(r.text("missing", missing));
  EXPECT_EQ(missing, "kept");
  bool flag = false;
  EXPECT_TRUE(r.boolean("FLAG", flag));
  EXPECT_TRUE(flag);
  std::int64_t n = 0;
  EXPECT_TRUE(r.integer("N", n));
  EXPECT_EQ(n, 12);
  // 12.0 and 1e1 are whole in value but are stored as floating point because of how they are
  // written, and the integer getter goes by the stored type.
  EXPECT_FALSE(r.integer("f", n));
  EXPECT_FALSE(r.integer("e", n));
  double f = 0;
  EXPECT_TRUE(r.number("f", f));
  EXPECT_EQ(f, 12.0);
}

TEST(Record, OnlyObjectsAndNullAreRecords) {
  for (const char* s : {"{}", "null"}) EXPECT_TRUE(json::Record(*json::parse(s)).valid()) << s;
  for (const char* s : {"[]", "\"x\"", "1", "true"}) EXPECT_FALSE(json::Record(*json::parse(s)).valid()) << s;
  // This is the largest unsigned 64-bit number: the parser keeps it as an integer, and only the
  // range check in readInteger turns it away.
  auto big = json::parse(R"({"n": 18446744073709551615})");
  std::int64_t n = 0;
  EXPECT_FALSE(json::Record(*big).integer("n", n));
}

TEST(Record, IntegersAreWholeNumbersInTheSignedRange) {
  // A list element is read the same way as a record's member.
  struct Case {
    const char* text;
    bool read;
    std::int64_t value;
  } cases[] = {
      {"0", true, 0},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775807", true, INT64_MAX},
      {"null", true, 5},  // keeps what was there
      {"9223372036854775808", false, 5},
      {"1.0", false, 5},
      {"1e2", false, 5},
      {"\"1\"", false, 5},
      {"true", false, 5},
  };
  for (const auto& c : cases) {
    // Starting from 5 makes the null row meaningful: it succeeds and must still find 5.
    std::int64_t n = 5;
    EXPECT_EQ(json::readInteger(*json::parse(c.text), n), c.read) << c.text;
    // After a refusal the content of n is not checked, so the 5 in those rows is only a filler.
    if (c.read) {
      EXPECT_EQ(n, c.value) << c.text;
    }
  }
}

TEST(ParseScanned, BuildsTheSameTreeAsTheStrictParser) {
  const char* cases[] = {
      "null", "true", "false", "0", "-0", "7", "-7", "18446744073709551615", "18446744073709551616",
      "-9223372036854775808", "-9223372036854775809", "1.5", "-2.5e-3", "1E5", "1e-400", "0.1",
      "123456789012345678901234567890", "\"\"", "\"plain \u05e9\u05dc\u05d5\u05dd\"",
      "\"esc \\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9 \\ud83d\\ude00\"",
      "\"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\"", "[]", "{}", "[1,[2,[3,{}]],\"x\"]",
      "{\"b\":1,\"a\":{\"c\":[true,null]},\"b\":2}", " { \"k\" : [ 1 , 2 ] } ",
      // Objects beyond the size whose names are compared one by one, with repeated names.
      "{\"m0\":0,\"m1\":1,\"m2\":2,\"m3\":3,\"m4\":4,\"m5\":5,\"m6\":6,\"m7\":7,\"m8\":8,\"m9\":9,"
      "\"m10\":10,\"m11\":11,\"m12\":12,\"m13\":13,\"m14\":14,\"m15\":15,\"m16\":16,\"m3\":[3],"
      "\"m17\":{\"m16\":1,\"m16\":2},\"m0\":\"last\",\"m17\":{}}",
      "[{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"f\":6,\"g\":7,\"h\":8,\"i\":9,\"j\":10,\"k\":11,\"l\":12,"
      "\"m\":13,\"n\":14,\"o\":15,\"p\":16,\"q\":17,\"a\":0},{\"a\":{\"a\":{\"a\":1}},\"a\":2}]",
  };
  for (const char* c : cases) {
    // With exceptions switched off, a bad sample comes back as a discarded value, and the
    // assertion below names it instead of the test ending in a throw.
    auto expected = nlohmann::ordered_json::parse(c, nullptr, false);
    ASSERT_FALSE(expected.is_discarded()) << c;
    // The scanner also strips the outer white space, as in the " { \"k\" ... } " sample.
    auto raw = json::firstValue(c);
    ASSERT_TRUE(raw) << c;
    auto got = json::parseScanned(*raw);
    ASSERT_TRUE(got) << c;
    // The dump lists members in stored order, so it also proves that a repeated name keeps its
    // first place and takes the last value: {"b":1,"a":...,"b":2} starts with "b":2.
    EXPECT_EQ(got->dump(), expected.dump()) << c;
    // Needed besides the dump: "0" and "-0" both print as 0, yet one is stored as unsigned and the
    // other as signed.
    EXPECT_EQ(got->type(), expected.type()) << c;
  }
}

// 1e400 fits the number grammar, so the scanner would pass it; the refusal comes from the builder,
// as the value exceeds a double. Inside an array it fails the whole value, not just the element.
TEST(ParseScanned, RepairsWhatTheStrictParserRefusesAndRefusesInfinity) {
  struct Case {
    std::string in;
    std::optional<std::string> dump;
  } cases[] = {
      {"\"\xff\"", "\"\xEF\xBF\xBD\""},
      {"[\"\\ud800\"]", "[\"\xEF\xBF\xBD\"]"},
      {"1e400", std::nullopt},
      {"[-1e400]", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = json::parseScanned(c.in);
    EXPECT_EQ(got ? std::optional<std::string>(got->dump()) : std::nullopt, c.dump) << c.in;
  }
  std::string deep = std::string(10000, '[') + std::string(10000, ']');
  EXPECT_TRUE(json::parseScanned(deep));
}

TEST(ParseScanned, ObjectsOfManyMembersAreBuiltInLinearTime) {
  // Half a million members, every tenth repeating an earlier name, whose value then replaces the
  // earlier one in its place. With a member lookup per insert this takes several minutes; the
  // guard only keeps such a regression from hanging the run.
  constexpr int members = 500000;
  std::string text = "{";
  // order holds names by first appearance and last the index of the latest use, which is also the
  // expected value; -1 marks a name not used yet.
  std::vector<int> order, last(members, -1);
  // Index 9 gives name 4, already used by index 4. Index 19 gives name 9, which index 9 did not
  // use, so the test on last decides what is new, not the index.
  auto nameOf = [](int i) { return i % 10 == 9 ? i / 2 : i; };
  for (int i = 0; i < members; ++i) {
    const int name = nameOf(i);
    if (last[name] < 0) order.push_back(name);
    last[name] = i;
    text += (i ? ",\"k" : "\"k") + std::to_string(name) + "\":" + std::to_string(i);
  }
  text += "}";
  // The promise is shared and the text copied because the detached thread may still be running
  // when a timeout ends the test; references to locals would then dangle. A future taken from a
  // promise does not wait in its destructor, so the test can leave at once.
  auto done = std::make_shared<std::promise<std::optional<json::Value>>>();
  auto result = done->get_future();
  std::thread([done, text] { done->set_value(json::parseScanned(text)); }).detach();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  auto got = result.get();
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), order.size());
  std::size_t at = 0;
  // Iteration follows insertion order, which lets one counter walk order alongside it.
  for (const auto& [key, value] : got->items()) {
    ASSERT_EQ(key, "k" + std::to_string(order[at]));
    ASSERT_EQ(value.get<int>(), last[order[at]]) << key;
    ++at;
  }
}
