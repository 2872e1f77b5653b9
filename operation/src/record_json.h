// Turns a record (a flat node array describing a JSON tree) into its JSON
// object, and batches of records into the report body {"oinfo":[...]}.
#pragma once
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include <string>
#include <vector>

#include "operation/operation.h"

namespace operation {

using NodeList = std::vector<_tagTermOperationNode>;

// Object of the record's top-level members (keys in ascending order). Values
// whose node has flags bit 0 are RC4-enciphered with `signingKey` and written
// as lowercase hexadecimal. A container that would contain itself (a node
// cycle) is left out instead of recursing forever.
Poco::JSON::Object::Ptr RecordToJson(const NodeList& nodes, const std::string& signingKey);

// Compact text of {"oinfo": records}.
std::string ReportBody(const Poco::JSON::Array::Ptr& records);

// UTF-8 of a zero-terminated char16_t text bounded by its array.
std::string FixedToUtf8(const char16_t* text, size_t capacity);

}  // namespace operation
