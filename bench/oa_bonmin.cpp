// Our side of the outer-approximation benchmark: one generated convex MINLP
// (size, seed) as an instruction list, solved by outer approximation.
// Prints "size seed rc status objective seconds masters nlps".
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <cstdlib>
#include <vector>

#include "bench/oa_bonmin_gen.h"
#include "instruct/instruct.h"
#include "model/model.h"
#include "nlp/outer_approx.h"
#include "tarvo.h"

namespace {

struct Code {
  std::vector<int> words;
  std::vector<double> nums;
  void x(int j) { words.insert(words.end(), {EP_PUSH_VAR, j}); }
  void c(double v) {
    nums.push_back(v);
    words.insert(words.end(), {EP_PUSH_NUM, static_cast<int>(nums.size()) - 1});
  }
  void op(int o) { words.push_back(o); }
};

// Master and NLP solves, read from the progress lines of the run.
struct Counts {
  int masters = 0, nlps = 0;
};
int count_line(ZQmodel *, const char *line, void *data) {
  Counts *c = static_cast<Counts *>(data);
  if (std::strstr(line, "niter =")) ++c->masters;
  if (const char *p = std::strstr(line, "Lmodel status = ")) {
    const int st = std::atoi(p + 16);
    if (st == 1 || st == 2 || st == 5 || st == 7 || st == 8) ++c->nlps;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: oa_bonmin size seed\n");
    return 2;
  }
  const int k = std::atoi(argv[1]), seed = std::atoi(argv[2]);
  const OaInstance p = oa_instance(k, seed);
  Code code;
  std::vector<int> beg, len;
  auto start = [&]() { beg.push_back(static_cast<int>(code.words.size())); };
  auto end = [&]() { len.push_back(static_cast<int>(code.words.size()) - beg.back()); };
  start();  // objective
  for (int i = 0; i < k; ++i) {
    code.c(p.f[i]), code.x(k + i), code.op(EP_MULTIPLY);
    code.c(p.a[i]), code.x(i), code.op(EP_SQR), code.op(EP_MULTIPLY), code.op(EP_PLUS);
    code.c(p.b[i]), code.x(i), code.op(EP_MULTIPLY), code.op(EP_EXP), code.op(EP_PLUS);
    if (i) code.op(EP_PLUS);
  }
  end();
  std::string types;
  start();  // sum x >= D
  for (int i = 0; i < k; ++i) {
    code.x(i);
    if (i) code.op(EP_PLUS);
  }
  code.c(p.D), code.op(EP_MINUS);
  end(), types += 'G';
  for (int i = 0; i < k; ++i) {  // x_i - u_i y_i <= 0
    start();
    code.x(i), code.c(p.u[i]), code.x(k + i), code.op(EP_MULTIPLY), code.op(EP_MINUS);
    end(), types += 'L';
  }
  std::vector<double> lb(2 * k, 0.0), ub;
  for (int i = 0; i < k; ++i) ub.push_back(p.u[i]);
  for (int i = 0; i < k; ++i) ub.push_back(1);
  std::string vt(k, 'C');
  vt += std::string(k, 'B');
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ZQmodel *m = ZQcreateModel(env, &rc);
  const int sense = ZQ_MIN;
  rc = ZQloadInstruct(m, k + 1, 1, 2 * k, static_cast<int>(code.nums.size()), &sense, types.c_str(), vt.c_str(),
                      code.words.data(), static_cast<int>(code.words.size()), nullptr, code.nums.data(), nullptr,
                      &beg[0], &len[0], &beg[1], &len[1], lb.data(), ub.data());
  if (rc) {
    std::printf("%d %d %d - - - - -\n", k, seed, rc);
    return 1;
  }
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  // The NLP step boxes a binary within the integrality tolerance of its
  // value, and every y_i at 1 - tol lowers the objective by f_i tol; a tight
  // tolerance keeps that below the 1e-6 the optima are compared to.
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_INTTOL, 1e-9);
  Counts counts;
  ZQsetModelLogfunc(m, count_line, &counts);
  const auto t0 = std::chrono::steady_clock::now();
  rc = ZQoptimizeSLP_cMINLP(m);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const ZQmipsol *s = m->mipsol;
  std::printf("%d %d %d %d %.9f %.3f %d %d\n", k, seed, rc, s ? s->MIPstatus : -1, s ? s->mip_obj : 0.0, secs,
              counts.masters, counts.nlps);
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
  return 0;
}
