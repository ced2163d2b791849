// Helpers of the file-layer tests: scratch files and data paths.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace iotest {

// A scratch directory removed at the end of each test.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/tarvo_io_XXXXXX";
    const char *d = mkdtemp(tmpl);
    dir_ = d ? d : "/tmp";
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  // Writes the text to a file (gzip-compressed when the name ends in .gz or .GZ).
  std::string write(const std::string &name, const std::string &text) const {
    const std::string p = path(name);
    const bool gz = name.size() > 3 && (name.substr(name.size() - 3) == ".gz" ||
                                        name.substr(name.size() - 3) == ".GZ");
    if (gz) {
      gzFile f = gzopen(p.c_str(), "wb");
      gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
      gzclose(f);
    } else {
      std::ofstream(p, std::ios::binary) << text;
    }
    return p;
  }

 private:
  std::string dir_;
};

inline std::string read_file(const std::string &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string data_path(const std::string &rel) {
  return std::string(TARVO_TEST_DATA_DIR) + "/" + rel;
}

// Whether the folder holds all three model collections (netlib, sample,
// MIPLIB 3); they are part of the project, so a test that needs them fails
// without them.
inline bool data_present() {
  const std::filesystem::path dir(TARVO_TEST_DATA_DIR);
  return std::filesystem::exists(dir / "netlib") && std::filesystem::exists(dir / "sample") &&
         std::filesystem::exists(dir / "miplib3");
}

#define IOTEST_REQUIRE_DATA()                                            \
  do {                                                                   \
    if (!iotest::data_present())                                         \
      GTEST_FAIL() << "model data not found at " << TARVO_TEST_DATA_DIR; \
  } while (0)

}  // namespace iotest
