// The higher folder: includes its own folder and the lower one.
#pragma once

#include "fixture/high/other.hpp"
#include "fixture/low/low.hpp"
