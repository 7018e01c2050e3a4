#pragma once
#include "power/PowerBackend.h"

#include <memory>

namespace zax {

// The Win32 backend for the program without Qt: each request and check runs
// on a thread of its own (hibernation returns only once the machine has woken
// up), and its answer comes back on the thread that made the backend, through
// that thread's message loop, as PowerBackend promises.
std::unique_ptr<PowerBackend> makeThreadedWin32PowerBackend();

} // namespace zax
