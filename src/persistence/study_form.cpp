/*
 * Thin entry points over the generic JSON record engine, driven by the RecordForm field lists
 * declared in the header.
 */
#include "persistence/study_form.h"

namespace veltraxin::persistence {

std::string study_json(const Study& study) {
  return json::to_text(study);
}

std::string study_snapshot_json(const StudySnapshot& snapshot) {
  return json::to_text(snapshot);
}

std::string solve_metadata_json(const SolveMetadata& metadata) {
  return json::to_text(metadata);
}

std::string write_study_wrapper_json(const Study& study) {
  // The study object is written straight after the "study" key and then closed with a brace.
  std::string out = "{\"study\":";
  json::write(out, study);
  out += '}';
  return out;
}

Result<SolveMetadata> parse_solve_metadata_json(std::string_view text) {
  return json::from_text<SolveMetadata>(text);
}

}  // namespace veltraxin::persistence
