#include <cstdio>
#include <cstring>

// Entry of the core program. The full command line, application shells and
// IPC server grow here; until they do, the program answers --help and
// --version so that it can be started and checked.
int main(int argc, char **argv)
{
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("Usage: tolvane-core [--help] [--version] server|client\n");
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tolvane-core 1.0.1\n");
      return 0;
    }
  }
  std::fprintf(stderr, "tolvane-core: no mode given\nTry `tolvane-core --help' for more information.\n");
  return 2;
}
