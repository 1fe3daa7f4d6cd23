#include "app/output_folder.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "app/own_outputs.hpp"
#include "common/text.hpp"
#include "platform/files.hpp"
#include "platform/interrupts.hpp"
#include "platform/replace_file.hpp"
#include "platform/utf8_path.hpp"
#include "settings/settings_table.hpp"

namespace tort {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStagingName = ".tortuosity-staging";
constexpr const char* kLockName = ".tortuosity.lock";
constexpr const char* kResultsName = "results.json";

std::string StagingOf(const std::string& folder) {
    return platform::JoinPath(folder, kStagingName);
}

// Every path setting's value that starts with from, made to start with to instead.
RunSettings Moved(const RunSettings& s, const std::string& from, const std::string& to) {
    RunSettings moved = s;
    for (const Setting& setting : Settings()) {
        if (setting.kind != SettingKind::Path) continue;
        std::string& path = moved.*std::get<std::string RunSettings::*>(setting.member);
        if (path == from)
            path = to;
        else if (path.size() > from.size() && path.starts_with(from) &&
                 (path[from.size()] == '/' || path[from.size()] == '\\'))
            path = to + path.substr(from.size());
    }
    return moved;
}

// "<name>.tmp<digits>-<digits>": a writer's temporary (CreateTemporaryBeside).
bool IsTemporary(const std::string& name) {
    const std::size_t tmp = name.rfind(".tmp");
    if (tmp == std::string::npos) return false;
    const std::string rest = name.substr(tmp + 4);
    const std::size_t dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == rest.size()) return false;
    return std::all_of(rest.begin(), rest.end(),
                       [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

// A writer's temporary of one of the program's own names.
bool IsOwnTemporary(const std::string& name) {
    return IsTemporary(name) && IsOwnOutputName(name.substr(0, name.rfind(".tmp")));
}

bool Remove(const std::string& path) {
    std::error_code ec;
    fs::remove_all(platform::PathFromUtf8(path), ec);
    return !ec;
}

}  // namespace

void StageOutputs(RunSettings& s, const std::string& folder) {
    s = Moved(s, folder, StagingOf(folder));
}

RunSettings Unstaged(const RunSettings& s, const std::string& folder) {
    return Moved(s, StagingOf(folder), folder);
}

bool HoldsResults(const std::string& folder) {
    for (const char* name : {"mean_tortuosity.fda", kResultsName})
        if (platform::Exists(platform::JoinPath(folder, name))) return true;
    return false;
}

std::optional<std::string> OutputFolder::Open(bool replace) {
    madeFolder_ = !platform::Exists(folder_);
    if (platform::CreateFolders(folder_) || !platform::IsDirectory(folder_))
        return Format("ERROR FILE: CANNOT CREATE THE OUTPUT FOLDER '{0}'", folder_);
    std::string holder;
    lock_ = platform::FolderLock::Take(platform::JoinPath(folder_, kLockName), &holder);
    if (!lock_)
        return Format(
            "ERROR FILE: ANOTHER RUN ({0}) IS WRITING INTO '{1}': WAIT FOR IT TO END, OR CHOOSE "
            "ANOTHER FOLDER",
            holder.empty() ? std::string("another process") : holder, folder_);
    // Checked before the lock was taken; another run may have ended there meanwhile.
    if (!replace && HoldsResults(folder_)) {
        lock_.reset();
        return Format(
            "ERROR FILE: OUTPUT FOLDER '{0}' HOLDS RESULTS ALREADY (--force REPLACES "
            "THEM)",
            folder_);
    }
    heldResults_ = HoldsResults(folder_);
    // No other run is in the folder now: whatever a killed one left is stale.
    (void)Remove(StagingOf(folder_));
    if (const auto entries = platform::ListFolder(folder_))
        for (const platform::FolderEntry& e : *entries)
            if (e.regularFile && IsOwnTemporary(e.name)) (void)platform::RemoveFile(e.path);
    if (platform::CreateFolders(StagingOf(folder_)))
        return Format("ERROR FILE: CANNOT CREATE THE OUTPUT FOLDER '{0}'", StagingOf(folder_));
    return std::nullopt;
}

void OutputFolder::Discard() {
    (void)Remove(StagingOf(folder_));
    lock_.reset();
    // A folder this run made and left empty goes too: a failed run leaves nothing.
    if (madeFolder_) {
        std::error_code ec;
        if (fs::is_empty(platform::PathFromUtf8(folder_), ec) && !ec)
            fs::remove(platform::PathFromUtf8(folder_), ec);
    }
}

std::vector<std::string> OutputFolder::Close(bool completed, bool incomplete, bool replace,
                                             const RunSettings& staged) {
    std::vector<std::string> lines;
    platform::SetLastMove({}, {});
    if (!lock_) return lines;  // the run stopped before its outputs
    if (!completed && !(incomplete && !HoldsResults(folder_))) {
        if (incomplete)
            lines.push_back(
                Format("WARNING: THE EARLIER RESULTS IN '{0}' ARE KEPT: A RUN STOPPED BEFORE ITS "
                       "END DOES NOT REPLACE THEM",
                       folder_));
        Discard();
        return lines;
    }
    const std::string staging = StagingOf(folder_);
    std::set<std::string> names;
    // A writer's temporary is no output: it goes with the staging folder.
    if (const auto entries = platform::ListFolder(staging))
        for (const platform::FolderEntry& e : *entries)
            if (e.regularFile && !IsTemporary(e.name)) names.insert(e.name);
    // results.json marks a whole set: the earlier one goes first and the new one comes
    // last, so that a stop while the files move leaves no set marked whole that is not.
    const std::string results = platform::JoinPath(folder_, kResultsName);
    if (names.contains(kResultsName) && platform::IsPlainFile(results))
        (void)platform::RemoveFile(results);
    std::vector<std::string> order(names.begin(), names.end());
    std::stable_partition(order.begin(), order.end(),
                          [](const std::string& n) { return n != kResultsName; });
    for (const std::string& name : order) {
        const std::string to = platform::JoinPath(folder_, name);
        if (!platform::MoveReplacing(platform::JoinPath(staging, name), to))
            lines.push_back(Format("ERROR FILE: CANNOT WRITE '{0}'", to));
    }
    // Earlier results this run did not write again would be read as its own.
    if (replace && completed)
        for (const std::string& stale : StaleOutputs(folder_, names, Unstaged(staged, folder_)))
            if (IsOwnOutputContent(stale)) (void)platform::RemoveFile(stale);
    (void)Remove(staging);
    lock_.reset();
    return lines;
}

}  // namespace tort
