/*
 * Holds the globals that CreateMainWindow fills before the first sample.
 */
#include "pelmar.h"

HINSTANCE hInst;
HBRUSH redBrush;
HBRUSH yellowBrush;
HBRUSH greenBrush;
DWORD lastArmTick;
