#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/result.h"
#include "core/sha256.h"
#include "core/uuid.h"

namespace veltraxin {
namespace {

TEST(Sha256, KnownVectors) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Fed in pieces, cut anywhere (empty pieces included), the digest is that of
// the whole; after a digest the hash starts over.
TEST(Sha256, PiecesHashAsTheWhole) {
  std::string whole;
  for (int i = 0; i < 300; ++i) whole += static_cast<char>('a' + i % 26);
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                          std::size_t{65}, std::size_t{299}, whole.size()}) {
    Sha256 hash;
    hash.update(std::string_view(whole).substr(0, cut));
    hash.update("");
    hash.update(std::string_view(whole).substr(cut));
    EXPECT_EQ(hash.finish_hex(), sha256_hex(whole)) << cut;
    hash.update("abc");
    EXPECT_EQ(hash.finish_hex(), sha256_hex("abc"));
  }
  EXPECT_EQ(Sha256().finish_hex(), sha256_hex(""));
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

// A run that ends for want of memory says so in words, whether an allocation
// failed or a thread found no room for its stack; other failures keep their
// own text.
TEST(Result, AFailureForWantOfMemoryIsSaidInWords) {
  struct Case {
    std::exception_ptr failure;
    std::string text;
  };
  const std::vector<Case> cases = {
      {std::make_exception_ptr(std::bad_alloc()), "not enough memory"},
      {std::make_exception_ptr(
           std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
       "not enough memory"},
      {std::make_exception_ptr(std::system_error(EAGAIN, std::system_category())),
       "not enough memory"},
      {std::make_exception_ptr(
           std::system_error(std::make_error_code(std::errc::permission_denied))),
       "Permission denied"},
      {std::make_exception_ptr(std::runtime_error("tree too deep")), "tree too deep"},
      {std::make_exception_ptr(42), "unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_text(c.failure, "unknown"), c.text);
  }
}

}  // namespace
}  // namespace veltraxin
