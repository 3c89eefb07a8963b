#include "back.h"
