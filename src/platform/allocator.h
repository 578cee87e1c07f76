#pragma once
// How the process's memory allocator hands memory back, set once at start-up.
namespace tessaloom::platform {

// Every buffer of 128 KiB or more gets pages of its own that go back to the system when it is
// freed. The allocator would otherwise raise that size after each large free (up to 32 MiB), and
// a request's large buffers (pictures, sample data, track text) would stay in the arena of the
// worker thread that made them: each of the 64 workers keeps its own arena, so every kit built
// on another worker left a few megabytes behind for good. Call before any thread is started.
void return_large_buffers_to_the_system();

}  // namespace tessaloom::platform
