// The ODBC provider against a real server: a throwaway PostgreSQL cluster on
// a free loopback port, read through the PostgreSQL Unicode ODBC driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "base/error.h"
#include "db/connection.h"
#include "db/odbc/odbc_provider.h"
#include "db/odbc_test_helpers.h"
#include "db/value.h"
#include "support/delaying_proxy.h"
#include "support/postgres_cluster.h"
#include "support/postgres_suite.h"
#include "support/test_support.h"

namespace marksend::db {
namespace {

using test::PostgresBin;
using test::PostgresCluster;
using test::TempDir;

const std::string kUser = "marksend";
const std::string kPassword = "pw;x}y{z=1";  // every character a connection string must guard
const std::string kDatabase = "โรงเรียน";

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class OdbcPostgreSql : public test::PostgresSuite<OdbcPostgreSql> {
 public:
  static inline const std::string kClusterUser = kUser;
  static inline const std::string kClusterPassword = kPassword;
  static void Prepare(PostgresCluster& cluster) {
    cluster.Sql("postgres", "CREATE DATABASE \"" + kDatabase + "\";");
    cluster.Sql(
        kDatabase,
        "CREATE TABLE grades (id integer, big bigint, small smallint, score real, ratio double precision,"
        " whole numeric(5,0), part numeric(6,2), huge numeric(30,0), name text, room varchar(20),"
        " born date, stamp timestamp, at time);\n"
        "INSERT INTO grades VALUES (1, 9000000000, -3, 1.5, 2.0, 42, 12.50, 123456789012345678901234567890,"
        " 'สมชาย ใจดี', 'ม.1/2', '2010-03-15', '2024-05-01 08:30:15', '07:45:00');\n"
        "INSERT INTO grades (id) VALUES (2);\n");
    // Person p has p % 4 marks (none for every fourth), a NULL grade now and then.
    cluster.Sql(kDatabase,
                "CREATE TABLE marks (person integer, subject smallint, seq integer, grade numeric(4,2),"
                " note text);\n"
                "INSERT INTO marks SELECT p, s, (p * 7 + s) % 5, CASE WHEN s = 2 THEN NULL ELSE s * 1.25 END,"
                " 'ข้อ ' || s FROM generate_series(1, 2000) p, generate_series(1, 3) s WHERE s <= p % 4;\n");
  }

 protected:
  void SetUp() override {
    PostgresSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    connection_.ProviderName = "SQL Server";
    connection_.Server = "127.0.0.1," + std::to_string(cluster_->port());
    connection_.Database = kDatabase;
    connection_.Username = kUser;
    connection_.Password = kPassword;
    connection_.Driver = "PostgreSQL Unicode";
  }

  Connection connection_;
};

TEST_F(OdbcPostgreSql, ReadsEveryKindOfValueByTheValueRules) {
  connection_.Open();
  const ResultSet rows = connection_.OpenSession().Execute("SELECT * FROM grades ORDER BY id");
  const std::vector<std::string> names = {"id",   "big",  "small", "score", "ratio", "whole", "part",
                                          "huge", "name", "room",  "born",  "stamp", "at"};
  ASSERT_EQ(rows.columns, names);
  ASSERT_EQ(rows.RowCount(), 2u);

  const std::vector<Value> first = {std::int64_t{1},
                                    std::int64_t{9000000000},
                                    std::int64_t{-3},
                                    1.5,
                                    2.0,
                                    std::int64_t{42},
                                    12.5,
                                    123456789012345678901234567890.0,
                                    std::string("สมชาย ใจดี"),
                                    std::string("ม.1/2"),
                                    DateTime{2010, 3, 15, 0, 0, 0},
                                    DateTime{2024, 5, 1, 8, 30, 15},
                                    DateTime{1899, 12, 30, 7, 45, 0}};
  const std::vector<std::string> texts = {"1",
                                          "9000000000",
                                          "-3",
                                          "1.5",
                                          "2",
                                          "42",
                                          "12.5",
                                          "1.23456789012346e+29",
                                          "สมชาย ใจดี",
                                          "ม.1/2",
                                          "15/03/2010",
                                          "01/05/2024 08:30:15",
                                          "30/12/1899 07:45:00"};
  for (size_t c = 0; c < names.size(); ++c) {
    EXPECT_EQ(rows.cells[c], first[c]) << names[c];
    EXPECT_EQ(AsText(rows.cells[c]), texts[c]) << names[c];
    // The second row is NULL but for its id.
    EXPECT_EQ(rows.cells[names.size() + c], c == 0 ? Value(std::int64_t{2}) : Value(Null{})) << names[c];
  }
}

TEST_F(OdbcPostgreSql, LongTextArrivesWhole) {
  connection_.Open();
  // Thai and a character outside the BMP, long enough to come in many pieces.
  const ResultSet rows = connection_.OpenSession().Execute("SELECT repeat('ไทย😀', 3000) AS long_text");
  ASSERT_EQ(rows.RowCount(), 1u);
  EXPECT_EQ(rows.cells[0], Value(Repeat("ไทย😀", 3000)));
}

TEST_F(OdbcPostgreSql, ServerErrorsCarryTheDriversReason) {
  connection_.Open();
  try {
    connection_.OpenSession().Execute("SELECT * FROM no_such_table");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("[42P01]"), std::string::npos) << message;
    EXPECT_NE(message.find("no_such_table"), std::string::npos) << message;
  }

  Connection wrong;
  wrong.Server = connection_.Server;
  wrong.Database = connection_.Database;
  wrong.Username = connection_.Username;
  wrong.Driver = connection_.Driver;
  wrong.Password = "not the password";
  try {
    wrong.Open();
    ADD_FAILURE() << "connected with a wrong password";
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("\"" + connection_.Server + "\""), std::string::npos) << message;
    EXPECT_NE(message.find("password authentication failed"), std::string::npos) << message;
    EXPECT_TRUE(test::HasDiagnostic(message)) << message;
    EXPECT_EQ(message.find("not the password"), std::string::npos) << message;
  }
}

#ifndef _WIN32  // the proxy is POSIX sockets
// Statements of two shapes fetched ahead in one batch: each shape goes as one
// statement for all its numbers, so a batch of thousands is one request, and
// each statement handed gets exactly the rows, order and values it gets
// alone. The shape without ORDER BY leaves out a statement whose rows differ
// (they come in the group's order), and hands the others.
TEST_F(OdbcPostgreSql, ABatchOfThousandsOfStatementsIsOneRequestAndGivesEachItsOwnRows) {
  const auto statementsFor = [](int firstPerson) {
    std::vector<std::string> statements;
    for (int p = firstPerson; p < firstPerson + 1000; ++p) {
      const std::string person = std::to_string(p);
      statements.push_back("SELECT seq, grade, note FROM marks WHERE person = " + person +
                           " ORDER BY seq DESC, subject");
      statements.push_back("SELECT subject, note AS \"ข้อ\", person FROM marks\nWHERE person = " + person +
                           " AND subject >= 2");
    }
    return statements;
  };
  const ServerSettings alone{"127.0.0.1," + std::to_string(cluster_->port()), kDatabase, kUser, kPassword,
                             "PostgreSQL Unicode"};
  std::unique_ptr<Session> oneByOne = OpenOdbcSession(alone, {Batching::kNever});
  test::DelayingProxy proxy(cluster_->port(), std::chrono::microseconds(0));
  ServerSettings proxied = alone;
  proxied.server = "127.0.0.1," + std::to_string(proxy.port());
  std::unique_ptr<Session> batched = OpenOdbcSession(proxied, {Batching::kAlways});

  for (const int firstPerson : {1, 1001}) {
    const std::vector<std::string> statements = statementsFor(firstPerson);
    ASSERT_GT(batched->StartWindow(0, size_t{64} << 20), 0u);
    const std::uint64_t before = proxy.ChunksToServer();
    const auto fetched = test::FetchAhead(*batched, statements);
    // The first batch also prepares the two groups. One request may reach
    // the proxy in pieces; batches of 512 would be four requests.
    if (firstPerson > 1) {
      EXPECT_LT(proxy.ChunksToServer() - before, 4u) << "pieces of requests for one batch";
    }
    size_t rows = 0, leftOut = 0;
    for (size_t k = 0; k < statements.size(); ++k) {
      const ResultSet expected = oneByOne->Execute(statements[k]);
      rows += expected.RowCount();
      // Person p has subjects 1 to p % 4: from 2 on, p % 4 == 3 has two
      // rows that differ.
      const bool differing = k % 2 == 1 && (firstPerson + static_cast<int>(k / 2)) % 4 == 3;
      ASSERT_EQ(fetched[k].has_value(), !differing) << statements[k];
      if (differing) {
        ++leftOut;
        continue;
      }
      EXPECT_EQ(fetched[k]->columns, expected.columns) << statements[k];
      EXPECT_EQ(fetched[k]->cells, expected.cells) << statements[k];
    }
    EXPECT_GT(rows, 2000u);
    EXPECT_EQ(leftOut, 250u);
  }
}

// A round stops at its budget, however many rows its statements have: the
// statements handed are complete and their own, and the one the cut fell in
// and those after it are not handed.
TEST_F(OdbcPostgreSql, ARoundStopsAtItsBudgetAndHandsOnlyCompleteStatements) {
  const ServerSettings settings{"127.0.0.1," + std::to_string(cluster_->port()), kDatabase, kUser, kPassword,
                                "PostgreSQL Unicode"};
  std::unique_ptr<Session> oneByOne = OpenOdbcSession(settings, {Batching::kNever});
  std::unique_ptr<Session> batched = OpenOdbcSession(settings, {Batching::kAlways});
  const auto upTo = [](int person) {
    return "SELECT seq, note FROM marks WHERE person <= " + std::to_string(person) +
           " ORDER BY person, subject";
  };
  std::vector<std::string> growing;  // more rows each
  for (int p = 1; p <= 400; ++p) growing.push_back(upTo(p));
  constexpr size_t kBudget = 64 << 10;
  ASSERT_GT(batched->StartWindow(0, size_t{64} << 20), 0u);
  bool cut = false;
  std::vector<std::string> allFirst = growing;
  allFirst.insert(allFirst.begin(), upTo(2000));
  auto fetched = test::FetchAhead(*batched, allFirst, kBudget, &cut);
  EXPECT_TRUE(cut);
  EXPECT_TRUE(std::none_of(fetched.begin(), fetched.end(), [](const auto& r) { return r.has_value(); }))
      << "a statement that alone fills the budget, and those after it";

  fetched = test::FetchAhead(*batched, growing, kBudget, &cut);
  EXPECT_TRUE(cut);
  size_t handed = 0;
  while (handed < fetched.size() && fetched[handed]) ++handed;
  EXPECT_GT(handed, 5u);
  EXPECT_LT(handed, growing.size());
  for (size_t k = 0; k < fetched.size(); ++k) {
    if (k >= handed) {
      EXPECT_FALSE(fetched[k]) << "handed after the cut: " << growing[k];
      continue;
    }
    EXPECT_EQ(fetched[k]->cells, oneByOne->Execute(growing[k]).cells) << growing[k];
  }

  // With room enough nothing is cut off.
  fetched = test::FetchAhead(*batched, growing, 64 << 20, &cut);
  EXPECT_FALSE(cut);
  EXPECT_TRUE(std::all_of(fetched.begin(), fetched.end(), [](const auto& r) { return r.has_value(); }));
}

// A batch's budget goes to its groups by what their statements were seen to
// cost, not by how many there are: hundreds of one-row statements beside a
// few of hundreds of rows each all fit where the whole fits. Where it does
// not, the groups come first to last, and what is cut off is the batch's
// last statements.
TEST_F(OdbcPostgreSql, ABatchsBudgetGoesToItsGroupsByWhatTheyCostTheFirstFirst) {
  const ServerSettings settings{"127.0.0.1," + std::to_string(cluster_->port()), kDatabase, kUser, kPassword,
                                "PostgreSQL Unicode"};
  std::unique_ptr<Session> batched = OpenOdbcSession(settings, {Batching::kAlways});
  std::vector<std::string> statements;
  constexpr size_t kCheap = 400, kDear = 4;
  for (size_t p = 1; p <= kCheap; ++p)
    statements.push_back("SELECT note FROM marks WHERE person = " + std::to_string(p) + " AND subject = 1");
  for (size_t k = 0; k < kDear; ++k)
    statements.push_back("SELECT seq, note FROM marks WHERE person <= " + std::to_string(200 + k) +
                         " ORDER BY person, subject");
  const auto handed = [](const std::vector<std::optional<ResultSet>>& fetched, size_t from, size_t to) {
    return static_cast<size_t>(std::count_if(fetched.begin() + static_cast<std::ptrdiff_t>(from),
                                             fetched.begin() + static_cast<std::ptrdiff_t>(to),
                                             [](const auto& r) { return r.has_value(); }));
  };
  ASSERT_GT(batched->StartWindow(0, size_t{64} << 20), 0u);
  bool cut = true;
  // What each costs, seen with each group alone.
  for (const auto& [from, to] : {std::pair{size_t{0}, kCheap}, std::pair{kCheap, statements.size()}}) {
    const std::vector<std::string> group(statements.begin() + static_cast<std::ptrdiff_t>(from),
                                         statements.begin() + static_cast<std::ptrdiff_t>(to));
    test::FetchAhead(*batched, group, size_t{64} << 20, &cut);
    ASSERT_FALSE(cut);
  }
  std::vector<std::optional<ResultSet>> fetched;

  // About 80 KiB of one-row statements and 125 KiB of the others: shared by
  // their numbers, the dear ones would have 1% of the budget.
  fetched = test::FetchAhead(*batched, statements, size_t{1} << 20, &cut);
  EXPECT_FALSE(cut);
  EXPECT_EQ(handed(fetched, 0, statements.size()), statements.size());

  fetched = test::FetchAhead(*batched, statements, size_t{128} << 10, &cut);
  EXPECT_TRUE(cut);
  EXPECT_EQ(handed(fetched, 0, kCheap), kCheap) << "the first group, whole";
  EXPECT_GE(handed(fetched, kCheap, statements.size()), 1u);
  EXPECT_FALSE(fetched.back()) << "the last statement, cut off";
}

// Once a group's columns are seen, its rows come packed, one text each: the
// same rows then fit a budget they did not fit as columns, and every value
// reads as the driver reads it alone. A value whose text may not read so
// (a line break, infinity, not a number, the hour 24) leaves its statement
// to run alone; a shape with a column of another type (bool) stays columns.
TEST_F(OdbcPostgreSql, AGroupsRowsComePackedAndReadAsTheDriverReadsThemAlone) {
  cluster_->Sql(kDatabase,
                "CREATE TABLE kinds AS SELECT * FROM grades;\n"
                "ALTER TABLE kinds ADD COLUMN flag boolean DEFAULT true;\n"
                "INSERT INTO kinds (id, big, small, score, ratio, part, name, room, born, stamp, at) VALUES"
                " (3, -9223372036854775808, -32768, 0.1, 1e300, -0.05, 'a \"b\" \\c, (d)', '', '0001-01-01',"
                " '2024-02-29 23:59:59.999', '00:00:00.5'),"
                " (4, 0, 0, 'NaN', 0, 0, 'x', 'y', '2000-01-01', '2000-01-01', '00:00'),"
                " (5, 0, 0, 0, 0, 0, E'line\\nbreak', 'y', '2000-01-01', '2000-01-01', '00:00'),"
                " (6, 0, 0, 0, 0, 0, 'x', 'y', 'infinity', '2000-01-01', '00:00'),"
                " (7, 0, 0, 0, 0, 0, 'x', 'y', '2000-01-01', '2000-01-01', '24:00');\n");
  const ServerSettings settings{"127.0.0.1," + std::to_string(cluster_->port()), kDatabase, kUser, kPassword,
                                "PostgreSQL Unicode"};
  std::unique_ptr<Session> oneByOne = OpenOdbcSession(settings, {Batching::kNever});
  std::unique_ptr<Session> batched = OpenOdbcSession(settings, {Batching::kAlways});
  std::vector<std::string> statements;
  for (int id = 1; id <= 7; ++id) {
    statements.push_back(
        "SELECT id, big, small, score, ratio, whole, part, huge, name, room, born, stamp, at"
        " FROM kinds WHERE id = " +
        std::to_string(id));
    statements.push_back("SELECT flag, name FROM kinds WHERE id = " + std::to_string(id));
  }
  for (const bool packed : {false, true}) {
    ASSERT_GT(batched->StartWindow(0, size_t{64} << 20), 0u);
    const auto fetched = test::FetchAhead(*batched, statements);
    for (size_t k = 0; k < statements.size(); ++k) {
      const bool odd = k % 2 == 0 && k / 2 + 1 >= 4;
      ASSERT_EQ(fetched[k].has_value(), !(packed && odd)) << statements[k];
      if (!fetched[k]) continue;
      const ResultSet alone = oneByOne->Execute(statements[k]);
      EXPECT_EQ(fetched[k]->columns, alone.columns) << statements[k];
      ASSERT_EQ(fetched[k]->cells.size(), alone.cells.size()) << statements[k];
      for (size_t c = 0; c < alone.cells.size(); ++c) {
        const auto* nan = std::get_if<double>(&alone.cells[c]);
        if (nan && std::isnan(*nan))  // NaN equals nothing, itself included
          EXPECT_TRUE(std::holds_alternative<double>(fetched[k]->cells[c])) << statements[k];
        else
          EXPECT_EQ(fetched[k]->cells[c], alone.cells[c]) << statements[k] << ", value " << c;
      }
    }
  }

  // The marks of 1,000 people cost about 580 KiB as columns, 350 KiB packed.
  std::vector<std::string> marks;
  for (int p = 1; p <= 1000; ++p)
    marks.push_back("SELECT seq, grade, note FROM marks WHERE person = " + std::to_string(p) +
                    " ORDER BY seq");
  constexpr size_t kBudget = 400 << 10;
  bool cut = false;
  ASSERT_GT(batched->StartWindow(0, size_t{64} << 20), 0u);
  test::FetchAhead(*batched, marks, kBudget, &cut);
  EXPECT_TRUE(cut) << "as columns";
  const auto fetched = test::FetchAhead(*batched, marks, kBudget, &cut);
  EXPECT_FALSE(cut) << "packed";
  for (size_t k = 0; k < marks.size(); k += 97) {
    ASSERT_TRUE(fetched[k]) << marks[k];
    EXPECT_EQ(fetched[k]->cells, oneByOne->Execute(marks[k]).cells) << marks[k];
  }
}

// A batch that fails on the server fetches none of its statements, each of
// which then fails or not on its own; the shape's later batches are still
// fetched, one request each.
TEST_F(OdbcPostgreSql, AFailedBatchLeavesItsStatementsToRunAloneAndLaterBatchesFetched) {
  // Person p has subjects 1 to p % 4: dividing by subject - 2 fails for p % 4 >= 2.
  const auto quotient = [](int person) {
    return "SELECT 10 / (subject - 2) AS q FROM marks WHERE person = " + std::to_string(person);
  };
  test::DelayingProxy proxy(cluster_->port(), std::chrono::microseconds(0));
  std::unique_ptr<Session> batched = OpenOdbcSession(
      {"127.0.0.1," + std::to_string(proxy.port()), kDatabase, kUser, kPassword, "PostgreSQL Unicode"},
      {Batching::kAlways});
  ASSERT_GT(batched->StartWindow(0, size_t{64} << 20), 0u);
  const auto failed = test::FetchAhead(*batched, {quotient(1), quotient(2), quotient(5)});
  EXPECT_TRUE(std::none_of(failed.begin(), failed.end(), [](const auto& r) { return r.has_value(); }));
  EXPECT_EQ(AsText(batched->Execute(quotient(1)).cells.at(0)), "-10");
  EXPECT_THROW(batched->Execute(quotient(2)), Error);

  ASSERT_GT(batched->StartWindow(1, size_t{64} << 20), 0u);
  const std::vector<std::string> fine = {quotient(5), quotient(9), quotient(13)};
  const std::uint64_t before = proxy.ChunksToServer();
  const auto fetched = test::FetchAhead(*batched, fine);
  EXPECT_EQ(proxy.ChunksToServer() - before, 1u);
  for (size_t k = 0; k < fine.size(); ++k) {
    ASSERT_TRUE(fetched[k]) << fine[k];
    EXPECT_EQ(AsText(fetched[k]->cells.at(0)), "-10");
  }

  // A statement whose own alias hides what its group runs it with fails in
  // its first batch, and is not batched again: it runs alone. One that ends
  // in a comment goes in batches like any other.
  const auto hiding = [](int person) {
    return "SELECT note FROM marks AS marksend_args WHERE person = " + std::to_string(person);
  };
  const auto commented = [](int person) {
    return "SELECT seq FROM marks WHERE person = " + std::to_string(person) + " -- the first mark";
  };
  ASSERT_GT(batched->StartWindow(1, size_t{64} << 20), 0u);
  EXPECT_FALSE(test::FetchAhead(*batched, {hiding(5)}).front());
  ASSERT_GT(batched->StartWindow(1, size_t{64} << 20), 0u);
  const std::vector<std::string> later = {hiding(9), commented(5), hiding(13), commented(9)};
  const auto some = test::FetchAhead(*batched, later);
  EXPECT_FALSE(some[0]);
  EXPECT_FALSE(some[2]);
  ASSERT_TRUE(some[1]);
  ASSERT_TRUE(some[3]);
  EXPECT_EQ(AsText(some[1]->cells.at(0)), "1");
  EXPECT_EQ(AsText(some[3]->cells.at(0)), "4");
  EXPECT_EQ(AsText(batched->Execute(hiding(9)).cells.at(0)), "ข้อ 1");
}
#endif

}  // namespace
}  // namespace marksend::db
