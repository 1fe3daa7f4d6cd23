// `tortuosity table RUN... -o table.csv`: the paper rows of run folders (results.json's
// "paper") gathered into one CSV file, a row per run, for a spreadsheet or a paper's table.
#pragma once

#include <string>
#include <vector>

namespace tort {

// The exit code: 0 when the table is written, 1 when a run folder has no paper row or the
// table cannot be written (one ERROR line says which), 2 when the output exists and may not
// be replaced.
int RunTable(const std::vector<std::string>& runs, const std::string& output, bool force);

}  // namespace tort
