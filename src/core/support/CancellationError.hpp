#pragma once

// CancellationError lives with the current stop token.
#include "platform/concurrency/Cancellation.hpp"
