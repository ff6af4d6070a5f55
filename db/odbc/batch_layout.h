// Which statements of a batch each of its result sets answers, and the
// statements' own results from those sets. A set answers one statement as
// it is, or several of one shape run as one statement (a group) whose rows
// each lead with the place of their statement in the group (from 1) and
// the row's number within that statement's rows, in that order. Pure;
// thread-safe.
#pragma once

#include <cstddef>
#include <vector>

#include "db/session.h"

namespace marksend::db {

struct BatchLayout {
  struct Set {
    bool grouped = false;
    std::vector<size_t> statements;  // from the batch's first statement on; a group's in place order
  };
  std::vector<Set> sets;  // in the order the batch returns them
};

// Each statement's result, for statements [0, count) of a batch, from the
// sets it returned (moved from); empty when the sets do not fit the layout:
// too few, a group's set without its two leading columns, or a row that
// names no statement of its group.
std::vector<ResultSet> SpreadResults(std::vector<ResultSet>& sets, const BatchLayout& layout, size_t count);

}  // namespace marksend::db
