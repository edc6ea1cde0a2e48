/*
 * Checks the detect_push_fold_spot command through AppFixture, which answers each call with an
 * Answer holding ok, json text or error text. A parsed hand is written as imported-hand JSON and
 * sent both as an object and as the array of its values, and both must give the same spot. A hand
 * with no push-fold spot answers null, and a bare number is refused before any detection.
 */
#include <gtest/gtest.h>

#include <string>

#include "hand_history/imported_hand.h"
#include "hand_history/pokerstars.h"
#include "json/text_reader.h"
#include "json/writer.h"
#include "support/app_fixture.h"
#include "support/pokerstars_hands.h"

namespace veltraxin::app {
namespace {

// The same hand with its values in key order, as the page may send it.
std::string array_form(const std::string& object_text) {
  // The values are written in the order the object yields its members, so {"a":"x","b":true}
  // becomes ["x",true]; the size check skips the comma before the first value, while the string
  // holds only "[".
  auto value = json::parse_buffered(object_text);
  std::string array = "[";
  for (const auto& member : value->as_object()) {
    if (array.size() > 1) array += ',';
    json::write_value(array, member.value);
  }
  return array + "]";
}

TEST(PushFoldSpotCall, hand_as_object_or_array) {
  testing::AppFixture fixture;
  auto h3 = hand_history::parse_pokerstars_hand(testing::kHandH3);
  auto h1 = hand_history::parse_pokerstars_hand(testing::kHandH1);
  ASSERT_TRUE(h3.ok() && h1.ok());
  const std::string h3_text = hand_history::write_imported_hand_json(*h3);
  const std::string expected =
      R"({"eff_stack_bb":20.0,"ante_bb":0.0,"hero_class":"AA","hero_role":"hero_faces_jam",)"
      R"("is_heads_up":false,"contesting_players":3,"hero_action":"call","hero_index":0,)"
      R"("villain_index":2})";

  // Both forms must give identical text, so the command takes the hand by position as well as by
  // key.
  for (const std::string& hand : {h3_text, array_form(h3_text)}) {
    Answer answer = fixture.call("detect_push_fold_spot", "{\"hand\":" + hand + "}");
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.json, expected);
  }

  Answer none = fixture.call("detect_push_fold_spot",
                             "{\"hand\":" + hand_history::write_imported_hand_json(*h1) + "}");
  ASSERT_TRUE(none.ok) << none.error;
  EXPECT_EQ(none.json, "null");

  Answer refused = fixture.call("detect_push_fold_spot", "{\"hand\":7}");
  EXPECT_FALSE(refused.ok);
  // rfind with position 0 returns 0 only when the error starts with the prefix, so the parser's
  // detail after the colon is left free.
  EXPECT_EQ(refused.error.rfind("invalid args `hand` for command `detect_push_fold_spot`: ", 0), 0u)
      << refused.error;
}

}  // namespace
}  // namespace veltraxin::app
