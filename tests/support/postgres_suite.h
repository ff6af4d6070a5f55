// A throwaway PostgreSQL cluster shared by the tests of one suite: started
// before its first test (starting a server is the slow part), stopped after
// its last. A test skips when the server is not installed and fails when the
// cluster could not be made. Used from the test thread.
//
// Suite derives from PostgresSuite<Suite> and gives kClusterUser and
// kClusterPassword (the cluster's superuser); it may hide Prepare (load its
// rows) and Release (drop what Prepare made, after the server stops).
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>

#include "support/postgres_cluster.h"
#include "support/test_support.h"

namespace marksend::test {

template <typename Suite>
class PostgresSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto bin = PostgresBin();
    if (!bin) return;
    try {
      dir_ = std::make_unique<TempDir>();
      cluster_ =
          std::make_unique<PostgresCluster>(*bin, dir_->path(), Suite::kClusterUser, Suite::kClusterPassword);
      Suite::Prepare(*cluster_);
    } catch (const std::exception& e) {
      cluster_.reset();
      setUpError_ = e.what();
    }
  }
  static void TearDownTestSuite() {
    cluster_.reset();  // stops the server
    dir_.reset();
    Suite::Release();
  }
  void SetUp() override {
    if (!PostgresBin()) GTEST_SKIP() << kNoPostgresServer;
    ASSERT_TRUE(cluster_) << setUpError_;
  }

  static void Prepare(PostgresCluster&) {}
  static void Release() {}

  static inline std::unique_ptr<TempDir> dir_;
  static inline std::unique_ptr<PostgresCluster> cluster_;
  static inline std::string setUpError_;
};

}  // namespace marksend::test
