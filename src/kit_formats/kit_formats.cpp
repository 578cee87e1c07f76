/*
 * Both operations return a fixed failure text and ignore their arguments, so neither touches the
 * disk.
 */
#include "kit_formats/kit_formats.h"

namespace tessaloom {

Result<Json> export_kit(const ExportRequest&) { return fail("Kit format export is not available in this build yet."); }

Result<Json> import_folder(const std::string&) { return fail("Kit format import is not available in this build yet."); }

}  // namespace tessaloom
