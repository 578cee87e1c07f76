/*
 * Answers requests about the engine with small JSON objects that depend on no request input. The
 * boot id and the parsed branding document are built on first use and then kept for the life of
 * the process. The status reply and the output folder are worked out anew on each call.
 */
#include "server/system_routes.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>

#include "mpc_exporter/output_folder.h"

namespace tessaloom {

namespace {

// Fixed when the program is built; answered unchanged, keys in this order.
constexpr const char* studio_branding_document = R"({
  "manufacturer": "Corvane",
  "product": "Tessaloom",
  "tagline": "YOUR DRUMS. YOUR DIRECTION.",
  "version": ")" TESSALOOM_VERSION R"(",
  "updates_url": null,
  "palette": {
    "yellow": "#f2cb58",
    "blue": "#69a8f5",
    "green": "#76c7a2",
    "red": "#ed7b79",
    "copper": "#e6a176"
  }
})";

std::string build_boot_id() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // A clock set before 1970 counts as zero, since a negative count would wrap to a huge unsigned
    // value.
    unsigned __int128 count = nanoseconds < 0 ? 0 : static_cast<unsigned __int128>(nanoseconds);
    std::random_device device;
    std::uint32_t random = device();

    std::string hex;
    // Digits come out lowest first, so each goes in at the front: 0x1f gives "f", then "1f". The
    // body runs before the test, so a count of zero still yields "0".
    do {
        hex.insert(hex.begin(), "0123456789abcdef"[static_cast<unsigned>(count & 0xf)]);
        count >>= 4;
    } while (count != 0);
    // Eight hex digits hold any 32-bit value, plus the terminator.
    char random_hex[9];
    std::snprintf(random_hex, sizeof(random_hex), "%x", random);
    return "boot_" + hex + "_" + random_hex;
}

}  // namespace

const std::string& get_boot_id() {
    static std::once_flag once;
    static std::string boot_id;
    std::call_once(once, [] { boot_id = build_boot_id(); });
    return boot_id;
}

HttpReply root_handler() {
    return HttpReply::json(Json{{"status", "ok"}, {"message", "Tessaloom standalone engine is running."}});
}

HttpReply session_boot_id_handler() {
    return HttpReply::json(Json{{"status", "success"}, {"boot_id", get_boot_id()}});
}

HttpReply studio_branding_handler() {
    static const Json document = Json::parse(studio_branding_document);
    return HttpReply::json(document);
}

HttpReply default_output_dir_handler() {
    return HttpReply::json(Json{{"path", resolve_default_output_dir().string()}});
}

}  // namespace tessaloom
