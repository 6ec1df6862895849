#include "savestate/entry_checks.h"
