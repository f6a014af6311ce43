#pragma once
// KALMOSET, the setup utility: asks the sysop a few questions on the local console and
// writes one configuration file per node (KALMO1.CFG, KALMO2.CFG ...) in the current
// directory.
#include <cstdint>
#include "runtime/ShortString.h"

void SetupMain();   // the whole run; ends through Halt(0) or a run-time error

// The screens' parts.
void DrawFrame();   // clears the screen, single-line frame over rows 1-23 in grey
void ShowLogo();    // the opening screen's block letters, notice and prompt

// A foreground colour of the text attribute; the background stays as it is.
void SetColour(uint8_t colour);
// Text at (column, row) of the screen.
void WriteAt(uint8_t column, uint8_t row, const char* text);

// The five lines of a node's file: BBS-type keyword, drop path, BBS name, sysop name,
// locked rate.
struct NodeConfig {
    ShortString Lines[5];
};
// Creates (or replaces) KALMOn.CFG with the five lines, each ended by CR LF. Returns 0,
// or the run-time error number of the failure (a DOS error code, 101 for a short write
// or a disk that could not take the file); on failure an old file is left untouched.
int WriteNodeConfig(int node, const NodeConfig& config);
// "KALMO", the node number in decimal, ".CFG".
ShortString NodeConfigName(int node);
