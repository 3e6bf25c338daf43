#pragma once
// The shared flags back at their start values: tests, fuzz targets and benchmarks run many scenarios in one
// process; the programs never need it (each flag starts at 0 and the jobs reset what they set).

void resetSharedFlags();
