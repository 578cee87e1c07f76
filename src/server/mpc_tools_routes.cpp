#include "server/mpc_tools_routes.h"

#include "mpc_tools/hardware_audit.h"

namespace tessaloom {

HttpReply mpc_310_audit() { return HttpReply::json(records::encode(mpc_tools::audit_system_and_hardware())); }

}  // namespace tessaloom
