// The polar wedge chart: every axis sampled, then drawn off-screen and copied
// into the window in one transfer.
#pragma once

#include "pelmar.h"

void DrawChart(HWND hWnd);
