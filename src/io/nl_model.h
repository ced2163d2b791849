// What the AMPL NL reader collects from a file: the header counts, the
// expressions of objectives, rows and defined variables as postfix code,
// bounds, linear parts and start values; and the byte source it reads the
// file through, in text or binary form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file's bytes with a cursor; text and binary readings of the values.
struct NlSource {
  std::string data;  // the whole file
  size_t at = 0;     // next byte
  bool binary = false;

  bool eof() const { return at >= data.size(); }
  int byte() { return at < data.size() ? static_cast<unsigned char>(data[at++]) : -1; }
  // Text: skips blanks and tabs of the current line; false at its end.
  bool text_field();
  void end_line();  // text: past the next line feed; binary: nothing
  bool read_int(long long *v);
  bool read_real(double *v);
  bool read_bytes(void *out, size_t n);
  bool read_string(std::string *s);  // binary: 4-byte length and bytes; text: rest of the line
};

// One linear term.
struct NlTerm {
  int var;      // variable
  double coef;  // coefficient
};

struct NlFile {
  // header
  int format = 0;              // 0 text, 1 binary
  int noptions = 0;            // option count
  long long options[9] = {0};  // option values
  double vbtol = 0;            // follows the options when the second is 3
  long long n_var = 0, n_con = 0, n_obj = 0, nranges = 0;
  long long nlvc = 0, nlvo = 0, nlvb = -1, nwv = 0, nbv = 0, niv = 0;
  long long nlvbi = 0, nlvci = 0, nlvoi = 0, nzc = 0, nzo = 0;
  long long comb = 0, comc = 0, como = 0, comc1 = 0, como1 = 0;
  long long D = 0, N = 0;  // defined variables, all variables
  // segments
  std::vector<double> nums;                  // number table
  std::vector<std::vector<int>> obj_code;    // per objective: expression code
  std::vector<int> obj_sense;                // per objective: 1 minimize, -1 maximize
  std::vector<std::vector<NlTerm>> obj_lin;  // per objective: 'G' terms
  std::vector<std::vector<int>> con_code;    // per row: body code
  std::vector<std::vector<NlTerm>> con_lin;  // per row: 'J' terms
  std::vector<double> con_lo, con_up;        // per row: bounds
  std::string con_kind;                      // per row: 'L', 'G', 'E', 'R', 'N'
  struct Defined {
    int var;                  // the defined variable
    std::vector<NlTerm> lin;  // its linear terms
    std::vector<int> code;    // its expression
  };
  std::vector<Defined> defined;       // 'V' segments in file order
  std::vector<double> lb, ub, start;  // per variable (N)
  long long nz_seen = 0;              // 'J' entries read so far
};

constexpr int kNlMaxDepth = 2000;  // nesting of expressions read

// Header and segments; 0 or an error code.
int nl_read_header(NlSource &src, NlFile &f);
int nl_read_segments(NlSource &src, NlFile &f);
// One expression in prefix notation, appended to `code` as postfix.
int nl_read_expr(NlSource &src, NlFile &f, std::vector<int> &code, int depth);
