// Buffered file stream: plain, gzip, null device and standard streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "env/env.h"
#include "io/stream.h"
#include "io_test_util.h"

namespace {

using iotest::ScratchDir;

// Drives the buffered stream through scratch files, the null device and standard output, with a
// null environment throughout. A stream is opened for one direction, compression follows from the
// file name, and an output file is closed before it is read back. The end bit is a state of its
// own: it appears when a read delivers nothing, not when the last byte is handed out. Errors take
// two ways: a failed open returns null and leaves a text to fetch, while misuse of a stream ends
// the process.
TEST(Stream, WritesAndReadsBackPlainAndGzipAcrossBufferBoundaries) {
  ScratchDir dir;
  // More than two buffers of data, so refills and flushes both happen.
  std::string payload;
  for (int i = 0; payload.size() < 3 * ZQS_BUFSIZE + 17; ++i)
    payload += "line " + std::to_string(i) + "\n";
  for (const char *name : {"data.txt", "data.mps.gz", "data.mps.GZ"}) {
    SCOPED_TRACE(name);
    const std::string p = dir.path(name);
    zqstream *w = zqs_fopen(nullptr, p.c_str(), "w");
    ASSERT_NE(w, nullptr);
    // Uneven pieces cross the buffer boundary in the middle of a write.
    size_t off = 0;
    while (off < payload.size()) {
      int piece = static_cast<int>(std::min<size_t>(1000, payload.size() - off));
      ASSERT_EQ(zqs_fwrite(nullptr, w, payload.data() + off, piece), piece);
      off += static_cast<size_t>(piece);
    }
    ASSERT_EQ(zqs_fclose(nullptr, w), 0);

    zqstream *r = zqs_fopen(nullptr, p.c_str(), "r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((r->flags & ZQS_GZIP) != 0, std::string(name).find(".gz") != std::string::npos ||
                                              std::string(name).find(".GZ") != std::string::npos);
    // Room for 100 bytes more than were written: the read comes back short with the true length,
    // and the end bit stays clear until the next read finds nothing.
    std::string got(payload.size() + 100, '\0');
    int n = zqs_fread(nullptr, r, got.data(), static_cast<int>(got.size()));
    ASSERT_EQ(n, static_cast<int>(payload.size()));
    got.resize(static_cast<size_t>(n));
    EXPECT_EQ(got, payload);
    EXPECT_EQ(zqs_feof(r), 0);
    char c;
    EXPECT_EQ(zqs_fread(nullptr, r, &c, 1), 0);
    EXPECT_NE(zqs_feof(r), 0);
    // Rewinding keeps the end bit but reads from the start again.
    zqs_rewind(r);
    EXPECT_EQ(zqs_getc(nullptr, r), 'l');
    EXPECT_NE(zqs_feof(r), 0);
    EXPECT_EQ(zqs_fclose(nullptr, r), 0);
  }
}

// Requests of several buffers' worth are read past the buffer; mixed with
// small ones (bytes left in the buffer first, a rest after) they deliver
// the file's bytes in order, for plain and compressed files alike.
TEST(Stream, LargeAndSmallReadsInterleaveInOrder) {
  ScratchDir dir;
  std::string payload;
  for (int i = 0; payload.size() < 5 * ZQS_BUFSIZE + 333; ++i)
    payload += std::to_string(i * 7919) + (i % 13 ? " " : "\n");
  // The requests add up to 6 * ZQS_BUFSIZE + 16 against a payload of little more than 5 *
  // ZQS_BUFSIZE + 333. They have to cover the payload, or the comparison after the loop would see
  // a truncated copy; the last one runs into the end of the file.
  const int sizes[] = {10, 2 * ZQS_BUFSIZE + 5, 1, ZQS_BUFSIZE, 3 * ZQS_BUFSIZE};
  for (const char *name : {"big.txt", "big.txt.gz"}) {
    SCOPED_TRACE(name);
    zqstream *r = zqs_fopen(nullptr, dir.write(name, payload).c_str(), "r");
    ASSERT_NE(r, nullptr);
    std::string got;
    for (int n : sizes) {
      std::string piece(static_cast<size_t>(n), '\0');
      const int k = zqs_fread(nullptr, r, piece.data(), n);
      // A negative count would turn into a huge length in the cast below.
      ASSERT_GE(k, 0);
      got.append(piece.data(), static_cast<size_t>(k));
    }
    EXPECT_EQ(got, payload);
    EXPECT_EQ(zqs_ioerr(r), 0);
    zqs_fclose(nullptr, r);
  }
}

// What follows the last dot decides, whatever its case: a.gz.bak stays plain although it contains
// .gz. The files are opened for writing, so there is no content to look at and the name has to
// settle it.
TEST(Stream, CompressionIsChosenByTheLastExtension) {
  ScratchDir dir;
  struct Case {
    const char *name;
    bool gzip;
  } cases[] = {{"a.mps.gz", true},
               {"a.mps.Gz", true},
               {"a.gz.bak", false},
               {"a.gzip", false},
               {"nodot", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    zqstream *s = zqs_fopen(nullptr, dir.path(c.name).c_str(), "w");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ((s->flags & ZQS_GZIP) != 0, c.gzip);
    EXPECT_NE(s->flags & ZQS_OUTPUT, 0);
    zqs_fclose(nullptr, s);
  }
}

TEST(Stream, ShortFileDeliversWhatItHasThenEnd) {
  ScratchDir dir;
  const std::string p = dir.write("four.txt", "abcd");
  zqstream *s = zqs_fopen(nullptr, p.c_str(), "rb");
  ASSERT_NE(s, nullptr);
  char buf[10];
  EXPECT_EQ(zqs_fread(nullptr, s, buf, 10), 4);
  EXPECT_EQ(zqs_feof(s), 0);
  EXPECT_EQ(zqs_fread(nullptr, s, buf, 10), 0);
  EXPECT_NE(zqs_feof(s), 0);
  // Past the end a single-character read gives -1, where the block read gives a count of 0.
  EXPECT_EQ(zqs_getc(nullptr, s), -1);
  zqs_fclose(nullptr, s);
}

TEST(Stream, FgetsKeepsNewlinesSplitsLongLinesAndDeliversUnterminatedLastLine) {
  ScratchDir dir;
  const std::string longline(2000, 'x');
  const std::string p = dir.write("lines.txt.gz", "ROWS\n" + longline + "\nENDATA");
  zqstream *s = zqs_fopen(nullptr, p.c_str(), "r");
  ASSERT_NE(s, nullptr);
  // Holds 1025 characters and the terminator. The second line has 2001 characters with its
  // newline, so it arrives in two pieces, 1025 and then 2001 - 1025 = 976.
  char buf[1026];
  char *end = zqs_fgets(nullptr, buf, sizeof buf, s);
  ASSERT_NE(end, nullptr);
  EXPECT_STREQ(buf, "ROWS\n");
  // The result points at the terminator, so end - buf is the length of the piece without a strlen.
  EXPECT_EQ(end, buf + 5);
  ASSERT_NE(zqs_fgets(nullptr, buf, sizeof buf, s), nullptr);
  EXPECT_EQ(std::strlen(buf), 1025u);  // too long: the caller sees 1025 characters
  ASSERT_NE(zqs_fgets(nullptr, buf, sizeof buf, s), nullptr);
  EXPECT_EQ(std::strlen(buf), 2000u - 1025u + 1u);
  ASSERT_NE(zqs_fgets(nullptr, buf, sizeof buf, s), nullptr);
  EXPECT_STREQ(buf, "ENDATA");
  EXPECT_EQ(zqs_fgets(nullptr, buf, sizeof buf, s), nullptr);
  EXPECT_EQ(zqs_fgets(nullptr, buf, 1, s), nullptr);
  zqs_fclose(nullptr, s);
}

TEST(Stream, NullDeviceSwallowsWritesAndEndsReadsAtOnce) {
  zqstream *in = zqs_fopen(nullptr, "/dev/null", "r");
  ASSERT_NE(in, nullptr);
  EXPECT_NE(in->flags & ZQS_NULLDEV, 0);
  char buf[8];
  EXPECT_EQ(zqs_fread(nullptr, in, buf, 8), 0);
  EXPECT_NE(zqs_feof(in), 0);
  EXPECT_EQ(zqs_fgets(nullptr, buf, 8, in), nullptr);
  EXPECT_EQ(zqs_fclose(nullptr, in), 0);

  zqstream *out = zqs_fopen(nullptr, "/dev/null", "w");
  ASSERT_NE(out, nullptr);
  std::string big(3 * ZQS_BUFSIZE, 'z');
  // The full count is returned although nothing is kept, so a caller that compares written with
  // requested bytes sees no error.
  EXPECT_EQ(zqs_fwrite(nullptr, out, big.data(), static_cast<int>(big.size())),
            static_cast<int>(big.size()));
  // The result is the number of characters produced: "value 7" has 7.
  EXPECT_EQ(zqs_format(nullptr, out, "%s %d", "value", 7), 7);
  EXPECT_EQ(zqs_format(nullptr, out, "%s", ""), 0);
  EXPECT_EQ(zqs_fclose(nullptr, out), 0);
}

TEST(Stream, FormatWritesLongTextsWhole) {
  ScratchDir dir;
  const std::string p = dir.path("fmt.txt");
  zqstream *s = zqs_fopen(nullptr, p.c_str(), "w");
  ASSERT_NE(s, nullptr);
  const std::string big(10000, 'q');
  // 10000 characters and the two brackets.
  EXPECT_EQ(zqs_format(nullptr, s, "<%s>", big.c_str()), 10002);
  // Close before the file is read, as buffered bytes may not have reached it yet.
  EXPECT_EQ(zqs_fclose(nullptr, s), 0);
  EXPECT_EQ(iotest::read_file(p), "<" + big + ">");
}

TEST(Stream, StandardOutputStaysOpen) {
  zqstream *s = zqs_fopen(nullptr, "/dev/stdout", "w");
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->flags & ZQS_STDSTREAM, 0);
  // Closing the stream must leave stdout itself usable, because the test program goes on printing
  // there; the print and the ferror call below check that.
  EXPECT_EQ(zqs_fclose(nullptr, s), 0);
  EXPECT_GE(std::fprintf(stdout, "%s", ""), 0);
  EXPECT_EQ(std::ferror(stdout), 0);
}

TEST(Stream, FailedOpenRecordsTheSystemText) {
  // The plain and the gzip path both have to leave the system's text, and it is fetched with the
  // same null environment that the open was given.
  EXPECT_EQ(zqs_fopen(nullptr, "/nonexistent/dir/model.mps", "r"), nullptr);
  EXPECT_STREQ(io_stream_errtext(nullptr), "No such file or directory");
  EXPECT_EQ(zqs_fopen(nullptr, "/nonexistent/dir/model.mps.gz", "w"), nullptr);
  EXPECT_STREQ(io_stream_errtext(nullptr), "No such file or directory");
}

TEST(Stream, ErrorTextsAreCutAndLoseOneTrailingNewline) {
  // A number without a system message gets a text that carries the number; 2 is ENOENT.
  EXPECT_STREQ(zqs_strerror(-5), "Unknown error: -5");
  EXPECT_STREQ(zqs_strerror(100000), "Unknown error: 100000");
  EXPECT_STREQ(zqs_strerror(2), "No such file or directory");
  zqs_errmsg(nullptr, "disk full\n\n");
  EXPECT_STREQ(io_stream_errtext(nullptr), "disk full\n");
  const std::string huge(5000, 'e');
  zqs_errmsg(nullptr, huge.c_str());
  // 5000 characters are cut to 1023, which with the terminator makes 1024 bytes.
  EXPECT_EQ(std::strlen(io_stream_errtext(nullptr)), 1023u);
}

// Sends log text without an environment to standard error, where death
// tests look for it.
void log_to_stderr() {
  // The lambda captures nothing, so it can be passed as a plain function pointer. The text goes
  // through fputs and not as a format, which keeps percent signs in a message literal.
  env_set_debug_hook([](ZQenv *, const char *text, void *) { std::fputs(text, stderr); }, nullptr);
}

TEST(StreamDeathTest, MisuseEndsTheProcessWithItsMessage) {
  // In this style the child process runs the test again from its start up to the statement under
  // test. The hook must therefore be set before the first EXPECT_EXIT, or the child's message
  // would not reach the standard error that is matched.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  log_to_stderr();
  // A mode names one direction; asking for both is refused before anything is read or written.
  EXPECT_EXIT(zqs_fopen(nullptr, "/dev/null", "rw"), testing::ExitedWithCode(1),
              "Error: invalid mode string");
  // The direction is checked even on the null device, where a read on an input stream would just
  // report the end.
  EXPECT_EXIT(
      {
        zqstream *s = zqs_fopen(nullptr, "/dev/null", "w");
        char c;
        zqs_fread(nullptr, s, &c, 1);
      },
      testing::ExitedWithCode(1), "zqs_read: attempt to read from output stream");
  EXPECT_EXIT(
      {
        zqstream *s = zqs_fopen(nullptr, "/dev/null", "r");
        zqs_fwrite(nullptr, s, "x", 1);
      },
      testing::ExitedWithCode(1), "zqs_write: attempt to write to input stream");
  // A count of 0 is misuse here, not an empty read that succeeds.
  EXPECT_EXIT(
      {
        zqstream *s = zqs_fopen(nullptr, "/dev/null", "r");
        char c;
        zqs_fread(nullptr, s, &c, 0);
      },
      testing::ExitedWithCode(1), "zqs_read: nnn = 0; invalid parameter");
}

}  // namespace
