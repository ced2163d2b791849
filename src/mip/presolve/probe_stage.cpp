// The probing stage of the presolve loop. It runs the probing pass when
// the level asks for it (bit 4) and probing is still on: a first call; for
// models with general integers a repeat call restricted to them (pass 1:
// the split near the lower bound), then, while a general integer of range
// above 1 is left, one more with the next pass counter (pass 2 after the
// repeat: the split near the upper bound); for all-binary models a repeat
// call with the coefficient mode when bit 8 is set. The stage's pass
// counter ends one above the one it started from. Columns whose bounds became 0 and 1 are counted
// as binaries, and a change is reported as the size row "pro".
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_pre_report.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"

namespace {

constexpr int kBitProbing = 4;
constexpr int kBitCoef = 8;
constexpr int kBitMaxPasses = 1024;
constexpr int kBitLifting = 512;   // row lifting may change rows (else it only counts)
constexpr int kStageCode = 4;    // stage code of the "pro" size row
constexpr int kMaxRounds = 3;    // pass counter limit of the near-bound calls

// Whether one call's outcome stops the stage (a status or a verdict).
bool stops(const probe_result &r) { return r.status != 0 || r.ret < 0 || r.ret > 2; }

bool has_wide_general(const predata *pd) {
  const ipdata *ip = pd->ip;
  for (int t = 0; t < ip->nint; ++t) {
    const int j = ip->intlist[t];
    if (pd->colcnt[j] >= 0 && pd->lb[j] < pd->ub[j] &&
        !(ip->ilb[t] > PRESOLVE_IINF_LO && ip->iub[t] < PRESOLVE_IINF_UP &&
          static_cast<long long>(ip->iub[t]) - ip->ilb[t] <= 1))
      return true;
  }
  return false;
}

// Counts the columns the probing turned into binaries.
void count_binaries(predata *pd, presize *ps) {
  const ipdata *ip = pd->ip;
  if (!pd->isbin) return;
  for (int t = 0; t < ip->nint; ++t) {
    const int j = ip->intlist[t];
    if (pd->colcnt[j] >= 0 && ip->ilb[t] == 0 && ip->iub[t] == 1 && !pd->isbin[j])
      pd->isbin[j] = 1, ++ps->nbin;
  }
}

// The calls of one stage; the combined outcome.
probe_result run_calls(predata *pd, presize *ps, const mip_pre_opts *o, probe_state *st) {
  const int v = st->rounds;
  probe_args a;
  a.pass = v, a.level = o->prelevel, a.max_pass = (o->prelevel & kBitMaxPasses) ? 1 : 0;
  a.lift_level = (o->prelevel & kBitLifting) ? 1 : 0;
  const int coef = (o->prelevel & kBitCoef) ? 1 : 0;
  a.coef_mode = v ? coef : 0;
  probe_result r = mip_probe_ints(pd, st, a, ps);
  auto merge = [&](const probe_result &x) {
    r.status = x.status, r.probes += x.probes, r.work += x.work;
    if (x.sign && !r.sign) r.sign = x.sign;
    r.ret = x.ret < 0 || x.ret > 2 ? x.ret : std::max(r.ret, x.ret);
  };
  if (stops(r) || !st->probeon) return r;
  if (ps->nint == ps->nbin) {
    if (coef && v == 0) {
      a.pass = st->rounds = v + 1, a.coef_mode = coef + 10, a.restrict_ = 0;
      merge(mip_probe_ints(pd, st, a, ps));
    }
    return r;
  }
  if (v == 0) {
    a.pass = st->rounds = 1, a.coef_mode = coef + 10, a.restrict_ = 1;
    merge(mip_probe_ints(pd, st, a, ps));
    if (stops(r)) return r;
  } else if (v != 1) {
    return r;
  }
  if (has_wide_general(pd) && st->rounds < kMaxRounds) {
    a.pass = ++st->rounds, a.coef_mode = coef, a.restrict_ = 1;
    merge(mip_probe_ints(pd, st, a, ps));
  }
  return r;
}

}  // namespace

int do_probe(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start, probe_state *st) {
  pd->tlimit = o->time_limit;
  pd->tstart = start;
  if (st->finished || !(o->prelevel & kBitProbing) || !st->probeon) return 0;
  if (!(o->prelevel & kBitMaxPasses) && st->stages >= 3 && st->stages % 2 == 1) return 0;
  const int v = st->rounds;
  const probe_result r = run_calls(pd, ps, o, st);
  st->rounds = v + 1;
  if (r.ret > 0 || r.sign) count_binaries(pd, ps);
  if (r.ret < 0 || r.ret > 2) return r.ret;
  // Coefficients changed without another reduction count as a change.
  if (r.ret == 0 && !r.sign) return r.status;
  const int t = print_newsize(pd, ps, "pro", kStageCode, start, o->print_flag, o->time_limit);
  ++st->stages;
  if (r.status) return r.status;
  return t ? t : 1;
}
