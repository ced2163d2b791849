// ZQdisplayExprTree: shows what one row of a model's instruction lists
// computes. The row's postfix code is rebuilt into an expression tree,
// printed to standard output as its in-order, pre-order and post-order
// label sequences and then drawn in two dimensions with "/" and "\" edges
// (each node placed by the left and right profiles of its subtrees). An
// operator short of operands, or one the tree cannot hold, answers 2067.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "instruct/instruct.h"
#include "io/opcode_names.h"
#include "tarvo.h"

namespace {

constexpr int kMaxHeight = 12000;  // depths the profiles cover
constexpr int kInf = 1 << 20;      // profile filler
constexpr int kGap = 3;            // columns between subtrees

// An operator's children are its operands, and a leaf has none. A unary operator uses only the
// right link, so a missing left child does not mean a leaf.
struct Node {
  int value;   // operand word, or the opcode for an operator
  int opcode;  // the node's opcode
  int pos;     // position of the opcode in the code
  std::unique_ptr<Node> left, right;
};

// Labels of the displays.
std::string label(ZQmodel *m, const Node &n) {
  // Formatted text goes through this buffer and is returned as a std::string copy, so no caller
  // holds a pointer into it.
  char buf[64];
  switch (n.opcode) {
    case EP_PLUS:
      return "(+)";
    case EP_MINUS:
      return "(-)";
    case EP_MULTIPLY:
      return "(*)";
    case EP_DIVIDE:
      return "(/)";
    case EP_POWER:
      return "(^)";
    case EP_NEGATE:
    case EP_ABS:
    case EP_LOG:
    case EP_SIN:
    case EP_COS:
    case EP_EXP:
    case EP_SIGN:
    case EP_FLOOR:
      code2str(n.opcode, buf);
      return buf;
    case EP_PUSH_NUM: {
      const Instruction &st = *m->instr;
      // The product overflows to minus infinity, which is what gets printed when the operand word
      // falls in none of the ranges below. Words from 0 up index the number table, -1 to -5 map to
      // reserved[0] to reserved[4] (so -3 reads reserved[2]), and -6, -7 and -8 mean 1, -1 and 0.
      double v = -1e300 * 1e300;
      const int w = n.value;
      if (w >= 0 && w < st.nums.count)
        v = st.nums.values[w];
      else if (w <= -1 && w >= -5)
        v = st.reserved[-w - 1];
      else if (w == -6)
        v = 1;
      else if (w == -7)
        v = -1;
      else if (w == -8)
        v = 0;
      std::snprintf(buf, sizeof buf, "%g", v);
      return buf;
    }
    case EP_PUSH_VAR: {
      char name[256] = {0};
      // When the name lookup fails, the column index takes the name's place, so the label is never
      // left empty by an error.
      if (ZQgetVariableNamej(m, n.value, name) != 0)
        std::snprintf(name, sizeof name, "%d", n.value);
      std::string text(1, '(');
      text.append(name).push_back(')');
      return text;
    }
    default:
      std::snprintf(buf, sizeof buf, "%d", n.value);
      return buf;
  }
}

// Both tests rely on the numeric order of the opcodes, so an opcode inserted between the end
// points of a range is classified with it.
bool binary_op(int op) { return op >= EP_PLUS && op <= EP_POWER; }
bool unary_op(int op) {
  return (op >= EP_NEGATE && op <= EP_LOG) || op == EP_SIN || op == EP_COS || op == EP_EXP ||
         op == EP_SIGN || op == EP_FLOOR || op == EP_SQR;
}

// Runs over code[b..e) with a stack of finished subtrees: operands are pushed, and an operator
// takes its operands off and goes back on as their parent. Zero words are skipped. The stack owns
// the nodes, so an early error return frees whatever was built.
int build(const int *code, int b, int e, std::vector<std::unique_ptr<Node>> &stack) {
  for (int pc = b; pc < e; ++pc) {
    const int op = code[pc];
    if (op == 0) continue;
    auto node = std::make_unique<Node>(Node{op, op, pc, nullptr, nullptr});
    if (binary_op(op) || unary_op(op)) {
      const size_t need = binary_op(op) ? 2 : 1;
      if (stack.size() < need) return ZQERR_INSTRUCTION_SYNTAX;  // short of operands
      // The last operand pushed is the right one. For the code x, y, minus, y comes off first and
      // becomes the right child, then x the left; swapping the two pops would show y - x.
      node->right = std::move(stack.back());
      stack.pop_back();
      if (need == 2) node->left = std::move(stack.back()), stack.pop_back();
    } else if (op == EP_PUSH_NUM || op == EP_PUSH_VAR || op == EP_USRCOD) {
      // These opcodes occupy two words, and the operand must also lie inside the row's range,
      // otherwise the next row's code would be read as a value.
      if (pc + 1 >= e) return ZQERR_INSTRUCTION_SYNTAX;
      node->value = code[++pc];
      // The operand word has been consumed by now, but nothing is pushed, so this opcode leaves no
      // trace in the tree.
      if (op == EP_USRCOD) continue;
    } else {
      char name[kOpcodeNameSize];
      code2str(op, name);
      std::printf("\n\nxtr.ERROR: unsupported MPI token '%s'\n", name);
      return ZQERR_INSTRUCTION_SYNTAX;
    }
    stack.push_back(std::move(node));
  }
  return 0;
}

// Order 0 prints the label between the subtrees, 1 before them and 2 after them. For x - y that
// gives (x)(-)(y), then (-)(x)(y), then (x)(y)(-).
void walk(ZQmodel *m, const Node *n, int order) {
  if (!n) return;
  const std::string l = label(m, *n).substr(0, 39);
  if (order == 1) std::fputs(l.c_str(), stdout);
  walk(m, n->left.get(), order);
  if (order == 0) std::fputs(l.c_str(), stdout);
  walk(m, n->right.get(), order);
  if (order == 2) std::fputs(l.c_str(), stdout);
}

// ---- drawing -------------------------------------------------------------------

struct Draw {
  std::unique_ptr<Draw> left, right;
  // edge counts the lines of slashes between a node and its children, so a child sits edge + 1
  // lines down and as many columns aside. height counts the printed lines of the subtree, and side
  // is -1 for a left child, 1 for a right child and 0 for the root.
  int edge = 0, height = 0, lablen = 0, side = 0;
  std::string label;
};

// The profiles hold the outermost column used on each line, relative to the node the walk started
// from. They are scratch space shared by the whole tree: the walks only widen them, so the lines
// of interest must be refilled with kInf or -kInf before each walk.
struct Drawer {
  std::vector<int> lprofile = std::vector<int>(kMaxHeight), rprofile = std::vector<int>(kMaxHeight);
  int next = 0;  // column reached on the line being printed

  void left_profile(const Draw *n, int x, int y) {
    if (!n || y >= kMaxHeight) return;
    const int isleft = n->side == -1;
    // A label of even length cannot be centred, so it leans towards the parent: four characters
    // start at x - 1 for a left child and at x - 2 otherwise. level() uses the same formula, and
    // the two must stay equal or the spacing no longer matches the print.
    lprofile[y] = std::min(lprofile[y], x - (n->lablen - isleft) / 2);
    if (n->left)
      for (int i = 1; i <= n->edge && y + i < kMaxHeight; ++i)
        lprofile[y + i] = std::min(lprofile[y + i], x - i);
    left_profile(n->left.get(), x - n->edge - 1, y + n->edge + 1);
    left_profile(n->right.get(), x + n->edge + 1, y + n->edge + 1);
  }
  void right_profile(const Draw *n, int x, int y) {
    if (!n || y >= kMaxHeight) return;
    const int notleft = n->side != -1;
    // Gives the column of the label's last character, the counterpart of the start used on the
    // left side: four characters end at x + 2 for a left child and at x + 1 otherwise.
    rprofile[y] = std::max(rprofile[y], x + (n->lablen - notleft) / 2);
    if (n->right)
      for (int i = 1; i <= n->edge && y + i < kMaxHeight; ++i)
        rprofile[y + i] = std::max(rprofile[y + i], x + i);
    right_profile(n->left.get(), x - n->edge - 1, y + n->edge + 1);
    right_profile(n->right.get(), x + n->edge + 1, y + n->edge + 1);
  }
  // Sets edge and height bottom-up, since measuring a subtree's profile needs the edges of all its
  // nodes.
  void edges(Draw *n) {
    if (!n) return;
    edges(n->left.get()), edges(n->right.get());
    if (!n->left && !n->right) {
      n->edge = 0;
    } else {
      int hmin = 0;
      if (n->left) {
        std::fill(rprofile.begin(), rprofile.begin() + std::min(n->left->height, kMaxHeight),
                  -kInf);
        right_profile(n->left.get(), 0, 0);
        hmin = n->left->height;
      }
      if (n->right) {
        std::fill(lprofile.begin(), lprofile.begin() + std::min(n->right->height, kMaxHeight),
                  kInf);
        left_profile(n->right.get(), 0, 0);
        // Only lines that both subtrees reach can collide. With a single child there is nothing to
        // compare, and delta keeps its minimum of 4.
        hmin = n->left ? std::min(n->right->height, hmin) : 0;
      } else {
        hmin = 0;
      }
      int delta = 4;
      // Both subtrees were measured as if rooted at column 0, so the difference is their overlap
      // on that line. Two leaves "(x)" and "(y)" give 3 + 1 + 1 - (-1) = 6, lowered to 5 below
      // because a leaf is involved; edge becomes 2, the children stand at -3 and 3, and three
      // blank columns remain between the labels.
      for (int i = 0; i < hmin && i < kMaxHeight; ++i)
        delta = std::max(delta, kGap + 1 + rprofile[i] - lprofile[i]);
      if (((n->left && n->left->height == 1) || (n->right && n->right->height == 1)) && delta > 4)
        --delta;
      n->edge = (delta + 1) / 2 - 1;
    }
    int h = 1;
    if (n->left) h = std::max(n->left->height + n->edge + 1, h);
    if (n->right) h = std::max(n->right->height + n->edge + 1, h);
    n->height = h;
  }
  // Can only move forward, so whatever shares a line has to be printed from left to right.
  void blanks(int upto) {
    for (; next < upto; ++next) std::putchar(' ');
  }
  void level(const Draw *n, int x, int lv) {
    if (!n) return;
    const int isleft = n->side == -1;
    if (lv == 0) {
      blanks(x - (n->lablen - isleft) / 2);
      std::fputs(n->label.c_str(), stdout);
      next += n->lablen;
    } else if (n->edge >= lv) {
      if (n->left) blanks(x - lv), std::putchar('/'), ++next;
      if (n->right) blanks(x + lv), std::putchar('\\'), ++next;
    } else {
      level(n->left.get(), x - n->edge - 1, lv - n->edge - 1);
      level(n->right.get(), x + n->edge + 1, lv - n->edge - 1);
    }
  }
};

// Labels are cut to 31 characters here, and lablen is taken after the cut so that the layout
// measures what is printed.
std::unique_ptr<Draw> copy_for_drawing(ZQmodel *m, const Node *n, int side) {
  if (!n) return nullptr;
  auto d = std::make_unique<Draw>();
  d->left = copy_for_drawing(m, n->left.get(), -1);
  d->right = copy_for_drawing(m, n->right.get(), 1);
  d->side = side;
  d->label = label(m, *n).substr(0, 31);
  d->lablen = static_cast<int>(d->label.size());
  return d;
}

void draw(ZQmodel *m, const Node *root) {
  if (!root) return;
  auto d = copy_for_drawing(m, root, 0);
  auto drawer = std::make_unique<Drawer>();
  drawer->edges(d.get());
  const int h = std::min(d->height, kMaxHeight);
  std::fill(drawer->lprofile.begin(), drawer->lprofile.begin() + h, kInf);
  drawer->left_profile(d.get(), 0, 0);
  // The root is shifted right by -xmin so that the leftmost character lands in column 0; if a
  // label starts at -4, the root goes to column 4.
  int xmin = 0;
  for (int i = 0; i < h; ++i) xmin = std::min(xmin, drawer->lprofile[i]);
  std::printf("\n\n");
  for (int i = 0; i < d->height; ++i) {
    drawer->next = 0;
    drawer->level(d.get(), -xmin, i);
    std::printf("\n");
  }
  if (d->height >= kMaxHeight)
    std::printf("(This tree is taller than %d, and may be drawn incorrectly.)\n", kMaxHeight);
}

}  // namespace

extern "C" ZQ_API int ZQdisplayExprTree(ZQmodel *model, int row) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  std::vector<std::unique_ptr<Node>> stack;
  const Instruction *st = model->instr;
  int rc = 0;
  // A row outside the constraint list is refused, also on a model without
  // one: only the objective (-1) then names a list, whose tree is empty.
  const int list_rows = st && st->con.row_cap > 0 ? st->con.nrows : 0;
  if (row < -1 || row >= list_rows) {
    ZQlogmod(model, 1, "\nRow %d is not a row of the instruction list (%d rows).", row, list_rows);
    return model_fail(model, ZQERR_ERROR_IN_INPUT);
  }
  try {
    if (st && st->con.row_cap > 0) {
      const Equation &eq = row < 0 ? st->obj : st->con;
      const int r = row < 0 ? 0 : row;
      // A row without stored code, or whose end lies past the code array, is not an error: the
      // stack stays empty and the tree is shown as empty.
      const bool has_code = eq.nrows > r && eq.code.size() >= static_cast<size_t>(eq.end[r]);
      if (has_code) rc = build(eq.code.data(), eq.start[r], eq.end[r], stack);
      if (rc) {
        std::fflush(stdout);
        return rc;
      }
    }
    // An empty stack gives a null root, for which the three titles are still printed but no labels
    // and no drawing.
    const Node *root = stack.empty() ? nullptr : stack.front().get();
    const char *titles[] = {
        "\nIn-Order Traversal :   ", "\nPre-Order Traversal :  ", "\nPost-Order Traversal : "};
    for (int order = 0; order < 3; ++order) {
      std::fputs(titles[order], stdout);
      walk(model, root, order);
    }
    draw(model, root);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  std::fflush(stdout);
  return rc;
}
