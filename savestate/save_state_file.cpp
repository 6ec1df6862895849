#include "savestate/save_state_file.h"
