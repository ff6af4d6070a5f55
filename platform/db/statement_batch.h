// Several statements as the one text of a batch: each statement's shape
// (statement_shape.h) with its numbers as parameters, or its own text when it
// has none, joined by ";". Pure; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marksend::db {

struct StatementBatch {
  std::string text;                  // the statements joined, "?" for each lifted number
  std::vector<std::int64_t> values;  // the lifted numbers of all statements, in order
};

// Fills batch and returns true when every statement can stand in a batch: a
// SELECT with no ";" of its own and no parameters of its own ("?").
bool BatchOfStatements(const std::vector<std::string>& statements, StatementBatch& batch);

}  // namespace marksend::db
