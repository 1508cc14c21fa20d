// bench/checked_run.h — the main of every bench program: the cases run through a reporter that
// notes whether any case stopped with an error (a set-up that failed, a check in the loop), and
// the program then exits non-zero, so that a figure which went unmeasured fails the run instead
// of standing as one error row among the figures. The rows themselves are printed by the
// reporter that Google Benchmark's flags choose (--benchmark_format=console, json or csv).
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qm::bench {

// Hands every report on to the display reporter the flags choose, noting failed cases.
class CheckedReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override { return shown().ReportContext(context); }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      failed_ = failed_ || run.error_occurred;
    shown().ReportRuns(runs);
  }

  void Finalize() override { shown().Finalize(); }

  bool failed() const { return failed_; }

  // Whether the rows are the console's table, rather than a document such as JSON or CSV that
  // nothing else may be printed into.
  bool shows_table() { return dynamic_cast<benchmark::ConsoleReporter*>(&shown()) != nullptr; }

 private:
  // Chosen at first use, after benchmark::Initialize has read the flags; the library keeps it.
  benchmark::BenchmarkReporter& shown() {
    if (shown_ == nullptr)
      shown_ = benchmark::CreateDefaultDisplayReporter();
    return *shown_;
  }

  benchmark::BenchmarkReporter* shown_ = nullptr;
  bool failed_ = false;
};

// Runs `print` with the standard output sent to the standard error, so that what a program
// prints after its cases does not break the document of a JSON or CSV report.
template <class Print>
void print_to_error_stream(Print&& print) {
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  if (saved < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    if (saved >= 0)
      ::close(saved);
    print();  // then on the standard output, rather than not at all
    return;
  }
  print();
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
}

// Runs the cases selected on the command line through `reporter`, then `print` (the ratios a
// program prints after its cases): on the standard output below the console's table, on the
// standard error beside another format. Answers the exit status: 1 when a case stopped with an
// error.
template <class Print>
int run_checked(int argc, char** argv, CheckedReporter& reporter, Print&& print) {
  // The counters as columns of the table unless the command line says otherwise: a flag given
  // later wins.
  std::string tabular = "--benchmark_counters_tabular=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + (argc > 0 ? 1 : 0), tabular.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data()))
    return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.shows_table())
    print();
  else
    print_to_error_stream(print);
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
