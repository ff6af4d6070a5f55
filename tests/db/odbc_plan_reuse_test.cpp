// The ODBC provider's prepared shapes and batches against a real server (a
// throwaway PostgreSQL cluster read through psqlODBC): the numbers bound are
// the statement's own every time, a statement the server refuses fails with
// its own text and reason, and a batch answers each statement as running it
// alone would, on PostgreSQL through the groups the server keeps by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "db/odbc/odbc_provider.h"
#include "db/odbc_test_helpers.h"
#include "db/value.h"
#include "support/postgres_cluster.h"
#include "support/postgres_suite.h"
#include "support/test_support.h"

namespace marksend::db {
namespace {

const std::string kPassword = "plan-reuse";

class OdbcPlanReuse : public test::PostgresSuite<OdbcPlanReuse> {
 public:
  static inline const std::string kClusterUser = "marksend";
  static inline const std::string kClusterPassword = kPassword;
  static void Prepare(test::PostgresCluster& cluster) {
    cluster.Sql("postgres",
                "CREATE TABLE marks (id integer, person bigint, name text, grade smallint);\n"
                "INSERT INTO marks VALUES (1, 9000000000, 'หนึ่ง', 4), (2, 7, 'two', 3), (3, 7, NULL, 4);\n");
  }

 protected:
  static std::unique_ptr<Session> Open(bool batches) {
    return OpenOdbcSession({"127.0.0.1," + std::to_string(cluster_->port()), "postgres", "marksend",
                            kPassword, "PostgreSQL Unicode"},
                           {batches ? Batching::kAlways : Batching::kNever});
  }

  // The rows of a result as text, "|" between columns and ";" after each row.
  static std::string Rows(const ResultSet& result) {
    std::string out;
    for (size_t k = 0; k < result.cells.size(); ++k) {
      out += std::holds_alternative<Null>(result.cells[k]) ? "NULL" : AsText(result.cells[k]);
      out += (k + 1) % result.columns.size() == 0 ? ";" : "|";
    }
    return out;
  }
};

// The same shapes over and over with other numbers: each answer is its own
// statement's, numbers past 32 bits included.
TEST_F(OdbcPlanReuse, EveryRunOfAShapeAnswersItsOwnNumbers) {
  const auto session = Open(false);
  const struct {
    const char* sql;
    const char* rows;
  } cases[] = {
      {"SELECT id, name FROM marks WHERE id = 1", "1|หนึ่ง;"},
      {"SELECT id, name FROM marks WHERE id = 2", "2|two;"},
      {"SELECT id, name FROM marks WHERE id = 3", "3|NULL;"},
      {"SELECT id, name FROM marks WHERE id = 4", ""},
      {"SELECT id FROM marks WHERE person = 9000000000", "1;"},
      {"SELECT id FROM marks WHERE person = 7 AND id >= 3", "3;"},
      {"SELECT id FROM marks WHERE person = 7 AND id >= 2 ORDER BY id", "2;3;"},
      {"SELECT id FROM marks WHERE person = 9000000000", "1;"},
      {"SELECT id FROM marks WHERE person = 7", "2;3;"},
      {"SELECT id, name FROM marks WHERE id = 2", "2|two;"},
  };
  for (int round = 0; round < 2; ++round)
    for (const auto& c : cases) EXPECT_EQ(Rows(session->Execute(c.sql)), c.rows) << c.sql;
  // On PostgreSQL each goes as its own text, planned for its own numbers:
  // the server keeps no prepared statement for a shape, which after a few
  // runs it would plan once for any numbers.
  const std::string prepared = Rows(session->Execute("SELECT statement FROM pg_prepared_statements"));
  EXPECT_EQ(prepared.find("marks"), std::string::npos) << prepared;
}

TEST_F(OdbcPlanReuse, AStatementTheServerRefusesFailsWithItsOwnTextAndReason) {
  const auto session = Open(false);
  try {
    session->Execute("SELECT nosuch FROM marks WHERE id = 1");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("\"SELECT nosuch FROM marks WHERE id = 1\""), std::string::npos) << message;
    EXPECT_NE(message.find("[42703]"), std::string::npos) << message;
  }
  // The session goes on, the same shape with it.
  EXPECT_THROW(session->Execute("SELECT nosuch FROM marks WHERE id = 2"), Error);
  EXPECT_EQ(Rows(session->Execute("SELECT id FROM marks WHERE id = 2")), "2;");
}

TEST_F(OdbcPlanReuse, ABatchAnswersEachStatementAsRunningItAloneWould) {
  const std::vector<std::string> statements = {
      "SELECT id, name FROM marks WHERE id = 1",
      "SELECT id FROM marks WHERE person = 7 ORDER BY id",
      "SELECT id, name FROM marks WHERE id = 4",
      "SELECT 'a;b' AS text",  // its own text, not batched
      "SELECT id, name FROM marks WHERE id = 1",
  };
  const auto alone = Open(false);
  const auto batched = Open(true);
  ASSERT_TRUE(batched->BatchesStatements());
  EXPECT_FALSE(alone->BatchesStatements());
  EXPECT_EQ(alone->StartWindow(0, size_t{64} << 20), 0u);
  const auto none = test::FetchAhead(*alone, statements);
  EXPECT_TRUE(std::none_of(none.begin(), none.end(), [](const auto& r) { return r.has_value(); }))
      << "fetched without a batching session";

  ASSERT_GT(batched->StartWindow(0, size_t{64} << 20), 0u);
  const auto fetched = test::FetchAhead(*batched, statements);
  EXPECT_FALSE(fetched[3]) << "a statement with a \";\" went in a batch";
  for (const size_t k : {0, 1, 2, 4}) {
    ASSERT_TRUE(fetched[k]) << statements[k];
    const ResultSet own = alone->Execute(statements[k]);
    EXPECT_EQ(fetched[k]->columns, own.columns) << statements[k];
    EXPECT_EQ(Rows(*fetched[k]), Rows(own)) << statements[k];
  }
  EXPECT_EQ(Rows(batched->Execute(statements[3])), "a;b;");

  // A statement the server will not prepare fails its batch: nothing of it
  // is fetched; it runs, and fails, alone.
  batched->StartWindow(1, size_t{64} << 20);
  const auto refused = test::FetchAhead(*batched, {statements[0], "SELECT nosuch FROM marks WHERE id = 1"});
  EXPECT_FALSE(refused[1]);
  EXPECT_THROW(batched->Execute("SELECT nosuch FROM marks WHERE id = 1"), Error);
  EXPECT_EQ(Rows(batched->Execute(statements[0])), "1|หนึ่ง;");
  // A batch that fails on the server as it runs fetches none of its statements:
  // each runs alone, the failing one with its own text and reason.
  const std::string failing = "SELECT 10 / (id - 1) AS q FROM marks WHERE id = 1";
  batched->StartWindow(1, size_t{64} << 20);
  const auto failed = test::FetchAhead(*batched, {statements[0], failing, statements[1]});
  EXPECT_TRUE(std::none_of(failed.begin(), failed.end(), [](const auto& r) { return r.has_value(); }));
  try {
    batched->Execute(failing);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("\"" + failing + "\""), std::string::npos) << message;
    EXPECT_NE(message.find("[22012]"), std::string::npos) << message;
  }
  EXPECT_EQ(Rows(batched->Execute(statements[1])), "2;3;");
}

// On PostgreSQL a batch goes as EXECUTEs of groups the server keeps by
// name, their numbers bigint whatever the column (as a number written in a
// statement compares with any column of numbers); a number compared with
// text keeps its shape off the groups, and every answer is the one running
// alone gives.
TEST_F(OdbcPlanReuse, ABatchRunsOnGroupsOnlyWhereTheyAnswerAsTheStatementWould) {
  const auto alone = Open(false);
  const auto batched = Open(true);
  // The rows, or "error" when the statement fails.
  const auto answer = [](Session& session, const std::string& sql) {
    try {
      return Rows(session.Execute(sql));
    } catch (const Error&) {
      return std::string("error");
    }
  };
  const struct {
    const char* sql;
    bool fetched;  // whether the batch runs
  } cases[] = {
      {"SELECT id FROM marks WHERE grade = 4 ORDER BY id", true},
      {"SELECT id, name FROM marks WHERE person = 9000000000", true},
      {"SELECT id FROM marks WHERE grade = 40000", true},  // no rows as written, and none grouped
      {"SELECT id FROM marks WHERE name = 5", false},
      {"SELECT id FROM marks WHERE grade = 4 ORDER BY id LIMIT 1",
       false},  // the rows could depend on the plan
  };
  for (const auto& c : cases) {
    batched->StartWindow(1, size_t{64} << 20);
    const auto fetched = test::FetchAhead(*batched, {c.sql});
    EXPECT_EQ(fetched.front().has_value(), c.fetched) << c.sql;
    if (fetched.front()) {
      EXPECT_EQ(Rows(*fetched.front()), answer(*alone, c.sql)) << c.sql;
    }
    EXPECT_EQ(answer(*batched, c.sql), answer(*alone, c.sql)) << c.sql;
  }
  EXPECT_EQ(answer(*alone, cases[2].sql), "");
  const std::string groups = Rows(batched->Execute(
      "SELECT statement FROM pg_prepared_statements WHERE name LIKE 'marksend_group_%' ORDER BY name"));
  EXPECT_NE(groups.find("PREPARE marksend_group_1(bigint[], bigint, bigint, bigint) AS"), std::string::npos)
      << groups;
  EXPECT_NE(groups.find("SELECT id FROM marks WHERE grade = marksend_args.marksend_1 ORDER BY id"),
            std::string::npos)
      << groups;
  EXPECT_NE(groups.find("SELECT id, name FROM marks WHERE person = marksend_args.marksend_1"),
            std::string::npos)
      << groups;
  EXPECT_EQ(groups.find("name = marksend_args"), std::string::npos) << groups;
}

}  // namespace
}  // namespace marksend::db
