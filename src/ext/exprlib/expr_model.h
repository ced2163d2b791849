// The parser of the expression library and the translation of its byte code
// into instruction lists. The parser is muParser's with a function table of
// our own (each function a callback whose address names its opcode) and the
// byte-code optimizer off, so that the code keeps one token per operand and
// operator. The text is prepared first without changing its length, so that
// the parser's error positions stay positions in the caller's text.
#pragma once

#include <muParser.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace tarvoexpr {

class ExprParser : public mu::Parser {
 public:
  ExprParser();
};

// The opcode of a function callback of the table, 0 for unary plus (no code)
// and -1 for a callback the table does not hold.
int function_opcode(const void *callback);
// True when `word` names a function of the table.
bool is_function_name(const std::string &word);

// Blanks statement labels ("name:" at the start of a statement) and turns a
// blank between two terms into '*'; `sep` separates the statements.
void prepare_text(std::string &text, char sep);
// Start and length of each statement of the prepared text.
std::vector<std::pair<size_t, size_t>> split_statements(const std::string &text, char sep);

// The model gathered statement by statement.
struct Lists {
  std::vector<int> code, objbeg, objlen, rowbeg, rowlen, sense;
  std::string rowtype;
  std::vector<double> nums;
  std::unordered_map<double, int> num_index;
};

// The relation at the top level of the statement [b, e): its position, its
// length and the row type (L for < and <=, G for > and >=, E for ==).
bool find_relation(const std::string &text, size_t b, size_t e, size_t *at, size_t *len,
                   char *type);

// A chunk of a sum: text [begin, begin + length), its leading sign
// included, added to the chunks before it (join EP_PLUS; 0 for the first).
struct Chunk {
  size_t begin, length;
  int join;
};
// Cuts [b, e) at its top-level binary signs into chunks of about `limit`
// characters, so that no chunk exceeds the parser's expression length.
std::vector<Chunk> split_sum(const std::string &text, size_t b, size_t e, size_t limit);

// Appends the byte code of one parsed expression to `words`, numbering the
// variables through `order_of_slot`. False with a message on a token that
// instruction lists cannot carry.
bool append_code(const mu::ParserByteCode &bc,
                 const std::unordered_map<const double *, int> &order_of_slot, Lists &out,
                 std::vector<int> &words, std::string *message);
// Appends a finished statement: the objective (sense from `type`, L or G) or
// a row of the type.
void append_statement(Lists &out, bool objective, char type, const std::vector<int> &words);

}  // namespace tarvoexpr
