#pragma once
// Writing a whole buffer to a file descriptor: short writes go on where they stopped and an
// interrupted write is retried. False when the descriptor takes no more (an error, or a write
// that moves nothing, which would otherwise loop for ever); how much got out is then unknown.
#include <string_view>

bool WriteAll(int fd, std::string_view data);
