#include "db/database_manager.h"

namespace tessaloom {

DatabaseManager DatabaseManager::create_default() { return DatabaseManager("sound_library.db"); }

}  // namespace tessaloom
