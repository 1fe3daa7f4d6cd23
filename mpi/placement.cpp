#include "mpi/placement.hpp"

#include <dirent.h>
#include <sched.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <set>
#include <string>

#include "common/text.hpp"
#include "mpi/mpi_text.hpp"

namespace tort::mpi {

namespace {

std::vector<int> CoresOf(const cpu_set_t& set) {
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cores.push_back(c);
    return cores;
}

std::vector<int> OwnCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
    return CoresOf(set);
}

// The cores the kernel lets this process have (its cpuset: a batch system's share of
// the node): asked for every core, the kernel keeps those. The binding is put back.
std::vector<int> AllowedCores() {
    cpu_set_t own, every;
    CPU_ZERO(&own);
    if (sched_getaffinity(0, sizeof own, &own) != 0) return {};
    CPU_ZERO(&every);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        CPU_SET(c, &every);
    std::vector<int> allowed = CoresOf(own);
    if (sched_setaffinity(0, sizeof every, &every) == 0) {
        allowed = OwnCores();
        sched_setaffinity(0, sizeof own, &own);
    }
    return allowed;
}

// Every thread of the process to the cores (the threads started later take the binding
// of the thread that starts them).
void BindEveryThread(const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int c : cores)
        CPU_SET(c, &set);
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(tasks))
            if (e->d_name[0] != '.') sched_setaffinity(std::atoi(e->d_name), sizeof set, &set);
        closedir(tasks);
    }
    sched_setaffinity(0, sizeof set, &set);
}

}  // namespace

std::string CoreRanges(const std::vector<int>& cores) {
    std::string text;
    for (std::size_t i = 0; i < cores.size();) {
        std::size_t j = i;
        while (j + 1 < cores.size() && cores[j + 1] == cores[j] + 1)
            ++j;
        if (!text.empty()) text += ",";
        text += std::to_string(cores[i]);
        if (j > i) text += "-" + std::to_string(cores[j]);
        i = j + 1;
    }
    return text;
}

Placement::Placement(MPI_Comm world, MpiTurns& turns) : turns_(turns), world_(world) {
    char name[MPI_MAX_PROCESSOR_NAME] = {};
    std::vector<char> names;
    turns_.Call([&] {
        MPI_Comm_rank(world_, &rank_);
        MPI_Comm_size(world_, &size_);
        int length = 0;
        MPI_Get_processor_name(name, &length);
        names.resize(static_cast<std::size_t>(size_) * MPI_MAX_PROCESSOR_NAME);
        MPI_Allgather(name, MPI_MAX_PROCESSOR_NAME, MPI_CHAR, names.data(), MPI_MAX_PROCESSOR_NAME,
                      MPI_CHAR, world_);
        MPI_Comm_split_type(world_, MPI_COMM_TYPE_SHARED, rank_, MPI_INFO_NULL, &node_);
        MPI_Comm_rank(node_, &nodeRank_);
        MPI_Comm_size(node_, &nodeSize_);
        MPI_Allreduce(&nodeSize_, &ranksPerNode_, 1, MPI_INT, MPI_MAX, world_);
    });
    for (int r = 0; r < size_; ++r) {
        const char* n = names.data() + static_cast<std::size_t>(r) * MPI_MAX_PROCESSOR_NAME;
        hosts_.emplace_back(n, strnlen(n, MPI_MAX_PROCESSOR_NAME));
    }
    allowed_ = AllowedCores();
}

Placement::~Placement() {
    turns_.Call([&] { MPI_Comm_free(&node_); });
}

int Placement::SharedCores() const {
    return std::max(1, static_cast<int>(allowed_.size()) / nodeSize_);
}

std::vector<std::string> Placement::Bind(int threads, bool quietly) {
    // Whether any process of the node has fewer cores than threads; then each takes its
    // block, in the order of the node's processes, when the node has cores for them all,
    // or else every core of the node's.
    int fewer = static_cast<int>(OwnCores().size()) < threads ? 1 : 0;
    int anyFewer = 0, before = 0, all = 0;
    turns_.Call([&] {
        MPI_Allreduce(&fewer, &anyFewer, 1, MPI_INT, MPI_MAX, node_);
        MPI_Exscan(&threads, &before, 1, MPI_INT, MPI_SUM, node_);
        MPI_Allreduce(&threads, &all, 1, MPI_INT, MPI_SUM, node_);
    });
    if (nodeRank_ == 0) before = 0;  // MPI_Exscan leaves the first undefined
    if (anyFewer != 0 && !allowed_.empty()) {
        if (all <= static_cast<int>(allowed_.size()))
            BindEveryThread(
                std::vector<int>(allowed_.begin() + before, allowed_.begin() + before + threads));
        else
            BindEveryThread(allowed_);
    }
    // Rank 0 hears every process's threads and cores.
    const std::vector<int> cores = OwnCores();
    std::vector<int> mine{threads, static_cast<int>(allowed_.size()),
                          static_cast<int>(cores.size())};
    mine.insert(mine.end(), cores.begin(), cores.end());
    const int count = static_cast<int>(mine.size());
    std::vector<int> counts(static_cast<std::size_t>(size_)), at(counts.size());
    std::vector<int> every;
    turns_.Call([&] {
        MPI_Gather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, world_);
        if (rank_ == 0) {
            std::partial_sum(counts.begin(), counts.end() - 1, at.begin() + 1);
            every.resize(static_cast<std::size_t>(at.back() + counts.back()));
        }
        MPI_Gatherv(mine.data(), count, MPI_INT, every.data(), counts.data(), at.data(), MPI_INT, 0,
                    world_);
    });
    std::vector<std::string> lines;
    // One process is the ordinary program, whose own warning counts the cores.
    if (rank_ != 0 || size_ == 1) return lines;
    struct Node {
        std::vector<int> ranks;
        std::set<int> threads;
        std::set<int> cores;
        int allowed = 0, threadCount = 0;
        bool short_ = false;  // a process with fewer cores than threads
    };
    std::map<std::string, Node> nodes;
    std::vector<std::string> order;
    for (int r = 0; r < size_; ++r) {
        const int* p = every.data() + at[static_cast<std::size_t>(r)];
        const std::string& host = hosts_[static_cast<std::size_t>(r)];
        if (nodes.find(host) == nodes.end()) order.push_back(host);
        Node& n = nodes[host];
        n.ranks.push_back(r);
        n.threads.insert(p[0]);
        n.threadCount += p[0];
        n.allowed = std::max(n.allowed, p[1]);
        n.cores.insert(p + 3, p + 3 + p[2]);
        n.short_ = n.short_ || p[2] < p[0];
    }
    // The first nodes, as many as a screen shows.
    constexpr std::size_t kNodesListed = 8;
    if (!quietly)
        for (const std::string& host : order) {
            if (lines.size() == kNodesListed) {
                lines.push_back(Format(text::kMoreNodes,
                                       static_cast<std::int64_t>(order.size() - kNodesListed)));
                break;
            }
            const Node& n = nodes[host];
            std::string threadCounts;
            for (const int t : n.threads)
                threadCounts += (threadCounts.empty() ? "" : "/") + std::to_string(t);
            const std::vector<int> used(n.cores.begin(), n.cores.end());
            lines.push_back(Format(text::kNodePlacement, host, CoreRanges(n.ranks),
                                   static_cast<std::int64_t>(n.ranks.size()), threadCounts,
                                   static_cast<std::int64_t>(used.size()), n.allowed,
                                   CoreRanges(used)));
        }
    // Once: the nodes whose threads outnumber their cores, or that hold a process with
    // fewer cores than threads.
    const auto crowded = [](const Node& n) {
        return n.short_ || n.threadCount > static_cast<int>(n.cores.size());
    };
    const auto first = std::find_if(order.begin(), order.end(),
                                    [&](const std::string& h) { return crowded(nodes[h]); });
    if (first != order.end()) {
        const Node& n = nodes[*first];
        const auto count = std::count_if(order.begin(), order.end(),
                                         [&](const std::string& h) { return crowded(nodes[h]); });
        lines.push_back(Format(text::kFewerCoresThanThreads, *first, n.threadCount,
                               static_cast<std::int64_t>(n.cores.size()),
                               static_cast<std::int64_t>(count),
                               static_cast<std::int64_t>(order.size())));
    }
    return lines;
}

}  // namespace tort::mpi
