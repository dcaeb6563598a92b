// The door's entry point: the host takes the caller's line, the run sequence
// does the rest and ends the process through the host.
#include "door/run.h"
#include "host.h"

int main(int argc, char** argv) {
  korvane::Host host;
  korvane::run(host, argc, argv);
  return 0;
}
