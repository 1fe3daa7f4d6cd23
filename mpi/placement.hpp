// Where the processes of a job run: their hosts, and the cores of its node each process's
// threads run on. A process that MPI bound to fewer cores than it has threads (OpenMPI
// binds each of one or two processes to a core by default, and the threads of a process
// share its binding) binds them itself to a block of its node's cores, taken in the order
// of the node's processes; one that has as many keeps MPI's binding.
#pragma once

#include <mpi.h>

#include <string>
#include <vector>

#include "mpi/mpi_turns.hpp"

namespace tort::mpi {

class Placement {
  public:
    // Collective over world: every process's host, and this process's node.
    Placement(MPI_Comm world, MpiTurns& turns);
    ~Placement();
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

    const std::vector<std::string>& Hosts() const { return hosts_; }
    // The most processes of the job on one machine: they share its memory.
    int RanksPerNode() const { return ranksPerNode_; }
    // The threads a process takes by default: its share of the cores the job may use on
    // its node.
    int SharedCores() const;
    // Collective over world: binds this process's threads (every thread of the process)
    // to cores enough for `threads` where the node's binding gives any process fewer, and
    // returns, at rank 0, the lines that say per node how many processes of how many
    // threads run on how many of its cores, and one warning when a process still has
    // fewer cores than threads. quietly: no lines but the warning.
    std::vector<std::string> Bind(int threads, bool quietly);

  private:
    MpiTurns& turns_;
    MPI_Comm world_ = MPI_COMM_NULL, node_ = MPI_COMM_NULL;
    int rank_ = 0, size_ = 1, nodeRank_ = 0, nodeSize_ = 1, ranksPerNode_ = 1;
    std::vector<std::string> hosts_;
    std::vector<int> allowed_;  // the cores the job may use on this node, in order
};

// "0-3,8,10-11" for a sorted list of cores (or ranks).
std::string CoreRanges(const std::vector<int>& cores);

}  // namespace tort::mpi
