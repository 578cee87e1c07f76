#pragma once
// The routes that open the desktop's native file and folder dialogs and answer the chosen paths.
// Each request waits, without a time limit, until its dialog closes; the dialogs run on the
// window's main loop, so other routes keep answering meanwhile.
#include <optional>
#include <string>

#include "records/record_codec.h"
#include "server/http_reply.h"

namespace tessaloom {

struct PickFileQuery {
    std::optional<std::string> kind;

    static auto fields() {
        using Self = PickFileQuery;
        return records::record<Self>("PickFileQuery", records::optional_field("kind", &Self::kind));
    }
};

HttpReply pick_folder();
HttpReply pick_file(const PickFileQuery& query);
HttpReply pick_multiple_files();

}  // namespace tessaloom
