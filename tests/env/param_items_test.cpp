#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "env/env.h"
#include "env/param_items.h"
#include "tarvo.h"

namespace {

// A private copy of the catalogue as an environment list.
struct EnvList {
  PamItem *items = nullptr;
  int n = 0;
  EnvList() {
    EXPECT_EQ(gss_copy_items(env_catalogue(), &items), 0);
    items[0].xxx_pos = ZQ_PARCLASS_ENV;
    n = gss_count_items(items);
  }
  ~EnvList() { gss_free_items(&items); }
};

TEST(ParamItems, CatalogueShape) {
  EXPECT_EQ(env_catalogue_count(), 458);
  const PamItem *cat = env_catalogue();
  int notImpl = 0, tunable = 0;
  for (int i = 0; i < 458; i++) {
    if (i) {
      ASSERT_LT(cat[i - 1].xxx_id, cat[i].xxx_id);
    }
    // Integers and doubles; the two stochastic name formats are texts (0).
    const bool text = cat[i].xxx_id == 6630 || cat[i].xxx_id == 6631;
    ASSERT_TRUE(cat[i].xxx_type == 4 || cat[i].xxx_type == 8 || (text && cat[i].xxx_type == 0))
        << cat[i].xxx_szid;
    if (cat[i].xxx_class == 0) {
      notImpl++;
      EXPECT_STREQ(cat[i].xxx_name, "Not Implemented");
      EXPECT_GT(cat[i].xxx_min, cat[i].xxx_max);
    }
    if (cat[i].xxx_step >= 0) tunable++;
    EXPECT_EQ(cat[i].xxx_local, nullptr);
  }
  EXPECT_EQ(notImpl, 5);
  EXPECT_EQ(tunable, 75);
  EXPECT_EQ(cat[458].xxx_szid, nullptr);
  const PamItem *qp = gss_getitem_by_id(const_cast<PamItem *>(cat), 458, 2556, nullptr);
  EXPECT_EQ(qp->xxx_dfl, 31);
  EXPECT_EQ(qp->xxx_val, 1);
}

// The single-row lookup, the process-wide list and an environment's own
// copy all unpack the same rows (texts, ranges and values) from the packed
// catalogue; identifiers between and outside the rows are not found.
TEST(ParamItems, PackedCatalogueUnpacksAlike) {
  const PamItem *cat = env_catalogue();
  PamItem *copy = nullptr;
  ASSERT_EQ(env_catalogue_copy(&copy), 0);
  for (int i = 0; i < env_catalogue_count(); i++) {
    PamItem row;
    ASSERT_TRUE(env_catalogue_row(cat[i].xxx_id, &row)) << cat[i].xxx_id;
    const PamItem *both[] = {&row, &copy[i]};
    for (const PamItem *p : both) {
      EXPECT_EQ(p->xxx_id, cat[i].xxx_id);
      EXPECT_STREQ(p->xxx_szid, cat[i].xxx_szid);
      EXPECT_STREQ(p->xxx_name, cat[i].xxx_name);
      EXPECT_STREQ(p->xxx_help, cat[i].xxx_help);
      EXPECT_EQ(p->xxx_type, cat[i].xxx_type);
      EXPECT_EQ(p->xxx_class, cat[i].xxx_class);
      EXPECT_EQ(p->xxx_min, cat[i].xxx_min);
      EXPECT_EQ(p->xxx_max, cat[i].xxx_max);
      EXPECT_EQ(p->xxx_dfl, cat[i].xxx_dfl);
      EXPECT_EQ(p->xxx_val, cat[i].xxx_val);
      EXPECT_EQ(p->xxx_step, cat[i].xxx_step);
      EXPECT_EQ(p->xxx_local, nullptr);
      EXPECT_EQ(p->xxx_width, 0);
    }
    if (i + 1 < env_catalogue_count() && cat[i].xxx_id + 1 < cat[i + 1].xxx_id) {
      EXPECT_FALSE(env_catalogue_row(cat[i].xxx_id + 1, nullptr));
    }
  }
  EXPECT_EQ(copy[env_catalogue_count()].xxx_szid, nullptr);
  EXPECT_FALSE(env_catalogue_row(0, nullptr));
  EXPECT_FALSE(env_catalogue_row(cat[0].xxx_id - 1, nullptr));
  EXPECT_FALSE(env_catalogue_row(cat[env_catalogue_count() - 1].xxx_id + 1, nullptr));
  EXPECT_STREQ(cat[0].xxx_szid, "ZQ_IPARAM_VER_MAJOR");
  std::free(copy);
}

TEST(ParamItems, LookupsByIdNameAndPosition) {
  EnvList l;
  int code = -1;
  for (int count : {l.n, 0}) {
    PamItem *it = gss_getitem_by_id(l.items, count, ZQ_IPARAM_LP_SCALE, &code);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(gss_getitem_by_id(l.items, count, 4028, &code), nullptr);
    EXPECT_EQ(code, ZQERR_INVALID_PARAMETER_ID);
  }
  EXPECT_EQ(gss_getitem_by_id(nullptr, 0, 4029, &code), nullptr);
  EXPECT_EQ(code, ZQERR_ILLEGAL_NULL_POINTER);

  // Name index: positions ordered by macro name without regard to case.
  int rc;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  PamItem *hit = gss_getitem_by_szid(env->AllPamItems, env->nParams, env->nameIndex,
                                     "zq_iparam_lp_scale", &code);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->xxx_id, 4029);
  EXPECT_EQ(gss_getitem_by_szid(l.items, 0, nullptr, "ZQ_IPARAM_LP_SCALe", &code)->xxx_id, 4029);
  EXPECT_EQ(gss_getitem_by_szid(l.items, 0, nullptr, "nothing", &code), nullptr);
  EXPECT_EQ(code, ZQERR_INVALID_PARAMETER_ID);
  EXPECT_EQ(ZQI_GetIdPar(env->AllPamItems, env->nParams, env->nameIndex, "ZQ_DPARAM_GA_INF"), 8509);
  EXPECT_EQ(ZQI_GetIdPar(env->AllPamItems, env->nParams, env->nameIndex, "x"), -99);
  ZQdeleteEnv(&env);

  const char *name = ZQI_GetNamePar(l.items, l.n, ZQ_IPARAM_LP_SCALE);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(gss_getitem_by_name(l.items, 0, name, &code)->xxx_id, 4029);
  EXPECT_EQ(gss_getitem_by_pos(l.items, l.n, l.n, &code), nullptr);
  EXPECT_EQ(code, ZQERR_INVALID_PARAMETER_ID);
  EXPECT_EQ(gss_getitem_by_pos(l.items, l.n, 0, &code)->xxx_id, 990);
}

TEST(ParamItems, SetChecksAndDefaultsOutsideRange) {
  EnvList l;
  struct {
    int id;
    double v;
    bool asInt;
    int rc;
  } cases[] = {
      {ZQ_DPARAM_SOLVER_FEASTOL, 0.001, false, ZQERR_PARAMETER_OUT_OF_RANGE},
      {ZQ_DPARAM_SOLVER_FEASTOL, 1e-7, false, 0},
      {ZQ_DPARAM_SOLVER_FEASTOL, 1e-5, false, 0},
      {ZQ_IPARAM_LP_SCALE, 1, false, ZQERR_UNABLE_TO_SET_PARAM},  // type
      {ZQ_IPARAM_OBJSENSE, 1, true, ZQERR_UNABLE_TO_SET_PARAM},   // class
      {ZQ_IPARAM_LP_PRATIO, 0, true, ZQERR_UNABLE_TO_SET_PARAM},  // class 0: not an environment's
      {12345, 1, true, ZQERR_INVALID_PARAMETER_ID},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.id);
    int rc = c.asInt ? ZQI_SetIntPar(l.items, l.n, c.id, static_cast<int>(c.v))
                     : ZQI_SetDouPar(l.items, l.n, c.id, c.v);
    EXPECT_EQ(rc, c.rc);
  }
  // In a list without a class the range test decides: an empty range with
  // the default outside it accepts exactly the default.
  PamItem *raw = nullptr;
  ASSERT_EQ(gss_copy_items(env_catalogue(), &raw), 0);
  EXPECT_EQ(ZQI_SetIntPar(raw, l.n, ZQ_IPARAM_LP_PRATIO, 0), 0);
  EXPECT_EQ(ZQI_SetIntPar(raw, l.n, ZQ_IPARAM_LP_PRATIO, 1), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQI_SetDouPar(raw, l.n, ZQ_DPARAM_GOP_PEROPTTOL, -1), ZQERR_PARAMETER_OUT_OF_RANGE);
  gss_free_items(&raw);
  double d;
  EXPECT_EQ(ZQI_GetDouPar(l.items, l.n, ZQ_DPARAM_SOLVER_FEASTOL, &d), 0);
  EXPECT_EQ(d, 1e-5);
  int mn, mx;
  EXPECT_EQ(ZQI_GetIntParRange(l.items, l.n, ZQ_IPARAM_MIP_NODESELRULE, &mn, &mx), 0);
  EXPECT_EQ(mx, 6);
  EXPECT_EQ(ZQI_GetIntParRange(l.items, l.n, ZQ_IPARAM_OBJSENSE, &mn, nullptr),
            ZQERR_INFO_NOT_AVAILABLE);
}

TEST(ParamItems, CopiesKeepExistingBindings) {
  EnvList l;
  int field = 3;
  ASSERT_EQ(ZQI_SetLocalPtrW(l.items, l.n, ZQ_IPARAM_LP_SCALE, &field, 4), 0);
  PamItem *it = gss_getitem_by_id(l.items, l.n, ZQ_IPARAM_LP_SCALE, nullptr);
  EXPECT_EQ(it->xxx_val, 3);
  // A copy into the existing list refreshes the rows but keeps the binding.
  ASSERT_EQ(gss_copy_items(env_catalogue(), &l.items), 0);
  l.items[0].xxx_pos = ZQ_PARCLASS_ENV;
  it = gss_getitem_by_id(l.items, l.n, ZQ_IPARAM_LP_SCALE, nullptr);
  EXPECT_EQ(it->xxx_local, &field);
  int v = 0;
  field = 2;
  EXPECT_EQ(ZQI_GetIntPar(l.items, l.n, ZQ_IPARAM_LP_SCALE, &v), 0);
  EXPECT_EQ(v, 2);
  // A fresh copy is unbound.
  PamItem *fresh = nullptr;
  ASSERT_EQ(gss_copy_items(l.items, &fresh), 0);
  EXPECT_EQ(gss_getitem_by_id(fresh, l.n, ZQ_IPARAM_LP_SCALE, nullptr)->xxx_local, nullptr);
  gss_free_items(&fresh);
  EXPECT_EQ(fresh, nullptr);
  // Masked copies take the matching rows only.
  PamItem *tun = nullptr;
  int cnt = -1;
  ASSERT_EQ(gss_copy_items_mask(l.items, &tun, 2, &cnt), 0);
  EXPECT_EQ(cnt, gss_count_items(tun));
  EXPECT_GT(cnt, 0);
  for (int i = 0; i < cnt; i++) EXPECT_TRUE(tun[i].xxx_class & 2);
  gss_free_items(&tun);
  PamItem *none = nullptr;
  EXPECT_EQ(gss_copy_items_mask(l.items, &none, 16384, &cnt), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(cnt, 0);
}

TEST(ParamItems, SortByMacroNameAndTunableListing) {
  EnvList l;
  gss_sort_items_by_szid(l.items, l.n);
  for (int i = 1; i < l.n; i++) {
    ASSERT_LE(strcasecmp(l.items[i - 1].xxx_szid, l.items[i].xxx_szid), 0);
    ASSERT_EQ(l.items[i].xxx_pos, i);
  }
  EnvList m;
  testing::internal::CaptureStdout();
  ZQI_PrintParSteps(m.items, m.n);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("\nTunable parameter set\n", 0), 0u);
  size_t lines = 0;
  for (size_t p = 1; (p = out.find('\n', p)) != std::string::npos; p++) lines++;
  EXPECT_EQ(lines, 1u + 75u);
  EXPECT_NE(out.find("ZQ_DPARAM_SOLVER_FEASTOL"), std::string::npos);
}

}  // namespace
