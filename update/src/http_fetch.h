// One HTTP GET of the update query.
#pragma once
#include <functional>
#include <string>

namespace update {

// The whole body as text. Any failure (bad URL, network, I/O) gives the
// failure's display text instead, which then fails to parse as an answer.
std::string FetchText(const std::string& url);

// The query's fetch: FetchText, or what an in-process test put in its place
// (which may throw, as anything on the query's way may).
std::string FetchAnswer(const std::string& url);
void SetFetchForTesting(std::function<std::string(const std::string&)> fetch);

}  // namespace update
