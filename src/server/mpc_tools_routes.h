#pragma once
// Routes of the MPC 3.10 tools (/api/mpc-310/...). Each answers HTTP 200 with a JSON body and
// does its file work on the request's worker; none keeps state or takes a lock.
#include "server/http_reply.h"

namespace tessaloom {

// GET /api/mpc-310/audit-hardware: the hardware audit of the mounted volumes, unchanged.
HttpReply mpc_310_audit();

}  // namespace tessaloom
