#include <gtest/gtest.h>

#include "core/result.h"
#include "core/sha256.h"
#include "core/uuid.h"

namespace veltraxin {
namespace {

TEST(Sha256, KnownVectors) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Uuid, IsVersion4AndUnique) {
  std::string a = new_uuid_v4();
  std::string b = new_uuid_v4();
  ASSERT_EQ(a.size(), 36u);
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(a, b);
}

Result<int> half(int x) {
  if (x % 2) return make_error("odd");
  return x / 2;
}

Result<int> quarter(int x) {
  VX_TRY(int h, half(x));
  return half(h);
}

TEST(Result, PropagatesTheFirstError) {
  EXPECT_EQ(*quarter(8), 2);
  EXPECT_EQ(quarter(6).error().message, "odd");
  EXPECT_THROW((void)quarter(6).value(), InvariantError);
}

}  // namespace
}  // namespace veltraxin
