// The attach program's endings: one line and one exit code each.
#include "attach/Ending.h"
#include <cstdio>

namespace {

struct EndingRule {
    Ending Which;
    const char* Format;   // its %s: who, then detail (or detail alone)
    bool DetailOnly;
    int Code;
    bool ToStandardError;
};

constexpr EndingRule Rules[] = {
    {Ending::Detached, "Detached from node %s; the door goes on.", false, 0, false},
    {Ending::DoorEnded, "The door on node %s ended.", false, 0, false},
    {Ending::TakenOver, "Another console took over node %s.", false, 0, false},
    {Ending::Malformed, "The door on node %s sent a malformed message; detached.", false, 1, false},
    {Ending::NotATerminal, "KALMO --attach needs a terminal on standard input and output.", false, 1, true},
    {Ending::NoTerminal, "KALMO --attach cannot use this terminal.", false, 1, true},
    {Ending::Unreachable, "No door answers on %s (%s).", false, 1, true},
    {Ending::Unanswered, "The door on %s does not answer (%s).", false, 1, true},
    {Ending::Untrusted, "KALMO --attach: %s.", true, 1, true},
    {Ending::Refused, "%s", true, 1, false},
    {Ending::BadGreeting, "The door on %s sent a malformed message.", false, 1, true},
};

const EndingRule& RuleOf(Ending ending) {
    for (const EndingRule& rule : Rules)
        if (rule.Which == ending) return rule;
    return Rules[0];
}

}  // namespace

void EndingText(Ending ending, const char* who, const char* detail, char* out, unsigned size) {
    const EndingRule& rule = RuleOf(ending);
    who = who ? who : "";
    detail = detail ? detail : "";
    if (rule.DetailOnly) std::snprintf(out, size, rule.Format, detail);
    else std::snprintf(out, size, rule.Format, who, detail);
}

int SayEnding(Ending ending, const char* who, const char* detail) {
    const EndingRule& rule = RuleOf(ending);
    char line[1024];
    EndingText(ending, who, detail, line, sizeof line);
    std::FILE* out = rule.ToStandardError ? stderr : stdout;
    std::fprintf(out, "%s\n", line);
    std::fflush(out);
    return rule.Code;
}
