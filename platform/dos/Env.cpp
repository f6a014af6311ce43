// The environment as DOS programs read it.
#include <cstdlib>
#include <cstring>
#include "platform/Dos.h"

bool DosGetEnv(const char* name, ShortString& value) {
    value.Clear();
    if (!name) return false;
    const char* text = std::getenv(name);
    // DOS always had a COMSPEC; on the host the login shell stands in.
    if ((!text || !*text) && std::strcmp(name, "COMSPEC") == 0) {
        text = std::getenv("SHELL");
        if (!text || !*text) text = "/bin/sh";
    }
    if (!text) return false;
    value.Assign(text);
    return true;
}
