// marksend-bench --server postgresql: the export over ODBC from a throwaway
// PostgreSQL cluster holding the sample school, beside the floor that
// "psql -f" sets by sending the same statements, both straight to the server
// and through a proxy that adds a school network's latency each way; then
// how soon marksend-export stops, and a heavy school (server_stops.h).
// Thread rule: one thread.
#pragma once

#include <string>

#include "bench/bench_options.h"

namespace marksend::bench {

// Runs the measurements and prints their table; returns the exit code.
int RunServerBench(const BenchOptions& options, const std::string& command);

// The child's side of one export over ODBC: argv after "--child server-export".
int ChildServerExport(int argc, char** argv);

}  // namespace marksend::bench
