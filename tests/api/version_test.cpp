// The library's file name carries the version ZQgetVersionInfo reports, and
// the text outputs fit the buffer sizes the public header names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo.h"

namespace {

TEST(Version, SharedLibraryFileCarriesTheReportedVersion) {
  char version[ZQ_VERSION_TEXT_SIZE] = "";
  ZQgetVersionInfo(version, nullptr);
  // "major.minor.revision.build": the file is libtarvo64.so.major.minor.revision.
  std::string v = version;
  const std::string release = v.substr(0, v.rfind('.'));
  Dl_info info{};
  // dladdr returns 0 on failure, unlike most calls here, hence the NE. It finds the library file
  // that holds this function's address.
  ASSERT_NE(dladdr(reinterpret_cast<void *>(&ZQgetVersionInfo), &info), 0);
  char real[PATH_MAX];
  // The loader may have opened the library through a symbolic link such as a short .so name.
  // Resolving it gives the real file, whose name carries the release.
  ASSERT_NE(realpath(info.dli_fname, real), nullptr);
  const std::string file = std::strrchr(real, '/') + 1;
  EXPECT_EQ(file, "libtarvo64.so." + release) << real;
}

TEST(Version, TextOutputsFitTheNamedSizes) {
  // Canaries after each buffer show an overrun.
  struct {
    char text[ZQ_BUILD_TEXT_SIZE];
    char canary[8];
  } build{};
  struct {
    char text[ZQ_VERSION_TEXT_SIZE];
    char canary[8];
  } version{};
  std::memset(build.canary, 'x', sizeof build.canary);
  std::memset(version.canary, 'x', sizeof version.canary);
  const int len = ZQgetVersionInfo(version.text, build.text);
  EXPECT_GT(len, 64) << "the build text outgrows a 64-byte buffer";
  EXPECT_LT(std::strlen(build.text), static_cast<size_t>(ZQ_BUILD_TEXT_SIZE));
  EXPECT_EQ(std::string(build.canary, 8), std::string(8, 'x'));
  EXPECT_EQ(std::string(version.canary, 8), std::string(8, 'x'));
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  char message[ZQ_ERROR_TEXT_SIZE];
  // Codes without a message return nonzero and are passed over; each text found must leave room
  // for its terminator.
  for (int code = 0; code < 4000; ++code) {
    if (ZQgetErrorMessage(env, code, message) == 0) {
      ASSERT_LT(std::strlen(message), static_cast<size_t>(ZQ_ERROR_TEXT_SIZE)) << code;
    }
  }
  char arch[ZQ_ARCH_TEXT_SIZE];
  EXPECT_LT(ZQgetLibArch(arch, nullptr), ZQ_ARCH_TEXT_SIZE);
  char stamp[ZQ_TIMESTAMP_TEXT_SIZE];
  EXPECT_NE(ZQdateLocalTimeStamp(stamp), nullptr);
  ZQdeleteEnv(&env);
}

}  // namespace
