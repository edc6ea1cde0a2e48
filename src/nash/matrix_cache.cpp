/*
 * Serialises the equity matrix to its cache file and reads it back. Saving builds the record bytes
 * with put_le, appends their SHA-256 hex, writes everything to a unique temporary file and renames
 * it over the target. Loading reads at most one file's worth of bytes and checks the header
 * against the requested settings before hashing. It then compares the checksum, parses the record
 * again with ByteReader and validates every value. Any mismatch along the way becomes a miss
 * rather than an error.
 */
#include "nash/matrix_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "core/regular_file.h"
#include "core/sha256.h"

namespace veltraxin::nash {
namespace {

constexpr std::string_view kUnexpectedEof = "unexpected end of file";

template <class T>
void put_le(std::vector<std::uint8_t>& out, T value) {
  for (std::size_t byte = 0; byte < sizeof(T); ++byte) {
    // Writes the least significant byte first: a u32 version of 1 becomes 01 00 00 00.
    out.push_back(static_cast<std::uint8_t>(value >> (8 * byte)));
  }
}

// Reads little-endian fields off the front of a byte span.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  template <class T>
  Result<T> take() {
    // On short input the span is left untouched, so every later take fails as well.
    if (bytes_.size() < sizeof(T)) return make_error(std::string(kUnexpectedEof));
    T value = 0;
    for (std::size_t byte = 0; byte < sizeof(T); ++byte) {
      // The byte is widened to T before the shift, so for a u64 the shifts of 32 to 56 bits happen
      // in 64-bit arithmetic rather than on a promoted int.
      value |= static_cast<T>(static_cast<T>(bytes_[byte]) << (8 * byte));
    }
    bytes_ = bytes_.subspan(sizeof(T));
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

Result<std::vector<float>> read_cache_blob_values(ByteReader& reader, std::uint64_t count) {
  std::vector<float> values;
  // The reservation is capped, so a huge announced count cannot force a large allocation. The
  // vector then grows only as values are actually present, and a count beyond the available bytes
  // fails at the first missing value.
  values.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, kCacheReserveLimit)));
  for (std::uint64_t k = 0; k < count; ++k) {
    VX_TRY(std::uint32_t bits, reader.take<std::uint32_t>());
    // bit_cast keeps the exact bits, including NaN and infinities; acceptable judges their range
    // later.
    values.push_back(std::bit_cast<float>(bits));
  }
  return values;
}

bool is_equity(float value) {
  // NaN fails isfinite, so it never reaches the range comparisons.
  return std::isfinite(value) && value >= 0.0f && value <= 1.0f;
}

bool acceptable(const CacheBlob& blob, const MatrixSettings& settings) {
  return blob.version == kCacheVersion && blob.samples == settings.samples &&
         blob.seed == settings.seed && blob.n == kClassCount &&
         blob.eq.size() == kMatrixValueCount && std::all_of(blob.eq.begin(), blob.eq.end(), is_equity);
}

// A name no other writer uses at the same time: this process, and a counter
// for the threads within it.
std::filesystem::path temporary_path(const std::filesystem::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  // For a target ending in .bin, process 1234 and counter 0 give .bin.tmp-1234-0 in the same
  // folder, which keeps the later rename within one filesystem.
  return target.string() + fmt::format(".tmp-{}-{}", ::getpid(), counter.fetch_add(1));
}

// Up to `wanted` bytes from the start of the file; none when the path holds no
// regular file or it cannot be read (a FIFO at the path never blocks).
std::optional<std::vector<std::uint8_t>> read_regular_file_prefix(const std::filesystem::path& path,
                                                                  std::size_t wanted) {
  auto file = open_regular_file(path);
  if (!file) return std::nullopt;
  std::string bytes;
  if (!read_up_to(*file, wanted, bytes).ok()) return std::nullopt;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    // A write interrupted by a signal is retried; zero bytes written counts as failure, so the
    // loop cannot spin.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    // After a partial write, the span advances past the bytes already accepted.
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

std::string cache_file_name(std::uint32_t samples, std::uint64_t seed) {
  // Samples are written in decimal and the seed as 16 zero-padded lower-case hex digits: samples
  // 8000 and seed 255 give equity_8000_00000000000000ff.bin.
  return fmt::format("equity_{}_{:016x}.bin", samples, seed);
}

std::vector<std::uint8_t> write_cache_blob_binary(const CacheBlob& blob) {
  std::vector<std::uint8_t> out;
  // 28 header bytes plus 4 bytes per value.
  out.reserve(kCacheHeaderBytes + 4 * blob.eq.size());
  put_le(out, blob.version);
  put_le(out, blob.samples);
  put_le(out, blob.seed);
  put_le(out, blob.n);
  // count is written from the vector's size, independently of n.
  put_le(out, static_cast<std::uint64_t>(blob.eq.size()));
  for (const float value : blob.eq) put_le(out, std::bit_cast<std::uint32_t>(value));
  return out;
}

std::string cache_checksum(std::span<const std::uint8_t> record_bytes) {
  return sha256_hex(
      std::string_view(reinterpret_cast<const char*>(record_bytes.data()), record_bytes.size()));
}

std::vector<std::uint8_t> write_cache_file_bytes(const CacheBlob& blob) {
  std::vector<std::uint8_t> bytes = write_cache_blob_binary(blob);
  const std::string checksum = cache_checksum(bytes);
  // The 64 hex characters are appended as text, not as 32 raw bytes.
  bytes.insert(bytes.end(), checksum.begin(), checksum.end());
  return bytes;
}

Result<CacheBlob> read_cache_blob_binary(std::span<const std::uint8_t> bytes) {
  ByteReader reader(bytes);
  CacheBlob blob;
  // Fields are read in the same order write_cache_blob_binary writes them.
  VX_TRY(blob.version, reader.take<std::uint32_t>());
  VX_TRY(blob.samples, reader.take<std::uint32_t>());
  VX_TRY(blob.seed, reader.take<std::uint64_t>());
  VX_TRY(blob.n, reader.take<std::uint32_t>());
  VX_TRY(std::uint64_t count, reader.take<std::uint64_t>());
  VX_TRY(blob.eq, read_cache_blob_values(reader, count));
  return blob;
}

std::optional<EquityMatrix> load_equity_matrix_cache(const std::filesystem::path& folder,
                                                     const MatrixSettings& settings) {
  // Only the bytes a valid file can use are read: a foreign file of any size
  // costs at most one matrix of memory, and its count is never trusted.
  constexpr std::size_t kRecordBytes = kCacheHeaderBytes + 4 * kMatrixValueCount;
  // 28 + 4 × 28,561 + 64 = 114,336 bytes at most.
  auto bytes = read_regular_file_prefix(folder / cache_file_name(settings.samples, settings.seed),
                                        kRecordBytes + kCacheChecksumBytes);
  if (!bytes) return std::nullopt;

  ByteReader header(*bytes);
  auto version = header.take<std::uint32_t>();
  auto samples = header.take<std::uint32_t>();
  auto seed = header.take<std::uint64_t>();
  auto n = header.take<std::uint32_t>();
  auto count = header.take<std::uint64_t>();
  // A failed take leaves the reader where it was, so if count was read, the four earlier fields
  // were read too and may be dereferenced. This cheap header test runs before hashing 114,272
  // bytes.
  if (!count || *count != kMatrixValueCount || *version != kCacheVersion ||
      *samples != settings.samples || *seed != settings.seed || *n != kClassCount) {
    return std::nullopt;
  }
  // A file that ends before the end of the checksum is rejected here; longer files were already
  // cut to this size by the prefix read.
  if (bytes->size() != kRecordBytes + kCacheChecksumBytes) return std::nullopt;
  const std::span<const std::uint8_t> record(bytes->data(), kRecordBytes);
  const std::string checksum = cache_checksum(record);
  // The hex text is compared byte by byte, so an upper-case checksum does not match.
  if (!std::equal(checksum.begin(), checksum.end(), bytes->begin() + kRecordBytes)) {
    return std::nullopt;
  }
  auto blob = read_cache_blob_binary(record);
  // Parsing the record again fills the values, and acceptable adds the [0, 1] check for each of
  // them.
  if (!blob || !acceptable(*blob, settings)) return std::nullopt;
  return EquityMatrix(std::move(blob->eq));
}

Status save_equity_matrix_cache(const std::filesystem::path& folder, const EquityMatrix& matrix,
                                const MatrixSettings& settings) {
  const CacheBlob blob{kCacheVersion, settings.samples, settings.seed,
                       static_cast<std::uint32_t>(kClassCount),
                       std::vector<float>(matrix.values().begin(), matrix.values().end())};
  const std::vector<std::uint8_t> bytes = write_cache_file_bytes(blob);
  const std::filesystem::path target = folder / cache_file_name(settings.samples, settings.seed);
  const std::filesystem::path temporary = temporary_path(target);
  {
    FileDescriptor file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
      return make_error(
          fmt::format("Could not write {}: {}", temporary.string(), std::strerror(errno)));
    }
    // A failed close counts as a failed write, and the temporary file is removed in either case.
    if (!write_all(file.get(), bytes) || !file.close()) {
      // errno is saved first because remove may change it.
      const std::string reason = std::strerror(errno);
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return make_error(fmt::format("Could not write {}: {}", temporary.string(), reason));
    }
  }
  std::error_code error;
  // The rename happens only after the file is fully written and closed; if it fails, the temporary
  // file is removed and the old cache stays in place.
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return make_error(error.message());
  }
  return {};
}

}  // namespace veltraxin::nash
