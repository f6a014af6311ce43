#include "runtime/Params.h"

namespace {
constexpr int MaxParams = 64;
constinit ShortString Words[MaxParams + 1];
int Count = 0;
}  // namespace

void SetParams(int count, const char* const* words) {
    Count = 0;
    for (int i = 0; i <= count && i <= MaxParams; ++i) {
        Words[i] = ShortString(words[i]);
        Count = i;
    }
}

int ParamCount() { return Count; }

ShortString ParamStr(int index) {
    if (index < 0 || index > Count) return ShortString();
    return Words[index];
}
