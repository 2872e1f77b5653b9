// Thin wrappers over the system SQLite library: a database connection, a
// query cursor and the exception both throw.
#pragma once
#include <sqlite3.h>

#include <string>
#include <vector>

namespace operation {

class CppSQLite3Exception {
 public:
  // Message "<code name>[<code>]: <text>".
  CppSQLite3Exception(int code, const std::string& text);
  int ErrorCode() const { return code_; }
  const std::string& ErrorMessage() const { return message_; }
  static const char* ErrorCodeAsString(int code);

  static constexpr int kWrapperError = 1000;  // "CPPSQLITE_ERROR"

 private:
  int code_;
  std::string message_;
};

// A value bound to a "?" parameter: text, or an integer when isInteger.
struct SqlParam {
  SqlParam(std::string value) : text(std::move(value)) {}         // NOLINT: implicit for brace lists
  SqlParam(const char* value) : text(value) {}                    // NOLINT
  SqlParam(long long value) : integer(value), isInteger(true) {}  // NOLINT
  std::string text;
  long long integer = 0;
  bool isInteger = false;
};

class CppSQLite3Query {
 public:
  CppSQLite3Query() = default;
  CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool eof);
  ~CppSQLite3Query();
  CppSQLite3Query(CppSQLite3Query&& other) noexcept;
  CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
  CppSQLite3Query(const CppSQLite3Query&) = delete;
  CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;

  bool eof() const { return eof_; }
  void nextRow();
  // NULL reads as "" and 0.
  std::string getStringField(int field) const;
  long long getIntField(int field) const;
  void finalize();

 private:
  void CheckField(int field) const;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  bool eof_ = true;
  int columns_ = 0;
};

class CppSQLite3DB {
 public:
  CppSQLite3DB() = default;
  ~CppSQLite3DB();
  CppSQLite3DB(const CppSQLite3DB&) = delete;
  CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

  // Opens (creating) the UTF-8 file name, then sets the busy time-out.
  void open(const std::string& fileName, int busyTimeoutMs = 60000);
  void close();
  bool isOpen() const { return db_ != nullptr; }

  // Runs one statement with its parameters bound; returns the rows changed.
  int execDML(const std::string& sql, const std::vector<SqlParam>& params = {});
  CppSQLite3Query execQuery(const std::string& sql, const std::vector<SqlParam>& params = {});

 private:
  sqlite3_stmt* Prepare(const std::string& sql, const std::vector<SqlParam>& params);
  [[noreturn]] void Throw(int code);
  sqlite3* db_ = nullptr;
};

}  // namespace operation
