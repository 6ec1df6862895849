#include "savestate/number_entry.h"
