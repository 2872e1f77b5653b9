/*
 * Builds a flat list of nodes in which each node names its parent by id. The constructor adds the
 * root object, which gets id 1 under parent 0. The Text family adds leaves under parent 1, and
 * Array returns an id that Element calls use as their parent. Ids come from a counter that starts
 * at 1, which is why the root is id 1. Nodes() hands the list on, for example to RecordToJson or
 * RecordQueue::Add.
 */
#include "record_builder.h"

#include <cstring>

#include "platform/encoding.h"

namespace operation {

RecordBuilder::RecordBuilder(std::uint32_t recordCode) {
  _tagTermOperationNode& root = NewNode(0, recordCode);
  root.isContainer = 1;
}

_tagTermOperationNode& RecordBuilder::NewNode(std::uint32_t parent, std::uint32_t field) {
  _tagTermOperationNode node;
  // Zeroing the whole node leaves the fixed text arrays empty and every flag clear, so only the
  // fields set below differ from zero.
  std::memset(&node, 0, sizeof node);
  node.id = nextId_++;
  node.parentId = parent;
  node.keyNumber = field;
  nodes_.push_back(node);
  // The returned reference points into the vector and is valid only until the next push_back, so
  // callers use it at once.
  return nodes_.back();
}

void RecordBuilder::Text(std::uint32_t field, std::u16string_view value, bool encipher) {
  _tagTermOperationNode& node = NewNode(1, field);
  node.flags = encipher ? 1u : 0u;
  platform::CopyToFixed(node.value, 256, value);
}

void RecordBuilder::Utf8(std::uint32_t field, std::string_view value, bool encipher) {
  Text(field, platform::Utf8ToUtf16(value), encipher);
}

// Numbers go through the text path unenciphered, so -42 is stored as the text "-42".
void RecordBuilder::Number(std::uint32_t field, std::int32_t value) { Utf8(field, std::to_string(value)); }

void RecordBuilder::Fixed(std::uint32_t field, const char16_t* text, size_t capacity, bool encipher) {
  Text(field, std::u16string_view(text, platform::FixedLength(text, capacity)), encipher);
}

std::int32_t RecordBuilder::Array(std::uint32_t field) {
  _tagTermOperationNode& node = NewNode(1, field);
  node.isContainer = 1;
  // Element nodes name this id as their parent, and RecordToJson makes one array object out of
  // each distinct index among them.
  node.isArray = 1;
  return node.id;
}

void RecordBuilder::Element(std::int32_t arrayId, std::uint32_t index, std::uint32_t field, std::u16string_view value,
                            bool encipher) {
  _tagTermOperationNode& node = NewNode(static_cast<std::uint32_t>(arrayId), field);
  node.index = index;
  node.flags = encipher ? 1u : 0u;
  platform::CopyToFixed(node.value, 256, value);
}

}  // namespace operation
