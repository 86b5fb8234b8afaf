// Entry point of the syntax benchmarks: the usual table, then for every pair "<case>/Ours" and
// "<case>/Qt" how many times slower our implementation is in this run.
#include "BenchRatioReporter.h"

int main(int argc, char** argv) { return kvbench::runWithRatios(argc, argv, "Qt"); }
