// Generated convex MINLPs of the outer-approximation benchmark, the same for
// our driver and the Bonmin driver: for k binaries y_i and continuous x_i,
//   min sum f_i y_i + a_i x_i^2 + exp(b_i x_i)
//   sum x_i >= D,  x_i <= u_i y_i,  0 <= x_i <= u_i.
#pragma once

#include <cstdint>
#include <vector>

struct OaInstance {
  int k = 0;
  std::vector<double> f, a, b, u;
  double D = 0;
};

inline OaInstance oa_instance(int k, int seed) {
  uint64_t s = 0x9e3779b97f4a7c15ULL * static_cast<uint64_t>(seed) + 12345;
  auto unif = [&s]() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  };
  OaInstance p;
  p.k = k;
  for (int i = 0; i < k; ++i) {
    p.f.push_back(1 + 4 * unif());
    p.a.push_back(0.5 + unif());
    p.b.push_back(0.5 * unif());
    p.u.push_back(2 + 3 * unif());
    p.D += p.u.back();
  }
  p.D *= 0.4;
  return p;
}
