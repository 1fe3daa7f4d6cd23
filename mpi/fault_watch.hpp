// How a process of an MPI run ends when the run cannot go on. OpenMPI ends every other
// process of a job with SIGTERM (then SIGKILL) once one has died or aborted; a thread of
// our own takes that signal, removes the temporary files this process, or a process of
// the job killed outright, may have been writing, says so on the console (rank 0 only)
// and ends the process with 1.
#pragma once

#include <string>
#include <vector>

namespace tort::mpi {

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and every thread it starts
// later: called first thing, before MPI starts its own threads.
void BlockStopSignals();
// Undoes BlockStopSignals, for a run of one process that keeps the ordinary handling.
void UnblockStopSignals();

// Starts the thread that waits for the stop signals. speaks: print the ERROR line.
// jobPids: the processes of the job whose temporary files it removes (this one's always).
void StartFaultWatch(bool speaks, std::vector<int> jobPids);

// The folder of file, where a temporary file of this process may appear.
void WatchFolderOf(const std::string& file);

// Removes the temporary files of the job's processes in the folders watched, for a
// process that ends the job itself.
void RemoveTemporaries();

// This process aborts the job itself and has said why: no second line.
void MarkAborting();

}  // namespace tort::mpi
