// Several statements as the one text of a batch: each statement's shape
// (statement_shape.h) with its numbers as parameters, or its own text when it
// has none, joined by ";". A batch stays within the limits of a driver and
// its server. Pure; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/session.h"

namespace marksend::db {

struct StatementBatch {
  std::string text;                  // the statements joined, "?" for each lifted number
  std::vector<std::int64_t> values;  // the lifted numbers of all statements, in order
};

// The most one batch may hold. SQL Server takes at most 2,100 parameters in a
// request. A driver holds every result of a batch at once, psqlODBC some
// 13 KiB for each however few its rows: 512 of them (a whole power, which
// batches of whole powers fill) keep that to about 7 MiB. (Where several
// statements go as one, statements counts the results.)
struct BatchLimits {
  size_t statements = 512;
  size_t parameters = 2000;
  size_t textBytes = size_t{1} << 20;
};

// Fills batch with the statements from begin on, as many as the limits let
// and as can stand in a batch (a SELECT with no ";" of its own and no
// parameters of its own, "?"), and returns where it ends: begin when
// statements[begin] cannot stand in one. When wholePowers, a batch of more
// than one statement holds a power of two of them, so that a run of
// statements of one shape makes few shapes of batch, each prepared once.
size_t BatchOfStatements(const StatementTexts& statements, size_t begin, const BatchLimits& limits,
                         bool wholePowers, StatementBatch& batch);

}  // namespace marksend::db
