#include "kit/session/Session.h"

SessionRecord Session;
