#pragma once
// Routes of the MPC 3.10 tools (/api/mpc-310/...) and Send to MPC 3. Each answers HTTP 200 with
// a JSON body and does its file work on the request's worker; none keeps state or takes a lock.
#include <optional>
#include <string>

#include "records/record_codec.h"
#include "server/http_reply.h"

namespace tessaloom {

// GET /api/mpc-310/info: the fixed description of the MPC OS 3.10 format (no "status" key).
HttpReply mpc_310_info();

// GET /api/mpc-310/audit-hardware: the hardware audit of the mounted volumes, unchanged.
HttpReply mpc_310_audit();

struct PrepareUsbRequest {
    std::string volume_path;  // echoed, never read

    static auto fields() {
        using Self = PrepareUsbRequest;
        return records::record<Self>("PrepareUsbRequest", records::field("volume_path", &Self::volume_path));
    }
};

// POST /api/mpc-310/prepare-usb: fixed instructions for a firmware update from a USB drive.
HttpReply mpc_310_prepare_usb(const PrepareUsbRequest& request);

// GET /api/mpc-310/detect-removable-drives: {"status":"success","drives":[...]}.
HttpReply mpc_detect_removable_drives_handler();

struct SyncToDriveRequest {
    std::string kit_folder;
    std::string drive_mount;
    std::optional<std::string> subfolder;  // nothing: "Expansions"; "" is the drive's root

    static auto fields() {
        using Self = SyncToDriveRequest;
        return records::record<Self>("SyncToDriveRequest", records::field("kit_folder", &Self::kit_folder),
                                     records::field("drive_mount", &Self::drive_mount),
                                     records::optional_field("subfolder", &Self::subfolder));
    }
};

// POST /api/mpc-310/sync-to-drive: copies a kit folder onto a listed removable drive.
HttpReply mpc_sync_to_drive_handler(const SyncToDriveRequest& request);

struct SendToMpc3Payload {
    std::string kit_path;

    static auto fields() {
        using Self = SendToMpc3Payload;
        return records::record<Self>("SendToMpc3Payload", records::field("kit_path", &Self::kit_path));
    }
};

// POST /api/handoff/send-to-mpc3: installs the kit for the MPC 3 software.
HttpReply handoff_send_to_mpc3_handler(const SendToMpc3Payload& payload);

}  // namespace tessaloom
