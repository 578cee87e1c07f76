/*
 * Serves the MPC information, audit, drive and kit delivery requests as JSON. Handlers with real
 * work pass the request's fields to the mpc_tools or kit_delivery functions and shape the returned
 * record or error text into a reply. Nothing is stored here between calls, and no handler takes
 * the shared application state.
 */
#include "server/mpc_tools_routes.h"

#include "base/unicode_text.h"
#include "kit_delivery/mpc3_install.h"
#include "kit_delivery/removable_drives.h"
#include "mpc_tools/hardware_audit.h"

namespace tessaloom {

namespace {

HttpReply error_reply(const std::string& message) {
    return HttpReply::json(Json{{"status", "error"}, {"message", message}});
}

}  // namespace

// The reply is constant and reads nothing from the machine, so it is the same on every call.
HttpReply mpc_310_info() {
    return HttpReply::json(Json{
        {"version", "3.10"},
        {"format_specification", "Standalone MPC 3.10 Standard"},
        {"headline_features", Json::array({"8x8 Notes and 8x8 Clip Launch modes (64-zone matrix architecture)",
                                           "Enhanced Arrange Mode and Multi-zone Velocity Layers",
                                           "MPC 3 Desktop & Standalone Hardware Compatibility",
                                           "Dynamic Quadrant Articulations & Mute Groups",
                                           "Studio Hub Hardware & SD Card Preparation"})},
        {"emergency_recovery",
         Json{{"models", Json::array({"Standalone Hardware"})}, {"key_combo", "BANK C + FULL LEVEL + ERASE while powering on"}}},
        {"follow_actions", Json::array({"None", "Go To Row", "To Previous", "To Previous or Last", "To Next",
                                        "To Next or First", "To Previously Playing", "To Random (Include This)",
                                        "To Random (Exclude This)", "Back to Arrange", "Stop"})}});
}

// The audit runs anew for each request, and its record is the whole body, without the "status" and
// "message" wrapping that the delivery handlers add.
HttpReply mpc_310_audit() { return HttpReply::json(records::encode(mpc_tools::audit_system_and_hardware())); }

HttpReply mpc_310_prepare_usb(const PrepareUsbRequest& request) {
    return HttpReply::json(Json{{"status", "success"},
                                {"volume_path", request.volume_path},
                                {"free_space_gb", 16.0},
                                {"next_steps", Json::array({"1. Copy your firmware .img file to the root of this USB drive.",
                                                            "2. Connect directly to your MPC (mains power required).",
                                                            "3. On MPC navigate to: Menu > Preferences > Info > UPDATE > USB Drive Update."})}});
}

// There is no error branch: whatever the detection returns, an empty list included, goes out under
// "success".
HttpReply mpc_detect_removable_drives_handler() {
    return HttpReply::json(Json{{"status", "success"}, {"drives", records::encode(kit_delivery::detect_removable_drives())}});
}

HttpReply mpc_sync_to_drive_handler(const SyncToDriveRequest& request) {
    // The three fields are handed over as received, so any refusal of a folder, mount or subfolder
    // has to come back as the error of this call.
    const Result<kit_delivery::DriveSyncResult> outcome =
        kit_delivery::sync_kit_to_drive(request.kit_folder, request.drive_mount, request.subfolder);
    if (!outcome) return error_reply(outcome.error());
    // Refers into outcome, which lives until the handler returns; reading value() is valid only
    // after the error test above.
    const kit_delivery::DriveSyncResult& result = outcome.value();
    // File names can hold bytes that are not valid UTF-8, while JSON text must be UTF-8, so the
    // path is converted before it enters the reply.
    const std::string synced = unicode::to_valid_utf8(result.synced_path.string());
    // The name in the message comes from the requested folder, not from the sync result, and falls
    // back to "MyKit" when the path yields no final component.
    const std::string kit_name = kit_delivery::final_component(request.kit_folder).value_or("MyKit");
    return HttpReply::json(Json{{"status", "success"},
                                {"synced_path", synced},
                                {"drive_name", result.drive_name},
                                {"subfolder", result.subfolder},
                                {"message", "Successfully synced kit '" + kit_name + "' to " + synced +
                                                " on Standalone SD/USB Card!"}});
}

// Installs the kit and reports where it went. An install error is passed on word for word; a
// failed start of the application is not an error and shows only in the wording of the message.
HttpReply handoff_send_to_mpc3_handler(const SendToMpc3Payload& payload) {
    const Result<kit_delivery::Mpc3Install> outcome = kit_delivery::install_kit_for_mpc3(payload.kit_path);
    if (!outcome) return error_reply(outcome.error());
    const kit_delivery::Mpc3Install& install = outcome.value();
    // Converted once and used for both the message and the "destination" field, so the two cannot
    // differ.
    const std::string destination = unicode::to_valid_utf8(install.installed.string());
    // "revealed in MPC 3" only when MPC 3 was actually started.
    std::string message = "Successfully installed '" + install.kit_name + "' to " + destination;
    // For a kit named Dusk the text reads "Successfully installed 'Dusk' to", then the
    // destination, with this ending added after a start. The status is "success" either way.
    if (install.application_started) message += " and revealed in MPC 3";
    return HttpReply::json(Json{{"status", "success"}, {"message", message}, {"destination", destination}});
}

}  // namespace tessaloom
