#pragma once
// Command bodies of the imported-hand family.

#include <optional>
#include <string>
#include <vector>

#include "commands/hand_import.h"
#include "core/result.h"
#include "hand_history/imported_hand.h"
#include "persistence/db.h"

namespace veltraxin::commands {

// Every stored hand, the most recently played first (then the most recently
// stored), as the JSON array the page gets. One row that does not read fails
// the listing with its message. The hands are decoded and written again side
// by side and appended as they come, so only the answer grows with the store.
Result<std::string> list_imported_hands(persistence::Database& db);

// The import commands give what they make of their texts to `sink` as it
// happens. They fail where a message below says, or when the pipeline cannot
// make a transaction; the sink then holds part of an import, not a summary.

// A pasted text, shown in failure entries as `source_name` or "manual_text".
// The text is taken as it is: a byte-order mark in front of it is not removed.
Status import_hand_history_text(persistence::Database& db, std::string input,
                                std::optional<std::string> source_name, ImportSink& sink);

// One file, read whole as UTF-8 (one leading byte-order mark removed); the
// path is the source name. An unreadable file fails the command with
// "Could not read hand-history file '{path}': {reason}".
Status import_hand_history_file(persistence::Database& db, const std::string& path,
                                ImportSink& sink);

// Every hh, txt and log file below the folder. Each file that cannot be read
// is one failure entry, "Could not read file: {reason}", ahead of the
// pipeline's own failures and in walk order; every readable file is imported.
// A path that cannot be looked at fails with "Folder does not exist: {path}".
// A file is read only once the one before it is parsed, so the folder's
// texts are never all in memory at once.
Status import_hand_history_folder(persistence::Database& db, const std::string& path,
                                  ImportSink& sink);
Result<ImportSummary> import_hand_history_folder(persistence::Database& db,
                                                 const std::string& path);

}  // namespace veltraxin::commands
