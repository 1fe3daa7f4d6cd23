// The measurement run: from the parameter file to the report and the final map.
#pragma once

namespace tort {

// Runs one measurement; returns the process exit code.
int RunMain(int argc, char** argv);

}  // namespace tort
