// Pruning of a level's candidate list by a stored slot of the symmetry
// search tree: which candidates stay, where the list starts, and where the
// cursor stands afterwards. The work record is built by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "mip/sym/sym.h"

namespace {

struct PruneCase {
  const char *name;
  std::vector<int> kept;  // vertices in the slot's minimum-representative set
  int first, next;        // list start and cursor after the pruning
  std::vector<int> tail;  // the list from the new start
  int after_advance;      // candidate the next advance reaches, -1 none
};

TEST(SymPruning, KeepsRepresentativesAndPlacesTheCursor) {
  // Level 1 lists 2, 3, 5, 7, 8 at positions 0..4; the cursor is on 3.
  const PruneCase cases[] = {
      {"cursor entry kept", {3, 7}, 3, 3, {3, 7}, 7},
      {"cursor entry dropped: the next kept entry counts as done", {2, 5, 8}, 2, 3, {2, 5, 8}, 8},
      {"nothing kept from the cursor on", {2}, 4, 4, {2}, -1},
      {"everything kept", {2, 3, 5, 7, 8}, 0, 1, {2, 3, 5, 7, 8}, 5},
  };
  for (const PruneCase &c : cases) {
    SymSearch s{};
    s.N = 10;
    s.level = 1;
    std::vector<int> cand = {2, 3, 5, 7, 8};
    std::vector<int> first(3, 0), last(3, 4), next(3, 1);
    std::vector<unsigned char> fix(static_cast<size_t>(SYM_SLOTS + 1) * 10, 0);
    std::vector<unsigned char> mcr(fix.size(), 0);
    for (int v : c.kept) mcr[10 + static_cast<size_t>(v)] = 1;  // slot 1
    s.cand = cand.data();
    s.cand_first = first.data();
    s.cand_last = last.data();
    s.cand_next = next.data();
    s.fix_sets = fix.data();
    s.mcr_sets = mcr.data();
    lsym_update_next_splitted_cell_omega(&s, 1);
    EXPECT_EQ(first[1], c.first) << c.name;
    EXPECT_EQ(next[1], c.next) << c.name;
    EXPECT_EQ(std::vector<int>(cand.begin() + first[1], cand.end()), c.tail) << c.name;
    const int reached = next[1] < last[1] ? cand[static_cast<size_t>(next[1]) + 1] : -1;
    EXPECT_EQ(reached, c.after_advance) << c.name;
  }
}

}  // namespace
