#include "platform/dialogs.h"

#include <iostream>
#include <mutex>
#include <utility>

namespace tessaloom::platform {

namespace {
std::mutex service_mutex;
std::shared_ptr<DialogService> registered_service;  // guarded by service_mutex

// Changes ASCII letters only, whatever the locale, so the bytes of a multi-byte character pass
// through intact.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

UnavailableDialogService::UnavailableDialogService(std::string reason) : reason_(std::move(reason)) {}

void UnavailableDialogService::report() const {
    std::cerr << "[Tessaloom] Native dialog unavailable: " << reason_ << std::endl;
}

std::optional<std::filesystem::path> UnavailableDialogService::choose_folder() {
    report();
    return std::nullopt;
}

std::optional<std::filesystem::path> UnavailableDialogService::choose_file(const std::optional<std::string>&,
                                                                           const std::vector<FileFilter>&) {
    report();
    return std::nullopt;
}

std::optional<std::vector<std::filesystem::path>> UnavailableDialogService::choose_files(const std::vector<FileFilter>&) {
    report();
    return std::nullopt;
}

std::shared_ptr<DialogService> dialog_service() {
    std::lock_guard lock(service_mutex);
    // The default is made on first request and then kept, also after a null registration.
    if (!registered_service) {
        registered_service = std::make_shared<UnavailableDialogService>("no desktop window is running in this process");
    }
    // The caller gets its own shared pointer, so a service replaced while its dialog is open lives
    // until that call ends.
    return registered_service;
}

void set_dialog_service(std::shared_ptr<DialogService> service) {
    std::lock_guard lock(service_mutex);
    registered_service = std::move(service);
}

std::string case_insensitive_extension_glob(std::string_view extension) {
    std::string glob = "*.";
    for (const char c : extension) {
        const char lower = ascii_lower(c);
        const char upper = (lower >= 'a' && lower <= 'z') ? static_cast<char>(lower - 'a' + 'A') : lower;
        // Only letters have two forms, so "mp3" becomes "*.[mM][pP]3".
        if (lower != upper) {
            glob += '[';
            glob += lower;
            glob += upper;
            glob += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            // Brackets make a glob character stand for itself: "a*" gives "*.[aA][*]".
            glob += '[';
            glob += c;
            glob += ']';
        } else {
            glob += c;
        }
    }
    return glob;
}

}  // namespace tessaloom::platform
