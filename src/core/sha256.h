#pragma once
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace veltraxin {

// SHA-256 of the bytes of `data`, as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);

// SHA-256 fed in pieces: the digest of the pieces' concatenation, so a text
// too big to hold whole can be hashed as it is written.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view data);
  // The digest of everything fed so far, as 64 lower-case hexadecimal digits;
  // the hash then starts over, empty.
  std::string finish_hex();

 private:
  evp_md_ctx_st* context_;
};

}  // namespace veltraxin
