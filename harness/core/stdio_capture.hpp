#pragma once
// Routes std::cout, std::cerr and std::clog through the capture-aware print facilities.

namespace harness {

// Replaces the stream buffers of std::cout (to print_out) and of std::cerr and std::clog (to
// print_err), after flushing what std::cout held, and first constructs the standard streams when
// nothing in the program did yet. The new buffers keep nothing: each insertion is handed on at once,
// so it keeps its place among the reporter's writes and other threads' prints. Safe to call more than
// once; later calls change nothing. Call it before case threads exist.
void route_standard_streams();

// For the run loop, before each case starts: routes the standard streams once they exist. A program
// none of whose code uses them never has them constructed (that costs the classic locale with all its
// facets at the first case); code that uses them includes <iostream>, which constructs them before
// main, so they are routed before the first case. Streams that come to exist only during the run (a
// library a case loads) are routed before the next case starts.
void route_standard_streams_in_use();

// For the entry, before its first report: when the standard streams exist already (some part of the
// program uses them), routes them at once; otherwise flushes the C standard output and error, as
// flushing the streams synchronised with them would, and leaves the routing to
// route_standard_streams_in_use().
void prepare_standard_streams();

}  // namespace harness
