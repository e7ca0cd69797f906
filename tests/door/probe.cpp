// Compiled with a program room's view of the headers: PELMAR_DOOR_PROBE names
// the header to try.
#include PELMAR_DOOR_PROBE
