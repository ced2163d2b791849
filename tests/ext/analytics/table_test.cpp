// The committed table of relayed analytics functions: its totals per family
// and per result class, no name twice, and every wrapper named from its stub
// by its family's rule (the indicator calculations and the environment-level
// functions have rules of their own).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row {
  std::string family, stub, wrapper, result, args, mark;
};

std::vector<Row> read_table() {
  std::ifstream in(TARVO_MELVU_TABLE);
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    Row r;
    if (fields >> r.family >> r.stub >> r.wrapper >> r.result >> r.args >> r.mark) rows.push_back(r);
  }
  return rows;
}

const std::vector<Row> &table() {
  static const std::vector<Row> rows = read_table();
  return rows;
}

TEST(AnalyticsTable, TotalsPerFamily) {
  struct Count {
    int stubs = 0, wrappers = 0;
  };
  std::map<std::string, Count> got;
  for (const Row &r : table()) {
    got[r.family].stubs++;
    if (r.wrapper != "-") got[r.family].wrappers++;
  }
  const struct {
    const char *family;
    int stubs, wrappers;
  } want[] = {{"envlevel", 252, 159},   {"indicator", 172, 168}, {"simulation", 114, 112},
              {"asset", 128, 127},      {"fieldtable", 195, 192}, {"paramtrans", 113, 110},
              {"network", 131, 130}};
  int stubs = 0, wrappers = 0;
  for (const auto &w : want) {
    SCOPED_TRACE(w.family);
    EXPECT_EQ(got[w.family].stubs, w.stubs);
    EXPECT_EQ(got[w.family].wrappers, w.wrappers);
    stubs += got[w.family].stubs;
    wrappers += got[w.family].wrappers;
  }
  EXPECT_EQ(got.size(), 7u);
  EXPECT_EQ(stubs, 1105);
  EXPECT_EQ(wrappers, 998);
}

TEST(AnalyticsTable, TotalsPerResultClass) {
  std::map<std::string, int> got;
  for (const Row &r : table()) got[r.result]++;
  const std::map<std::string, int> want = {{"int", 630}, {"ptr", 349}, {"dbl", 65},
                                           {"flt", 4},   {"void", 55}, {"ptr_err", 2}};
  EXPECT_EQ(got, want);
}

TEST(AnalyticsTable, NoNameTwice) {
  std::set<std::string> names;
  for (const Row &r : table()) {
    EXPECT_TRUE(names.insert(r.stub).second) << r.stub;
    if (r.wrapper != "-") {
      EXPECT_TRUE(names.insert(r.wrapper).second) << r.wrapper;
    }
  }
}

// The stub a wrapper forwards to, by the naming rules of the families.
std::string stub_of(const Row &r) {
  const std::string &w = r.wrapper;
  if (r.family == "indicator")
    return w == "ZQmelvuFindCandleTypes" ? "XQVfindCandleTypes" : "XQVcalc" + w.substr(11);
  if (r.family == "envlevel") {
    // ZVenv + Op when the relay has it, else ZV + Op with a lower-case start.
    std::string op = w.substr(7);
    if (r.stub == "ZVenv" + op) return r.stub;
    op[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(op[0])));
    return "ZV" + op;
  }
  return "ZV" + w.substr(2);
}

TEST(AnalyticsTable, WrappersAreNamedFromTheirStubs) {
  for (const Row &r : table()) {
    if (r.wrapper == "-") continue;
    EXPECT_EQ(stub_of(r), r.stub) << r.wrapper;
    const bool melvuPrefix = r.wrapper.rfind("ZQmelvu", 0) == 0;
    EXPECT_EQ(melvuPrefix, r.family == "envlevel" || r.family == "indicator") << r.wrapper;
  }
}

TEST(AnalyticsTable, ShapesOfTheTellingRows) {
  const std::map<std::string, std::string> want = {
      {"ZVportOpt", "pppippppp"},        {"ZVmathOpRawData", "ppiiipppi"},
      {"ZVtransAdd", "piiiiiiiffff"},    {"ZVsimSetUserSpec", "piidddd"},
      {"ZVtableSomCluster", "pppiiiippd"}, {"ZVtableKCluster", "ppiiipss"},
      {"ZVportSharpe", "pppipdd"},       {"XQVcalcStochasticMomentumIndex", "ppiiiiiip"},
      {"ZVdtTic", "-"},                  {"ZVannGetInputScale", "?"},
      {"ZVfieldAddRowFlt", "pf"},        {"ZVtransShares", "pi"}};
  int seen = 0;
  for (const Row &r : table()) {
    auto it = want.find(r.stub);
    if (it == want.end()) continue;
    EXPECT_EQ(r.args, it->second) << r.stub;
    seen++;
  }
  EXPECT_EQ(seen, static_cast<int>(want.size()));
}

}  // namespace
