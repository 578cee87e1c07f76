#pragma once
// Native file and folder dialogs for the engine's pick routes.
//
// The engine asks from a worker thread and blocks until the user closes the dialog; the desktop
// shell registers the service that shows the dialog on the window's main loop. Headless runs and
// tests keep the default, which answers "cancelled" and says why on standard error.
//
// Threads: the calls may come from any thread except the window's main thread (they block until
// the main loop has shown and closed the dialog). Registration is guarded by an internal mutex.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::platform {

// A named extension filter, e.g. {"Audio Files", {"wav", "mp3"}}. Extensions carry no dot and
// match whatever their letter case on disk ("KICK.WAV" passes "wav").
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

class DialogService {
public:
    virtual ~DialogService() = default;
    // Each call returns nothing when the user cancelled or the dialog could not be shown.
    virtual std::optional<std::filesystem::path> choose_folder() = 0;
    virtual std::optional<std::filesystem::path> choose_file(const std::optional<std::string>& title,
                                                             const std::vector<FileFilter>& filters) = 0;
    virtual std::optional<std::vector<std::filesystem::path>> choose_files(const std::vector<FileFilter>& filters) = 0;
};

// Answers every call as cancelled and writes one standard-error line with the reason.
class UnavailableDialogService final : public DialogService {
public:
    explicit UnavailableDialogService(std::string reason);
    std::optional<std::filesystem::path> choose_folder() override;
    std::optional<std::filesystem::path> choose_file(const std::optional<std::string>& title,
                                                     const std::vector<FileFilter>& filters) override;
    std::optional<std::vector<std::filesystem::path>> choose_files(const std::vector<FileFilter>& filters) override;

private:
    void report() const;
    std::string reason_;
};

// The service in use: the one registered last, else an UnavailableDialogService.
std::shared_ptr<DialogService> dialog_service();
// Called once by the desktop shell before its main loop runs; nullptr restores the default.
void set_dialog_service(std::shared_ptr<DialogService> service);

// A glob that matches the extension in any letter case: "wav" -> "*.[wW][aA][vV]". Dialog
// toolkits whose own patterns are case-sensitive get one of these per extension.
std::string case_insensitive_extension_glob(std::string_view extension);

}  // namespace tessaloom::platform
