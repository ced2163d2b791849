// Opcode names: every named code round-trips, the second name of 1092, and
// exact, case-sensitive matching.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io/opcode_names.h"

namespace {

TEST(OpcodeNames, EveryNamedCodeRoundTrips) {
  int named = 0;
  for (int code = 990; code <= 1200; ++code) {
    char buf[kOpcodeNameSize];
    // Filling the buffer first means that an empty name has to be written by code2str; a leftover
    // name from the previous code cannot pass for a result.
    std::memset(buf, 'x', sizeof buf);
    code2str(code, buf);
    if (buf[0] == '\0') continue;
    ++named;
    EXPECT_EQ(std::string(buf, 3), "EP_") << code;
    EXPECT_EQ(str2code(buf), code) << buf;
  }
  // Pins the number of names, since a code that lost its name would simply be skipped above.
  EXPECT_EQ(named, 187);
}

TEST(OpcodeNames, NamesAndCodesWithoutPartner) {
  char buf[kOpcodeNameSize];
  for (int code : {1096, 1097, 1099, 1000, 1191, -5, 0}) {
    buf[0] = 'x';
    code2str(code, buf);
    EXPECT_EQ(buf[0], '\0') << code;
  }
  code2str(1190, buf);
  EXPECT_STREQ(buf, "EP_POWERUTILITY");
  code2str(1092, buf);
  EXPECT_STREQ(buf, "EP_PUSH_SPAR");
  // Both spellings lead to 1092, but the way back gives EP_PUSH_SPAR, so EP_PUSH_SVAR does not
  // round-trip.
  EXPECT_EQ(str2code("EP_PUSH_SVAR"), 1092);
  EXPECT_EQ(str2code("EP_PUSH_SPAR"), 1092);
  EXPECT_EQ(str2code("EP_ATAN2R"), 1184);
  EXPECT_EQ(str2code("EP_ATAN2"), 1026);
  for (const char *bad : {"ep_plus", "EP_PLUS ", "", "EP_PLUSX", "EP_POWERUTILITYX"})
    EXPECT_EQ(str2code(bad), -1) << bad;
  EXPECT_EQ(str2code(nullptr), -1);
}

}  // namespace
