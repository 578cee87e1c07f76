#pragma once
// The records of the suite hand-off. `HandoffPayload` and `HandoffItem` are the elements of the
// manifest file that the sibling applications also read and write, so their keys, key order and
// value types are a contract: change nothing here without the siblings.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record_codec.h"

namespace tessaloom {

namespace handoff {
inline constexpr const char* default_payload_type = "sample_batch";
inline constexpr const char* default_status = "pending";
}  // namespace handoff

// One file of a hand-off. `filepath` is text written by another program: the engine shows it,
// never opens, copies or runs it.
struct HandoffItem {
    std::string filepath;
    std::string filename;  // a send fills it in when empty
    std::optional<std::string> instrument;
    std::optional<std::string> category;
    std::optional<std::uint64_t> pad_index;

    static auto fields() {
        using Self = HandoffItem;
        return records::record<Self>("HandoffItem", records::field("filepath", &Self::filepath),
                                     records::default_field("filename", &Self::filename),
                                     records::optional_field("instrument", &Self::instrument),
                                     records::optional_field("category", &Self::category),
                                     records::optional_field("pad_index", &Self::pad_index));
    }
};

// One hand-off; index 0 of the manifest is the most recent send.
struct HandoffPayload {
    std::string id;               // "handoff-<milliseconds>" when a send generates it
    std::uint64_t timestamp = 0;  // seconds since 1970; a send fills in 0
    std::string source_suite;
    std::string target_suite;  // a suite name or id, or "any"
    std::string payload_type = handoff::default_payload_type;
    std::string title;
    std::optional<std::string> author;
    std::optional<std::string> kit_name;
    std::optional<std::string> vibe;
    std::vector<HandoffItem> files;
    std::string status = handoff::default_status;  // "pending", "accepted", "dismissed", or as sent

    static auto fields() {
        using Self = HandoffPayload;
        return records::record<Self>(
            "HandoffPayload", records::default_field("id", &Self::id), records::default_field("timestamp", &Self::timestamp),
            records::field("source_suite", &Self::source_suite), records::field("target_suite", &Self::target_suite),
            records::default_field("payload_type", &Self::payload_type, handoff::default_payload_type),
            records::field("title", &Self::title), records::optional_field("author", &Self::author),
            records::optional_field("kit_name", &Self::kit_name), records::optional_field("vibe", &Self::vibe),
            records::default_field("files", &Self::files),
            records::default_field("status", &Self::status, handoff::default_status));
    }
};

// One application of the suite as the hand-off inbox shows it.
struct SuiteInfo {
    std::string id;
    std::string name;
    std::string description;
    bool is_available = false;
    bool is_running = false;
    std::optional<std::uint16_t> port;
    std::optional<std::string> app_path;

    static auto fields() {
        using Self = SuiteInfo;
        return records::record<Self>("SuiteInfo", records::field("id", &Self::id), records::field("name", &Self::name),
                                     records::field("description", &Self::description),
                                     records::field("is_available", &Self::is_available),
                                     records::field("is_running", &Self::is_running),
                                     records::optional_field("port", &Self::port),
                                     records::optional_field("app_path", &Self::app_path));
    }
};

}  // namespace tessaloom
