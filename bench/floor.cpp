// The floor as a C++ program: the same code as floor.c, started as a C++
// program is, with the shared C++ runtime loaded. What score-reset takes to
// start beyond it is its own work, not the runtime's.
#include "bench/floor.c"
