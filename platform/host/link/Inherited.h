#pragma once
// The descriptors the program was started with: what a BBS can have handed down.

// Notes every open descriptor; called at the start, before the program opens any.
void InheritedNote();
// True when fd was open at the start (also when the start could not be looked at).
bool InheritedHas(int fd);
