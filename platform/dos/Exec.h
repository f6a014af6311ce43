#pragma once
// Where a program started by EXEC finds the sysop: the terminal device the sysop's
// screen runs on, when it is not standard input/output (--console=/dev/pts/N).
// nullptr: the sysop's terminal is standard input/output.
void DosSetExecTerminal(const char* device);
