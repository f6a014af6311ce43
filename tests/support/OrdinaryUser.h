#pragma once
// Root opens a read-only file for writing too. A test of what a read-only file does
// runs its checks as an ordinary user: run as root, this hands `folder` and all in it to
// the user nobody and takes nobody's ids until it ends; run as anyone else, it does
// nothing.
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

struct OrdinaryUser {
    bool Switched = false;

    explicit OrdinaryUser(const std::string& folder) {
        if (geteuid() != 0) return;
        constexpr uid_t Nobody = 65534;
        constexpr gid_t NoGroup = 65534;
        namespace fs = std::filesystem;
        std::error_code ignored;
        bool handed = lchown(folder.c_str(), Nobody, NoGroup) == 0;
        for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored))
            handed = lchown(it->path().c_str(), Nobody, NoGroup) == 0 && handed;
        if (!handed || setegid(NoGroup) != 0 || seteuid(Nobody) != 0) {
            std::perror("OrdinaryUser");
            std::abort();
        }
        Switched = true;
    }
    ~OrdinaryUser() {
        if (Switched && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;
};
