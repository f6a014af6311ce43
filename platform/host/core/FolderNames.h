#pragma once
// The names in a host folder, read off the kernel into a buffer the caller holds (on
// its stack): a DIR from opendir takes a 32 KB buffer of the heap each time, and the
// heap pages it writes stay the door's for the whole call.

struct FolderNames {
    int Fd = -1;
    unsigned At = 0, End = 0;
    alignas(8) char Buffer[1024];   // room for several names; one takes at most 280 bytes
};
// Opens a folder to read its names; false when it cannot be (errno says why).
bool FolderOpen(FolderNames& folder, const char* path);
// The next name ("." and ".." among them) in the folder's own order, as readdir gives
// them; nullptr at the end, on an error, or when the folder is not open.
const char* FolderNext(FolderNames& folder);
void FolderClose(FolderNames& folder);
