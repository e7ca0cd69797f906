// Measuring one axis of the chart.
#pragma once

#include "pelmar.h"

// The axes are numbered as the axis table in pelmar.h says.
AxisValue SampleAxis(SHORT nAxis);
