#include "savestate/field_map.h"
