// Builds the node array of a typed record: a root object keyed by the record
// code and leaf members keyed by field codes.
#pragma once
#include <string>
#include <string_view>

#include "record_json.h"

namespace operation {

class RecordBuilder {
 public:
  explicit RecordBuilder(std::uint32_t recordCode);

  // A text of at most 255 units; longer texts are cut.
  void Text(std::uint32_t field, std::u16string_view value, bool encipher = false);
  void Utf8(std::uint32_t field, std::string_view value, bool encipher = false);
  void Number(std::uint32_t field, std::int32_t value);
  // A zero-terminated caller text inside an array of `capacity` units.
  void Fixed(std::uint32_t field, const char16_t* text, size_t capacity, bool encipher = false);
  // Returns the array node's id.
  std::int32_t Array(std::uint32_t field);
  void Element(std::int32_t arrayId, std::uint32_t index, std::uint32_t field, std::u16string_view value,
               bool encipher);

  NodeList& Nodes() { return nodes_; }

 private:
  _tagTermOperationNode& NewNode(std::uint32_t parent, std::uint32_t field);
  NodeList nodes_;
  std::int32_t nextId_ = 1;
};

}  // namespace operation
