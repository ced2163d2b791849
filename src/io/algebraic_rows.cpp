// Objective and constraint rows of the algebraic formats. A coefficient is
// optional (a lone sign counts as a unit); a number that no name follows is
// a constant: in the objective it adds to the objective constant, in a
// constraint it moves to the right-hand side. Two numbers in a row are an
// error unless the second carries its own sign ("x + 2 - 3 y"), and so is
// anything after the right-hand side: nothing is dropped or merged silently.
#include "io/algebraic_rows.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "tarvo/errors.h"

namespace {

// A number token while a row is being read.
int read_coefficient(RowState *st, const char **cur) {
  const bool signed_token = **cur == '+' || **cur == '-';
  double v = 0;
  bool digits = false;
  if (!zqi_readValue(cur, &v, &digits)) return ZQERR_ERROR_IN_INPUT;
  if (st->open && st->coef_number) {
    // A number already pending: it was a constant when this one has its
    // own sign, otherwise the two numbers stand side by side.
    if (!signed_token) return ZQERR_ERROR_IN_INPUT;
    st->constant += st->coef;
    st->coef = v;
    st->coef_number = digits;
  } else if (st->open) {
    st->coef = st->coef == -1.0 ? -v : v;
    st->coef_number = digits;
  } else {
    st->coef = v;
    st->coef_number = digits;
  }
  st->open = true;
  return 0;
}

// A name token: its column (created when new). -1 on failure with *rc set.
int read_term_name(ReadContext *ctx, const char **cur, const NameChars &nc, int *rc) {
  const char *before = *cur;
  const int col = zqi_readColname(ctx, cur, true, nc.terminators);
  if (col == -3) *rc = ZQERR_OUT_OF_MEMORY;
  if (col < 0 || *cur == before) {
    if (!*rc) *rc = ZQERR_ERROR_IN_INPUT;
    return -1;
  }
  return col;
}

bool only_blanks(const char *p) {
  while (zqi_isWhite2(*p)) ++p;
  return *p == '\0';
}

char row_type(char relation) { return relation == '<' ? 'L' : relation == '>' ? 'G' : 'E'; }

int complete_constraint(ReadContext *ctx, RowState *st, const char **cur) {
  double rhs = 0;
  if (!zqi_readValue(cur, &rhs, nullptr)) return ZQERR_ERROR_IN_INPUT;
  if (!only_blanks(*cur)) return ZQERR_ERROR_IN_INPUT;
  char name[ZQI_LP_TOKEN_MAX + 1];
  if (st->row_named)
    std::snprintf(name, sizeof name, "%s", st->rowname);
  else
    std::snprintf(name, sizeof name, "R%07d", static_cast<int>(ctx->rhs.size()));
  if (int rc = zqi_putConstraint(ctx, row_type(st->relation), name, rhs - st->constant)) return rc;
  zqi_row_reset(st);
  *cur += std::strlen(*cur);
  return 0;
}

}  // namespace

void zqi_row_reset(RowState *st) {
  st->coef = 1.0;
  st->open = true;
  st->coef_number = false;
  st->constant = 0.0;
  st->relation = 0;
  st->row_named = false;
  st->rowname[0] = '\0';
}

int zqi_read_objective_terms(ReadContext *ctx, RowState *st, const char **cur,
                             const NameChars &nc) {
  while (**cur) {
    if (zqi_isValue(*cur)) {
      if (int rc = read_coefficient(st, cur)) return rc;
      continue;
    }
    if (!st->open || !zqi_isColname(*cur, nc.start_extra)) return ZQERR_ERROR_IN_INPUT;
    int rc = 0;
    const int col = read_term_name(ctx, cur, nc, &rc);
    if (col < 0) return rc;
    try {
      zqi_addTerm(ctx, col, st->coef);
    } catch (const std::bad_alloc &) {
      return ZQERR_OUT_OF_MEMORY;
    }
    st->open = false;
    st->coef_number = false;
  }
  return 0;
}

int zqi_store_objective(ReadContext *ctx, RowState *st, int sense) {
  if (st->open && st->coef_number) ctx->objconst += st->coef;
  ctx->objconst += st->constant;
  return zqi_putObjective(ctx, sense);
}

int zqi_read_constraint_terms(ReadContext *ctx, RowState *st, const char **cur,
                              const NameChars &nc) {
  while (**cur) {
    if (zqi_isValue(*cur)) {
      if (st->relation) {
        if (int rc = complete_constraint(ctx, st, cur)) return rc;
        continue;
      }
      if (int rc = read_coefficient(st, cur)) return rc;
      continue;
    }
    if (st->open && !st->relation && zqi_isColname(*cur, nc.start_extra)) {
      int rc = 0;
      const int col = read_term_name(ctx, cur, nc, &rc);
      if (col < 0) return rc;
      try {
        if (st->coef != 0.0) zqi_addTerm(ctx, col, st->coef);
      } catch (const std::bad_alloc &) {
        return ZQERR_OUT_OF_MEMORY;
      }
      st->open = false;
      st->coef_number = false;
      continue;
    }
    if (!zqi_isSense(*cur) || st->relation) return ZQERR_ERROR_IN_INPUT;
    if (st->open) {
      // Before the relation: a pending number is a constant of the left
      // side; a dangling minus sign is an error.
      if (st->coef_number)
        st->constant += st->coef;
      else if (st->coef != 1.0)
        return ZQERR_ERROR_IN_INPUT;
    }
    st->relation = zqi_readSense(cur);
    st->open = false;
    st->coef_number = false;
  }
  return 0;
}
