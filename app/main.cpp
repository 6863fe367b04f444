// The program's entry point: the system's path of the program, then Mivor's start-up.
#include "mivor.h"

int main(int argc, char **argv)
{
  static char path[TEXT_SIZE];
  if (PlQueryProgramPath(path, sizeof path) == NO_ERROR) argv[0] = path;
  return Mivor_Main(argc, argv);
}
