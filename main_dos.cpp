// The DOS door's entry point: the start code (platform/dos/start.cpp) has
// read the command line from DOS; the host takes the machine, the run
// sequence does the rest and ends the process through the host.
#include "door/run.h"
#include "platform/dos/host.h"

namespace korvane {

void dos_main(const DosStart& start, int argc, const char* const* argv) {
  Host host(start);
  run(host, argc, argv);
  host.end(0);
}

}  // namespace korvane
