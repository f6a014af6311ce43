#pragma once
// A program that a test runs as another user (nobody) must be reachable by that user:
// a build folder under a private folder (a clone in `mktemp -d`, a home folder of mode
// 0700) is not. Then the test runs a copy in a folder of its own that everyone may
// enter, removed when the test program ends.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/ScratchFolder.h"

// True when every folder above `path` lets others through and `path` lets others run it.
inline bool OthersCanRun(const std::filesystem::path& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    for (std::filesystem::path p = path.parent_path(); !p.empty(); p = p.parent_path()) {
        if (stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
        if (p == p.root_path()) break;
    }
    return true;
}

// `program` itself when another user can run it, else a copy that they can.
inline std::string RunnableByOthers(const std::string& program) {
    if (OthersCanRun(program)) return program;
    static ScratchFolder copies{"kalmo-bin"};
    chmod(copies.Path.c_str(), 0755);
    std::filesystem::path copy = copies.Path + "/" + std::filesystem::path(program).filename().string();
    std::error_code ignored;
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing, ignored);
    chmod(copy.c_str(), 0755);
    return copy.string();
}
