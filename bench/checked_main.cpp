// The main of the bench programs that print nothing after their cases (in place of
// benchmark_main, which exits 0 whatever failed).
#include "checked_run.h"

int main(int argc, char** argv) {
  return qm::bench::run_then_print(argc, argv, [] {});
}
