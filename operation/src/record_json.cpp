/*
 * Rebuilds the JSON tree from the flat node list by scanning the whole list for each container.
 * ObjectOf collects every node whose parentId matches, and ArrayOf groups an array's children by
 * index into one object per index. AddMember recurses into nested containers. The open_ set holds
 * the containers currently being expanded, which stops a node from containing itself, and members_
 * caps the total work when repeated ids make the tree explode. ReportBody wraps a batch of built
 * records under "oinfo".
 */
#include "record_json.h"

#include <sstream>
#include <unordered_set>

#include "crypto.h"
#include "platform/encoding.h"

namespace operation {
namespace {

class RecordJsonBuilder {
 public:
  RecordJsonBuilder(const NodeList& nodes, const std::string& signingKey) : nodes_(nodes), key_(signingKey) {}

  Poco::JSON::Object::Ptr Build() {
    open_.insert(0);  // a container numbered 0 would repeat the top level
    return ObjectOf(0);
  }

 private:
  static std::string KeyOf(const _tagTermOperationNode& node) {
    // A non-zero keyNumber wins, so field 12 gives the key "12"; only a zero number falls back to
    // the text name.
    if (node.keyNumber != 0) return std::to_string(node.keyNumber);
    return FixedToUtf8(node.keyName, 256);
  }

  std::string ValueOf(const _tagTermOperationNode& node) const {
    std::string text = FixedToUtf8(node.value, 256);
    // Flag bit 0 is set by the builders' encipher argument; such values are RC4-enciphered with
    // key_ and written as lowercase hex.
    if (node.flags & 1u) return HexLower(Rc4Pieces(key_, text));
    return text;
  }

  // Adds one member for `node` to `object`.
  void AddMember(Poco::JSON::Object& object, const _tagTermOperationNode& node) {
    // Repeated ids can make a tree that grows far beyond its node count; stop there.
    if (++members_ > 8 * nodes_.size() + 64) return;
    if (!node.isContainer) {
      // Poco's set replaces an existing key, so a later leaf with the same key overwrites an
      // earlier one in the same object.
      object.set(KeyOf(node), ValueOf(node));
      return;
    }
    auto id = static_cast<std::uint32_t>(node.id);
    if (open_.count(id)) return;  // the node would contain itself
    // The id stays in open_ only while its subtree is built. The same container can still appear
    // again in a sibling branch; only a path back into itself is cut.
    open_.insert(id);
    if (node.isArray) object.set(KeyOf(node), ArrayOf(id));
    else object.set(KeyOf(node), ObjectOf(id));
    open_.erase(id);
  }

  Poco::JSON::Object::Ptr ObjectOf(std::uint32_t parent) {
    Poco::JSON::Object::Ptr object = new Poco::JSON::Object;
    for (const auto& node : nodes_)
      if (node.parentId == parent) AddMember(*object, node);
    return object;
  }

  Poco::JSON::Array::Ptr ArrayOf(std::uint32_t arrayId) {
    Poco::JSON::Array::Ptr array = new Poco::JSON::Array;
    std::unordered_set<std::uint32_t> seen;
    for (const auto& first : nodes_) {
      // seen lets each index through once, so elements follow the order in which each index first
      // appears. For example, the indexes 3, 1, 3 give two elements: index 3, then index 1.
      if (first.parentId != arrayId || !seen.insert(first.index).second) continue;
      Poco::JSON::Object::Ptr element = new Poco::JSON::Object;
      for (const auto& node : nodes_)
        if (node.parentId == arrayId && node.index == first.index) AddMember(*element, node);
      // An index whose members were all left out adds no empty object.
      if (element->size() > 0) array->add(element);
    }
    return array;
  }

  const NodeList& nodes_;
  // key_ is a reference, so the signing key must outlive the builder; RecordToJson uses the
  // builder only within one call.
  const std::string& key_;
  std::unordered_set<std::uint32_t> open_;  // containers being expanded
  size_t members_ = 0;
};

}  // namespace

std::string FixedToUtf8(const char16_t* text, size_t capacity) {
  return platform::Utf16ToUtf8(std::u16string_view(text, platform::FixedLength(text, capacity)));
}

Poco::JSON::Object::Ptr RecordToJson(const NodeList& nodes, const std::string& signingKey) {
  return RecordJsonBuilder(nodes, signingKey).Build();
}

std::string ReportBody(const Poco::JSON::Array::Ptr& records) {
  Poco::JSON::Object body;
  body.set("oinfo", records);
  std::ostringstream out;
  // An indent of 0 gives the compact form without line breaks.
  body.stringify(out, 0);
  return out.str();
}

}  // namespace operation
