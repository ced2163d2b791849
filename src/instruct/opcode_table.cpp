// The opcode set of instruction lists: which words are opcodes, how many
// operands each operator pops and how many inline words each instruction
// takes. Every scanner (the structure check, the interpreter, the list
// query) reads the code through these two answers.
#include <array>
#include <cstdint>

#include "instruct/instruct.h"

namespace {

// Answers two separate questions about an opcode: how many operands it pops, from a table built at
// compile time out of these lists, and how many words its instruction occupies, worked out from
// the code itself. A scanner adds the word count to its position to reach the next instruction,
// and has to stop at -1. The operand count never enters the word count, so a new opcode may need
// an entry in both places.
constexpr int kOne[] = {1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1023, 1024,
                        1025, 1027, 1028, 1029, 1030, 1035, 1036, 1037, 1038, 1039,
                        1053, 1064, 1077, 1078, 1079, 1080, 1081, 1082, 1083, 1085,
                        1086, 1088, 1089, 1096, 1097, 1161, 1162, 1166, 1180, 1189};
constexpr int kTwo[] = {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011,
                        1012, 1013, 1026, 1031, 1040, 1041, 1042, 1043, 1044, 1045, 1046,
                        1047, 1048, 1067, 1084, 1087, 1098, 1105, 1106, 1110, 1111, 1117,
                        1118, 1128, 1129, 1136, 1142, 1143, 1146, 1150, 1156, 1157, 1163,
                        1164, 1165, 1171, 1172, 1173, 1178, 1179, 1182, 1184, 1190};
constexpr int kThree[] = {1034, 1049, 1050, 1051, 1065, 1068, 1093, 1094, 1100, 1101, 1102,
                          1103, 1104, 1107, 1108, 1109, 1112, 1113, 1115, 1116, 1119, 1120,
                          1121, 1122, 1123, 1124, 1125, 1126, 1127, 1131, 1132, 1133, 1134,
                          1137, 1139, 1140, 1141, 1144, 1145, 1147, 1149, 1151, 1152, 1153,
                          1154, 1155, 1159, 1160, 1167, 1185, 1186};
constexpr int kFour[] = {1052, 1066, 1114, 1130, 1135, 1148, 1158, 1168, 1169, 1170};
constexpr int kCounted[] = {1054, 1055, 1056, 1057, 1058, 1059, 1060,
                            1061, 1069, 1076, 1138, 1177, 1187, 1188};

constexpr std::array<signed char, 1191> build_arity() {
  std::array<signed char, 1191> a{};
  // The default goes in first and later lists overwrite earlier ones, so an opcode in two lists
  // keeps the last value. Entries below 1001 stay 0, which is why opcode_arity checks validity
  // before indexing.
  for (int k = 1001; k <= 1190; ++k) a[k] = -2;  // other layouts unless listed
  for (int k : kOne) a[k] = 1;
  for (int k : kTwo) a[k] = 2;
  for (int k : kThree) a[k] = 3;
  for (int k : kFour) a[k] = 4;
  for (int k : kCounted) a[k] = -1;
  for (int k : {EP_PI, EP_FALSE, EP_TRUE, EP_PUSH_NUM, EP_PUSH_VAR, EP_PUSH_STR, EP_PUSH_SPAR})
    a[k] = 0;
  return a;
}
constexpr std::array<signed char, 1191> kArity = build_arity();

// Words of a counted-list instruction, -1 when a count is invalid.
std::int64_t list_words(const int *code, int pc, int end) {
  // A word past the end reads as -1, so a truncated list fails the same sign tests as a negative
  // count.
  auto word = [&](int k) -> std::int64_t { return pc + k < end ? code[pc + k] : -1; };
  const std::int64_t n = word(1);
  switch (code[pc]) {
    case EP_VPUSH_NUM:
    case EP_VPUSH_VAR:
    case EP_VPUSH_STR:
      return n >= 1 ? n + 2 : -1;
    case EP_LSQ: {
      const std::int64_t m = word(2);
      // With n = 2 and m = 4 this is 3 + 2 + 3 * 4 = 17 words. The 64-bit type holds the product
      // even for the largest int counts.
      return n >= 0 && m >= 0 ? 3 + n + (n + 1) * m : -1;
    }
    case EP_POSD:
      return word(2) >= 0 ? 3 + 3 * word(2) : -1;
    case EP_SETS:
    case EP_CARD:
      return word(2) >= 0 ? 3 + word(2) : -1;
    case EP_ALLDIFF:
      return n >= 0 ? 4 + n : -1;
    default:
      return -1;
  }
}

}  // namespace

bool opcode_valid(int opcode) { return opcode >= 1001 && opcode <= 1190 && opcode != 1099; }

// -2 stands both for an invalid opcode and for a valid one in none of the lists; opcode_valid
// tells them apart.
int opcode_arity(int opcode) { return opcode_valid(opcode) ? kArity[opcode] : -2; }

// Reads code[pc] before any bounds test, so pc must be below end. A 0 word is skipped as one word
// although it is not a valid opcode.
int instruction_words(const int *code, int pc, int end) {
  const int op = code[pc];
  std::int64_t words = 1;
  if (op == 0) return 1;
  if (!opcode_valid(op)) return -1;
  if ((op >= 1054 && op <= 1063) || op == 1069 || op == 1070 || op == 1072 || op == 1076 ||
      op == 1090 || op == 1092 || op == 1138 || op == 1177 || op == 1183 || op == 1187 ||
      op == 1188)
    words = 2;
  else if (op == EP_SUMPROD || op == EP_VLOOKUP)
    words = 3;
  else if (op == EP_VPUSH_NUM || op == EP_VPUSH_VAR || op == EP_VPUSH_STR || op == EP_LSQ ||
           op == EP_POSD || op == EP_SETS || op == EP_CARD || op == EP_ALLDIFF)
    words = list_words(code, pc, end);
  // Rejects bad counts and instructions that run past end: two words at pc 9 with end 10 give -1.
  // The sum is 64-bit, and once it fits below end the narrowing to int loses nothing.
  if (words < 1 || pc + words > end) return -1;
  return static_cast<int>(words);
}
