/*
 * Computes SHA-256 digests through OpenSSL's EVP interface, either in one call or piece by piece
 * through a context each Sha256 owns, and renders them in lower-case hex via hex_of. Every failing
 * OpenSSL call becomes an InvariantError.
 */
#include "core/sha256.h"

#include <openssl/evp.h>

#include "core/result.h"

namespace veltraxin {
namespace {

std::string hex_of(const unsigned char* digest, unsigned int length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first, so the byte 0xa5 becomes "a5".
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0f]);
  }
  return out;
}

}  // namespace

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw InvariantError("SHA-256 digest failed");
  }
  return hex_of(digest, length);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
    // The destructor never runs when a constructor throws, so the context is freed here before
    // throwing.
    EVP_MD_CTX_free(context_);
    throw InvariantError("SHA-256 digest failed");
  }
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(context_);
}

void Sha256::update(std::string_view data) {
  if (data.empty()) return;
  if (EVP_DigestUpdate(context_, data.data(), data.size()) != 1) {
    throw InvariantError("SHA-256 digest failed");
  }
}

std::string Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_, digest, &length) != 1 ||
      EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
    throw InvariantError("SHA-256 digest failed");
  }
  return hex_of(digest, length);
}

}  // namespace veltraxin
