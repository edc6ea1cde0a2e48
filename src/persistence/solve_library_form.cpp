/*
 * Turns the solve library lookup, page and record into JSON text through their record forms, and
 * reads the list filter, where a null pointer or JSON null gives the default-built filter.
 */
#include "persistence/solve_library_form.h"

namespace veltraxin::persistence {

std::string write_library_lookup_result_json(const SolveLibraryLookup& lookup) {
  return json::to_text(lookup);
}

std::string write_library_page_json(const SolveLibraryPage& page) {
  return json::to_text(page);
}

std::string write_local_solve_record_json(const SolveLibraryRecord& record) {
  return json::to_text(record);
}

Result<SolveLibraryListFilter> read_solve_library_list_filter(const json::Value* value) {
  if (value == nullptr || value->is_null()) return SolveLibraryListFilter{};
  return json::from_value<SolveLibraryListFilter>(*value);
}

}  // namespace veltraxin::persistence
