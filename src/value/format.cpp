#include "value/format.h"
