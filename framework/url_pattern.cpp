// URL patterns: the constructor-string parser, the pattern-string parser, component
// canonicalisation, and a small regular-expression engine for the compiled components.
//
// The engine is our own rather than std::regex: libstdc++ matches by recursion, one frame
// per input character, so a page with a long enough URL could exhaust the stack. This one
// simulates the automaton breadth first (no backtracking, no recursion while matching),
// in time linear in the input. It covers what URL patterns compile to plus the usual
// regular-expression syntax of custom groups; look-around and back-references are refused,
// so a pattern that needs them does not compile.
#include "framework/url_pattern.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "url/host.h"
#include "url/percent_encode.h"
#include "url/url.h"
#include "url/utf8.h"

namespace ostel::fw {
namespace {

using U32 = std::u32string;
using U32View = std::u32string_view;

// Thrown inside this file only, where the URL Pattern rules throw a TypeError; caught by
// UrlPattern::compile.
struct PatternError {};

std::string to_utf8(U32View text) { return url::detail::utf8_encode(text); }
U32 to_u32(std::string_view text) { return url::detail::utf8_decode_lossy(text); }

// ---------------------------------------------------------------------------------------
// Regular expressions (ECMAScript syntax with the unicode flag, code-point based).

struct Range {
  // Both ends are inclusive, so a single code point is a range whose lo equals its hi.
  char32_t lo;
  char32_t hi;
};

using RangeSet = std::vector<Range>;

// Sorting by lo lets one pass merge neighbours: a-f, d-k and l-p become a-p, because a range
// starting right after the previous one is joined too. The result is sorted and disjoint, which
// complement and the binary search in Regex::accepts rely on.
RangeSet normalized(RangeSet set) {
  std::sort(set.begin(), set.end(), [](Range a, Range b) { return a.lo < b.lo; });
  RangeSet out;
  for (Range r : set) {
    if (!out.empty() && r.lo <= out.back().hi + 1) {
      out.back().hi = std::max(out.back().hi, r.hi);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

// Collects the gaps between the ranges; next is the first code point not yet covered. For the
// digits this gives 0 to 0x2F and 0x3A to 0x10FFFF. An empty set gives the whole code space, which
// is how "[^]" comes to match any character.
RangeSet complement(const RangeSet& set) {
  RangeSet out;
  char32_t next = 0;
  for (Range r : normalized(set)) {
    // A range that starts at 0 has no gap before it, and r.lo - 1 would wrap around.
    if (r.lo > next) out.push_back({next, r.lo - 1});
    next = r.hi + 1;
  }
  if (next <= 0x10FFFF) out.push_back({next, 0x10FFFF});
  return out;
}

const RangeSet kDigits = {{'0', '9'}};
// Lists the same characters as is_word_char, which decides word boundaries; the two have to change
// together.
const RangeSet kWordChars = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
const RangeSet kSpaces = {{0x09, 0x0D},     {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680},
                          {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F},
                          {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};

bool is_word_char(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// One node of the syntax tree that RegexParser builds and Regex::emit walks. Which fields count
// depends on kind: c for Char, ranges for Class, min and max for Repeat, whose single kid is the
// repeated body. A group has no kind of its own, since nothing asks what a group captured.
struct Node {
  enum Kind {
    Sequence,
    Alternation,
    Char,
    Class,
    Repeat,
    Begin,
    End,
    WordBoundary,
    NotWordBoundary
  };
  explicit Node(Kind k) : kind(k) {}
  Kind kind;
  char32_t c = 0;
  RangeSet ranges;  // Class: normalized, already complemented when negated
  int min = 0;
  int max = -1;  // Repeat: -1 for no upper bound
  std::vector<Node> kids;
};

// The nesting limit bounds the recursion of the parser and the depth of the tree that emit
// descends. The repeat limit holds for each count in braces, and the program limit catches counts
// that multiply: "(a{1000}){1000}" would need a million instructions and is refused.
constexpr int kMaxNesting = 200;
constexpr int kMaxRepeat = 1000;
constexpr std::size_t kMaxProgram = 100000;

// A recursive-descent parser: alternation calls sequence, sequence calls atom and then quantifier,
// and atom goes back to alternation for a group. They share pos_, which moves past what has been
// read. An empty result stands for a syntax error or an unsupported construct and is passed up
// unchanged, so one failure ends the whole parse.
class RegexParser {
 public:
  explicit RegexParser(U32View pattern) : p_(pattern) {}

  std::optional<Node> parse() {
    auto node = alternation(0);
    // Alternation also stops at a closing parenthesis, so leftover text means one that was never
    // opened, as in "a)b".
    if (!node || pos_ != p_.size()) return std::nullopt;
    return node;
  }

 private:
  bool eof() const { return pos_ >= p_.size(); }
  // Must not be called at the end of the pattern; callers test eof() first.
  char32_t peek() const { return p_[pos_]; }
  bool lookahead(U32View text) const { return p_.substr(pos_, text.size()) == text; }

  std::optional<Node> alternation(int depth) {
    if (depth > kMaxNesting) return std::nullopt;
    Node alt{Node::Alternation};
    for (;;) {
      auto seq = sequence(depth);
      if (!seq) return std::nullopt;
      alt.kids.push_back(std::move(*seq));
      if (eof() || peek() != '|') break;
      ++pos_;
    }
    // A single branch needs no Alternation node, so its sequence takes the place.
    if (alt.kids.size() == 1) return std::move(alt.kids.front());
    return alt;
  }

  // May end up empty, so "a|" and "()" are valid: an empty sequence emits no instruction and
  // matches the empty string.
  std::optional<Node> sequence(int depth) {
    Node seq{Node::Sequence};
    while (!eof() && peek() != '|' && peek() != ')') {
      auto item = atom(depth);
      if (!item) return std::nullopt;
      int min = 0;
      int max = 0;
      auto quantified = quantifier(min, max);
      if (!quantified) return std::nullopt;
      if (*quantified) {
        // These assertions consume nothing, and repeating one is refused: "^*" does not compile.
        // With parentheses, as in "(^)*", the item is a Sequence and passes.
        if (item->kind == Node::Begin || item->kind == Node::End ||
            item->kind == Node::WordBoundary || item->kind == Node::NotWordBoundary) {
          return std::nullopt;
        }
        Node rep{Node::Repeat};
        rep.min = min;
        rep.max = max;
        rep.kids.push_back(std::move(*item));
        seq.kids.push_back(std::move(rep));
      } else {
        seq.kids.push_back(std::move(*item));
      }
    }
    return seq;
  }

  // Nothing on a syntax error; otherwise whether a quantifier followed.
  std::optional<bool> quantifier(int& min, int& max) {
    if (eof()) return false;
    const char32_t c = peek();
    if (c == '*' || c == '+' || c == '?') {
      ++pos_;
      min = c == '+' ? 1 : 0;
      max = c == '?' ? 1 : -1;
    } else if (c == '{') {
      ++pos_;
      // "{3}" gives 3 and 3, "{3,}" gives 3 and no upper bound, "{3,5}" gives 3 and 5, and "{5,3}"
      // fails at the end of this branch.
      auto lo = number();
      if (!lo) return std::nullopt;
      min = *lo;
      max = *lo;
      if (!eof() && peek() == ',') {
        ++pos_;
        max = -1;
        if (!eof() && peek() != '}') {
          auto hi = number();
          if (!hi) return std::nullopt;
          max = *hi;
        }
      }
      if (eof() || peek() != '}') return std::nullopt;
      ++pos_;
      if (max != -1 && max < min) return std::nullopt;
    } else {
      return false;
    }
    if (!eof() && peek() == '?') ++pos_;  // lazy: the same set of matches
    return true;
  }

  // The limit is tested after each digit, so value is at most 1000 before the next multiplication
  // and cannot overflow, however many digits follow.
  std::optional<int> number() {
    int value = 0;
    std::size_t digits = 0;
    while (!eof() && peek() >= '0' && peek() <= '9') {
      value = value * 10 + static_cast<int>(peek() - '0');
      if (value > kMaxRepeat) return std::nullopt;
      ++pos_;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
  }

  static Node class_node(RangeSet set) {
    Node n{Node::Class};
    n.ranges = normalized(std::move(set));
    return n;
  }

  static Node char_node(char32_t c) {
    Node n{Node::Char};
    n.c = c;
    return n;
  }

  // The caller has made sure that a character is left. It is consumed before the switch, so each
  // case begins just behind it.
  std::optional<Node> atom(int depth) {
    const char32_t c = peek();
    ++pos_;
    switch (c) {
      case '(': {
        if (lookahead(U"?:")) {
          pos_ += 2;
        } else if (lookahead(U"?<") && !lookahead(U"?<=") && !lookahead(U"?<!")) {
          // A named group; names are not needed to decide a match.
          const auto close = p_.find('>', pos_);
          // pos_ still stands on the "?", so the name starts at pos_ + 2; a closing angle bracket
          // found right there means an empty name.
          if (close == U32View::npos || close == pos_ + 2) return std::nullopt;
          pos_ = close + 1;
        } else if (!eof() && peek() == '?') {
          return std::nullopt;  // look-around and other extensions are not supported
        }
        auto inner = alternation(depth + 1);
        if (!inner || eof() || peek() != ')') return std::nullopt;
        ++pos_;
        // Returned as it is, so a quantifier that follows applies to the whole group.
        return inner;
      }
      case '[':
        return char_class();
      case '.':
        return class_node(complement({{'\n', '\n'}, {'\r', '\r'}, {0x2028, 0x2029}}));
      case '^':
        return Node{Node::Begin};
      case '$':
        return Node{Node::End};
      case '\\':
        return escape();
      case '*':
      case '+':
      case '?':
      case '{':
      case '}':
      case ']':
        return std::nullopt;  // nothing to repeat, or a lone bracket (unicode mode)
      default:
        return char_node(c);
    }
  }

  // Reads exactly count digits, and moves pos_ only when all of them are valid; after a failure
  // the position is unchanged.
  std::optional<char32_t> hex(std::size_t count) {
    if (pos_ + count > p_.size()) return std::nullopt;
    char32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char32_t d = p_[pos_ + i];
      value <<= 4;
      if (d >= '0' && d <= '9') {
        value |= d - '0';
      } else if (d >= 'a' && d <= 'f') {
        value |= d - 'a' + 10;
      } else if (d >= 'A' && d <= 'F') {
        value |= d - 'A' + 10;
      } else {
        return std::nullopt;
      }
    }
    pos_ += count;
    return value;
  }

  // The code point of a character escape after "\" (the "\" already consumed), or nothing.
  std::optional<char32_t> character_escape(bool in_class) {
    if (eof()) return std::nullopt;
    const char32_t c = peek();
    ++pos_;
    switch (c) {
      case 'n':
        return U'\n';
      case 'r':
        return U'\r';
      case 't':
        return U'\t';
      case 'f':
        return U'\f';
      case 'v':
        return U'\v';
      case '0':
        // A digit after "\0" would make it an old-style octal escape, which unicode mode does not
        // allow.
        if (!eof() && peek() >= '0' && peek() <= '9') return std::nullopt;
        return U'\0';
      case 'x':
        return hex(2);
      case 'c':
        if (!eof() && ((peek() >= 'a' && peek() <= 'z') || (peek() >= 'A' && peek() <= 'Z'))) {
          // Keeps the low five bits, so "\cJ" and "\cj" both give 10, the line feed: 74 % 32 and
          // 106 % 32 are 10.
          return p_[pos_++] % 32;
        }
        return std::nullopt;
      case 'u': {
        if (!eof() && peek() == '{') {
          ++pos_;
          char32_t value = 0;
          std::size_t digits = 0;
          while (!eof() && peek() != '}') {
            auto d = hex(1);
            // Six digits at most keep value below 2^24, so the shift cannot overflow; the range
            // test after the loop rejects what lies beyond 0x10FFFF.
            if (!d || ++digits > 6) return std::nullopt;
            value = (value << 4) | *d;
          }
          if (eof() || digits == 0 || value > 0x10FFFF) return std::nullopt;
          ++pos_;
          return value;
        }
        auto unit = hex(4);
        if (!unit) return std::nullopt;
        if (*unit >= 0xD800 && *unit <= 0xDBFF && lookahead(U"\\u")) {
          const auto saved = pos_;
          pos_ += 2;
          auto low = hex(4);
          if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
            return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
          }
          // No low surrogate came, so the second escape is left for the next atom and the first
          // stands alone.
          pos_ = saved;
        }
        return unit;
      }
      case 'b':
        if (in_class) return U'\b';
        return std::nullopt;
      case '-':
        if (in_class) return U'-';
        return std::nullopt;
      default:
        // The characters that escape_regexp_string escapes are all in this list. One added there
        // but not here would make generated expressions fail to parse.
        if (U32View(U"^$\\.*+?()[]{}|/").find(c) != U32View::npos) return c;
        return std::nullopt;  // unicode mode refuses other identity escapes
    }
  }

  // A class escape (\d \D \w \W \s \S) after "\", or nothing when there is none here.
  std::optional<RangeSet> class_escape() {
    if (eof()) return std::nullopt;
    switch (peek()) {
      case 'd':
        ++pos_;
        return kDigits;
      case 'D':
        ++pos_;
        return complement(kDigits);
      case 'w':
        ++pos_;
        return kWordChars;
      case 'W':
        ++pos_;
        return complement(kWordChars);
      case 's':
        ++pos_;
        return kSpaces;
      case 'S':
        ++pos_;
        return complement(kSpaces);
      default:
        return std::nullopt;
    }
  }

  // The order matters: character_escape refuses "b" outside a class, so the word boundary has to
  // be recognised before it is asked.
  std::optional<Node> escape() {
    if (eof()) return std::nullopt;
    if (auto set = class_escape()) return class_node(std::move(*set));
    if (peek() == 'b' || peek() == 'B') {
      return Node{p_[pos_++] == 'b' ? Node::WordBoundary : Node::NotWordBoundary};
    }
    auto c = character_escape(false);
    if (!c) return std::nullopt;
    return char_node(*c);
  }

  // Starts behind the "[" and gathers ranges in the order written, overlaps included; class_node
  // sorts and merges them at the end.
  std::optional<Node> char_class() {
    bool negated = false;
    if (!eof() && peek() == '^') {
      negated = true;
      ++pos_;
    }
    RangeSet set;
    while (!eof() && peek() != ']') {
      // One class atom: a single code point, or a class escape (which cannot start a range).
      std::optional<char32_t> lo;
      if (peek() == '\\') {
        ++pos_;
        if (auto escaped_set = class_escape()) {
          set.insert(set.end(), escaped_set->begin(), escaped_set->end());
          continue;
        }
        lo = character_escape(true);
        if (!lo) return std::nullopt;
      } else {
        lo = p_[pos_++];
      }
      // A "-" forms a range only when something other than "]" comes after it, so in "[a-]" it is
      // an ordinary member.
      if (pos_ + 1 < p_.size() && peek() == '-' && p_[pos_ + 1] != ']') {
        ++pos_;
        std::optional<char32_t> hi;
        if (peek() == '\\') {
          ++pos_;
          // A class escape cannot end a range either: "[a-\d]" is refused.
          if (class_escape()) return std::nullopt;
          hi = character_escape(true);
        } else {
          hi = p_[pos_++];
        }
        if (!hi || *hi < *lo) return std::nullopt;
        set.push_back({*lo, *hi});
      } else {
        set.push_back({*lo, *lo});
      }
    }
    if (eof()) return std::nullopt;
    ++pos_;  // "]"
    // "[]" is an empty set that matches no character, and "[^]" is its complement, which matches
    // any.
    return class_node(negated ? complement(set) : set);
  }

  // Only a view, so the pattern's storage must outlive the parser.
  U32View p_;
  std::size_t pos_ = 0;
};

// The pattern as a flat program, which matches runs by moving a set of program positions through
// the text one character at a time. A step adds each instruction at most once, so the work is
// bounded by program size times text length. Scratch data is local to matches, and both members
// are plain values, so a copy is independent of its source.
class Regex {
 public:
  static std::optional<Regex> compile(U32View pattern) {
    auto tree = RegexParser(pattern).parse();
    if (!tree) return std::nullopt;
    Regex re;
    if (!re.emit(*tree)) return std::nullopt;
    // Emitted code is left by running past its end, so the final Match is where each complete path
    // arrives.
    re.prog_.push_back({Op::Match});
    return re;
  }

  // True when the whole text matches.
  bool matches(U32View text) const {
    std::vector<int> current;
    std::vector<int> next;
    // Remembers for each instruction the text position at which it was last added. Comparing with
    // pos makes clearing between steps needless, and it ends loops around an empty body, as in
    // "(a*)*", which would otherwise go round without consuming anything. SIZE_MAX stands for not
    // yet added.
    std::vector<std::size_t> seen(prog_.size(), SIZE_MAX);
    std::vector<int> stack;
    // Follows the instructions that consume nothing and puts into list those that wait for a
    // character, and Match. The explicit stack stands in for recursion, so a long chain of splits
    // and jumps costs heap, not call depth.
    auto add = [&](std::vector<int>& list, int start, std::size_t pos) {
      stack.push_back(start);
      while (!stack.empty()) {
        const int pc = stack.back();
        stack.pop_back();
        const auto index = static_cast<std::size_t>(pc);
        if (seen[index] == pos) continue;
        seen[index] = pos;
        const Inst& in = prog_[index];
        switch (in.op) {
          case Op::Jump:
            stack.push_back(in.x);
            break;
          case Op::Split:
            stack.push_back(in.y);
            stack.push_back(in.x);
            break;
          case Op::Begin:
            // A failed assertion just ends this path; the others on the stack go on.
            if (pos == 0) stack.push_back(pc + 1);
            break;
          case Op::End:
            if (pos == text.size()) stack.push_back(pc + 1);
            break;
          case Op::WordBoundary:
          case Op::NotWordBoundary: {
            const bool before = pos > 0 && is_word_char(text[pos - 1]);
            const bool after = pos < text.size() && is_word_char(text[pos]);
            // A boundary lies where exactly one side is a word character, and beyond either end of
            // the text counts as none. In "ab" there is one at 0 and one at 2, but none at 1.
            if ((before != after) == (in.op == Op::WordBoundary)) stack.push_back(pc + 1);
            break;
          }
          default:
            list.push_back(pc);
        }
      }
    };
    add(current, 0, 0);
    // Runs once more than there are characters, because Match counts only at pos == text.size().
    // An empty list ends it early, as no path is left that could succeed.
    for (std::size_t pos = 0;; ++pos) {
      if (current.empty()) return false;
      next.clear();
      for (int pc : current) {
        const Inst& in = prog_[static_cast<std::size_t>(pc)];
        if (in.op == Op::Match) {
          // Reaching Match before the end does not count, so the whole text is required even when
          // the pattern has no "$".
          if (pos == text.size()) return true;
          continue;
        }
        if (pos < text.size() && accepts(in, text[pos])) add(next, pc + 1, pos + 1);
      }
      if (pos == text.size()) return false;
      std::swap(current, next);
    }
  }

 private:
  enum class Op : std::uint8_t {
    Char,
    Class,
    Split,
    Jump,
    Begin,
    End,
    WordBoundary,
    NotWordBoundary,
    Match
  };
  struct Inst {
    Inst(Op o, char32_t ch = 0, int a = 0, int b = 0) : op(o), c(ch), x(a), y(b) {}  // NOLINT
    Op op;
    char32_t c;
    int x;  // Split, Jump: target; Class: index into classes_
    int y;  // Split: second target
  };

  // Finds the last range that starts at or before c and tests its upper end. With 0-9 and A-Z, "C"
  // (67) lands on A-Z and is accepted; "=" (61) lands on 0-9, whose end is 57, and is not. Only
  // sorted, disjoint ranges make one test enough.
  bool accepts(const Inst& in, char32_t c) const {
    if (in.op == Op::Char) return in.c == c;
    if (in.op != Op::Class) return false;
    const RangeSet& set = classes_[static_cast<std::size_t>(in.x)];
    auto it = std::upper_bound(set.begin(), set.end(), c,
                               [](char32_t value, Range r) { return value < r.lo; });
    return it != set.begin() && c <= std::prev(it)->hi;
  }

  // The index that the next instruction will get, used as a jump target.
  int here() const { return static_cast<int>(prog_.size()); }

  // Appends the code for node. Control enters at its first instruction and leaves past its last,
  // so pieces are joined by writing them one after another. False means that the program has
  // outgrown its limit; the half-built program is then of no use, and compile discards it.
  bool emit(const Node& node) {
    if (prog_.size() > kMaxProgram) return false;
    switch (node.kind) {
      case Node::Sequence:
        for (const Node& kid : node.kids) {
          if (!emit(kid)) return false;
        }
        return true;
      // "a|b" becomes 0: Split 1 or 3, 1: Char a, 2: Jump 4, 3: Char b. The targets behind a
      // branch are unknown while it is being emitted, so the second target of each Split and the
      // Jumps are filled in afterwards.
      case Node::Alternation: {
        std::vector<std::size_t> jumps;
        for (std::size_t i = 0; i < node.kids.size(); ++i) {
          std::size_t split = 0;
          const bool last = i + 1 == node.kids.size();
          if (!last) {
            split = prog_.size();
            prog_.push_back({Op::Split, 0, here() + 1, 0});
          }
          if (!emit(node.kids[i])) return false;
          if (!last) {
            jumps.push_back(prog_.size());
            prog_.push_back({Op::Jump});
            prog_[split].y = here();
          }
        }
        for (std::size_t j : jumps) prog_[j].x = here();
        return true;
      }
      case Node::Char:
        prog_.push_back({Op::Char, node.c});
        return true;
      case Node::Class:
        // The index is taken before the push below, so it names the entry about to be added.
        prog_.push_back({Op::Class, 0, static_cast<int>(classes_.size())});
        classes_.push_back(node.ranges);
        return true;
      // The required copies come first. For "a{2,4}" that is 0: a, 1: a, then 2: Split 3 or 6, 3:
      // a, 4: Split 5 or 6, 5: a. Every Split can leave for the common end, so two, three or four
      // copies match.
      case Node::Repeat: {
        const Node& body = node.kids.front();
        for (int i = 0; i < node.min; ++i) {
          if (!emit(body)) return false;
        }
        if (node.max == -1) {
          // "a*" becomes 0: Split 1 or 3, 1: Char a, 2: Jump 0. The Jump returns to the Split, not
          // to the body, so each round may be the last.
          const int loop = here();
          const std::size_t split = prog_.size();
          prog_.push_back({Op::Split, 0, loop + 1, 0});
          if (!emit(body)) return false;
          prog_.push_back({Op::Jump, 0, loop});
          prog_[split].y = here();
          return true;
        }
        std::vector<std::size_t> splits;
        for (int i = node.min; i < node.max; ++i) {
          splits.push_back(prog_.size());
          prog_.push_back({Op::Split, 0, here() + 1, 0});
          if (!emit(body)) return false;
        }
        for (std::size_t s : splits) prog_[s].y = here();
        return true;
      }
      case Node::Begin:
        prog_.push_back({Op::Begin});
        return true;
      case Node::End:
        prog_.push_back({Op::End});
        return true;
      case Node::WordBoundary:
        prog_.push_back({Op::WordBoundary});
        return true;
      case Node::NotWordBoundary:
        prog_.push_back({Op::NotWordBoundary});
        return true;
    }
    return false;
  }

  std::vector<Inst> prog_;
  std::vector<RangeSet> classes_;
};

// ---------------------------------------------------------------------------------------
// Tokenizer.

enum class TokenType {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  Asterisk,
  End,
  InvalidChar
};

// The value leaves out the marker: "id" for ":id", the inside of the parentheses for a Regexp, the
// bare character for an escape. The index still points at the marker, which lets ConstructorParser
// cut components from the source with their syntax intact.
struct Token {
  TokenType type;
  std::size_t index;  // where the token starts in the input
  U32 value;
};

// Strict throws on malformed input, as pattern strings require. Lenient records an InvalidChar and
// goes on, which constructor strings need: the colon behind a scheme is followed by a slash and so
// starts no name.
enum class Policy { Strict, Lenient };

bool is_valid_name_code_point(char32_t c, bool first) {
  const auto cp = static_cast<UChar32>(c);
  if (first) return c == '$' || c == '_' || u_hasBinaryProperty(cp, UCHAR_ID_START);
  // Digits are allowed from the second character on, so ":v1" is a name while ":8080" is not, and
  // the colon before a port number stays a plain character for ConstructorParser.
  return c == '$' || c == 0x200C || c == 0x200D || u_hasBinaryProperty(cp, UCHAR_ID_CONTINUE);
}

// Reads from left to right. The helpers move i, so each branch has to finish with one of them or
// the loop would not advance. The result is never empty: an End token with an empty value, placed
// at the end of the input, closes it.
std::vector<Token> tokenize(U32View in, Policy policy) {
  std::vector<Token> out;
  std::size_t i = 0;
  const std::size_t n = in.size();
  auto add = [&](TokenType type, std::size_t next, std::size_t value_pos, std::size_t length) {
    out.push_back({type, i, U32(in.substr(value_pos, length))});
    i = next;
  };
  auto add_default = [&](TokenType type, std::size_t next, std::size_t value_pos) {
    add(type, next, value_pos, next - value_pos);
  };
  auto error = [&](std::size_t next, std::size_t value_pos) {
    if (policy == Policy::Strict) throw PatternError{};
    add_default(TokenType::InvalidChar, next, value_pos);
  };
  while (i < n) {
    const char32_t c = in[i];
    if (c == '*') {
      add_default(TokenType::Asterisk, i + 1, i);
    } else if (c == '+' || c == '?') {
      add_default(TokenType::OtherModifier, i + 1, i);
    } else if (c == '\\') {
      // A backslash at the very end has nothing to escape.
      if (i == n - 1) {
        error(i + 1, i);
      } else {
        add(TokenType::EscapedChar, i + 2, i + 1, 1);
      }
    } else if (c == '{') {
      add_default(TokenType::Open, i + 1, i);
    } else if (c == '}') {
      add_default(TokenType::Close, i + 1, i);
    } else if (c == ':') {
      const std::size_t start = i + 1;
      std::size_t pos = start;
      while (pos < n && is_valid_name_code_point(in[pos], pos == start)) ++pos;
      if (pos <= start) {
        error(start, i);
      } else {
        add(TokenType::Name, pos, start, pos - start);
      }
    } else if (c == '(') {
      // Looks for the matching parenthesis by counting depth; on success pos ends up just behind
      // it.
      std::size_t depth = 1;
      const std::size_t start = i + 1;
      std::size_t pos = start;
      bool bad = false;
      while (pos < n) {
        const char32_t rc = in[pos];
        std::size_t next = pos + 1;
        if (rc > 0x7F || (pos == start && rc == '?')) {
          bad = true;
          break;
        }
        // An escaped character is stepped over together with its backslash, so "\)" does not close
        // the group and "\(" does not open one.
        if (rc == '\\') {
          if (pos == n - 1 || in[next] > 0x7F) {
            bad = true;
            break;
          }
          pos = next + 1;
          continue;
        }
        if (rc == ')') {
          if (--depth == 0) {
            pos = next;
            break;
          }
        } else if (rc == '(') {
          ++depth;
          // Groups inside a regexp group must not capture: "(?" only.
          if (pos == n - 1 || in[next] != '?') {
            bad = true;
            break;
          }
        }
        pos = next;
      }
      // The group is invalid, unclosed or empty. Only its "(" becomes the bad token, and under
      // Lenient the scan resumes right behind it.
      if (bad || depth != 0 || pos - start - 1 == 0) {
        error(start, i);
      } else {
        add(TokenType::Regexp, pos, start, pos - start - 1);
      }
    } else {
      add_default(TokenType::Char, i + 1, i);
    }
  }
  add_default(TokenType::End, i, i);
  return out;
}

// ---------------------------------------------------------------------------------------
// Pattern strings.

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

// One piece of a parsed pattern. value holds fixed text or the source of a custom group and is
// empty for wildcards; name is empty only for fixed text. prefix and suffix are kept with the
// group so that a modifier covers them too: in "/:id?" the slash is optional along with the id.
struct Part {
  PartType type;
  U32 value;
  Modifier modifier;
  U32 name;
  U32 prefix;
  U32 suffix;
};

// delimiter is the character at which a named group without its own expression stops. prefix is
// the character that, written directly before a group, becomes part of it.
struct Options {
  std::optional<char32_t> delimiter;
  std::optional<char32_t> prefix;
};

const Options kDefaultOptions{};
const Options kHostnameOptions{U'.', std::nullopt};
const Options kPathnameOptions{U'/', U'/'};

using Encoder = std::function<U32(U32View)>;

// Makes text literal inside an expression: "a.b" becomes "a\.b". The slash is escaped too, so
// segment_wildcard_regexp writes the path delimiter as "\/".
U32 escape_regexp_string(U32View text) {
  U32 out;
  for (char32_t c : text) {
    if (U32View(U".+*?^${}()[]|/\\").find(c) != U32View::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Gives "[^\/]+?" for paths, "[^\.]+?" for host names and "[^]+?" without a delimiter, which takes
// any text that is not empty. PatternParser::add_part compares custom groups with this exact
// spelling.
U32 segment_wildcard_regexp(const Options& options) {
  U32 out = U"[^";
  if (options.delimiter) out += escape_regexp_string(U32(1, *options.delimiter));
  out += U"]+?";
  return out;
}

const U32 kFullWildcardRegexp = U".*";

// Turns a pattern string into parts. Literal characters gather in pending_ until a group, a
// modified brace group or the end forces them out through the encoder, which keeps parts_ in
// source order. Malformed input throws PatternError, from the constructor already when the
// tokenizer finds it. parse moves the parts out, so an object is good for one call.
class PatternParser {
 public:
  PatternParser(U32View input, const Options& options, Encoder encode)
      : tokens_(tokenize(input, Policy::Strict)),
        options_(options),
        encode_(std::move(encode)),
        segment_wildcard_(segment_wildcard_regexp(options)) {}

  std::vector<Part> parse() {
    while (index_ < tokens_.size()) {
      // One character is taken ahead because it may be the prefix of a group. In the path pattern
      // "/foo/:id" the slash before ":id" joins that group, while "/foo" stays ordinary text.
      const Token* char_token = try_consume(TokenType::Char);
      const Token* name_token = try_consume(TokenType::Name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token != nullptr || regexp_or_wildcard != nullptr) {
        U32 prefix = char_token != nullptr ? char_token->value : U32();
        // Only the option's own prefix character attaches to the group; any other is literal text
        // and goes back to the pending run. Host names have no such character, so in "a.:id" the
        // dot stays literal.
        if (!prefix.empty() && (!options_.prefix || prefix != U32(1, *options_.prefix))) {
          pending_ += prefix;
          prefix.clear();
        }
        flush_pending();
        const Token* modifier = try_consume_modifier();
        add_part(prefix, name_token, regexp_or_wildcard, U32(), modifier);
        continue;
      }
      const Token* fixed = char_token;
      if (fixed == nullptr) fixed = try_consume(TokenType::EscapedChar);
      if (fixed != nullptr) {
        pending_ += fixed->value;
        continue;
      }
      if (try_consume(TokenType::Open) != nullptr) {
        // Braces set prefix and suffix explicitly: "{-:id.txt}?" has prefix "-", name "id", suffix
        // ".txt" and modifier "?".
        U32 prefix = consume_text();
        const Token* name = try_consume(TokenType::Name);
        const Token* regexp = try_consume_regexp_or_wildcard(name);
        U32 suffix = consume_text();
        consume_required(TokenType::Close);
        const Token* modifier = try_consume_modifier();
        add_part(prefix, name, regexp, suffix, modifier);
        continue;
      }
      // Nothing else may start here, so the token must be End; a stray "}" or a modifier with
      // nothing before it throws.
      flush_pending();
      consume_required(TokenType::End);
    }
    return std::move(parts_);
  }

 private:
  // The returned pointer refers into tokens_, which does not change after construction, so it
  // stays valid throughout the parse.
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    if (const Token* t = try_consume(TokenType::OtherModifier)) return t;
    return try_consume(TokenType::Asterisk);
  }
  // After a name, "*" is left in place to serve as the modifier: ":id*" repeats the group, whereas
  // "*" alone is a wildcard. A custom expression is accepted in either case.
  const Token* try_consume_regexp_or_wildcard(const Token* name) {
    const Token* t = try_consume(TokenType::Regexp);
    if (name == nullptr && t == nullptr) t = try_consume(TokenType::Asterisk);
    return t;
  }
  void consume_required(TokenType type) {
    if (try_consume(type) == nullptr) throw PatternError{};
  }
  U32 consume_text() {
    U32 out;
    for (;;) {
      const Token* t = try_consume(TokenType::Char);
      if (t == nullptr) t = try_consume(TokenType::EscapedChar);
      if (t == nullptr) return out;
      out += t->value;
    }
  }
  // Encodes a whole run at once, since an encoder may need the context: the path "/a/../b" becomes
  // "/b" only if it arrives in one piece.
  void flush_pending() {
    if (pending_.empty()) return;
    U32 encoded = encode_(pending_);
    pending_.clear();
    parts_.push_back(
        {PartType::FixedText, std::move(encoded), Modifier::None, U32(), U32(), U32()});
  }

  void add_part(const U32& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                const U32& suffix, const Token* modifier_token) {
    Modifier modifier = Modifier::None;
    if (modifier_token != nullptr) {
      const char32_t m = modifier_token->value.front();
      modifier = m == '?'   ? Modifier::Optional
                 : m == '*' ? Modifier::ZeroOrMore
                            : Modifier::OneOrMore;
    }
    // Braces without a group or modifier only enclose text, so "a{b}c" remains the single run
    // "abc". There is no suffix to lose: with no group in between, the prefix has taken all the
    // text.
    if (name_token == nullptr && regexp_or_wildcard == nullptr && modifier == Modifier::None) {
      pending_ += prefix;
      return;
    }
    flush_pending();
    if (name_token == nullptr && regexp_or_wildcard == nullptr) {
      // "{}?" repeats nothing and adds no part.
      if (prefix.empty()) return;
      parts_.push_back({PartType::FixedText, encode_(prefix), modifier, U32(), U32(), U32()});
      return;
    }
    U32 regexp_value;
    if (regexp_or_wildcard == nullptr) {
      regexp_value = segment_wildcard_;
    } else if (regexp_or_wildcard->type == TokenType::Asterisk) {
      regexp_value = kFullWildcardRegexp;
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    PartType type = PartType::Regexp;
    // A custom group spelled just like a wildcard is treated as one, so "(.*)" equals "*". The
    // value is cleared because generate_regexp writes it anew from the type.
    if (regexp_value == segment_wildcard_) {
      type = PartType::SegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::FullWildcard;
      regexp_value.clear();
    }
    U32 name;
    if (name_token != nullptr) {
      name = name_token->value;
    } else {
      // Unnamed groups are called "0", "1" and so on. A written name cannot start with a digit, so
      // it never clashes with these.
      for (char c : std::to_string(next_numeric_name_++)) name.push_back(static_cast<char32_t>(c));
    }
    for (const Part& part : parts_) {
      if (part.name == name) throw PatternError{};  // duplicate group name
    }
    parts_.push_back({type, std::move(regexp_value), modifier, std::move(name), encode_(prefix),
                      encode_(suffix)});
  }

  std::vector<Token> tokens_;
  // Held by reference, so the options must outlive the parser; the ones used in this namespace are
  // constants.
  const Options& options_;
  Encoder encode_;
  U32 segment_wildcard_;
  std::vector<Part> parts_;
  U32 pending_;
  std::size_t index_ = 0;
  std::size_t next_numeric_name_ = 0;
};

U32View modifier_text(Modifier m) {
  switch (m) {
    case Modifier::Optional:
      return U"?";
    case Modifier::ZeroOrMore:
      return U"*";
    case Modifier::OneOrMore:
      return U"+";
    case Modifier::None:
      break;
  }
  return U"";
}

// Writes one anchored expression for all parts. The path pattern "/foo/:id?" yields
// "^\/foo(?:\/([^\/]+?))?$", which accepts "/foo" and "/foo/7" but not "/foo/". Group names are
// left out, as they do not affect whether a text matches.
U32 generate_regexp(const std::vector<Part>& parts, const Options& options) {
  U32 out = U"^";
  for (const Part& part : parts) {
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        out += escape_regexp_string(part.value);
      } else {
        out += U"(?:" + escape_regexp_string(part.value) + U")" + U32(modifier_text(part.modifier));
      }
      continue;
    }
    U32 value = part.value;
    if (part.type == PartType::SegmentWildcard) value = segment_wildcard_regexp(options);
    if (part.type == PartType::FullWildcard) value = kFullWildcardRegexp;
    const U32 modifier(modifier_text(part.modifier));
    // Without a modifier or with "?" the group occurs at most once, so the value can stand
    // directly in its parentheses.
    const bool single = part.modifier == Modifier::None || part.modifier == Modifier::Optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      out += single ? U"(" + value + U")" + modifier : U"((?:" + value + U")" + modifier + U")";
      continue;
    }
    const U32 prefix = escape_regexp_string(part.prefix);
    const U32 suffix = escape_regexp_string(part.suffix);
    if (single) {
      out += U"(?:" + prefix + U"(" + value + U")" + suffix + U")" + modifier;
      continue;
    }
    // Repetitions are separated by suffix and prefix together. The path pattern "/:id+" gives
    // "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))", so "/a/b" matches with the slash required between
    // the two. For "*" the whole is made optional below, which admits no occurrence at all.
    out += U"(?:" + prefix + U"((?:" + value + U")(?:" + suffix + prefix + U"(?:" + value +
           U"))*)" + suffix + U")";
    if (part.modifier == Modifier::ZeroOrMore) out += U"?";
  }
  out += U"$";
  return out;
}

// Runs the full chain for one component: parts, expression, program. An expression the engine
// refuses is reported by the same exception as a malformed pattern, so the callers have one
// failure to deal with.
Regex compile_component(U32View input, const Encoder& encode, const Options& options) {
  const std::vector<Part> parts = PatternParser(input, options, encode).parse();
  auto regex = Regex::compile(generate_regexp(parts, options));
  // Reached for custom groups with unsupported syntax, such as look-ahead, and for programs over
  // the size limit.
  if (!regex) throw PatternError{};
  return std::move(*regex);
}

// ---------------------------------------------------------------------------------------
// Canonicalisation of pattern text, as the URL parser would write each component.

U32 ascii_to_u32(std::string_view text) { return U32(text.begin(), text.end()); }

// The URL parser drops ASCII tabs and newlines from its input before anything else.
U32 without_tab_or_newline(U32View value) {
  U32 out;
  for (char32_t c : value) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

U32 percent_encoded(U32View value, url::detail::EncodeSet set) {
  std::string out;
  for (char32_t c : value) url::detail::percent_encode_append(out, c, set);
  return ascii_to_u32(out);
}

// Lets the URL parser judge the scheme by putting it before a dummy host, so "HTTPS" comes back as
// "https" and text that makes no valid URL throws.
U32 canonicalize_protocol(U32View value) {
  if (value.empty()) return U32();
  auto parsed = url::parse(to_utf8(value) + "://dummy.invalid/");
  if (!parsed) throw PatternError{};
  return ascii_to_u32(parsed->scheme());
}

U32 canonicalize_userinfo(U32View value) {
  return percent_encoded(value, url::detail::EncodeSet::userinfo);
}

// The host state of a special URL with the hostname state override.
U32 canonicalize_hostname(U32View raw) {
  if (raw.empty()) return U32();
  const U32 value = without_tab_or_newline(raw);
  bool inside_brackets = false;
  std::size_t end = 0;
  // Finds where the host ends. A colon outside brackets would start a port, which has no place in
  // a host name; inside brackets it belongs to an IPv6 address. A slash, "?", "#" or backslash
  // ends the host, and the rest is ignored.
  for (; end < value.size(); ++end) {
    const char32_t c = value[end];
    if (c == ':' && !inside_brackets) throw PatternError{};
    if (c == '/' || c == '?' || c == '#' || c == '\\') break;
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
  }
  // The text was not empty, yet no host came before the delimiter.
  if (end == 0) throw PatternError{};
  auto host = url::detail::parse_host(U32View(value).substr(0, end), false);
  if (!host) throw PatternError{};
  return ascii_to_u32(host->text);
}

// Handles pieces of a bracketed address, which need not be a complete host and so cannot go
// through the host parser. Only the alphabet is checked, and the hex digits are put in lower case.
U32 canonicalize_ipv6_hostname(U32View value) {
  U32 out;
  for (char32_t c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') throw PatternError{};
    out.push_back(c >= 'A' && c <= 'F' ? c + ('a' - 'A') : c);
  }
  return out;
}

// The port state with a state override: leading digits count, the rest is ignored.
U32 canonicalize_port(U32View value, std::optional<std::string_view> protocol) {
  if (value.empty()) return U32();
  // "0080" gives "80", "80abc" gives "80", and "abc" gives an empty port. The limit is checked
  // after each digit, so port stays small enough for the next multiplication.
  std::uint32_t port = 0;
  std::size_t digits = 0;
  for (char32_t c : value) {
    if (c == '\t' || c == '\n' || c == '\r') continue;  // dropped by the URL parser
    if (c < '0' || c > '9') break;
    port = port * 10 + (c - '0');
    if (port > 65535) throw PatternError{};
    ++digits;
  }
  if (digits == 0) return U32();
  if (protocol && url::default_port(*protocol) == port) return U32();
  return ascii_to_u32(std::to_string(port));
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

// A dot may also be written as "%2e" in either case, so "%2E." counts as two dots. Only the letter
// E needs lowering for the comparison.
bool is_double_dot(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) {
    if (c == 'E') c = 'e';
  }
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// The path state of a special URL with the path start state override.
U32 canonicalize_pathname(U32View raw) {
  if (raw.empty()) return U32();
  const U32 value = without_tab_or_newline(raw);
  const bool leading_slash = value.front() == '/';
  // Text in the middle of a pattern may lack the leading slash that the loop expects. "/-" is put
  // in front and cut off at the end: "foo" runs as "/-foo" and comes back as "foo". The "-" also
  // keeps a piece that starts with dots, such as "..", from being taken for a dot segment.
  U32 input = leading_slash ? U32() : U32(U"/-");
  input += value;
  std::vector<std::string> path;
  std::string buffer;
  // The path start state consumes the first "/" (or "\").
  for (std::size_t i = 1; i <= input.size(); ++i) {
    const bool at_end = i == input.size();
    const char32_t c = at_end ? 0 : input[i];
    if (at_end || c == '/' || c == '\\') {
      // Two dots remove the previous segment, if there is one. At the end of the path an empty
      // segment is added so that the slash survives: "/a/.." becomes "/" and "/a/." becomes "/a/".
      if (is_double_dot(buffer)) {
        if (!path.empty()) path.pop_back();
        if (at_end) path.emplace_back();
      } else if (is_single_dot(buffer)) {
        if (at_end) path.emplace_back();
      } else {
        path.push_back(buffer);
      }
      buffer.clear();
    } else {
      url::detail::percent_encode_append(buffer, c, url::detail::EncodeSet::path);
    }
  }
  std::string out;
  for (const std::string& segment : path) out += "/" + segment;
  if (!leading_slash) out.erase(0, 2);
  return ascii_to_u32(out);
}

U32 canonicalize_opaque_pathname(U32View raw) {
  const U32 value = without_tab_or_newline(raw);
  // Without either character end is npos, and substr keeps the whole text.
  const auto end = value.find_first_of(U"?#");
  return percent_encoded(U32View(value).substr(0, end), url::detail::EncodeSet::c0_control);
}

U32 canonicalize_search(U32View raw) {
  return percent_encoded(without_tab_or_newline(raw), url::detail::EncodeSet::special_query);
}

U32 canonicalize_hash(U32View raw) {
  return percent_encoded(without_tab_or_newline(raw), url::detail::EncodeSet::fragment);
}

// Recognises a bracketed address written plainly, inside braces or with an escaped bracket; build
// uses this to choose the encoder for the host name.
bool is_ipv6_hostname_pattern(U32View p) {
  if (p.size() < 2) return false;
  return p[0] == '[' || ((p[0] == '{' || p[0] == '\\') && p[1] == '[');
}

// ---------------------------------------------------------------------------------------
// Constructor strings.

enum class Component { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };
using ComponentMap = std::map<Component, U32>;

// Cuts a full pattern into the source text of its components. It walks over lenient tokens with a
// state per component; when a delimiter shows that a component has ended, change_state stores its
// text. Where the meaning shows only later, the parser rewinds to component_start_ and reads the
// tokens again in another state. Components that never came up are missing from the result, and
// build fills them in.
class ConstructorParser {
 public:
  explicit ConstructorParser(U32View input)
      : input_(input), tokens_(tokenize(input, Policy::Lenient)) {}

  ComponentMap parse() {
    while (index_ < tokens_.size()) {
      // The default step is one token. change_state and the rewinds set it to 0, as they have
      // placed index_ themselves and the token there must still be examined.
      increment_ = 1;
      if (tokens_[index_].type == TokenType::End) {
        // The end came without a scheme's colon, so the text is relative. It is read again as a
        // hash, a search or a path, depending on its first character.
        if (state_ == State::Init) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::Hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::Search, 1);
          } else {
            change_state(State::Pathname, 0);
          }
          index_ += increment_;
          continue;
        }
        // Neither "@" nor a delimiter followed the authority's start, so all of it is the host; it
        // is scanned again for a port.
        if (state_ == State::Authority) {
          rewind_and_set(State::Hostname);
          index_ += increment_;
          continue;
        }
        change_state(State::Done, 0);
        break;
      }
      // Text in braces is passed over without looking for delimiters, so a colon or slash inside a
      // group does not end a component.
      if (tokens_[index_].type == TokenType::Open) {
        ++group_depth_;
        index_ += increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (tokens_[index_].type == TokenType::Close) --group_depth_;
        index_ += increment_;
        continue;
      }
      step();
      index_ += increment_;
    }
    // A host without a port means the default port, whose text in a parsed URL is empty. Left
    // absent, the port would be filled with "*" by build and match any.
    if (result_.count(Component::Hostname) != 0 && result_.count(Component::Port) == 0) {
      result_[Component::Port] = U32();
    }
    return std::move(result_);
  }

 private:
  enum class State {
    Init,
    Protocol,
    Authority,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
    Done
  };

  void step() {
    switch (state_) {
      case State::Init:
        // The colon proves that there is a scheme. The rewind goes back to the start, and the
        // Protocol state then stops at this same colon and stores the text before it.
        if (is_char(index_, ':')) rewind_and_set(State::Protocol);
        break;
      case State::Protocol:
        if (is_char(index_, ':')) {
          compute_protocol_matches_special_scheme();
          State next = State::Pathname;
          // Skips the colon alone, or the colon and both slashes. A special scheme is followed by
          // an authority even without slashes; any other then goes straight to its path, as in
          // "data:text".
          std::size_t skip = 1;
          if (is_char(index_ + 1, '/') && is_char(index_ + 2, '/')) {
            next = State::Authority;
            skip = 3;
          } else if (protocol_is_special_) {
            next = State::Authority;
          }
          change_state(next, skip);
        }
        break;
      case State::Authority:
        // Whether user information is present shows only at an "@" before the first "/", "?" or
        // "#". Either way the text is read again, now in the right state.
        if (is_char(index_, '@')) {
          rewind_and_set(State::Username);
        } else if (is_char(index_, '/') || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set(State::Hostname);
        }
        break;
      case State::Username:
        if (is_char(index_, ':')) {
          change_state(State::Password, 1);
        } else if (is_char(index_, '@')) {
          change_state(State::Hostname, 1);
        }
        break;
      case State::Password:
        if (is_char(index_, '@')) change_state(State::Hostname, 1);
        break;
      case State::Hostname:
        // Colons inside brackets belong to an IPv6 address; only one outside them starts the port.
        if (is_char(index_, '[')) {
          ++ipv6_depth_;
        } else if (is_char(index_, ']')) {
          if (ipv6_depth_ > 0) --ipv6_depth_;
        } else if (is_char(index_, ':') && ipv6_depth_ == 0) {
          change_state(State::Port, 1);
        } else if (is_char(index_, '/')) {
          // Skips nothing, because the slash is part of the path, whereas ":", "?" and "#" are
          // separators and are stepped over.
          change_state(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Port:
        if (is_char(index_, '/')) {
          change_state(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Pathname:
        if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Search:
        if (is_hash_prefix()) change_state(State::Hash, 1);
        break;
      case State::Hash:
      case State::Done:
        break;
    }
  }

  static std::optional<Component> component_of(State s) {
    switch (s) {
      case State::Protocol:
        return Component::Protocol;
      case State::Username:
        return Component::Username;
      case State::Password:
        return Component::Password;
      case State::Hostname:
        return Component::Hostname;
      case State::Port:
        return Component::Port;
      case State::Pathname:
        return Component::Pathname;
      case State::Search:
        return Component::Search;
      case State::Hash:
        return Component::Hash;
      default:
        return std::nullopt;
    }
  }

  void change_state(State next, std::size_t skip) {
    // The text runs up to index_, so it must be cut before index_ and component_start_ move below.
    if (auto component = component_of(state_)) result_[*component] = make_component_string();
    // Components passed over get a definite value. When a host is followed directly by "?", the
    // path becomes "/" for a special scheme and empty otherwise; when it is followed by "#", the
    // search becomes empty too. Nothing is filled in on the way to Done, so what is missing at the
    // end of the pattern stays open and later becomes "*".
    if (state_ != State::Init && next != State::Done) {
      const bool before_host = state_ == State::Protocol || state_ == State::Authority ||
                               state_ == State::Username || state_ == State::Password;
      const bool before_path = before_host || state_ == State::Hostname || state_ == State::Port;
      if (before_host &&
          (next == State::Port || next == State::Pathname || next == State::Search ||
           next == State::Hash) &&
          result_.count(Component::Hostname) == 0) {
        result_[Component::Hostname] = U32();
      }
      if (before_path && (next == State::Search || next == State::Hash) &&
          result_.count(Component::Pathname) == 0) {
        result_[Component::Pathname] = protocol_is_special_ ? U32(U"/") : U32();
      }
      if ((before_path || state_ == State::Pathname) && next == State::Hash &&
          result_.count(Component::Search) == 0) {
        result_[Component::Search] = U32();
      }
    }
    state_ = next;
    index_ += skip;
    component_start_ = index_;
    increment_ = 0;
  }

  void rewind() {
    index_ = component_start_;
    increment_ = 0;
  }
  void rewind_and_set(State s) {
    rewind();
    state_ = s;
  }

  // Looking past the end gives the End token, whose empty value matches no character, so step can
  // look two tokens ahead without a bounds check.
  const Token& safe_token(std::size_t i) const {
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }

  bool is_char(std::size_t i, char32_t value) const {
    const Token& t = safe_token(i);
    if (t.value.size() != 1 || t.value.front() != value) return false;
    return t.type == TokenType::Char || t.type == TokenType::EscapedChar ||
           t.type == TokenType::InvalidChar;
  }

  // A "?" can be a separator or a modifier, and the token before it decides. After a name, a
  // group, a closing brace or "*" it is a modifier, so "/:id?" goes on as a path; in "/a?b" it
  // follows a plain character and starts the search. An escaped "\?" starts it as well.
  bool is_search_prefix() const {
    if (is_char(index_, '?')) return true;
    const Token& t = tokens_[index_];
    if (t.value != U"?") return false;
    if (index_ == 0) return true;
    const TokenType previous = safe_token(index_ - 1).type;
    return !(previous == TokenType::Name || previous == TokenType::Regexp ||
             previous == TokenType::Close || previous == TokenType::Asterisk);
  }

  bool is_hash_prefix() const { return is_char(index_, '#'); }

  // Cuts the original input by token offsets instead of joining token values, which would lose the
  // colons, parentheses and backslashes that PatternParser needs.
  U32 make_component_string() const {
    const std::size_t end = tokens_[index_].index;
    const std::size_t start = safe_token(component_start_).index;
    return U32(input_.substr(start, end - start));
  }

  // The scheme may itself be a pattern, so it is compiled and tried on each special scheme:
  // "http{s}?" matches two of them and counts as special. A malformed scheme throws from here.
  void compute_protocol_matches_special_scheme() {
    const Regex protocol =
        compile_component(make_component_string(), canonicalize_protocol, kDefaultOptions);
    protocol_is_special_ = false;
    for (U32View scheme : {U"ftp", U"file", U"http", U"https", U"ws", U"wss"}) {
      if (protocol.matches(scheme)) protocol_is_special_ = true;
    }
  }

  // A view, so the input must outlive the parser; build keeps the decoded string in a local
  // variable for that.
  U32View input_;
  std::vector<Token> tokens_;
  ComponentMap result_;
  std::size_t index_ = 0;
  std::size_t increment_ = 1;
  std::size_t component_start_ = 0;
  std::size_t group_depth_ = 0;
  std::size_t ipv6_depth_ = 0;
  bool protocol_is_special_ = false;
  State state_ = State::Init;
};

}  // namespace

// One compiled expression per URL component. All eight must match, and a copy of the struct is a
// full copy of the programs.
struct UrlPattern::Impl {
  Regex protocol;
  Regex username;
  Regex password;
  Regex hostname;
  Regex port;
  Regex pathname;
  Regex search;
  Regex hash;
};

namespace {

// Splits the source into components, settles defaults, then compiles each with the encoder and
// options that suit it. Throws PatternError on any failure. With widen_empty, a pattern that names
// just an origin covers every page of it.
UrlPattern::Impl build(std::string_view source, bool widen_empty) {
  const U32 input = to_u32(source);
  ComponentMap init = ConstructorParser(input).parse();
  if (init.count(Component::Protocol) == 0) throw PatternError{};  // no base URL to take it from
  U32& protocol = init[Component::Protocol];
  if (!protocol.empty() && protocol.back() == ':') protocol.pop_back();
  if (auto it = init.find(Component::Search);
      it != init.end() && !it->second.empty() && it->second.front() == '?') {
    it->second.erase(0, 1);
  }
  if (auto it = init.find(Component::Hash);
      it != init.end() && !it->second.empty() && it->second.front() == '#') {
    it->second.erase(0, 1);
  }
  // An empty path, search or hash, or the path "/", becomes "*". This comes before absent
  // components are filled in, so only those present in the map are looked at here; the result for
  // both kinds is the same.
  if (widen_empty) {
    for (Component c : {Component::Pathname, Component::Search, Component::Hash}) {
      auto it = init.find(c);
      if (it != init.end() &&
          (it->second.empty() || (c == Component::Pathname && it->second == U"/"))) {
        it->second = U"*";
      }
    }
  }
  // Fills only the components that are absent; one that is present but empty stays empty and
  // matches only an empty value. A pattern ending after the host therefore accepts any path,
  // search and hash, and any user information.
  for (Component c :
       {Component::Protocol, Component::Username, Component::Password, Component::Hostname,
        Component::Port, Component::Pathname, Component::Search, Component::Hash}) {
    init.try_emplace(c, U"*");
  }
  // A parsed URL shows its scheme's default port as empty, so a pattern with https and port 443
  // would never match unless the port were cleared. The protocol text is looked up literally here,
  // not matched as an expression.
  const std::string protocol_text = to_utf8(init[Component::Protocol]);
  if (auto port = url::default_port(protocol_text);
      port && url::is_special_scheme(protocol_text) &&
      to_utf8(init[Component::Port]) == std::to_string(*port)) {
    init[Component::Port].clear();
  }

  Regex protocol_re =
      compile_component(init[Component::Protocol], canonicalize_protocol, kDefaultOptions);
  Regex username_re =
      compile_component(init[Component::Username], canonicalize_userinfo, kDefaultOptions);
  Regex password_re =
      compile_component(init[Component::Password], canonicalize_userinfo, kDefaultOptions);
  // The reference stays valid, as std::map does not move its entries.
  const U32& hostname = init[Component::Hostname];
  Regex hostname_re =
      is_ipv6_hostname_pattern(hostname)
          ? compile_component(hostname, canonicalize_ipv6_hostname, kHostnameOptions)
          : compile_component(hostname, canonicalize_hostname, kHostnameOptions);
  // No protocol is passed, since the default port has been dealt with above.
  Regex port_re = compile_component(
      init[Component::Port], [](U32View v) { return canonicalize_port(v, std::nullopt); },
      kDefaultOptions);
  // Decides how the path is read. For a special scheme it is a list of segments, dots are resolved
  // and ":id" stops at a slash; otherwise it is opaque text, and ":id" takes any characters.
  bool special = false;
  for (U32View scheme : {U"ftp", U"file", U"http", U"https", U"ws", U"wss"}) {
    if (protocol_re.matches(scheme)) special = true;
  }
  Regex pathname_re = special ? compile_component(init[Component::Pathname], canonicalize_pathname,
                                                  kPathnameOptions)
                              : compile_component(init[Component::Pathname],
                                                  canonicalize_opaque_pathname, kDefaultOptions);
  Regex search_re =
      compile_component(init[Component::Search], canonicalize_search, kDefaultOptions);
  Regex hash_re = compile_component(init[Component::Hash], canonicalize_hash, kDefaultOptions);
  return UrlPattern::Impl{std::move(protocol_re), std::move(username_re), std::move(password_re),
                          std::move(hostname_re), std::move(port_re),     std::move(pathname_re),
                          std::move(search_re),   std::move(hash_re)};
}

}  // namespace

// Turns PatternError into an empty result, so it does not leave this file; other exceptions, such
// as a failed allocation, pass through.
std::optional<UrlPattern> UrlPattern::compile(std::string_view source) {
  try {
    return UrlPattern(std::make_unique<Impl>(build(source, false)));
  } catch (const PatternError&) {
    return std::nullopt;
  }
}

std::optional<UrlPattern> UrlPattern::compile_origin(std::string_view source) {
  try {
    return UrlPattern(std::make_unique<Impl>(build(source, true)));
  } catch (const PatternError&) {
    return std::nullopt;
  }
}

// The URL is parsed first, so it is compared in the same canonical form the encoders gave the
// pattern; text that is no valid URL matches nothing. A missing query or fragment is treated like
// an empty one.
bool UrlPattern::matches(std::string_view input) const {
  const auto parsed = url::parse(input);
  if (!parsed) return false;
  return impl_->protocol.matches(to_u32(parsed->scheme())) &&
         impl_->username.matches(to_u32(parsed->username())) &&
         impl_->password.matches(to_u32(parsed->password())) &&
         impl_->hostname.matches(to_u32(parsed->hostname())) &&
         impl_->port.matches(to_u32(parsed->port())) &&
         impl_->pathname.matches(to_u32(parsed->pathname())) &&
         impl_->search.matches(to_u32(parsed->query().value_or(""))) &&
         impl_->hash.matches(to_u32(parsed->fragment().value_or("")));
}

// Takes over a finished Impl, so a pattern that exists has all its components compiled.
UrlPattern::UrlPattern(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Copies the programs, so the two patterns share nothing. The source must own an Impl; after being
// moved from, a pattern can only be assigned to or destroyed.
UrlPattern::UrlPattern(const UrlPattern& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
UrlPattern& UrlPattern::operator=(const UrlPattern& other) {
  // The new Impl is complete before the old one is released, so an exception while copying leaves
  // this pattern unchanged.
  if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
  return *this;
}
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
// Defined here, where Impl is complete, because destroying a unique_ptr needs the full type.
UrlPattern::~UrlPattern() = default;

}  // namespace ostel::fw
