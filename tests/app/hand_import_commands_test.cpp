#include <gtest/gtest.h>

#include <string>

#include "hand_history/pokerstars.h"
#include "persistence/imported_hand_store.h"
#include "support/app_fixture.h"
#include "support/pokerstars_hands.h"

namespace veltraxin::app {
namespace {

TEST(HandListingCall, lists_stored_hands_newest_played_first) {
  testing::AppFixture fixture;
  EXPECT_EQ(fixture.call("list_imported_hands", "{}").json, "[]");

  auto h1 = hand_history::parse_pokerstars_hand(testing::kHandH1);
  auto h2 = hand_history::parse_pokerstars_hand(testing::kHandH2);
  ASSERT_TRUE(h1.ok() && h2.ok());
  ASSERT_TRUE(persistence::save_imported_hand(*fixture.state.database, *h1).value());
  ASSERT_TRUE(persistence::save_imported_hand(*fixture.state.database, *h2).value());

  Answer answer = fixture.call("list_imported_hands", "{}");
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.json, "[" + hand_history::write_imported_hand_json(*h2) + "," +
                             hand_history::write_imported_hand_json(*h1) + "]");
}

}  // namespace
}  // namespace veltraxin::app
