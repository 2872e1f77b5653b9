// One HTTP GET of the update query.
#pragma once
#include <string>

namespace update {

// The whole body as text. Any failure (bad URL, network, I/O) gives the
// failure's display text instead, which then fails to parse as an answer.
std::string FetchText(const std::string& url);

}  // namespace update
