// Distmill: converts one disturbance recording as "KLF_CONV.INI" tells.
#include "distmill/distmill.h"

int main() { return DistmillMain(); }
