// Placeholder until chat exists.
#include "kit/interaction/Chat.h"
bool InChat = false;
void ChatMode() {}
void ScrollChatHalf(uint8_t) {}
void WrapWord(ShortString&, ShortString& carry, uint8_t) { carry.Clear(); }
