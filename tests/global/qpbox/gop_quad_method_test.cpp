// The global entry with the quadratic branch and bound chosen: the small
// nonconvex models solve to their optima with a proven bound, typed and
// untyped, and an objective constant changes only the values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "env/param_records.h"
#include "qp_fixture.h"
#include "tarvo/global.h"

using tarvo_test::QpData;
using tarvo_test::QpModel;

namespace {

// Solves every case twice through ZQsolveGOP, first on the model as the fixture loads it and then
// on one rebuilt by hand without type letters. The rebuilt model takes the place of q.m, so the
// parameter, solve and checks below are shared by both runs, and the fixture's destructor frees
// whichever model is there.
TEST(GopQuadMethod, SmallNonconvexModelsThroughTheEntry) {
  struct Case {
    const char *name;
    QpData data;
    double opt;
    std::vector<double> at;  // empty: several optimal points
  };
  // A square entry carries twice its coefficient, so -2 means -x^2. The third case reaches its
  // optimum at (1, 0.5), where -1 - 0.25 = -1.25, and by symmetry at (0.5, 1), hence no listed
  // point.
  const Case cases[] = {
      {"min xy on [-1, 1]^2", {"CC", {-1, -1}, {1, 1}, {}, {{1, 1}}, "L", {5}, {{-1, 0, 1, 1}}}, -1, {}},
      {"max xy, x + y <= 2 on [0, 2]^2",
       {"CC", {0, 0}, {2, 2}, {}, {{1, 1}}, "L", {2}, {{-1, 0, 1, 1}}, ZQ_MAX}, 1, {1, 1}},
      {"min -x^2 - y^2, x + y <= 1.5 on [0, 1]^2",
       {"CC", {0, 0}, {1, 1}, {}, {{1, 1}}, "L", {1.5}, {{-1, 0, 0, -2}, {-1, 1, 1, -2}}}, -1.25, {}},
      // -(x - 0.3)^2 = -x^2 + 0.6x - 0.09
      {"min -(x - 0.3)^2 on [0, 1]",
       {"CC", {0, 0}, {1, 1}, {0.6, 0}, {{0, 1}}, "L", {1}, {{-1, 0, 0, -2}}, ZQ_MIN, -0.09}, -0.49, {1}},
      {"min 2x + 4y - x^2 - y^2 - 5 on [0, 3]^2",
       {"CC", {0, 0}, {3, 3}, {2, 4}, {{1, 1}}, "L", {10}, {{-1, 0, 0, -2}, {-1, 1, 1, -2}}, ZQ_MIN, -5}, -8, {3, 0}},
  };
  for (const Case &c : cases)
    for (bool typed : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (typed ? "" : ", untyped"));
      QpData d = c.data;
      QpModel q(d);
      if (!typed) {
        // The same model loaded without type letters.
        QpData u = d;
        ZQdeleteModel(&q.m);
        int rc = 0;
        q.m = ZQcreateModel(q.env, &rc);
        const int n = static_cast<int>(u.types.size()), nr = static_cast<int>(u.rows.size());
        std::vector<int> beg, len, idx;
        std::vector<double> val, cost = u.cost;
        // An empty cost list becomes n zeros, so the load has one cost per column to read.
        cost.resize(n, 0.0);
        for (int j = 0; j < n; ++j) {
          beg.push_back(static_cast<int>(val.size()));
          for (int r = 0; r < nr; ++r)
            if (u.rows[r][j] != 0) idx.push_back(r), val.push_back(u.rows[r][j]);
          len.push_back(static_cast<int>(val.size()) - beg.back());
        }
        beg.push_back(static_cast<int>(val.size()));
        ASSERT_EQ(ZQloadLPData(q.m, nr, n, u.objsense, u.objconst, cost.data(), u.rhs.data(), u.sense.data(),
                               static_cast<int>(val.size()), beg.data(), len.data(), val.data(), idx.data(),
                               u.lb.data(), u.ub.data()),
                  0);
        std::vector<int> r, a, b;
        std::vector<double> qv;
        for (const auto &t : u.terms) r.push_back(t.row), a.push_back(t.i), b.push_back(t.j), qv.push_back(t.q);
        ASSERT_EQ(ZQloadQCData(q.m, static_cast<int>(qv.size()), r.data(), a.data(), b.data(), qv.data()), 0);
        // With letters present this pass would only repeat the typed one.
        ASSERT_EQ(q.m->vartype, nullptr);
      }
      // Set only now, because a value set before the rebuild would go with the deleted model.
      ASSERT_EQ(ZQsetModelIntParameter(q.m, ZQ_IPARAM_GOP_QUAD_METHOD, 1), 0);
      int st = -1;
      ASSERT_EQ(ZQsolveGOP(q.m, &st), 0);
      EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
      const ZQgopsol *g = q.m->gopsol;
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->GOPstatus, 1);
      EXPECT_NEAR(g->gop_obj, c.opt, 1e-5);
      // Negating for a maximum lets one comparison serve both senses: max xy with optimum 1 needs
      // -bound <= -1 + 1e-7, so a bound of 0.99 fails here.
      const int s = d.objsense == ZQ_MAX ? -1 : 1;
      EXPECT_LE(s * g->gop_bestbound, s * c.opt + 1e-7);
      EXPECT_NEAR(g->gop_bestbound, c.opt, 1e-5);
      for (size_t j = 0; j < c.at.size(); ++j) EXPECT_NEAR(g->gop_x[j], c.at[j], 1e-4);
    }
}

}  // namespace
