#include "report/stagereport.h"
