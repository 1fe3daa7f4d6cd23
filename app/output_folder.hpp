// A command-line run's output folder, which never shows a set of results that is not one
// run's: the run writes into a staging folder inside it and publishes the set at its end,
// replacing the earlier set (--force) only with a complete one; a lock file keeps a
// second run out meanwhile. What a killed run leaves (its staging folder, its lock, a
// writer's temporary) the next run into the folder cleans.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/folder_lock.hpp"
#include "settings/settings.hpp"

namespace tort {

// The outputs of settings that lie in folder, moved into its staging folder.
void StageOutputs(RunSettings& s, const std::string& folder);

// The settings with the staged paths taken back to folder: what the run records.
RunSettings Unstaged(const RunSettings& s, const std::string& folder);

// Whether the folder holds the results of a run (a mean map or results.json).
bool HoldsResults(const std::string& folder);

class OutputFolder {
  public:
    OutputFolder() = default;  // none: the outputs go where the settings say
    explicit OutputFolder(std::string folder) : folder_(std::move(folder)) {}

    bool Active() const { return !folder_.empty(); }
    // Whether the folder held a run's results when it was opened.
    bool HeldResults() const { return heldResults_; }
    const std::string& Folder() const { return folder_; }

    // Before the first output: the folder made, its lock taken, what a killed run left
    // there removed, the staging folder made. The ERROR line when another run holds the
    // folder or, without replace, when results appeared there meanwhile.
    std::optional<std::string> Open(bool replace);

    // After the run, by how it ended: a complete set published (with replace, the
    // program's own earlier files the run did not write removed); an incomplete one
    // published only where no earlier set stands; a failed one discarded. The lines to
    // say (a warning when an incomplete set gave way, or a file could not be moved).
    std::vector<std::string> Close(bool completed, bool incomplete, bool replace,
                                   const RunSettings& staged);

  private:
    void Discard();

    std::string folder_;
    bool madeFolder_ = false;
    bool heldResults_ = false;
    std::optional<platform::FolderLock> lock_;
};

}  // namespace tort
