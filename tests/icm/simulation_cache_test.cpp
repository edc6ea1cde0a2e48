#include "icm/simulation_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace veltraxin::icm {
namespace {

struct Question {
  std::uint64_t id = 0;
  bool operator==(const Question&) const = default;
};

// Hashing a question can be made to fail, as an allocation inside the table
// could.
bool g_hash_fails = false;

struct QuestionHash {
  std::size_t operator()(const Question& q) const {
    if (g_hash_fails) throw std::runtime_error("hash failed");
    return static_cast<std::size_t>(hash_mix(0, q.id));
  }
};

using Cache = SimulationCache<Question, QuestionHash>;

TEST(SimulationCache, RemembersAnswersAndStartsAgainWhenFull) {
  Cache cache;
  EXPECT_EQ(cache.find({1}), std::nullopt);
  cache.store({1}, 0.25);
  EXPECT_EQ(cache.find({1}), 0.25);
  cache.store({1}, 0.25);  // a second simulation of the same question
  EXPECT_EQ(cache.size(), 1u);

  for (std::uint64_t id = 2; id <= Cache::kMaxEntries; ++id) cache.store({id}, 1.0);
  EXPECT_EQ(cache.size(), Cache::kMaxEntries);
  EXPECT_EQ(cache.find({1}), 0.25);
  cache.store({Cache::kMaxEntries + 1}, 2.0);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.find({1}), std::nullopt);
  EXPECT_EQ(cache.find({Cache::kMaxEntries + 1}), 2.0);
}

TEST(SimulationCache, AFailureInsideTheLockTurnsItIntoAlwaysMiss) {
  Cache cache;
  cache.store({1}, 0.5);
  g_hash_fails = true;
  EXPECT_NO_THROW(EXPECT_EQ(cache.find({1}), std::nullopt));
  g_hash_fails = false;
  EXPECT_TRUE(cache.broken());

  // No longer trusted: nothing is found and nothing is kept, and nothing fails.
  EXPECT_EQ(cache.find({1}), std::nullopt);
  cache.store({2}, 0.75);
  EXPECT_EQ(cache.find({2}), std::nullopt);
  EXPECT_EQ(cache.size(), 0u);

  Cache other;
  g_hash_fails = true;
  EXPECT_NO_THROW(other.store({3}, 1.0));
  g_hash_fails = false;
  EXPECT_TRUE(other.broken());
  EXPECT_EQ(other.find({3}), std::nullopt);
}

}  // namespace
}  // namespace veltraxin::icm
