// The offline queue on a real SQLite file: rows stored by the runner, re-sent
// and deleted when answered 0, kept otherwise; quotes survive; a damaged file
// or a read-only program directory does not stop the library.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

#include "cpp_sqlite3.h"
#include "data_base_manage.h"
#include "operation_log.h"
#include "test_util.h"

using namespace operation;

namespace {

// One row of the Operation table: its ID, the stored body, and DataTime read back as text.
struct Row {
  long long id;
  std::string body;
  std::string time;
};

// Opens its own connection, separate from the CDataBaseManage under test, and returns the rows in
// ID order, which is the order they were stored; tests call it only after the manager's scope has
// ended or Stop has run.
std::vector<Row> Rows(const std::string& file) {
  CppSQLite3DB db;
  db.open(file);
  std::vector<Row> rows;
  CppSQLite3Query q = db.execQuery("select ID,PostData,DataTime from Operation order by ID");
  while (!q.eof()) {
    rows.push_back({q.getIntField(0), q.getStringField(1), q.getStringField(2)});
    q.nextRow();
  }
  return rows;
}

class OfflineQueue : public ::testing::Test {
 protected:
  // dir_ is declared before log_ and so is built first, which log_ needs because it is given
  // dir_.Path().
  OfflineQueue() : dir_("db"), log_(dir_.Path()) {}

  // Opens the queue with a re-send that answers each body with answerFor(body).
  std::vector<std::string> OpenAndResend(CDataBaseManage& db,
                                         std::function<std::string(const std::string&)> answerFor) {
    std::vector<std::string> posted;
    // The first callback stands in for the re-send: its second argument is ignored, and its return
    // value is treated as the server's answer to that body; posted records the bodies in the order
    // Init sends them.
    EXPECT_TRUE(db.Init(
        [&](const std::string& body, const std::string&) {
          posted.push_back(body);
          return answerFor(body);
        },
        [] { return false; }));
    return posted;
  }

  ScratchDir dir_;
  OperationLog log_;
};

TEST_F(OfflineQueue, FirstRunCreatesFolderFileAndTable) {
  {
    CDataBaseManage db(dir_.Path(), log_);
    // A newly created database holds no rows, so Init posts nothing.
    EXPECT_TRUE(OpenAndResend(db, [](const std::string&) { return ""; }).empty());
    db.Store("{\"oinfo\":[]}");
    db.Stop();  // runs what is queued before it ends
  }
  // The queue lives at Data/Operation.db under the program directory, and both the folder and the
  // file are created on first use.
  auto rows = Rows(dir_.Path() + "/Data/Operation.db");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].body, "{\"oinfo\":[]}");
}

TEST_F(OfflineQueue, WhyTheQueueFailedIsKeptForTheHost) {
  {
    CDataBaseManage db(dir_.Path(), log_);
    OpenAndResend(db, [](const std::string&) { return ""; });
    db.Store("fine");
    db.Stop();
    EXPECT_EQ(db.WriteError(), 0);
  }
  // A file where the queue's folder should be.
  ScratchDir other("db-file");
  // With a regular file named Data where the folder should be, OpenOnce fails and sets a non-zero
  // WriteError.
  std::ofstream(other.Path() + "/Data") << "kept";
  CDataBaseManage db(other.Path(), log_);
  EXPECT_FALSE(db.OpenOnce());
  EXPECT_NE(db.WriteError(), 0);
  std::ifstream in(other.Path() + "/Data");
  std::string text;
  in >> text;
  // The file in the folder's place must keep its contents: the failed open neither removes nor
  // overwrites it.
  EXPECT_EQ(text, "kept");
}

TEST_F(OfflineQueue, StoredRowsAreResentAndOnlyAcceptedOnesDeleted) {
  // The bodies hold an apostrophe and SQL-like text, so a body must be stored as a value rather
  // than built into the statement, or the table would break.
  const std::vector<std::string> bodies = {
      R"({"oinfo":[{"1":{"2":"it's"}}]})",
      R"({"oinfo":[{"1":{"2":"refused'); drop table Operation; --"}}]})",
      R"({"oinfo":[{"1":{"2":"server error"}}]})",
  };
  {
    CDataBaseManage db(dir_.Path(), log_);
    OpenAndResend(db, [](const std::string&) { return ""; });
    for (const auto& body : bodies) db.Store(body);
  }
  // All three rows are in the file after the manager's scope ends without an explicit Stop, so the
  // destructor completes the queued stores.
  auto stored = Rows(dir_.Path() + "/Data/Operation.db");
  ASSERT_EQ(stored.size(), 3u);
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i].body, bodies[i]) << "stored unchanged";
  // DataTime parses as an integer that does not decrease in the order the rows were stored.
  EXPECT_LE(std::stoll(stored[0].time), std::stoll(stored[1].time));
  EXPECT_LE(std::stoll(stored[1].time), std::stoll(stored[2].time));

  {
    CDataBaseManage db(dir_.Path(), log_);
    // Only ret_code 0 counts as accepted and deletes the row; a 403 code and a non-JSON answer
    // both leave their rows in place.
    auto posted = OpenAndResend(db, [&](const std::string& body) -> std::string {
      if (body == bodies[0]) return R"({"ret_code":0})";
      if (body == bodies[1]) return R"({"ret_code":403})";
      return "<html>";
    });
    EXPECT_EQ(posted, bodies) << "every row is posted, in order, exactly as stored";
  }
  auto left = Rows(dir_.Path() + "/Data/Operation.db");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].body, bodies[1]) << "a row answered 403 stays";
  EXPECT_EQ(left[1].body, bodies[2]);
}

TEST_F(OfflineQueue, DamagedFileIsMovedAsideAndANewOneUsed) {
  mkdir((dir_.Path() + "/Data").c_str(), 0755);
  // 4096 bytes of 'x' do not form a SQLite database, so opening it moves the file aside and starts
  // a new one.
  std::ofstream(dir_.Path() + "/Data/Operation.db") << std::string(4096, 'x');
  {
    CDataBaseManage db(dir_.Path(), log_);
    OpenAndResend(db, [](const std::string&) { return ""; });
    db.Store("kept");
  }
  auto rows = Rows(dir_.Path() + "/Data/Operation.db");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].body, "kept");
  bool aside = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path() + "/Data"))
    aside |= entry.path().filename().string().rfind("Operation.db.corrupt-", 0) == 0;
  EXPECT_TRUE(aside);
}

TEST_F(OfflineQueue, ReadOnlyProgramDirectoryFailsCleanly) {
  // With the program directory read-only, Init returns false, Store becomes a no-op with nothing
  // pending, and WriteError stays non-zero so the host can learn why.
  ReadOnlyDir readOnly(dir_.Path());
  CDataBaseManage db(readOnly.Path(), log_);
  EXPECT_FALSE(db.Init([](const std::string&, const std::string&) { return std::string(); }, [] { return false; }));
  db.Store("dropped");  // no database: nothing to queue, nothing to crash
  EXPECT_EQ(db.PendingStatements(), 0u);
  EXPECT_NE(db.WriteError(), 0);
}

// Any use before open throws code 1000; SQLite failures carry SQLite's own code with a
// "NAME[code]: " prefix; and a code without a known name maps to "UNKNOWN_ERROR".
TEST(CppSQLite3, ErrorsCarryCodeNameAndMessage) {
  CppSQLite3DB db;
  try {
    db.execDML("select 1");
    FAIL();
  } catch (const CppSQLite3Exception& e) {
    EXPECT_EQ(e.ErrorCode(), 1000);
    EXPECT_EQ(e.ErrorMessage(), "CPPSQLITE_ERROR[1000]: Database not open");
  }
  ScratchDir dir("sqlite");
  db.open(dir.Path() + "/t.db");
  db.execDML("create table t(a TEXT, b INTEGER)");
  // Values bound through the parameter list keep the apostrophe intact; SqlParam(5LL) binds an
  // integer rather than text.
  db.execDML("insert into t values(?, ?)", {"x'y", SqlParam(5LL)});
  db.execDML("insert into t values(NULL, NULL)");
  CppSQLite3Query q = db.execQuery("select a, b from t order by rowid");
  EXPECT_EQ(q.getStringField(0), "x'y");
  EXPECT_EQ(q.getIntField(1), 5);
  q.nextRow();
  // A NULL column reads as empty text and as 0 from the integer getter; an index past the last
  // column throws.
  EXPECT_EQ(q.getStringField(0), "") << "NULL reads as empty text";
  EXPECT_EQ(q.getIntField(1), 0);
  EXPECT_THROW(q.getStringField(7), CppSQLite3Exception);
  q.nextRow();
  // nextRow past the last row sets eof rather than throwing.
  EXPECT_TRUE(q.eof());
  try {
    db.execDML("insert into missing values(1)");
    FAIL();
  } catch (const CppSQLite3Exception& e) {
    EXPECT_EQ(e.ErrorCode(), SQLITE_ERROR);
    EXPECT_EQ(e.ErrorMessage().rfind("SQLITE_ERROR[1]: ", 0), 0u) << e.ErrorMessage();
  }
  EXPECT_STREQ(CppSQLite3Exception::ErrorCodeAsString(12345), "UNKNOWN_ERROR");
}

}  // namespace
