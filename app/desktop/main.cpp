// The Quivermarsh desktop program.
#include "app_run.h"

int main(int argc, char** argv) {
  return qm::app::desktop::app_run(argc, argv);
}
