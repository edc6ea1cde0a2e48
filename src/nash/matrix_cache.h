#pragma once
// The equity matrix's cache file, so that later runs load 114,336 bytes
// instead of sampling again. Named "equity_<samples>_<seed as 16 hex digits>.bin";
// little-endian, no padding:
//
//   0  u32 version (1)     4  u32 samples     8  u64 seed
//   16 u32 n (169)         20 u64 count       28 count × f32 values, row-major
//   then the SHA-256 of every byte before it, as 64 lower-case hex digits
//
// A file is trusted only as far as it proves itself: it must be a regular
// file, the header must name version 1, the requested samples and seed, n 169
// and count 28,561, the file must hold every value and the checksum, the
// checksum must match, and every value must be a finite equity in [0, 1].
// Anything else (a file written before the checksum was added, too) is
// rebuilt and replaced. Bytes after the checksum are not looked at. The
// checksum guards against a file changed by hand or damaged on disk: a value
// moved within [0, 1] would otherwise silently change every range the
// solvers answer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "nash/equity_matrix.h"

namespace veltraxin::nash {

inline constexpr std::uint32_t kCacheVersion = 1;
inline constexpr std::size_t kCacheHeaderBytes = 28;
inline constexpr std::size_t kCacheChecksumBytes = 64;
// Values reserved before they arrive, whatever count a file announces (1 MiB).
inline constexpr std::size_t kCacheReserveLimit = 262'144;

struct CacheBlob {
  std::uint32_t version = 0;
  std::uint32_t samples = 0;
  std::uint64_t seed = 0;
  std::uint32_t n = 0;
  std::vector<float> eq;

  bool operator==(const CacheBlob&) const = default;
};

// "equity_8000_56454c5452415849.bin" for the built-in parameters.
std::string cache_file_name(std::uint32_t samples, std::uint64_t seed);

// The file form, in one allocation of exactly 28 + 4 × count bytes.
std::vector<std::uint8_t> write_cache_blob_binary(const CacheBlob& blob);

// The SHA-256 of a record's bytes, as written after them in the file.
std::string cache_checksum(std::span<const std::uint8_t> record_bytes);

// The whole file: the record's bytes, then their checksum.
std::vector<std::uint8_t> write_cache_file_bytes(const CacheBlob& blob);

// The record from a file's bytes; "unexpected end of file" when they run out
// before a field or value. Reserves at most kCacheReserveLimit values up front.
Result<CacheBlob> read_cache_blob_binary(std::span<const std::uint8_t> bytes);

// The cached matrix, or none for a missing, unreadable, short, foreign,
// outdated or altered file (see above). Anything at the path other than a
// regular file (a folder, a FIFO, a device) is a miss and is opened without
// blocking.
std::optional<EquityMatrix> load_equity_matrix_cache(const std::filesystem::path& folder,
                                                     const MatrixSettings& settings);

// Writes the file under a temporary name in the same folder and renames it
// over the old one, so a reader in another process sees the old file or the
// new one, never half of one. The file is readable by its owner only (0600).
Status save_equity_matrix_cache(const std::filesystem::path& folder, const EquityMatrix& matrix,
                                const MatrixSettings& settings);

}  // namespace veltraxin::nash
