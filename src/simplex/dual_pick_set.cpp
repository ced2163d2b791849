// Full-scan leaving-row choice of the dual without a full scan at every
// iteration. A full scan over the infeasible rows also keeps the rows of the
// best scores and the best score left outside them. An iteration changes the
// violation and weight of the rows its pivot column touches and no other, so
// the next choice checks those rows against the threshold, scans the kept
// set and gives the same row as a full scan would while the set's best stays
// strictly above the threshold; otherwise it scans in full again. The
// threshold is a score and a row, ordered as the choice orders rows (larger
// score, then lower row), so that equal scores, where every row of a list
// may score the same, do not send each choice back to a full scan. Long
// lists and short pivot columns only: otherwise the list is scanned as it
// stands.
#include <algorithm>
#include <climits>
#include <cmath>

#include "simplex/dual.h"

namespace {

// Lists shorter than this are scanned in full every time.
constexpr int kPickMinList = 256;

// Score order of a choice: larger score first, then the lower row.
inline bool better(double s, int i, double bscore, int best) {
  return s > bscore || (s == bscore && best >= 0 && i < best);
}

void clear_set(dual_work &w) {
  for (int i : w.pickset) w.inpick[i] = 0;
  w.pickset.clear();
  for (int i : w.picktouch) w.intouch[i] = 0;
  w.picktouch.clear();
}

// The full scan: the best row, and the kept set rebuilt from the scores.
int full_scan(dual_work &w) {
  int best = -1;
  double bscore = 0;
  // Long pivot columns touch more rows than the list holds: checking them
  // would cost more than the scan it saves.
  const bool keep = w.ncinf >= kPickMinList && 4 * w.pcolal < w.ncinf;
  if (keep) w.pickbuf.clear();
  for (int k = 0; k < w.ncinf; ++k) {
    const int i = w.candlist[k];
    if (w.rowmark[i] == '3') continue;
    const double s = w.infeas[i] / w.dnorm[i];
    if (keep && s > 0) w.pickbuf.emplace_back(s, i);
    if (better(s, i, bscore, best)) {
      bscore = s;
      best = i;
    }
  }
  clear_set(w);
  w.pickvalid = 0;
  if (!keep) return best;
  if (w.inpick.size() != static_cast<size_t>(w.m)) {
    w.inpick.assign(w.m, 0);
    w.intouch.assign(w.m, 0);
  }
  const size_t want = std::max<size_t>(32, static_cast<size_t>(2 * std::sqrt(double(w.ncinf))));
  auto &buf = w.pickbuf;
  // With every scored row kept, a row outside scores 0 and any positive
  // score beats the threshold.
  w.pickthr = 0;
  w.pickthr_row = INT_MAX;
  if (buf.size() > want) {
    std::nth_element(buf.begin(), buf.begin() + want, buf.end(), [](const auto &a, const auto &b) {
      return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
    w.pickthr = buf[want].first;
    w.pickthr_row = buf[want].second;
    buf.resize(want);
  }
  for (const auto &e : buf) {
    w.inpick[e.second] = 1;
    w.pickset.push_back(e.second);
  }
  w.pickvalid = 1;
  return best;
}

}  // namespace

// Stops keeping the set (scores changed wholesale, or rows left the set's
// view); the next choice scans in full.
void dual_pick_drop(dual_work &w) {
  if (!w.pickvalid) return;
  clear_set(w);
  w.pickvalid = 0;
}

// The row of the largest score infeas / dnorm (the lowest row among equal
// ones), rejected rows excluded; -1 when none scores above 0.
int dual_pick_scored(dual_work &w) {
  if (!w.pickvalid) return full_scan(w);
  for (int i : w.picktouch) {
    w.intouch[i] = 0;
    if (w.inpick[i] || w.infeas[i] <= 0) continue;
    if (better(w.infeas[i] / w.dnorm[i], i, w.pickthr, w.pickthr_row)) {
      w.inpick[i] = 1;
      w.pickset.push_back(i);
    }
  }
  w.picktouch.clear();
  int best = -1;
  double bscore = 0;
  size_t kept = 0;
  for (size_t k = 0; k < w.pickset.size(); ++k) {
    const int i = w.pickset[k];
    if (w.infeas[i] <= 0) {
      w.inpick[i] = 0;  // feasible now: outside with score 0
      continue;
    }
    w.pickset[kept++] = i;
    if (w.rowmark[i] == '3') continue;
    const double s = w.infeas[i] / w.dnorm[i];
    if (better(s, i, bscore, best)) {
      bscore = s;
      best = i;
    }
  }
  w.pickset.resize(kept);
  if (best >= 0 && better(bscore, best, w.pickthr, w.pickthr_row)) return best;
  return full_scan(w);
}
