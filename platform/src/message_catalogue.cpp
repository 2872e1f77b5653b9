/*
 * Loads a compiled gettext catalogue and answers translation lookups from it. LoadBytes checks the
 * header, walks the original and translation string tables, splits each translation into its
 * plural forms and stores them, with wide copies, keyed by the singular text. The header entry's
 * Plural-Forms line is parsed by RuleParser into a Node tree, which Eval walks for a count. The
 * Find calls read the stored entries, and FindPlural picks a form through PluralIndex. Each load
 * first clears all earlier state.
 */
#include "platform/message_catalogue.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/encoding.h"

namespace platform {

// ---- plural expressions ----------------------------------------------------

struct PluralRule::Node {
  // Number uses value, Variable stands for n, Not uses a, Binary uses op with a and b, and
  // Conditional uses a as the condition, b as the true branch and c as the false branch.
  enum Kind { Number, Variable, Not, Binary, Conditional } kind = Number;
  unsigned long value = 0;
  std::string op;
  std::unique_ptr<Node> a, b, c;
};

namespace {

using Node = PluralRule::Node;
// Depth grows only through parentheses, "!" and the branches of "?:", so input nested deeper than
// this makes the parse return null rather than recurse without bound.
constexpr int kMaxNesting = 64;  // a real rule nests a handful of levels

class RuleParser {
 public:
  explicit RuleParser(std::string_view text) : text_(text) {}

  // The whole text must be consumed, so trailing junk such as "n != 1 x" makes the parse fail.
  std::unique_ptr<Node> ParseAll() {
    auto node = Conditional(0);
    SkipSpace();
    if (!node || pos_ != text_.size()) return nullptr;
    return node;
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n')) ++pos_;
  }
  // Skips leading whitespace itself, so callers need not. A match moves pos_ past the token, and a
  // failed match leaves pos_ only past the whitespace.
  bool Take(std::string_view token) {
    SkipSpace();
    if (text_.substr(pos_, token.size()) != token) return false;
    // "<" must not take the first half of "<=", nor "!" of "!=".
    if (token.size() == 1 && pos_ + 1 < text_.size() && text_[pos_ + 1] == '=' && strchr("<>!=", token[0]))
      return false;
    pos_ += token.size();
    return true;
  }
  // A null operand yields null, which ends the caller's operator loop and spreads the failure
  // upward.
  static std::unique_ptr<Node> Make(std::string op, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
    if (!a || !b) return nullptr;
    auto node = std::make_unique<Node>();
    node->kind = Node::Binary;
    node->op = std::move(op);
    node->a = std::move(a);
    node->b = std::move(b);
    return node;
  }

  // The false branch recurses into Conditional, so "a ? b : c ? d : e" groups as a ? b : (c ? d :
  // e).
  std::unique_ptr<Node> Conditional(int depth) {
    if (depth > kMaxNesting) return nullptr;
    auto condition = Binary(0, depth);
    if (!condition || !Take("?")) return condition;
    auto yes = Conditional(depth + 1);
    if (!yes || !Take(":")) return nullptr;
    auto no = Conditional(depth + 1);
    if (!no) return nullptr;
    auto node = std::make_unique<Node>();
    node->kind = Node::Conditional;
    node->a = std::move(condition);
    node->b = std::move(yes);
    node->c = std::move(no);
    return node;
  }

  // Binary operators by precedence, loosest first.
  std::unique_ptr<Node> Binary(size_t level, int depth) {
    // Each level takes its operands from the next, tighter level and loops, so operators group
    // left to right: "n - 1 - 2" becomes (n - 1) - 2.
    static const std::vector<std::vector<std::string_view>> kLevels = {
        {"||"}, {"&&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"+", "-"}, {"*", "/", "%"}};
    if (level == kLevels.size()) return Unary(depth);
    auto left = Binary(level + 1, depth);
    while (left) {
      std::string_view found;
      for (std::string_view op : kLevels[level])
        if (Take(op)) {
          found = op;
          break;
        }
      // No operator of this level follows, so the chain at this level is complete.
      if (found.empty()) break;
      left = Make(std::string(found), std::move(left), Binary(level + 1, depth));
    }
    return left;
  }

  std::unique_ptr<Node> Unary(int depth) {
    if (depth > kMaxNesting) return nullptr;
    SkipSpace();
    // In this position "!=" is refused by Take, so only a plain "!" starts a negation.
    if (Take("!")) {
      auto inner = Unary(depth + 1);
      if (!inner) return nullptr;
      auto node = std::make_unique<Node>();
      node->kind = Node::Not;
      node->a = std::move(inner);
      return node;
    }
    if (Take("(")) {
      auto inner = Conditional(depth + 1);
      if (!inner || !Take(")")) return nullptr;
      return inner;
    }
    SkipSpace();
    // Only a lone 'n' is a variable; in "nx" the 'x' is left over and ParseAll fails.
    if (pos_ < text_.size() && text_[pos_] == 'n') {
      ++pos_;
      auto node = std::make_unique<Node>();
      node->kind = Node::Variable;
      return node;
    }
    if (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      auto node = std::make_unique<Node>();
      // Digits stop being read once the value reaches 100000000, so the value cannot overflow. A
      // ten-digit number such as 1000000000 leaves its last digit unread, and the parse then
      // fails.
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && node->value < 100000000)
        node->value = node->value * 10 + static_cast<unsigned long>(text_[pos_++] - '0');
      return node;
    }
    return nullptr;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// All arithmetic is unsigned and wraps, so 0 - 1 gives the largest unsigned long. Comparisons and
// "!" yield 0 or 1, and "||" and "&&" evaluate b only when a does not already decide the result.
unsigned long Eval(const Node& node, unsigned long n) {
  switch (node.kind) {
    case Node::Number: return node.value;
    case Node::Variable: return n;
    case Node::Not: return Eval(*node.a, n) ? 0 : 1;
    case Node::Conditional: return Eval(*node.a, n) ? Eval(*node.b, n) : Eval(*node.c, n);
    case Node::Binary: break;
  }
  const unsigned long a = Eval(*node.a, n);
  if (node.op == "||") return a || Eval(*node.b, n);
  if (node.op == "&&") return a && Eval(*node.b, n);
  const unsigned long b = Eval(*node.b, n);
  if (node.op == "==") return a == b;
  if (node.op == "!=") return a != b;
  if (node.op == "<") return a < b;
  if (node.op == ">") return a > b;
  if (node.op == "<=") return a <= b;
  if (node.op == ">=") return a >= b;
  if (node.op == "+") return a + b;
  if (node.op == "-") return a - b;
  if (node.op == "*") return a * b;
  if (node.op == "/") return b ? a / b : 0;  // a broken rule picks the first form, it never traps
  if (node.op == "%") return b ? a % b : 0;
  return 0;
}

// Reads four bytes at any alignment. The caller must make sure at + 4 does not pass the end of
// bytes.
uint32_t ReadWord(const std::string& bytes, size_t at, bool swap) {
  uint32_t v;
  memcpy(&v, bytes.data() + at, 4);
  return swap ? __builtin_bswap32(v) : v;
}

// "Plural-Forms: nplurals=2; plural=(n != 1);" out of the header entry.
void ReadPluralForms(const std::string& header, unsigned long* count, std::string* expression) {
  // If the line or a field is missing, count and expression are left as they were.
  size_t at = header.find("Plural-Forms:");
  if (at == std::string::npos) return;
  std::string line = header.substr(at, header.find('\n', at) - at);
  size_t np = line.find("nplurals=");
  if (np != std::string::npos) *count = strtoul(line.c_str() + np + 9, nullptr, 10);
  // For "nplurals=2; plural=(n != 1);" the search starts after "nplurals=", and the text is cut at
  // its last ';', which leaves "(n != 1)".
  size_t pl = line.find("plural=", np == std::string::npos ? 0 : np + 9);
  if (pl == std::string::npos) return;
  std::string rule = line.substr(pl + 7);
  if (size_t semi = rule.rfind(';'); semi != std::string::npos) rule.resize(semi);
  *expression = rule;
}

}  // namespace

PluralRule::PluralRule(std::unique_ptr<Node> root) : root_(std::move(root)) {}
PluralRule::~PluralRule() = default;

// Returns null for any syntax error, so a rule object always holds a non-null root for Evaluate.
std::unique_ptr<PluralRule> PluralRule::Parse(std::string_view expression) {
  auto root = RuleParser(expression).ParseAll();
  if (!root) return nullptr;
  return std::unique_ptr<PluralRule>(new PluralRule(std::move(root)));
}

unsigned long PluralRule::Evaluate(unsigned long n) const { return Eval(*root_, n); }

// ---- the catalogue -----------------------------------------------------------

MessageCatalogue::MessageCatalogue() = default;
MessageCatalogue::~MessageCatalogue() = default;

// Reads the whole file in binary mode. If LoadBytes fails, its message gets the path in front.
bool MessageCatalogue::Load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be opened";
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (LoadBytes(bytes.str(), error)) return true;
  if (error) *error = path + ": " + *error;
  return false;
}

// fail clears entries_, and plural_ and pluralCount_ were already reset, so a failed load leaves
// an empty catalogue with the default rule.
bool MessageCatalogue::LoadBytes(std::string bytes, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    entries_.clear();
    return false;
  };
  entries_.clear();
  plural_.reset();
  pluralCount_ = 2;
  // The fixed header takes 28 bytes, but only the first five words are read here.
  if (bytes.size() < 28) return fail("too short for a catalogue");
  uint32_t magic;
  memcpy(&magic, bytes.data(), 4);
  bool swap;
  // The magic number is read in host order. Its byte-reversed value means the file was written in
  // the other byte order, so every later word is swapped.
  if (magic == 0x950412deu) swap = false;
  else if (magic == 0xde120495u) swap = true;
  else return fail("not a compiled catalogue (bad magic number)");
  // The upper 16 bits hold the major revision; only 0 and 1 are accepted.
  if ((ReadWord(bytes, 4, swap) >> 16) > 1) return fail("unknown catalogue revision");
  // The fields are widened to 64 bits so that count * 8 and offset + length cannot wrap. A count
  // of 0xFFFFFFFF times 8 stays exact and fails the bounds check.
  const uint64_t count = ReadWord(bytes, 8, swap);
  const uint64_t originals = ReadWord(bytes, 12, swap);
  const uint64_t translations = ReadWord(bytes, 16, swap);
  const uint64_t size = bytes.size();
  // Each table holds count descriptors of 8 bytes each, a length followed by an offset.
  if (originals + count * 8 > size || translations + count * 8 > size) return fail("string tables outside the file");

  auto text = [&](uint64_t table, uint64_t i, std::string* out) {
    const uint64_t length = ReadWord(bytes, table + i * 8, swap);
    const uint64_t offset = ReadWord(bytes, table + i * 8 + 4, swap);
    if (offset + length >= size) return false;  // the terminating 0 must be inside too
    out->assign(bytes.data() + offset, length);
    return true;
  };
  std::string header;
  for (uint64_t i = 0; i < count; ++i) {
    std::string original, translation;
    if (!text(originals, i, &original) || !text(translations, i, &translation))
      return fail("a string outside the file");
    // The entry with the empty original is the header. Its translation carries metadata such as
    // Plural-Forms, and a later empty original replaces an earlier one.
    if (original.empty()) {
      header = translation;
      continue;
    }
    if (original.find('\004') != std::string::npos) continue;  // texts with a context: the product has none
    Entry entry;
    size_t start = 0;
    // "one\0many" gives {"one", "many"}. A trailing 0 byte adds an empty final form, and there is
    // always at least one form.
    while (true) {  // forms are separated by 0 bytes
      size_t end = translation.find('\0', start);
      entry.forms.push_back(translation.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // A single empty translation is not stored, so lookups return null and the caller keeps the
    // original text.
    if (entry.forms.size() == 1 && entry.forms[0].empty()) continue;  // untranslated
    for (const std::string& form : entry.forms) entry.wide.push_back(Utf8ToWide(form));
    // A plural original is stored as singular, a 0 byte, then the plural, so the key is the part
    // before the first 0 byte.
    const std::string singular = original.substr(0, original.find('\0'));
    // emplace does not overwrite, so when two entries share a singular the first one is kept.
    entries_.emplace(singular, std::move(entry));
  }
  std::string rule;
  ReadPluralForms(header, &pluralCount_, &rule);
  // A rule that fails to parse leaves plural_ null, and PluralIndex then uses the n != 1 default.
  if (!rule.empty()) plural_ = PluralRule::Parse(rule);
  // "nplurals=0", or a value strtoul cannot read, becomes 1, so PluralIndex then always returns 0.
  if (pluralCount_ == 0) pluralCount_ = 1;
  return true;
}

unsigned long MessageCatalogue::PluralIndex(unsigned long n) const {
  // An index the rule puts out of range falls back to 0. For example, with nplurals=2 a result of
  // 5 gives the first form.
  unsigned long index = plural_ ? plural_->Evaluate(n) : (n != 1 ? 1 : 0);
  return index < pluralCount_ ? index : 0;
}

// The returned pointer stays valid only until the next Load or LoadBytes clears entries_.
const MessageCatalogue::Entry* MessageCatalogue::Lookup(std::string_view msgid) const {
  auto it = entries_.find(std::string(msgid));
  return it == entries_.end() ? nullptr : &it->second;
}

const std::string* MessageCatalogue::Find(std::string_view msgid) const {
  const Entry* entry = Lookup(msgid);
  return entry ? &entry->forms[0] : nullptr;
}

const std::wstring* MessageCatalogue::FindWide(std::string_view msgid) const {
  const Entry* entry = Lookup(msgid);
  return entry ? &entry->wide[0] : nullptr;
}

const std::string* MessageCatalogue::FindPlural(std::string_view msgid, unsigned long n) const {
  const Entry* entry = Lookup(msgid);
  if (!entry) return nullptr;
  const unsigned long index = PluralIndex(n);
  // A translation may have fewer forms than nplurals, so an index past its forms falls back to the
  // first one.
  return index < entry->forms.size() ? &entry->forms[index] : &entry->forms[0];
}

const std::wstring* MessageCatalogue::FindPluralWide(std::string_view msgid, unsigned long n) const {
  const Entry* entry = Lookup(msgid);
  if (!entry) return nullptr;
  const unsigned long index = PluralIndex(n);
  return index < entry->wide.size() ? &entry->wide[index] : &entry->wide[0];
}

}  // namespace platform
