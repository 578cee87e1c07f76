#pragma once
// Route handlers of the kit formats: GET /api/kit-formats, POST /api/kit-formats/export and
// POST /api/kit-formats/import. None uses the shared state.
#include "kit_formats/kit_formats.h"
#include "server/http_reply.h"

namespace tessaloom {

// 200 {"status":"success","formats":[KitFormat…]} with the sixteen destinations in order.
HttpReply kit_formats_handler();

// 200 with the operation's success object, or {"status":"error","message":…} for a refusal,
// a failure or a task that ended abnormally. The work runs on a thread of its own, which the
// handler waits for.
HttpReply format_export_handler(const ExportRequest& request);
HttpReply format_import_handler(const ImportRequest& request);

}  // namespace tessaloom
