// One compiled gettext catalogue (a .mo file), read by the product itself:
// glibc's gettext only works for locales installed on the machine, and a
// user whose language is not installed must still get the English texts.
//
//   MessageCatalogue c;
//   if (c.Load(dir + "/locale/en/LC_MESSAGES/lumora.mo", &error)) ...
//   c.Find("设置")                       -> "Settings" (nullptr: not translated)
//   c.FindPlural("有%d个文件", 3)          -> the form the header's Plural-Forms picks
//
// A damaged file is refused whole (Load returns false with the reason); it
// never reads outside the bytes it loaded.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class PluralRule;

class MessageCatalogue {
 public:
  MessageCatalogue();
  ~MessageCatalogue();
  MessageCatalogue(const MessageCatalogue&) = delete;
  MessageCatalogue& operator=(const MessageCatalogue&) = delete;

  bool Load(const std::string& path, std::string* error);
  // The bytes of a .mo file.
  bool LoadBytes(std::string bytes, std::string* error);

  // The translation of `msgid` (its first form), or nullptr.
  const std::string* Find(std::string_view msgid) const;
  // The form for the number `n` of the entry whose singular is `msgid`, or nullptr.
  const std::string* FindPlural(std::string_view msgid, unsigned long n) const;
  // The same as wide texts; the pointers stay valid for the catalogue's life.
  const std::wstring* FindWide(std::string_view msgid) const;
  const std::wstring* FindPluralWide(std::string_view msgid, unsigned long n) const;

  size_t Size() const { return entries_.size(); }
  // The form index for `n` under the header's Plural-Forms ("n != 1" when it has none).
  unsigned long PluralIndex(unsigned long n) const;

 private:
  struct Entry {
    std::vector<std::string> forms;
    std::vector<std::wstring> wide;
  };
  const Entry* Lookup(std::string_view msgid) const;

  std::unordered_map<std::string, Entry> entries_;
  std::unique_ptr<PluralRule> plural_;
  unsigned long pluralCount_ = 2;
};

// The plural expression of a catalogue header ("nplurals=2; plural=(n != 1);"):
// C's operators on one variable n. Parse returns nullptr for anything else.
class PluralRule {
 public:
  static std::unique_ptr<PluralRule> Parse(std::string_view expression);
  ~PluralRule();
  unsigned long Evaluate(unsigned long n) const;

  struct Node;

 private:
  explicit PluralRule(std::unique_ptr<Node> root);
  std::unique_ptr<Node> root_;
};

}  // namespace platform
