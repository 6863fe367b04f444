// A small extension module for the module tests.
#include "pl/types.h"

static int loads = 0;

PL_EXPORT int MivTestAnswer(void) { return 42 + loads; }
PL_EXPORT int MivTestCountLoad(void) { return ++loads; }
