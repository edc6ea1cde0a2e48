#include "commands/hands.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tbb/global_control.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "hand_history/pokerstars.h"
#include "persistence/imported_hand_store.h"
#include "support/address_space.h"
#include "support/pokerstars_hands.h"
#include "support/temp_database.h"

namespace veltraxin::commands {
namespace {

using hand_history::ImportedHand;
using testing::TempDatabase;

// The length of a chat line in hand `n`'s text, as a talkative table leaves
// in a history; 0 for none.
using ChatBytes = std::size_t (*)(int n);

// `count` hands of four shapes in turn (heads-up, three-way all-in, a
// tournament hand, a hand with odd names), so that their JSON differs in
// length as a real history's does, played a minute apart in the order they
// are stored; `chat` gives some of them a chat line of its length.
void store_hands(TempDatabase& db, int count, ChatBytes chat = nullptr) {
  std::vector<ImportedHand> shapes;
  for (std::string_view text :
       {testing::kHandH1, testing::kHandH3, testing::kHandH4AllInPosts, testing::kHandH5Names}) {
    auto hand = hand_history::parse_pokerstars_hand(text);
    ASSERT_TRUE(hand.ok()) << hand.error().message;
    shapes.push_back(std::move(*hand));
  }
  for (int n = 0; n < count; ++n) {
    ImportedHand hand = shapes[static_cast<std::size_t>(n) % shapes.size()];
    hand.id = "list-" + std::to_string(n);
    hand.hand_id = std::to_string(5000 + n);
    hand.date += std::chrono::minutes(n);
    if (const std::size_t bytes = chat ? chat(n) : 0) {
      hand.raw_text += "\nVillain said, \"" + std::string(bytes, 'z') + "\"";
    }
    ASSERT_TRUE(persistence::save_imported_hand(db.db(), hand).value());
  }
}

// Other data beside the hands, as solve checkpoints and library records sit
// beside them in a user's store: one blob of `bytes` in a table of its own.
void store_other_data(TempDatabase& db, std::size_t bytes) {
  db.exec("CREATE TABLE other_data (bytes BLOB)");
  db.exec("INSERT INTO other_data VALUES (zeroblob(" + std::to_string(bytes) + "))");
}

std::size_t database_bytes(TempDatabase& db) {
  return std::stoul(
      db.scalar("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()"));
}

// The list as the full read would write it.
std::string listed_plainly(TempDatabase& db) {
  const auto hands = persistence::load_all_imported_hands(db.db());
  std::string list = "[";
  for (const ImportedHand& hand : hands.value()) {
    if (list.size() > 1) list += ',';
    list += hand_history::write_imported_hand_json(hand);
  }
  return list + "]";
}

TEST(HandList, what_the_answer_reserves_follows_the_hands_not_the_rest_of_the_file) {
  constexpr std::size_t kOtherData = 8u << 20;
  // Hand n is the (n + 1)th row stored. The size sample takes every
  // (count / 256)th row: every other row of a store of 520 to 767 hands
  // (hands 1, 3, 5, ...), and every fourth of 1,024 (hands 3, 7, 11, ...).
  struct Case {
    const char* name;
    int hands;
    ChatBytes chat;
    std::size_t other_data;
    // The most the answer may reserve, as a multiple of its own length.
    double room_per_byte;
  };
  const std::vector<Case> cases = {
      {"no hand", 0, nullptr, kOtherData, 1.25},
      {"one hand", 1, nullptr, kOtherData, 1.25},
      {"a few hands", 5, nullptr, kOtherData, 1.25},
      {"hands of several scan batches", 5 * 64 + 7, nullptr, kOtherData, 1.25},
      // The sample skips the long hands: the projection falls short, and the
      // answer grows by half its room at a time.
      {"hands longer than the sample of them", 520,
       [](int n) -> std::size_t { return n % 2 == 0 ? 3000 : 0; }, kOtherData, 1.5},
      // The first hands listed (the last played) are ten long ones the sample
      // skips, two megabytes in all: they outgrow the room the sample gives
      // long before the list ends, and the rest of the history is short.
      {"first hands listed far longer than the sample", 600,
       [](int n) -> std::size_t { return n >= 580 && n % 2 == 0 ? 200'000 : 0; }, kOtherData, 1.5},
      // Twenty hands of half a megabyte the sample skips, at either end of
      // the list: the scan's batches end at them, by their bytes, and the
      // answer outgrows its room while they come.
      {"many long hands listed first", 600,
       [](int n) -> std::size_t { return n >= 560 && n % 2 == 0 ? 500'000 : 0; }, kOtherData, 1.5},
      {"many long hands listed last", 600,
       [](int n) -> std::size_t { return n < 40 && n % 2 == 0 ? 500'000 : 0; }, kOtherData, 1.5},
      // One hand in the sample stands for four, its four megabytes for
      // sixteen: neither its mean nor the database, which holds other data
      // too, bounds the room; the sample's typical hand does.
      {"one far longer hand in the sample", 1024,
       [](int n) -> std::size_t { return n == 11 ? 4'000'000 : 0; }, kOtherData, 1.5},
      {"one far longer hand in the sample of a store of other data", 1024,
       [](int n) -> std::size_t { return n == 11 ? 4'000'000 : 0; }, 4 * kOtherData, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDatabase db;
    store_hands(db, c.hands, c.chat);
    if (c.other_data > 0) {
      store_other_data(db, c.other_data);
      ASSERT_GT(database_bytes(db), c.other_data);
    }

    auto answer = list_imported_hands(db.db());
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(*answer, listed_plainly(db));
    const auto most_room =
        static_cast<std::size_t>(static_cast<double>(answer->size()) * c.room_per_byte);
    EXPECT_LE(answer->capacity(), std::max(most_room, std::string().capacity()));
    // Each hand's JSON lies within the database's pages, and so does the
    // room reserved for them.
    EXPECT_LE(answer->capacity(), database_bytes(db) + 2);
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The failure users met: a store of a few hundred hands and 48 MB of other
// data, listed by a process whose address space has 16 MB to spare.
TEST(HandListDeathTest, a_store_mostly_of_other_data_lists_its_hands_in_little_address_space) {
  // The child starts afresh (see solve_test's thread test for why).
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDatabase db;
  store_hands(db, 100);
  store_other_data(db, 48u << 20);
  auto limited_list = [&] {
    // One thread, so that no worker starts (and maps its stack) once the
    // address space is limited.
    tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
    persistence::Database database;
    if (!database.open(db.file())) std::_Exit(2);
    // A first list, unlimited, opens everything a list needs.
    auto unlimited = list_imported_hands(database);
    if (!unlimited) std::_Exit(3);
    const rlim_t limit = testing::mapped_bytes() + (16u << 20);
    const rlimit address_space{limit, limit};
    if (::setrlimit(RLIMIT_AS, &address_space) != 0) std::_Exit(4);
    try {
      auto limited = list_imported_hands(database);
      std::_Exit(limited && *limited == *unlimited ? 0 : 1);
    } catch (const std::bad_alloc&) {
      std::_Exit(5);
    }
  };
  EXPECT_EXIT(limited_list(), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}
#endif

}  // namespace
}  // namespace veltraxin::commands
