#pragma once
// A scratch folder for one test, removed with everything in it at the end (folders
// and files the test made read-only included).
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

struct ScratchFolder {
    std::string Path;

    explicit ScratchFolder(const char* prefix = "kalmo") {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        Path = pattern;
    }
    ~ScratchFolder() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(Path, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto it = fs::recursive_directory_iterator(Path, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(Path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Writes a file (relative names are inside the folder; folders on the way are
    // made); returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        namespace fs = std::filesystem;
        fs::path path = name.starts_with("/") ? fs::path(name) : fs::path(Path) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // Makes a folder inside (and the folders on the way); returns its path.
    std::string Folder(const std::string& name) const {
        std::filesystem::path path = std::filesystem::path(Path) / name;
        std::filesystem::create_directories(path);
        return path.string();
    }
};
