// bench/checked_run.h — the main of every bench program: the cases run through a reporter that
// notes whether any case stopped with an error (a set-up that failed, a check in the loop), and
// the program then exits non-zero, so that a figure which went unmeasured fails the run instead
// of standing as one error row among the figures. The rows themselves are printed by the
// reporter that Google Benchmark's flags choose (--benchmark_format=console, json or csv).
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>
#include <ostream>
#include <streambuf>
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

  void show_on(std::ostream& out) { shown().SetOutputStream(&out); }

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

// Writes straight to a file descriptor of its own.
class FdStreamBuf : public std::streambuf {
 public:
  explicit FdStreamBuf(int fd) : fd_(fd) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return write_all(&byte, 1) ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return write_all(s, static_cast<std::size_t>(n)) ? n : 0;
  }

 private:
  bool write_all(const char* s, std::size_t n) {
    while (n > 0) {
      const ssize_t done = ::write(fd_, s, n);
      if (done < 0 && errno == EINTR)
        continue;
      if (done <= 0)
        return false;
      s += done;
      n -= static_cast<std::size_t>(done);
    }
    return true;
  }

  int fd_;
};

// While it lives, the standard output is the standard error, and only `document` writes to the
// former standard output: a JSON or CSV report stays one document however much a program's set-up
// logs or prints, and the ratios printed after the cases go beside it.
class DocumentOnStdout {
 public:
  DocumentOnStdout() : fd_(::dup(STDOUT_FILENO)), buffer_(fd_), document_(&buffer_) {
    std::fflush(stdout);
    std::cout.flush();
    if (fd_ < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
      document_.rdbuf(std::cout.rdbuf());  // then all of it on the standard output, as before
  }
  DocumentOnStdout(const DocumentOnStdout&) = delete;
  DocumentOnStdout& operator=(const DocumentOnStdout&) = delete;
  ~DocumentOnStdout() {
    std::fflush(stdout);
    std::cout.flush();
    if (fd_ >= 0) {
      ::dup2(fd_, STDOUT_FILENO);
      ::close(fd_);
    }
  }

  std::ostream& document() { return document_; }

 private:
  int fd_;
  FdStreamBuf buffer_;
  std::ostream document_;
};

// Runs the cases selected on the command line through `reporter`, then `print` (the ratios a
// program prints after its cases): on the standard output below the console's table, on the
// standard error beside another format, whose document alone is on the standard output. Answers
// the exit status: 1 when a case stopped with an error.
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
  {
    std::optional<DocumentOnStdout> document;
    if (!reporter.shows_table()) {
      document.emplace();
      reporter.show_on(document->document());
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print();
  }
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
