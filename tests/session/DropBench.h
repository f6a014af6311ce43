#pragma once
// Drop files read through the door's real start-up path: a node configuration and a
// drop folder in a scratch folder, ReadConfiguration on the test bench, and the
// session record as it stood when ReadConfiguration returned.
#include <string>
#include <vector>
#include "kit/session/BbsdevDrp.h"
#include "kit/session/Session.h"
#include "platform/Bench.h"
#include "tests/support/ScratchFolder.h"

// Lines joined by a line end, the last one included.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n");

// The five configuration lines for a BBS type and drop path.
std::string Configuration(const std::string& type, const std::string& dropPath);

struct DropRun {
    BenchResult Result;
    bool Returned = false;      // ReadConfiguration came back (no halt inside it)
    SessionRecord Record;       // the session record at that moment
    std::string Found;          // the drop file read, as the folder holds its name
    BbsdevFields Bbsdev;        // what a BBSDEV.DRP held
    // The message line (CP437, trailing blanks removed) on the local screen, or "".
    std::string Message() const;
};

// Runs "KALMO <hostOptions> KALMO1.CFG" up to the end of ReadConfiguration, in workDir,
// with env added to the environment.
DropRun ReadDrop(const std::string& workDir, const std::vector<std::string>& hostOptions = {},
                 const std::vector<std::pair<std::string, std::string>>& env = {});

// The record of a session configured with this drop path and nothing read yet.
SessionRecord Configured(const std::string& dropPath);

// That record with a caller: the fields a drop file of today (DOOR32.SYS, BBSDEV.DRP) sets.
SessionRecord CallerRecord(const std::string& dropPath, const std::string& name, const std::string& alias,
                           int16_t level, int16_t minutes, int16_t node, int16_t port, int32_t rate);

// Every field of the record, one "Name: value" line each (bytes outside ASCII as \xNN).
std::string Describe(const SessionRecord& record);

// The DOS drop path as the configuration leaves it: with its trailing backslash.
std::string WithBackslash(const std::string& dropPath);
