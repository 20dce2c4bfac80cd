#pragma once

namespace platform {

// Whether the descriptor is a terminal a person reads, where a line may be
// rewritten in place.
bool isTerminal(int fd);

}  // namespace platform
