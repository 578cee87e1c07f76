#pragma once
// The small routes that describe the engine itself: status, boot id, branding, default output
// folder. None takes request data, none needs the shared state, none can fail.
#include <string>

#include "server/http_reply.h"

namespace tessaloom {

HttpReply root_handler();
HttpReply session_boot_id_handler();
HttpReply studio_branding_handler();
HttpReply default_output_dir_handler();

// The process's boot id, "boot_<nanoseconds since the epoch, hex>_<random u32, hex>", built once
// on first use and the same for every later call from any thread.
const std::string& get_boot_id();

}  // namespace tessaloom
