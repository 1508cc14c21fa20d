// bench/checked_run.h — the main of every bench program: the cases run through a console
// reporter that notes whether any case stopped with an error (a set-up that failed, a check in
// the loop), and the program then exits non-zero, so that a figure which went unmeasured fails
// the run instead of standing as one error row among the figures.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace qm::bench {

class CheckedReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that the rows stay plain text in a file.
  CheckedReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      failed_ = failed_ || run.error_occurred;
    ConsoleReporter::ReportRuns(runs);
  }
  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
};

// Runs the cases selected on the command line through `reporter`, then `print` (the ratios a
// program prints after its cases); answers the exit status: 1 when a case stopped with an error.
template <class Print>
int run_checked(int argc, char** argv, CheckedReporter& reporter, Print&& print) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print();
  benchmark::Shutdown();
  if (reporter.failed()) {
    std::fprintf(stderr, "%s: a case stopped with an error; its figures are missing\n", argv[0]);
    return 1;
  }
  return 0;
}

// The main of a program that prints its ratios after its cases.
template <class Print>
int run_then_print(int argc, char** argv, Print&& print) {
  CheckedReporter reporter;
  return run_checked(argc, argv, reporter, print);
}

}  // namespace qm::bench
