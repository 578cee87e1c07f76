#pragma once
// The two small failure shapes of the kit-edit routes. A bad index answers
// {"status": "error", "message": ...}; a swap without a candidate and a failed kit-folder write
// answer {"error": ...} without a status. The page tells success by the list it expects.
#include <string>

#include "records/record_codec.h"

namespace tessaloom::kit_generation {

struct StatusErrorReply {
    std::string status = "error";
    std::string message;

    static auto fields() {
        using Self = StatusErrorReply;
        return records::record<Self>("StatusErrorReply", records::field("status", &Self::status),
                                     records::field("message", &Self::message));
    }
};

struct ErrorReply {
    std::string error;

    static auto fields() {
        using Self = ErrorReply;
        return records::record<Self>("ErrorReply", records::field("error", &Self::error));
    }
};

inline ErrorReply export_failure(const std::string& reason) { return ErrorReply{"Failed to export kit: " + reason}; }

}  // namespace tessaloom::kit_generation
