#include "mpi/fault_watch.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "common/executor.hpp"
#include "mpi/mpi_text.hpp"

namespace tort::mpi {

namespace {

std::mutex foldersMutex;
std::set<std::filesystem::path> folders;  // guarded by foldersMutex
std::vector<int> jobProcesses;            // guarded by foldersMutex
std::atomic<bool> aborting{false};

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, signal);
    return set;
}

// Temporary files are named after the final one with ".tmp<pid>-" and a random number
// (image/fda_publish.cpp); only those of the job's own processes are removed. A process
// killed outright (SIGKILL) leaves its half-written file behind, and OpenMPI stops the
// others only after it has died, so they find that file complete and remove it too.
void RemoveJobTemporaries() {
    const std::lock_guard lock(foldersMutex);
    std::vector<std::string> marks;
    for (const int pid : jobProcesses)
        marks.push_back(".tmp" + std::to_string(pid) + "-");
    for (const auto& folder : folders) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            for (const std::string& mark : marks) {
                if (name.find(mark) == std::string::npos) continue;
                std::error_code ignored;
                std::filesystem::remove(it->path(), ignored);
                break;
            }
        }
    }
}

void Watch(bool speaks) {
    const sigset_t set = StopSignals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    // The line first: OpenMPI sends SIGKILL a second after SIGTERM (odls_base_sigkill_timeout).
    if (speaks && !aborting.load()) {
        const std::string line = std::string(text::kRunAbandoned) + "\n";
        (void)!::write(STDOUT_FILENO, line.data(), line.size());
    }
    RemoveJobTemporaries();
    ::_exit(1);
}

}  // namespace

void BlockStopSignals() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UnblockStopSignals() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void StartFaultWatch(bool speaks, std::vector<int> jobPids) {
    jobPids.push_back(::getpid());
    {
        const std::lock_guard lock(foldersMutex);
        jobProcesses = std::move(jobPids);
    }
    StartWatcher([speaks] { Watch(speaks); });
}

void RemoveTemporaries() {
    RemoveJobTemporaries();
}

void WatchFolderOf(const std::string& file) {
    if (file.empty()) return;
    std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (folder.empty()) folder = ".";
    const std::lock_guard lock(foldersMutex);
    folders.insert(folder);
}

void MarkAborting() {
    aborting.store(true);
}

}  // namespace tort::mpi
