/*
 * Pins the JSON forms of the solve library: the key order and value spelling of a summary, the
 * lookup and page wrappers around it, the local record layout, and how a list filter is read from
 * JSON. The summary text built from sample_summary is reused inside the wrapper expectations, so
 * any change to the summary form shows up in every test here. The filter cases cover lenient
 * reads, where unknown or extra values fall back to defaults, and strict refusals, where a wrong
 * JSON kind gives a fixed error message.
 */
#include "persistence/solve_library_form.h"

#include <gtest/gtest.h>

#include "persistence/stored_timestamp.h"

namespace veltraxin::persistence {
namespace {

// Dereferences without checking, so every text handed in must be valid JSON; a parse failure here
// is a bug in the test, not a case under test.
json::Value parse(const std::string& text) {
  return *json::from_text<json::Value>(text);
}

// Only a few fields are set; the rest keep their defaults, which is why the expected text is full
// of null, zero and default enum spellings.
SolveLibrarySummary sample_summary() {
  SolveLibrarySummary s;
  s.id = "id";
  s.exact_fingerprint = "e";
  s.family_fingerprint = "f";
  // The fraction and the +00:00 offset show how timestamps are written: the expected text keeps
  // .250 but spells the offset as Z, and the whole-second updated_at is written with no fraction.
  s.created_at = *parse_rfc3339("2024-05-01T10:00:00.250+00:00");
  s.updated_at = *parse_rfc3339("2024-05-01T11:00:00+00:00");
  s.source_kind = LibrarySourceKind::SolvedLocal;
  s.exploitability_label = "Conv. proxy (avg regret)";
  s.iterations_completed = 10;
  s.runout_mode = LibraryRunoutMode::ApproximateSampled;
  s.solve_quality = SolveQuality::Converged;
  s.runouts_total = 48;
  return s;
}

const char* const kSummaryText =
    "{\"id\":\"id\",\"remote_id\":null,\"exact_fingerprint\":\"e\",\"family_fingerprint\":\"f\","
    "\"study_id\":null,\"study_name\":null,\"created_at\":\"2024-05-01T10:00:00.250Z\","
    "\"updated_at\":\"2024-05-01T11:00:00Z\",\"source_kind\":\"solved_local\","
    "\"sync_state\":\"local_only\",\"publish_state\":\"not_published\","
    "\"solve_status\":\"exact_local\",\"published_lab_slug\":null,\"final_exploitability\":null,"
    "\"is_true_exploitability\":false,\"exploitability_label\":\"Conv. proxy (avg regret)\","
    "\"iterations_completed\":10,\"total_iterations\":0,\"elapsed_ms\":0,\"tree_node_count\":0,"
    "\"tree_terminal_count\":0,\"oop_combo_count\":0,\"ip_combo_count\":0,\"tags\":[],"
    "\"last_synced_at\":null,\"last_published_at\":null,\"last_sync_error\":null,"
    "\"runout_mode\":\"ApproximateSampled\",\"runouts_total\":48,\"runouts_used\":0,"
    "\"runout_warning\":null,\"solve_quality\":\"Converged\"}";

TEST(LibraryForms, SummaryWritesAllThirtyTwoKeysInOrder) {
  EXPECT_EQ(json::to_text(sample_summary()), kSummaryText);
}

TEST(LibraryForms, LookupAndPageResults) {
  SolveLibraryLookup lookup;
  lookup.exact_fingerprint = "e";
  lookup.family_fingerprint = "f";
  // With nothing found, exact is still written as null and related as an empty array; neither key
  // is left out.
  EXPECT_EQ(write_library_lookup_result_json(lookup),
            "{\"exact_fingerprint\":\"e\",\"family_fingerprint\":\"f\",\"exact\":null,"
            "\"related\":[]}");
  lookup.exact = sample_summary();
  lookup.related = {sample_summary()};
  EXPECT_EQ(write_library_lookup_result_json(lookup),
            std::string("{\"exact_fingerprint\":\"e\",\"family_fingerprint\":\"f\",\"exact\":") +
                kSummaryText + ",\"related\":[" + kSummaryText + "]}");
  SolveLibraryPage page;
  page.items = {sample_summary()};
  page.total = 7;
  EXPECT_EQ(write_library_page_json(page),
            std::string("{\"items\":[") + kSummaryText + "],\"total\":7}");
}

TEST(LibraryForms, LocalRecordWritesEightKeys) {
  SolveLibraryRecord record;
  record.summary = sample_summary();
  record.state.solve_id = "solve";
  record.strategy.data["root:AsKs"] = {{0, 1.0}};
  // last_error is set only to show that the local record form never writes it.
  record.last_error = "not written";
  std::string text = write_local_solve_record_json(record);
  std::string expected_start = std::string("{\"summary\":") + kSummaryText +
                               ",\"state\":" + solver::write_solve_state_json(record.state) +
                               ",\"strategy\":" + solver::write_strategy_map_json(record.strategy) +
                               ",\"ev\":" + solver::write_ev_map_json(record.ev) + ",\"spot\":{";
  // rfind at position 0 is a starts-with check; the spot, tree and ranges are pinned only by
  // fragments.
  EXPECT_EQ(text.rfind(expected_start, 0), 0u) << text;
  EXPECT_NE(text.find(",\"tree\":{"), std::string::npos);
  EXPECT_NE(text.find(",\"range_oop\":{\"combos\":{}},\"range_ip\":{\"combos\":{}}}"),
            std::string::npos);
  EXPECT_EQ(text.find("not written"), std::string::npos);
}

TEST(LibraryListFilterForm, ReadsLenientlyAndRefusesWrongKinds) {
  struct Case {
    std::string text;
    std::string error;
    SolveLibraryListFilter expected;
  };
  auto with = [](auto change) {
    SolveLibraryListFilter f;
    change(f);
    return f;
  };
  // Each case holds the text, the expected error (empty means success) and the filter the read
  // must give. Unknown enum spellings, lowercase converged included, read as a fallback instead of
  // failing, while a number where a string is expected fails.
  const Case cases[] = {
      {"{}", "", {}},
      {"null", "", {}},
      {"{\"solve_quality\":\"converged\"}", "",
       with([](auto& f) { f.solve_quality = SolveQuality::Incomplete; })},
      {"{\"solve_quality\":\"Noisy\",\"runout_mode\":null,\"extra\":[1]}", "",
       with([](auto& f) { f.solve_quality = SolveQuality::Noisy; })},
      {"[\"Approximate\",\"FullEnumeration\"]", "", with([](auto& f) {
         // An array is read by position: solve_quality first, runout_mode second.
         f.solve_quality = SolveQuality::Approximate;
         f.runout_mode = LibraryRunoutMode::FullEnumeration;
       })},
      {"{\"runout_mode\":\"nope\",\"limit\":1000,\"offset\":4294967295}", "", with([](auto& f) {
         f.runout_mode = LibraryRunoutMode::NotApplicable;
         f.limit = 1000;
         // 4294967295 is the u32 maximum and is accepted; one more is refused in the limit case
         // below.
         f.offset = 4294967295u;
       })},
      {"{\"solve_quality\":3}", "invalid type: integer `3`, expected a string", {}},
      {"{\"limit\":-1}", "invalid value: integer `-1`, expected u32", {}},
      {"{\"limit\":4294967296}", "invalid value: integer `4294967296`, expected u32", {}},
      {"{\"limit\":10.0}", "invalid type: floating point `10.0`, expected u32", {}},
      {"[null,null,null,null,null,null,null]",
       "invalid length 7, expected fewer elements in array",
       {}},
      {"\"x\"", "invalid type: string \"x\", expected struct SolveLibraryListFilter", {}},
  };
  for (const auto& c : cases) {
    json::Value value = parse(c.text);
    auto filter = read_solve_library_list_filter(&value);
    if (c.error.empty()) {
      ASSERT_TRUE(filter.ok()) << c.text << ": " << filter.error().message;
      EXPECT_EQ(*filter, c.expected) << c.text;
    } else {
      ASSERT_FALSE(filter.ok()) << c.text;
      EXPECT_EQ(filter.error().message, c.error);
    }
  }
  // A null pointer reads as the default filter, the same as JSON null.
  EXPECT_EQ(*read_solve_library_list_filter(nullptr), SolveLibraryListFilter{});
}

}  // namespace
}  // namespace veltraxin::persistence
