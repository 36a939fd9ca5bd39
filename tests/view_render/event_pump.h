#pragma once
#include "support/event_pump.h"
