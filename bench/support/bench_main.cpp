// The one entry point of the benchmark executable; every bench/*_bench.cpp only registers.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
