// The start-up benchmark's program: Lentiva's own start, with nothing open.
#include "app/program.h"
#include "bench/startup/first_paint.h"

int main(int argc, char** argv) {
  // The report arguments are the benchmark's; the program gets none.
  char* programArgs[] = {argv[0], nullptr};
  return lentiva::LentivaMain(1, programArgs, [&] { lentiva::bench::WatchFirstPaint(argc, argv); });
}
