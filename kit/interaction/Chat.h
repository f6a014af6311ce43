#pragma once
#include <cstdint>
#include "runtime/ShortString.h"
extern bool InChat;
void ChatMode();
void ScrollChatHalf(uint8_t side);
void WrapWord(ShortString& line, ShortString& carry, uint8_t key);
