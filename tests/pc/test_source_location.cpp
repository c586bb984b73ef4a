/*
 * Checks that a SourceLocation taken by current(), directly or as a default argument, names the
 * place where it was asked for, and that RaiseError puts its caller's place in the RunError it
 * throws. Here and Relay stand in for one and two layers of calls. The expected line comes from
 * __LINE__ on the same source line as the call, so a statement and its __LINE__ must stay
 * together.
 */
#include "pc/source_location.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "pc/run_error.h"

namespace {

using pc::SourceLocation;

// A default argument is evaluated at the call, so current() yields the caller's line and not this
// one.
SourceLocation Here(SourceLocation where = SourceLocation::current()) {
  return where;
}
// Hands its caller's place on, as the layers above hand theirs down to RaiseError.
SourceLocation Relay(SourceLocation where = SourceLocation::current()) {
  // Without the argument, Here would take its own default and report this line.
  return Here(where);
}

bool NamesThisFile(const SourceLocation& where) {
  return std::string(where.file_name()).find("test_source_location.cpp") != std::string::npos;
}

static_assert(SourceLocation::current().line() == __LINE__, "known while compiling");

TEST(SourceLocation, IsWhereItIsTaken) {
  // clang-format off
  const SourceLocation here = SourceLocation::current(); const auto line = __LINE__;
  // clang-format on
  EXPECT_EQ(here.line(), line);
  EXPECT_GT(here.column(), 0u);
  EXPECT_TRUE(NamesThisFile(here)) << here.file_name();
  EXPECT_NE(std::string(here.function_name()).find("TestBody"), std::string::npos) << here.function_name();
}

TEST(SourceLocation, AsADefaultArgumentIsTheCallersPlace) {
  // clang-format off
  const SourceLocation direct = Here(); const auto line = __LINE__;
  const SourceLocation relayed = Relay(); const auto relayLine = __LINE__;
  // clang-format on
  EXPECT_EQ(direct.line(), line);
  EXPECT_TRUE(NamesThisFile(direct)) << direct.file_name();
  EXPECT_EQ(relayed.line(), relayLine);
  EXPECT_NE(std::string(direct.function_name()).find("TestBody"), std::string::npos)
      << direct.function_name();
}

TEST(SourceLocation, TellsTwoCallsOnOneLineApart) {
  // Braces evaluate left to right, so first has the smaller column.
  const auto [first, second] = std::pair{Here(), Here()};
  EXPECT_EQ(first.line(), second.line());
  EXPECT_LT(first.column(), second.column());
}

TEST(SourceLocation, RaisedErrorCarriesTheCallersPlace) {
  // Declared outside the try so that the handler can still read it.
  auto line = 0u;
  try {
    // clang-format off
    line = __LINE__; pc::RaiseError(pc::error::kOverflow);
    // clang-format on
    ADD_FAILURE() << "nothing raised";
  } catch (const pc::RunError& e) {
    EXPECT_EQ(e.Number, pc::error::kOverflow);
    EXPECT_EQ(e.Where.line(), line);
    EXPECT_TRUE(NamesThisFile(e.Where)) << e.Where.file_name();
  }
}

TEST(SourceLocation, MadeEmptyIsNowhere) {
  const SourceLocation nowhere;
  EXPECT_EQ(nowhere.line(), 0u);
  EXPECT_EQ(nowhere.column(), 0u);
  EXPECT_STREQ(nowhere.file_name(), "");
  EXPECT_STREQ(nowhere.function_name(), "");
}

}  // namespace
