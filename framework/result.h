// The framework and the command bodies above it name the base result types as their own.
#pragma once

#include "base/result.h"

namespace ostel::fw {

using base::Error;
using base::Result;

}  // namespace ostel::fw
