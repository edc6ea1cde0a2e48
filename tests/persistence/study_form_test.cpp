/*
 * Checks the JSON forms of studies, solve metadata, snapshots and snapshot triggers. It covers
 * which inputs are rejected with which message, how optional content reads, and the exact key
 * order and value text written back. Reading accepts either an object keyed by field name or an
 * eleven-element positional array. Written timestamps come out in UTC with a Z suffix.
 */
#include "persistence/study_form.h"

#include <gtest/gtest.h>

#include <cmath>

namespace veltraxin::persistence {
namespace {

// Dereferences the result unchecked, so every text passed here must be valid JSON.
json::Value parse(const std::string& text) {
  return *json::from_text<json::Value>(text);
}

// Holds every required metadata key and none of the optional ones. started_at is 10:00 at +02:00,
// which is 08:00 UTC.
const char* const kMetadata =
    "{\"solve_id\":\"s\",\"started_at\":\"2024-05-01T10:00:00+02:00\",\"iterations_completed\":1,"
    "\"total_iterations\":2,\"elapsed_ms\":3,\"tree_node_count\":4,\"tree_terminal_count\":5,"
    "\"oop_combo_count\":6,\"ip_combo_count\":7}";

// Produces a study with only id, name and both timestamps. extra supplies the remaining keys and
// must start with a comma.
std::string study_with(const std::string& extra) {
  return "{\"id\":\"a\",\"name\":\"n\",\"created_at\":\"2024-05-01T10:00:00Z\",\"updated_at\":"
         "\"2024-05-01T10:00:00Z\"" +
         extra + "}";
}

TEST(StudyForm, ReadingFailuresNameTheFirstProblem) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Each case leaves exactly one problem, so the message names that field or the expected type.
  // is_solved accepts only a JSON boolean, not 1 or "true".
  const Case cases[] = {
      {study_with(",\"is_solved\":false"), "missing field `tags`"},
      {"{\"id\":\"a\",\"created_at\":\"2024-05-01T10:00:00Z\",\"updated_at\":"
       "\"2024-05-01T10:00:00Z\",\"tags\":[]}",
       "missing field `name`"},
      {study_with(",\"tags\":[]"), "missing field `is_solved`"},
      {study_with(",\"tags\":[],\"is_solved\":1"), "invalid type: integer `1`, expected a boolean"},
      {study_with(",\"tags\":[],\"is_solved\":\"true\""),
       "invalid type: string \"true\", expected a boolean"},
      {study_with(",\"tags\":[],\"is_solved\":false,\"spot\":\"x\""),
       "invalid type: string \"x\", expected struct SpotConfig"},
      {study_with(",\"tags\":[],\"is_solved\":false,\"solve_metadata\":{\"solve_id\":\"s\"}"),
       "missing field `started_at`"},
  };
  for (const auto& c : cases) {
    auto study = json::from_value<Study>(parse(c.text));
    ASSERT_FALSE(study.ok()) << c.text;
    EXPECT_EQ(study.error().message, c.error);
  }
}

// An explicit null and an absent key both give an empty optional.
TEST(StudyForm, OptionalContentReadsAsNone) {
  auto study =
      json::from_value<Study>(parse(study_with(",\"tags\":[],\"is_solved\":false,\"spot\":null")));
  ASSERT_TRUE(study.ok()) << study.error().message;
  EXPECT_FALSE(study->spot || study->tree || study->range_oop || study->range_ip ||
               study->solve_metadata);
}

// The positional form follows declaration order: id, name, created_at, updated_at, tags, spot,
// tree, range_oop, range_ip, is_solved, solve_metadata.
TEST(StudyForm, PositionalFormNeedsAllElevenValues) {
  std::string ten =
      "[\"a\",\"n\",\"2024-05-01T10:00:00Z\",\"2024-05-01T10:00:00Z\",[],null,null,null,null,"
      "false";
  auto short_array = json::from_value<Study>(parse(ten + "]"));
  ASSERT_FALSE(short_array.ok());
  EXPECT_EQ(short_array.error().message,
            "invalid length 10, expected struct Study with 11 elements");
  auto full = json::from_value<Study>(parse(ten + ",null]"));
  ASSERT_TRUE(full.ok()) << full.error().message;
  EXPECT_FALSE(full->solve_metadata.has_value());
}

TEST(SolveMetadataForm, ReadsRequiredAndOptionalKeys) {
  auto metadata = parse_solve_metadata_json(kMetadata);
  ASSERT_TRUE(metadata.ok()) << metadata.error().message;
  EXPECT_FALSE(metadata->library_record_id || metadata->exact_fingerprint ||
               metadata->source_kind || metadata->sync_state || metadata->completed_at ||
               metadata->final_exploitability);
  // Written back in UTC with the Z suffix.
  EXPECT_NE(solve_metadata_json(*metadata).find("\"started_at\":\"2024-05-01T08:00:00Z\""),
            std::string::npos);

  struct Case {
    std::string replace, with, error;
  };
  // An empty error means the edited text must read. Counts reject negatives and fractional
  // numbers, final_exploitability rejects strings, and source_kind takes any string.
  const Case cases[] = {
      {"\"elapsed_ms\":3,", "", "missing field `elapsed_ms`"},
      {"\"tree_node_count\":4", "\"tree_node_count\":-1",
       "invalid value: integer `-1`, expected usize"},
      {"\"iterations_completed\":1", "\"iterations_completed\":10.0",
       "invalid type: floating point `10.0`, expected u64"},
      {"\"solve_id\":\"s\"", "\"solve_id\":\"s\",\"final_exploitability\":\"0.1\"",
       "invalid type: string \"0.1\", expected f64"},
      {"\"solve_id\":\"s\"", "\"solve_id\":\"s\",\"source_kind\":\"anything\"", ""},
      {"\"solve_id\":\"s\"", "\"solve_id\":\"s\",\"final_exploitability\":0", ""},
  };
  for (const auto& c : cases) {
    std::string text = kMetadata;
    // Each replace target is present in kMetadata; otherwise find would return npos.
    text.replace(text.find(c.replace), c.replace.size(), c.with);
    auto read = parse_solve_metadata_json(text);
    if (c.error.empty()) {
      EXPECT_TRUE(read.ok()) << text;
    } else {
      ASSERT_FALSE(read.ok()) << text;
      EXPECT_EQ(read.error().message.rfind(c.error, 0), 0u) << read.error().message;
    }
  }
  // Inserting at index 1 places the key right after the opening brace. The integer 0 then reads as
  // 0.0.
  auto zero =
      parse_solve_metadata_json(std::string(kMetadata).insert(1, "\"final_exploitability\":0,"));
  EXPECT_EQ(zero->final_exploitability, 0.0);
}

TEST(SolveMetadataForm, WritesAllFifteenKeysInOrder) {
  SolveMetadata m = *parse_solve_metadata_json(kMetadata);
  // A NaN exploitability is written as null, the same as an absent value.
  m.final_exploitability = std::nan("");
  EXPECT_EQ(solve_metadata_json(m),
            "{\"solve_id\":\"s\",\"library_record_id\":null,\"exact_fingerprint\":null,"
            "\"source_kind\":null,\"sync_state\":null,\"started_at\":\"2024-05-01T08:00:00Z\","
            "\"completed_at\":null,\"iterations_completed\":1,\"total_iterations\":2,"
            "\"final_exploitability\":null,\"elapsed_ms\":3,\"tree_node_count\":4,"
            "\"tree_terminal_count\":5,\"oop_combo_count\":6,\"ip_combo_count\":7}");
}

TEST(StudyForm, WritesElevenAndThirteenKeysInDeclarationOrder) {
  Study study = *json::from_value<Study>(parse(study_with(",\"tags\":[\"x\"],\"is_solved\":true")));
  EXPECT_EQ(study_json(study),
            "{\"id\":\"a\",\"name\":\"n\",\"created_at\":\"2024-05-01T10:00:00Z\","
            "\"updated_at\":\"2024-05-01T10:00:00Z\",\"tags\":[\"x\"],\"spot\":null,\"tree\":null,"
            "\"range_oop\":null,\"range_ip\":null,\"is_solved\":true,\"solve_metadata\":null}");
  // The wrapper puts the study JSON under a single "study" key.
  EXPECT_EQ(write_study_wrapper_json(study), "{\"study\":" + study_json(study) + "}");

  StudySnapshot snapshot;
  snapshot.id = "p";
  snapshot.study_id = "a";
  snapshot.created_at = study.created_at;
  snapshot.label = "l";
  snapshot.trigger = SnapshotTrigger::AutoBeforeRestore;
  snapshot.name = "n";
  // Snapshot JSON lists its own id, study_id, created_at, label, trigger and name, then the study
  // content fields. Unset tags and is_solved come out as [] and false.
  EXPECT_EQ(study_snapshot_json(snapshot),
            "{\"id\":\"p\",\"study_id\":\"a\",\"created_at\":\"2024-05-01T10:00:00Z\","
            "\"label\":\"l\",\"trigger\":\"auto_before_restore\",\"name\":\"n\",\"tags\":[],"
            "\"spot\":null,\"tree\":null,\"range_oop\":null,\"range_ip\":null,"
            "\"is_solved\":false,\"solve_metadata\":null}");
}

// Trigger names match only exactly and case-sensitively. Any other text, including text read from
// JSON, becomes Manual.
TEST(SnapshotTriggerName, OnlyTheExactAutomaticNamesAreRecognised) {
  EXPECT_EQ(snapshot_trigger_from_name("auto_before_solve"), SnapshotTrigger::AutoBeforeSolve);
  EXPECT_EQ(snapshot_trigger_from_name("auto_before_restore"), SnapshotTrigger::AutoBeforeRestore);
  EXPECT_EQ(snapshot_trigger_from_name("AUTO_BEFORE_SOLVE"), SnapshotTrigger::Manual);
  EXPECT_EQ(snapshot_trigger_from_name("Manual"), SnapshotTrigger::Manual);
  EXPECT_EQ(*json::from_text<SnapshotTrigger>("\"whatever\""), SnapshotTrigger::Manual);
}

}  // namespace
}  // namespace veltraxin::persistence
