// Line reading over the three sources of the algebraic readers. Each source
// copies at most 1025 characters of a line; a line that is longer is
// reported, never cut in two.
#include "io/line_source.h"

#include <cstring>

#include "io/lp_tokens.h"
#include "io/stream.h"

namespace {

// Characters a line may hold: 1024 and its line feed.
constexpr int kLineLimit = ZQI_LP_LINE_BUF - 1;

// The line filled the copy limit without its line feed: too long.
bool fills_limit(const char *buf, int stored) {
  return stored == kLineLimit && buf[stored - 1] != '\n';
}

}  // namespace

char *LineSource::next(char *buf, bool *too_long) {
  *too_long = false;
  if (!stream && !plain) return zqi_sgets(buf, kLineLimit, text, length, &consumed, too_long);
  int stored = 0;
  if (stream) {
    const char *end = zqs_fgets(env, buf, ZQI_LP_LINE_BUF, stream);
    if (!end) return nullptr;
    stored = static_cast<int>(end - buf);
  } else {
    // Byte by byte (the C stream buffers them) so that a zero byte in the
    // file cannot hide how many characters the line holds.
    int c = 0;
    while (stored < kLineLimit && (c = std::getc(plain)) != EOF) {
      buf[stored++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    buf[stored] = '\0';
    if (stored == 0) return nullptr;
  }
  if (fills_limit(buf, stored)) {
    *too_long = true;
    return nullptr;
  }
  return buf;
}
