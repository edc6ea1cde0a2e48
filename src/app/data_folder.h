#pragma once
// The product's data folder ("Veltraxin" under the user's application-data
// folder), where the database and the server's access file live.

#include "core/result.h"

#include <filesystem>

namespace veltraxin::app {

// APPDATA, else LOCALAPPDATA, else XDG_DATA_HOME, else ~/.local/share; an
// empty variable counts as unset. The folder is not created here.
Result<std::filesystem::path> data_folder();

}  // namespace veltraxin::app
